# A bytecode interpreter: a stack machine whose program (assembled here, with jumps patched)
# counts the primes below LIMIT by trial division and hashes them; an if chain per
# instruction (see dispatch.qel).
function emit(op, arg) {
    code[size] = op
    code[size + 1] = arg
    size += 2
    return size - 2
}

function assemble(   next_number, to_end, next_divisor, to_prime, to_composite) {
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
}

function run(   pc, sp, steps, op, arg, stack) {
    pc = 0; sp = 0; steps = 0
    while (1) {
        op = code[pc]
        arg = code[pc + 1]
        pc += 2
        steps++
        if (op == OP_HALT) {
            return steps
        } else if (op == OP_PUSH) {
            stack[sp++] = arg
        } else if (op == OP_LOAD) {
            stack[sp++] = regs[arg]
        } else if (op == OP_STORE) {
            regs[arg] = stack[--sp]
        } else if (op == OP_ADD) {
            sp--
            stack[sp - 1] += stack[sp]
        } else if (op == OP_SUB) {
            sp--
            stack[sp - 1] -= stack[sp]
        } else if (op == OP_MUL) {
            sp--
            stack[sp - 1] *= stack[sp]
        } else if (op == OP_MOD) {
            sp--
            stack[sp - 1] %= stack[sp]
        } else if (op == OP_LT) {
            sp--
            stack[sp - 1] = stack[sp - 1] < stack[sp]
        } else if (op == OP_JZ) {
            if (stack[--sp] == 0) pc = arg
        } else if (op == OP_JNZ) {
            if (stack[--sp] != 0) pc = arg
        } else if (op == OP_JMP) {
            pc = arg
        } else if (op == OP_INC) {
            regs[arg]++
        }
    }
}

BEGIN {
    LIMIT = 40000
    OP_HALT = 0; OP_PUSH = 1; OP_LOAD = 2; OP_STORE = 3; OP_ADD = 4; OP_SUB = 5; OP_MUL = 6
    OP_MOD = 7; OP_LT = 8; OP_JZ = 9; OP_JNZ = 10; OP_JMP = 11; OP_INC = 12
    R_N = 0; R_D = 1; R_COUNT = 2; R_HASH = 3
    size = 0
    assemble()
    for (i = 0; i < 4; i++) regs[i] = 0
    steps = run()
    printf "%d instructions of code, %d executed\n", size / 2, steps
    printf "%d primes below %d, hash %d\n", regs[R_COUNT], LIMIT, regs[R_HASH]
}
