-- Arithmetic expressions: a generated text tokenized character by character and evaluated by
-- recursive descent (see exprcalc.qel).
local EXPRESSIONS, MODULUS = 30000, 46337
local TEND, TNUM = 0, 256
local floor, byte = math.floor, string.byte

local seed = 20231
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local parts, np = {}, 0
local function emit(s) np = np + 1; parts[np] = s end
local function blank() if rnd() % 3 == 0 then emit(" ") end end
local ops = { "+", "-", "*", "/", "%" }

local genExpr
local function genFactor(depth)
  local r = rnd() % 10
  if depth < 5 and r < 3 then
    emit("("); blank(); genExpr(depth + 1); blank(); emit(")")
  elseif r == 3 then
    emit("-"); genFactor(depth + 1)
  else
    emit(tostring(rnd() % 2000))
  end
end

genExpr = function(depth)
  local terms = 1 + rnd() % 4
  for t = 0, terms - 1 do
    if t > 0 then blank(); emit(ops[rnd() % 5 + 1]); blank() end
    genFactor(depth)
  end
end

local text, pos, tok, tokval, tokens = "", 1, TEND, 0, 0
local C0, C9, SP, NL = byte("0"), byte("9"), byte(" "), byte("\n")
local PLUS, MINUS, STAR, SLASH, PCT = byte("+"), byte("-"), byte("*"), byte("/"), byte("%")
local LP, RP, SEMI = byte("("), byte(")"), byte(";")

local function next()
  local c = byte(text, pos)
  while c == SP or c == NL do pos = pos + 1; c = byte(text, pos) end
  tokens = tokens + 1
  if c == nil then tok = TEND; return end
  if c >= C0 and c <= C9 then
    local v = 0
    while c and c >= C0 and c <= C9 do
      v = v * 10 + (c - C0)
      pos = pos + 1
      c = byte(text, pos)
    end
    tok, tokval = TNUM, v % MODULUS
    return
  end
  if c == PLUS or c == MINUS or c == STAR or c == SLASH or c == PCT or c == LP or c == RP or c == SEMI then
    tok = c
    pos = pos + 1
    return
  end
  error("bad character " .. c .. " at " .. (pos - 1))
end

local expr
local function factor()
  if tok == MINUS then
    next()
    return (MODULUS - factor()) % MODULUS
  end
  if tok == LP then
    next()
    local v = expr()
    if tok ~= RP then error("missing ) at " .. (pos - 1)) end
    next()
    return v
  end
  if tok ~= TNUM then error("unexpected token " .. tok .. " at " .. (pos - 1)) end
  local v = tokval
  next()
  return v
end

local function term()
  local v = factor()
  while tok == STAR or tok == SLASH or tok == PCT do
    local op = tok
    next()
    local w = factor()
    if op == STAR then v = v * w % MODULUS
    elseif op == SLASH then if w ~= 0 then v = floor(v / w) end
    else if w ~= 0 then v = v % w end end
  end
  return v
end

expr = function()
  local v = term()
  while tok == PLUS or tok == MINUS do
    local op = tok
    next()
    local w = term()
    if op == PLUS then v = (v + w) % MODULUS else v = (v - w + MODULUS) % MODULUS end
  end
  return v
end

for e = 0, EXPRESSIONS - 1 do
  genExpr(0)
  emit(";")
  emit(e % 4 == 3 and "\n" or " ")
end
text = table.concat(parts)

local count, check, zeros = 0, 0, 0
pos = 1
next()
while tok ~= TEND do
  local v = expr()
  if tok ~= SEMI then error("missing ; at " .. (pos - 1)) end
  next()
  count = count + 1
  if v == 0 then zeros = zeros + 1 end
  check = (check * 31 + v) % 1000003
end
print(string.format("%d characters, %d expressions, %d tokens", #text, count, tokens))
print(string.format("checksum %d, %d zero results", check, zeros))
