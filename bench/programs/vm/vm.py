# A stack machine with call frames: an assembly text assembled in two passes into a list of
# instruction records, then run by a loop with one if chain per instruction, in the order of
# the operation codes (see vm.qel).
(OP_PUSH, OP_LOAD, OP_STORE, OP_GLOAD, OP_GSTORE, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_LT,
 OP_EQ, OP_JMP, OP_JZ, OP_CALL, OP_RET, OP_ALLOC, OP_PRINT, OP_HALT) = range(19)

MNEMONICS = ["PUSH", "LOAD", "STORE", "GLOAD", "GSTORE", "ADD", "SUB", "MUL", "DIV", "MOD", "LT",
             "EQ", "JMP", "JZ", "CALL", "RET", "ALLOC", "PRINT", "HALT"]

SOURCE = [
    "; globals: 0 total, 1 n, 2 longest, 3 its start",
    "        PUSH 0",
    "        GSTORE 0",
    "        PUSH 0",
    "        GSTORE 2",
    "        PUSH 1",
    "        GSTORE 1",
    "loop:   GLOAD 1",
    "        PUSH 3000",
    "        LT",
    "        JZ done",
    "        GLOAD 1",
    "        CALL collatz 1",
    "        GLOAD 0",
    "        ADD              ; total += steps",
    "        GSTORE 0",
    "        GLOAD 2",
    "        GLOAD 1",
    "        CALL length 1",
    "        LT               ; longest < length(n)",
    "        JZ next",
    "        GLOAD 1",
    "        CALL length 1",
    "        GSTORE 2",
    "        GLOAD 1",
    "        GSTORE 3",
    "next:   GLOAD 1",
    "        PUSH 1",
    "        ADD",
    "        GSTORE 1",
    "        JMP loop",
    "done:   GLOAD 0",
    "        PRINT",
    "        GLOAD 2",
    "        PRINT",
    "        GLOAD 3",
    "        PRINT",
    "        PUSH 21",
    "        CALL fib 1",
    "        PRINT",
    "        HALT",
    "",
    "; collatz(n): the number of steps from n down to 1",
    "collatz: ALLOC 1         ; local 1: steps",
    "cloop:  LOAD 0",
    "        PUSH 1",
    "        EQ",
    "        JZ cstep",
    "        LOAD 1",
    "        RET",
    "cstep:  LOAD 1",
    "        PUSH 1",
    "        ADD",
    "        STORE 1",
    "        LOAD 0",
    "        PUSH 2",
    "        MOD",
    "        JZ ceven",
    "        LOAD 0",
    "        PUSH 3",
    "        MUL",
    "        PUSH 1",
    "        ADD",
    "        STORE 0",
    "        JMP cloop",
    "ceven:  LOAD 0",
    "        PUSH 2",
    "        DIV",
    "        STORE 0",
    "        JMP cloop",
    "",
    "; length(n): the same through collatz, as a second call",
    "length: LOAD 0",
    "        CALL collatz 1",
    "        RET",
    "",
    "; fib(n) by recursion",
    "fib:    LOAD 0",
    "        PUSH 2",
    "        LT",
    "        JZ frec",
    "        LOAD 0",
    "        RET",
    "frec:   LOAD 0",
    "        PUSH 1",
    "        SUB",
    "        CALL fib 1",
    "        LOAD 0",
    "        PUSH 2",
    "        SUB",
    "        CALL fib 1",
    "        ADD",
    "        RET",
]


class Instruction:
    __slots__ = ("op", "arg", "count")

    def __init__(self, op, arg, count):
        self.op = op
        self.arg = arg
        self.count = count


class Frame:
    __slots__ = ("ret", "base")

    def __init__(self, ret, base):
        self.ret = ret
        self.base = base


names = []
addrs = []


def split_line(line):
    text = line.split(";", 1)[0]
    label = ""
    if ":" in text:
        head, text = text.split(":", 1)
        label = head.strip()
    return label, text.split()


def find_label(name):
    for k in range(len(names)):
        if names[k] == name:
            return addrs[k]
    raise SystemExit("no label " + name)


def operand(word):
    if word[0].isdigit() or word[0] == "-":
        return int(word)
    return find_label(word)


def assemble(code):
    size = 0
    for pass_ in (1, 2):
        size = 0
        for line in SOURCE:
            label, words = split_line(line)
            if pass_ == 1 and label:
                names.append(label)
                addrs.append(size)
            if not words:
                continue
            if pass_ == 2:
                if words[0] not in MNEMONICS:
                    raise SystemExit("unknown mnemonic " + words[0])
                code.append(Instruction(MNEMONICS.index(words[0]),
                                        operand(words[1]) if len(words) >= 2 else 0,
                                        int(words[2]) if len(words) >= 3 else 0))
            size += 1
    return size


def run(code, globals_):
    pc = sp = base = steps = calls = 0
    stack = [0] * 1000
    frame = []
    while True:
        ins = code[pc]
        op = ins.op
        arg = ins.arg
        pc += 1
        steps += 1
        if op == OP_PUSH:
            stack[sp] = arg
            sp += 1
        elif op == OP_LOAD:
            stack[sp] = stack[base + arg]
            sp += 1
        elif op == OP_STORE:
            sp -= 1
            stack[base + arg] = stack[sp]
        elif op == OP_GLOAD:
            stack[sp] = globals_[arg]
            sp += 1
        elif op == OP_GSTORE:
            sp -= 1
            globals_[arg] = stack[sp]
        elif op == OP_ADD:
            sp -= 1
            stack[sp - 1] += stack[sp]
        elif op == OP_SUB:
            sp -= 1
            stack[sp - 1] -= stack[sp]
        elif op == OP_MUL:
            sp -= 1
            stack[sp - 1] *= stack[sp]
        elif op == OP_DIV:
            sp -= 1
            stack[sp - 1] //= stack[sp]
        elif op == OP_MOD:
            sp -= 1
            stack[sp - 1] %= stack[sp]
        elif op == OP_LT:
            sp -= 1
            stack[sp - 1] = 1 if stack[sp - 1] < stack[sp] else 0
        elif op == OP_EQ:
            sp -= 1
            stack[sp - 1] = 1 if stack[sp - 1] == stack[sp] else 0
        elif op == OP_JMP:
            pc = arg
        elif op == OP_JZ:
            sp -= 1
            if stack[sp] == 0:
                pc = arg
        elif op == OP_CALL:
            frame.append(Frame(pc, base))
            base = sp - ins.count
            pc = arg
            calls += 1
        elif op == OP_RET:
            result = stack[sp - 1]
            sp = base
            stack[sp] = result
            sp += 1
            f = frame.pop()
            pc = f.ret
            base = f.base
        elif op == OP_ALLOC:
            for k in range(arg):
                stack[sp] = 0
                sp += 1
        elif op == OP_PRINT:
            sp -= 1
            print(stack[sp])
        elif op == OP_HALT:
            print("%d instructions, %d calls" % (steps, calls))
            return sp
        else:
            raise SystemExit("bad operation %d at %d" % (op, pc - 1))


def main():
    code = []
    size = assemble(code)
    print("%d instructions assembled, %d labels" % (size, len(names)))
    globals_ = [0] * 4
    left = run(code, globals_)
    print("%d values left on the stack" % left)


main()
