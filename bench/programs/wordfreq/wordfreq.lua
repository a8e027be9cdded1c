-- Word frequencies: a generated text of about 1 MB scanned character by character, each word
-- counted in a hash table of strings written here (open addressing), then sorted by count
-- (see wordfreq.qel).
local WORD_COUNT, VOCABULARY_SIZE, TABLE_SIZE = 300000, 3000, 8192
local floor, byte, char = math.floor, string.byte, string.char
local unpack = table.unpack or unpack

local seed = 777
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local syllables = {[0] = "ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "ve", "do", "an", "el", "or", "us", "ix", "qu"}

local function makeWord(k)
  local parts = {syllables[k % 16]}
  local rest = floor(k / 16)
  repeat
    parts[#parts + 1] = syllables[rest % 16]
    rest = floor(rest / 16)
  until rest == 0
  return table.concat(parts)
end

local function makeText()
  local vocabulary = {}
  for k = 0, VOCABULARY_SIZE - 1 do vocabulary[k] = makeWord(k) end
  local out = {}
  local capital = true
  for w = 1, WORD_COUNT do
    local r = rnd() % VOCABULARY_SIZE
    local k = floor(r * (rnd() % VOCABULARY_SIZE) / VOCABULARY_SIZE)
    local word = vocabulary[k]
    if capital then word = word:sub(1, 1):upper() .. word:sub(2) end
    out[#out + 1] = word
    capital = false
    local p = rnd() % 16
    if p == 0 then
      out[#out + 1] = ". "
      capital = true
    elseif p == 1 then
      out[#out + 1] = ",\n"
    else
      out[#out + 1] = " "
    end
  end
  return table.concat(out)
end

local text = makeText()
local length = #text
local keys, counts = {}, {}
local total, distinct = 0, 0
local word, n, h = {}, 0, 0
local A, Z, a, z = 65, 90, 97, 122
for i = 1, length + 1 do
  local c = byte(text, i) or 0
  if c >= A and c <= Z then c = c + (a - A) end
  if c >= a and c <= z then
    n = n + 1
    word[n] = c
    h = (h * 31 + c) % 1000003
  elseif n > 0 then
    local w = char(unpack(word, 1, n))
    total = total + 1
    local slot = h % TABLE_SIZE
    while keys[slot] and keys[slot] ~= w do slot = (slot + 1) % TABLE_SIZE end
    if keys[slot] then
      counts[slot] = counts[slot] + 1
    else
      keys[slot] = w
      counts[slot] = 1
      distinct = distinct + 1
    end
    n = 0
    h = 0
  end
end

local entries = {}
for i = 0, TABLE_SIZE - 1 do
  if keys[i] then entries[#entries + 1] = {word = keys[i], count = counts[i]} end
end
table.sort(entries, function(x, y)
  if x.count ~= y.count then return x.count > y.count end
  return x.word < y.word
end)
print(string.format("%d characters, %d words, %d distinct", length, total, distinct))
for i = 1, 12 do print(string.format("%-10s %d", entries[i].word, entries[i].count)) end
local checksum = 0
for i = 1, #entries do checksum = (checksum + i * entries[i].count) % 1000003 end
print(string.format("checksum %d", checksum))
