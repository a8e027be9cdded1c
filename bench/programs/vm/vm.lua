-- A stack machine with call frames: an assembly text assembled in two passes into an array of
-- instruction records, then run by a loop with one if chain per instruction, in the order of
-- the operation codes (see vm.qel).
local OP_PUSH, OP_LOAD, OP_STORE, OP_GLOAD, OP_GSTORE, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
  OP_LT, OP_EQ, OP_JMP, OP_JZ, OP_CALL, OP_RET, OP_ALLOC, OP_PRINT, OP_HALT =
  0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18
local floor = math.floor

local mnemonics = { "PUSH", "LOAD", "STORE", "GLOAD", "GSTORE", "ADD", "SUB", "MUL", "DIV", "MOD",
  "LT", "EQ", "JMP", "JZ", "CALL", "RET", "ALLOC", "PRINT", "HALT" }

local source = {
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
}

local names, addrs, labels = {}, {}, 0

local function splitLine(line)
  local text = line:gsub(";.*$", "")
  local label = ""
  local colon = text:find(":", 1, true)
  if colon then
    label = text:sub(1, colon - 1):match("%S+") or ""
    text = text:sub(colon + 1)
  end
  local words = {}
  for w in text:gmatch("%S+") do words[#words + 1] = w end
  return label, words
end

local function findLabel(name)
  for k = 1, labels do
    if names[k] == name then return addrs[k] end
  end
  error("no label " .. name)
end

local function operand(word)
  if word:match("^[%d-]") then return tonumber(word) end
  return findLabel(word)
end

local function assemble(code)
  local size = 0
  for pass = 1, 2 do
    size = 0
    for i = 1, #source do
      local label, words = splitLine(source[i])
      if pass == 1 and #label > 0 then
        labels = labels + 1
        names[labels] = label
        addrs[labels] = size
      end
      if #words >= 1 then
        if pass == 2 then
          local op
          for k = 1, #mnemonics do
            if mnemonics[k] == words[1] then op = k - 1; break end
          end
          if not op then error("unknown mnemonic " .. words[1]) end
          code[size] = { op = op, arg = words[2] and operand(words[2]) or 0,
                         count = words[3] and tonumber(words[3]) or 0 }
        end
        size = size + 1
      end
    end
  end
  return size
end

local function run(code, globals)
  local pc, sp, base, fp, steps, calls = 0, 0, 0, 0, 0, 0
  local stack, frame = {}, {}
  while true do
    local ins = code[pc]
    local op, arg = ins.op, ins.arg
    pc = pc + 1
    steps = steps + 1
    if op == OP_PUSH then
      stack[sp] = arg; sp = sp + 1
    elseif op == OP_LOAD then
      stack[sp] = stack[base + arg]; sp = sp + 1
    elseif op == OP_STORE then
      sp = sp - 1; stack[base + arg] = stack[sp]
    elseif op == OP_GLOAD then
      stack[sp] = globals[arg]; sp = sp + 1
    elseif op == OP_GSTORE then
      sp = sp - 1; globals[arg] = stack[sp]
    elseif op == OP_ADD then
      sp = sp - 1; stack[sp - 1] = stack[sp - 1] + stack[sp]
    elseif op == OP_SUB then
      sp = sp - 1; stack[sp - 1] = stack[sp - 1] - stack[sp]
    elseif op == OP_MUL then
      sp = sp - 1; stack[sp - 1] = stack[sp - 1] * stack[sp]
    elseif op == OP_DIV then
      sp = sp - 1; stack[sp - 1] = floor(stack[sp - 1] / stack[sp])
    elseif op == OP_MOD then
      sp = sp - 1; stack[sp - 1] = stack[sp - 1] % stack[sp]
    elseif op == OP_LT then
      sp = sp - 1; stack[sp - 1] = stack[sp - 1] < stack[sp] and 1 or 0
    elseif op == OP_EQ then
      sp = sp - 1; stack[sp - 1] = stack[sp - 1] == stack[sp] and 1 or 0
    elseif op == OP_JMP then
      pc = arg
    elseif op == OP_JZ then
      sp = sp - 1
      if stack[sp] == 0 then pc = arg end
    elseif op == OP_CALL then
      frame[fp] = { ret = pc, base = base }
      fp = fp + 1
      base = sp - ins.count
      pc = arg
      calls = calls + 1
    elseif op == OP_RET then
      local result = stack[sp - 1]
      sp = base
      stack[sp] = result; sp = sp + 1
      fp = fp - 1
      pc = frame[fp].ret
      base = frame[fp].base
    elseif op == OP_ALLOC then
      for k = 1, arg do stack[sp] = 0; sp = sp + 1 end
    elseif op == OP_PRINT then
      sp = sp - 1
      print(stack[sp])
    elseif op == OP_HALT then
      print(string.format("%d instructions, %d calls", steps, calls))
      return sp
    else
      error("bad operation " .. op .. " at " .. (pc - 1))
    end
  end
end

local code = {}
local size = assemble(code)
print(string.format("%d instructions assembled, %d labels", size, labels))
local globals = { [0] = 0, 0, 0, 0 }
local left = run(code, globals)
print(string.format("%d values left on the stack", left))
