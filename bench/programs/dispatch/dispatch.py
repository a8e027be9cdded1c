# A bytecode interpreter: a stack machine whose program (assembled here, with jumps patched)
# counts the primes below LIMIT by trial division and hashes them; an if chain per
# instruction (see dispatch.qel).
LIMIT = 40000
(OP_HALT, OP_PUSH, OP_LOAD, OP_STORE, OP_ADD, OP_SUB, OP_MUL, OP_MOD,
 OP_LT, OP_JZ, OP_JNZ, OP_JMP, OP_INC) = range(13)
R_N, R_D, R_COUNT, R_HASH = range(4)

code = []


def emit(op, arg):
    code.append(op)
    code.append(arg)
    return len(code) - 2


def assemble():
    emit(OP_PUSH, 2)
    emit(OP_STORE, R_N)
    next_number = emit(OP_LOAD, R_N)
    emit(OP_PUSH, LIMIT)
    emit(OP_LT, 0)
    to_end = emit(OP_JZ, 0)
    emit(OP_PUSH, 2)
    emit(OP_STORE, R_D)
    next_divisor = emit(OP_LOAD, R_N)
    emit(OP_LOAD, R_D)
    emit(OP_LOAD, R_D)
    emit(OP_MUL, 0)
    emit(OP_LT, 0)
    to_prime = emit(OP_JNZ, 0)
    emit(OP_LOAD, R_N)
    emit(OP_LOAD, R_D)
    emit(OP_MOD, 0)
    to_composite = emit(OP_JZ, 0)
    emit(OP_INC, R_D)
    emit(OP_JMP, next_divisor)
    code[to_prime + 1] = emit(OP_INC, R_COUNT)
    emit(OP_LOAD, R_HASH)
    emit(OP_PUSH, 31)
    emit(OP_MUL, 0)
    emit(OP_LOAD, R_N)
    emit(OP_ADD, 0)
    emit(OP_PUSH, 1000003)
    emit(OP_MOD, 0)
    emit(OP_STORE, R_HASH)
    code[to_composite + 1] = emit(OP_INC, R_N)
    emit(OP_JMP, next_number)
    code[to_end + 1] = emit(OP_HALT, 0)


def run(code, regs):
    stack = [0] * 64
    pc = sp = steps = 0
    while True:
        op = code[pc]
        arg = code[pc + 1]
        pc += 2
        steps += 1
        if op == OP_HALT:
            return steps
        elif op == OP_PUSH:
            stack[sp] = arg
            sp += 1
        elif op == OP_LOAD:
            stack[sp] = regs[arg]
            sp += 1
        elif op == OP_STORE:
            sp -= 1
            regs[arg] = stack[sp]
        elif op == OP_ADD:
            sp -= 1
            stack[sp - 1] += stack[sp]
        elif op == OP_SUB:
            sp -= 1
            stack[sp - 1] -= stack[sp]
        elif op == OP_MUL:
            sp -= 1
            stack[sp - 1] *= stack[sp]
        elif op == OP_MOD:
            sp -= 1
            stack[sp - 1] %= stack[sp]
        elif op == OP_LT:
            sp -= 1
            stack[sp - 1] = 1 if stack[sp - 1] < stack[sp] else 0
        elif op == OP_JZ:
            sp -= 1
            if stack[sp] == 0:
                pc = arg
        elif op == OP_JNZ:
            sp -= 1
            if stack[sp] != 0:
                pc = arg
        elif op == OP_JMP:
            pc = arg
        elif op == OP_INC:
            regs[arg] += 1


assemble()
regs = [0, 0, 0, 0]
steps = run(code, regs)
print("%d instructions of code, %d executed" % (len(code) // 2, steps))
print("%d primes below %d, hash %d" % (regs[R_COUNT], LIMIT, regs[R_HASH]))
