// A bytecode interpreter: a stack machine whose program (assembled here, with jumps patched)
// counts the primes below LIMIT by trial division and hashes them; one switch per instruction
// (see dispatch.qel).
var LIMIT = 40000;
var OP_HALT = 0, OP_PUSH = 1, OP_LOAD = 2, OP_STORE = 3, OP_ADD = 4, OP_SUB = 5, OP_MUL = 6, OP_MOD = 7;
var OP_LT = 8, OP_JZ = 9, OP_JNZ = 10, OP_JMP = 11, OP_INC = 12;
var R_N = 0, R_D = 1, R_COUNT = 2, R_HASH = 3;

var code = [];
function emit(op, arg) {
    code.push(op, arg);
    return code.length - 2;
}

function assemble() {
    emit(OP_PUSH, 2);
    emit(OP_STORE, R_N);
    var nextNumber = emit(OP_LOAD, R_N);
    emit(OP_PUSH, LIMIT);
    emit(OP_LT, 0);
    var toEnd = emit(OP_JZ, 0);
    emit(OP_PUSH, 2);
    emit(OP_STORE, R_D);
    var nextDivisor = emit(OP_LOAD, R_N);
    emit(OP_LOAD, R_D);
    emit(OP_LOAD, R_D);
    emit(OP_MUL, 0);
    emit(OP_LT, 0);
    var toPrime = emit(OP_JNZ, 0);
    emit(OP_LOAD, R_N);
    emit(OP_LOAD, R_D);
    emit(OP_MOD, 0);
    var toComposite = emit(OP_JZ, 0);
    emit(OP_INC, R_D);
    emit(OP_JMP, nextDivisor);
    code[toPrime + 1] = emit(OP_INC, R_COUNT);
    emit(OP_LOAD, R_HASH);
    emit(OP_PUSH, 31);
    emit(OP_MUL, 0);
    emit(OP_LOAD, R_N);
    emit(OP_ADD, 0);
    emit(OP_PUSH, 1000003);
    emit(OP_MOD, 0);
    emit(OP_STORE, R_HASH);
    code[toComposite + 1] = emit(OP_INC, R_N);
    emit(OP_JMP, nextNumber);
    code[toEnd + 1] = emit(OP_HALT, 0);
}

function run(code, regs) {
    var stack = [], pc = 0, sp = 0, steps = 0, op, arg;
    for (;;) {
        op = code[pc];
        arg = code[pc + 1];
        pc += 2;
        steps++;
        switch (op) {
            case OP_HALT:
                return steps;
            case OP_PUSH:
                stack[sp++] = arg;
                break;
            case OP_LOAD:
                stack[sp++] = regs[arg];
                break;
            case OP_STORE:
                regs[arg] = stack[--sp];
                break;
            case OP_ADD:
                sp--;
                stack[sp - 1] += stack[sp];
                break;
            case OP_SUB:
                sp--;
                stack[sp - 1] -= stack[sp];
                break;
            case OP_MUL:
                sp--;
                stack[sp - 1] *= stack[sp];
                break;
            case OP_MOD:
                sp--;
                stack[sp - 1] %= stack[sp];
                break;
            case OP_LT:
                sp--;
                stack[sp - 1] = stack[sp - 1] < stack[sp] ? 1 : 0;
                break;
            case OP_JZ:
                if (stack[--sp] === 0) pc = arg;
                break;
            case OP_JNZ:
                if (stack[--sp] !== 0) pc = arg;
                break;
            case OP_JMP:
                pc = arg;
                break;
            case OP_INC:
                regs[arg]++;
                break;
        }
    }
}

assemble();
var regs = [0, 0, 0, 0];
var steps = run(code, regs);
print((code.length / 2) + " instructions of code, " + steps + " executed");
print(regs[R_COUNT] + " primes below " + LIMIT + ", hash " + regs[R_HASH]);
