-- Text statistics: a generated text read character by character with character classes:
-- letter frequencies, word lengths, sentences, lines (see textstat.qel).
local NWORDS, WIDTH, MAXLEN = 160000, 72, 12
local floor, byte, char, format = math.floor, string.byte, string.char, string.format

local seed = 8675309
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local letters = "etaoinshrdlucmfwypvbgkjqxz"
local function letter()
  local a = rnd() % 26
  local b = rnd() % 26
  local k = a < b and a or b
  return letters:sub(k + 1, k + 1)
end

local parts, np, column, capital = {}, 0, 0, true
local function emit(s) np = np + 1; parts[np] = s end
for w = 0, NWORDS - 1 do
  local word
  if rnd() % 23 == 0 then
    word = tostring(rnd() % 5000)
  else
    local n = 1 + rnd() % 6 + rnd() % 6
    local t = {}
    for k = 1, n do t[k] = letter() end
    word = table.concat(t)
    if capital then word = word:sub(1, 1):upper() .. word:sub(2) end
  end
  capital = false
  local n = #word
  if column > 0 then
    if column + 1 + n > WIDTH then
      emit("\n"); column = 0
    else
      emit(" "); column = column + 1
    end
  end
  emit(word)
  column = column + n
  local r = rnd() % 20
  if r < 2 then
    if r == 0 then emit(".") elseif rnd() % 2 ~= 0 then emit("!") else emit("?") end
    column = column + 1
    capital = true
  elseif r < 4 then
    emit(r == 2 and "," or ";")
    column = column + 1
  end
end
emit("\n")
local text = table.concat(parts)

-- the character classes of 7-bit ASCII
local A, Z, LA, LZ, D0, D9 = byte("A"), byte("Z"), byte("a"), byte("z"), byte("0"), byte("9")
local NL, DOT, BANG, QUERY = byte("\n"), byte("."), byte("!"), byte("?")
local function isupper(c) return c >= A and c <= Z end
local function isalpha(c) return (c >= LA and c <= LZ) or (c >= A and c <= Z) end
local function isdigit(c) return c >= D0 and c <= D9 end
local function isspace(c) return c == 32 or (c >= 9 and c <= 13) end
local function ispunct(c) return c > 32 and c < 127 and not isalpha(c) and not isdigit(c) end
local function tolower(c) if c >= A and c <= Z then return c + 32 end return c end

local freq, lengths = {}, {}
for k = 0, 25 do freq[k] = 0 end
for k = 0, MAXLEN do lengths[k] = 0 end
local alpha, upper, digits, spaces, punct, sentences, lines, words, run, longest =
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0
for i = 1, #text do
  local c = byte(text, i)
  if isalpha(c) then
    alpha = alpha + 1
    if isupper(c) then upper = upper + 1 end
    local k = tolower(c) - LA
    freq[k] = freq[k] + 1
    run = run + 1
  else
    if run > 0 then
      words = words + 1
      local k = run > MAXLEN and MAXLEN or run
      lengths[k] = lengths[k] + 1
      if run > longest then longest = run end
      run = 0
    end
    if isdigit(c) then
      digits = digits + 1
    elseif isspace(c) then
      spaces = spaces + 1
      if c == NL then lines = lines + 1 end
    elseif ispunct(c) then
      punct = punct + 1
      if c == DOT or c == BANG or c == QUERY then sentences = sentences + 1 end
    end
  end
end

local out = {}
out[1] = format("%d characters, %d lines, %d sentences, %d words\n", #text, lines, sentences, words)
out[2] = format("%d letters (%d capitals), %d digits, %d blanks, %d punctuation\n", alpha, upper,
  digits, spaces, punct)
out[3] = "word lengths:"
for k = 1, MAXLEN do out[#out + 1] = " " .. lengths[k] end
out[#out + 1] = format("\nlongest word %d letters\nmost frequent:", longest)
for t = 1, 6 do
  local best = 0
  for k = 1, 25 do if freq[k] > freq[best] then best = k end end
  out[#out + 1] = format(" %s %d", char(LA + best), freq[best])
  freq[best] = -1
end
io.write(table.concat(out), "\n")
