// A stack machine with call frames: an assembly text assembled in two passes into an array of
// instruction records, then run by a loop with one switch per instruction (see vm.qel).
var OP_PUSH = 0, OP_LOAD = 1, OP_STORE = 2, OP_GLOAD = 3, OP_GSTORE = 4, OP_ADD = 5, OP_SUB = 6,
  OP_MUL = 7, OP_DIV = 8, OP_MOD = 9, OP_LT = 10, OP_EQ = 11, OP_JMP = 12, OP_JZ = 13,
  OP_CALL = 14, OP_RET = 15, OP_ALLOC = 16, OP_PRINT = 17, OP_HALT = 18;
var mnemonics = ["PUSH", "LOAD", "STORE", "GLOAD", "GSTORE", "ADD", "SUB", "MUL", "DIV", "MOD", "LT",
  "EQ", "JMP", "JZ", "CALL", "RET", "ALLOC", "PRINT", "HALT"];
var source = [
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
  "        RET"
];
var names = [], addrs = [];

function splitLine(line) {
  var text = line.replace(/;.*$/, ""), label = "";
  var colon = text.indexOf(":");
  if (colon >= 0) {
    label = text.substring(0, colon).replace(/^\s+|\s+$/g, "");
    text = text.substring(colon + 1);
  }
  var words = text.replace(/^\s+|\s+$/g, "");
  return { label: label, words: words.length ? words.split(/\s+/) : [] };
}
function findLabel(name) {
  for (var k = 0; k < names.length; k++) if (names[k] === name) return addrs[k];
  throw new Error("no label " + name);
}
function operand(word) {
  if (/^[0-9-]/.test(word)) return parseInt(word, 10);
  return findLabel(word);
}
function assemble(code) {
  var size = 0;
  for (var pass = 1; pass <= 2; pass++) {
    size = 0;
    for (var i = 0; i < source.length; i++) {
      var s = splitLine(source[i]), w = s.words;
      if (pass === 1 && s.label.length > 0) { names.push(s.label); addrs.push(size); }
      if (w.length < 1) continue;
      if (pass === 2) {
        var op = mnemonics.indexOf(w[0]);
        if (op < 0) throw new Error("unknown mnemonic " + w[0]);
        code[size] = { op: op, arg: w.length >= 2 ? operand(w[1]) : 0,
                       count: w.length >= 3 ? parseInt(w[2], 10) : 0 };
      }
      size++;
    }
  }
  return size;
}
function run(code, globals) {
  var pc = 0, sp = 0, base = 0, fp = 0, steps = 0, calls = 0, stack = [], frame = [];
  var ins, op, arg, result, k;
  for (;;) {
    ins = code[pc]; op = ins.op; arg = ins.arg;
    pc++;
    steps++;
    switch (op) {
    case OP_PUSH: stack[sp++] = arg; break;
    case OP_LOAD: stack[sp++] = stack[base + arg]; break;
    case OP_STORE: stack[base + arg] = stack[--sp]; break;
    case OP_GLOAD: stack[sp++] = globals[arg]; break;
    case OP_GSTORE: globals[arg] = stack[--sp]; break;
    case OP_ADD: sp--; stack[sp - 1] += stack[sp]; break;
    case OP_SUB: sp--; stack[sp - 1] -= stack[sp]; break;
    case OP_MUL: sp--; stack[sp - 1] *= stack[sp]; break;
    case OP_DIV: sp--; stack[sp - 1] = Math.floor(stack[sp - 1] / stack[sp]); break;
    case OP_MOD: sp--; stack[sp - 1] %= stack[sp]; break;
    case OP_LT: sp--; stack[sp - 1] = stack[sp - 1] < stack[sp] ? 1 : 0; break;
    case OP_EQ: sp--; stack[sp - 1] = stack[sp - 1] === stack[sp] ? 1 : 0; break;
    case OP_JMP: pc = arg; break;
    case OP_JZ: if (stack[--sp] === 0) pc = arg; break;
    case OP_CALL:
      frame[fp++] = { ret: pc, base: base };
      base = sp - ins.count;
      pc = arg;
      calls++;
      break;
    case OP_RET:
      result = stack[sp - 1];
      sp = base;
      stack[sp++] = result;
      fp--;
      pc = frame[fp].ret;
      base = frame[fp].base;
      break;
    case OP_ALLOC: for (k = 0; k < arg; k++) stack[sp++] = 0; break;
    case OP_PRINT: print(stack[--sp]); break;
    case OP_HALT:
      print(steps + " instructions, " + calls + " calls");
      return sp;
    default: throw new Error("bad operation " + op + " at " + (pc - 1));
    }
  }
}
var code = [];
var size = assemble(code);
print(size + " instructions assembled, " + names.length + " labels");
var left = run(code, [0, 0, 0, 0]);
print(left + " values left on the stack");
