-- A recursive-descent parser: a text of about 200 KB generated from a Park-Miller sequence,
-- scanned character by character into nested tables, which are then walked (see parser.qel).
local ROUNDS, SIZE = 8, 200000
local floor, byte, sub = math.floor, string.byte, string.sub

local seed = 12345
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local out, len = {}, 0
local function emit(s) out[#out + 1] = s; len = len + #s end

local function emitWord()
  local n = 2 + rnd() % 7
  for i = 1, n do emit(string.char(97 + rnd() % 26)) end
end

local function genValue(depth)
  local r = rnd() % 10
  if depth >= 6 or r < 4 then
    if rnd() % 2 == 0 then emit(string.format("%d", rnd() % 100000)) else emitWord() end
  elseif r < 7 then
    emit("[")
    local n = rnd() % 6
    for i = 0, n - 1 do
      if i > 0 then emit(",") end
      if rnd() % 3 == 0 then emit(" ") end
      genValue(depth + 1)
    end
    emit("]")
  else
    emit("{")
    local n = rnd() % 5
    for i = 0, n - 1 do
      if i > 0 then emit(", ") end
      emitWord()
      emit(":")
      genValue(depth + 1)
    end
    emit("}")
  end
end

emit("[")
genValue(0)
while len < SIZE do
  emit(",\n")
  genValue(0)
end
emit("]")
local text = table.concat(out)

local pos = 1
local SPACE, NL, LB, RB, LC, RC, COMMA, COLON = 32, 10, 91, 93, 123, 125, 44, 58
local ZERO, NINE, A, Z = 48, 57, 97, 122

local function fail(what) error(string.format("parse error at %d: %s", pos - 1, what)) end

local function skipSpace()
  local c = byte(text, pos)
  while c == SPACE or c == NL do
    pos = pos + 1
    c = byte(text, pos)
  end
end

local function parseWord()
  local start = pos
  local c = byte(text, pos)
  while c and c >= A and c <= Z do
    pos = pos + 1
    c = byte(text, pos)
  end
  return sub(text, start, pos - 1)
end

local parseValue
parseValue = function()
  skipSpace()
  local c = byte(text, pos)
  if c == LB then
    pos = pos + 1
    local v = {kind = 1, count = 0, items = {}}
    skipSpace()
    if byte(text, pos) == RB then pos = pos + 1; return v end
    while true do
      v.items[v.count] = parseValue()
      v.count = v.count + 1
      skipSpace()
      c = byte(text, pos)
      pos = pos + 1
      if c == RB then return v end
      if c ~= COMMA then fail("list") end
    end
  end
  if c == LC then
    pos = pos + 1
    local v = {kind = 2, count = 0, items = {}, keys = {}}
    skipSpace()
    if byte(text, pos) == RC then pos = pos + 1; return v end
    while true do
      skipSpace()
      v.keys[v.count] = parseWord()
      skipSpace()
      if byte(text, pos) ~= COLON then fail("key") end
      pos = pos + 1
      v.items[v.count] = parseValue()
      v.count = v.count + 1
      skipSpace()
      c = byte(text, pos)
      pos = pos + 1
      if c == RC then return v end
      if c ~= COMMA then fail("object") end
    end
  end
  if c >= ZERO and c <= NINE then
    local n = 0
    while c and c >= ZERO and c <= NINE do
      n = n * 10 + (c - ZERO)
      pos = pos + 1
      c = byte(text, pos)
    end
    return {kind = 3, number = n}
  end
  if c >= A and c <= Z then
    return {kind = 4, word = parseWord()}
  end
  fail("value")
end

local function hash(s, h)
  for i = 1, #s do h = (h * 31 + byte(s, i)) % 1000003 end
  return h
end

local nodes, lists, objects, numbers, words, keys, deepest = 0, 0, 0, 0, 0, 0, 0
local numberSum, wordHash, keyHash = 0, 0, 0

local function walk(v, depth)
  nodes = nodes + 1
  if depth > deepest then deepest = depth end
  local kind = v.kind
  if kind == 1 then
    lists = lists + 1
    for i = 0, v.count - 1 do walk(v.items[i], depth + 1) end
  elseif kind == 2 then
    objects = objects + 1
    for i = 0, v.count - 1 do
      keys = keys + 1
      keyHash = hash(v.keys[i], keyHash)
      walk(v.items[i], depth + 1)
    end
  elseif kind == 3 then
    numbers = numbers + 1
    numberSum = (numberSum + v.number) % 1000003
  else
    words = words + 1
    wordHash = hash(v.word, wordHash)
  end
end

for round = 1, ROUNDS do
  pos = 1
  local tree = parseValue()
  walk(tree, 0)
end
print(string.format("text %d bytes, %d rounds", #text, ROUNDS))
print(string.format("nodes %d lists %d objects %d numbers %d words %d keys %d depth %d",
  nodes, lists, objects, numbers, words, keys, deepest))
print(string.format("number sum %d word hash %d key hash %d", numberSum, wordHash, keyHash))
