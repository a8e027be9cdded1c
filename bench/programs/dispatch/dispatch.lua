-- A bytecode interpreter: a stack machine whose program (assembled here, with jumps patched)
-- counts the primes below LIMIT by trial division and hashes them; an if chain per
-- instruction (see dispatch.qel).
local LIMIT = 40000
local OP_HALT, OP_PUSH, OP_LOAD, OP_STORE, OP_ADD, OP_SUB, OP_MUL, OP_MOD = 0, 1, 2, 3, 4, 5, 6, 7
local OP_LT, OP_JZ, OP_JNZ, OP_JMP, OP_INC = 8, 9, 10, 11, 12
local R_N, R_D, R_COUNT, R_HASH = 0, 1, 2, 3

local code, size = {}, 0
local function emit(op, arg)
  code[size] = op
  code[size + 1] = arg
  size = size + 2
  return size - 2
end

local function assemble()
  emit(OP_PUSH, 2)
  emit(OP_STORE, R_N)
  local nextNumber = emit(OP_LOAD, R_N)
  emit(OP_PUSH, LIMIT)
  emit(OP_LT, 0)
  local toEnd = emit(OP_JZ, 0)
  emit(OP_PUSH, 2)
  emit(OP_STORE, R_D)
  local nextDivisor = emit(OP_LOAD, R_N)
  emit(OP_LOAD, R_D)
  emit(OP_LOAD, R_D)
  emit(OP_MUL, 0)
  emit(OP_LT, 0)
  local toPrime = emit(OP_JNZ, 0)
  emit(OP_LOAD, R_N)
  emit(OP_LOAD, R_D)
  emit(OP_MOD, 0)
  local toComposite = emit(OP_JZ, 0)
  emit(OP_INC, R_D)
  emit(OP_JMP, nextDivisor)
  code[toPrime + 1] = emit(OP_INC, R_COUNT)
  emit(OP_LOAD, R_HASH)
  emit(OP_PUSH, 31)
  emit(OP_MUL, 0)
  emit(OP_LOAD, R_N)
  emit(OP_ADD, 0)
  emit(OP_PUSH, 1000003)
  emit(OP_MOD, 0)
  emit(OP_STORE, R_HASH)
  code[toComposite + 1] = emit(OP_INC, R_N)
  emit(OP_JMP, nextNumber)
  code[toEnd + 1] = emit(OP_HALT, 0)
end

local function run(code, regs)
  local stack, pc, sp, steps = {}, 0, 0, 0
  while true do
    local op, arg = code[pc], code[pc + 1]
    pc = pc + 2
    steps = steps + 1
    if op == OP_HALT then
      return steps
    elseif op == OP_PUSH then
      stack[sp] = arg
      sp = sp + 1
    elseif op == OP_LOAD then
      stack[sp] = regs[arg]
      sp = sp + 1
    elseif op == OP_STORE then
      sp = sp - 1
      regs[arg] = stack[sp]
    elseif op == OP_ADD then
      sp = sp - 1
      stack[sp - 1] = stack[sp - 1] + stack[sp]
    elseif op == OP_SUB then
      sp = sp - 1
      stack[sp - 1] = stack[sp - 1] - stack[sp]
    elseif op == OP_MUL then
      sp = sp - 1
      stack[sp - 1] = stack[sp - 1] * stack[sp]
    elseif op == OP_MOD then
      sp = sp - 1
      stack[sp - 1] = stack[sp - 1] % stack[sp]
    elseif op == OP_LT then
      sp = sp - 1
      stack[sp - 1] = stack[sp - 1] < stack[sp] and 1 or 0
    elseif op == OP_JZ then
      sp = sp - 1
      if stack[sp] == 0 then pc = arg end
    elseif op == OP_JNZ then
      sp = sp - 1
      if stack[sp] ~= 0 then pc = arg end
    elseif op == OP_JMP then
      pc = arg
    elseif op == OP_INC then
      regs[arg] = regs[arg] + 1
    end
  end
end

assemble()
local regs = {[0] = 0, 0, 0, 0}
local steps = run(code, regs)
print(string.format("%d instructions of code, %d executed", size / 2, steps))
print(string.format("%d primes below %d, hash %d", regs[R_COUNT], LIMIT, regs[R_HASH]))
