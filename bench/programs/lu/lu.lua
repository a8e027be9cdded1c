-- LU decomposition with partial pivoting of float matrices in two-dimensional arrays, and the
-- solution of A x = b (see lu.qel).
local MATRICES, SIZE = 20, 120
local floor, abs = math.floor, math.abs

local seed = 4242
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local function makeSystem(a, b, want, n)
  for j = 0, n - 1 do
    local sum = 0
    for i = 0, n - 1 do
      if i ~= j then
        local v = rnd() % 21 - 10
        a[i][j] = v
        sum = sum + abs(v)
      end
    end
    a[j][j] = sum + 1 + rnd() % 10
  end
  for i = 0, n - 1 do want[i] = rnd() % 19 - 9 end
  for i = 0, n - 1 do
    local s = 0
    for j = 0, n - 1 do s = s + a[i][j] * want[j] end
    b[i] = s
  end
  for i = n - 1, 1, -1 do
    local k = rnd() % (i + 1)
    for j = 0, n - 1 do
      local t = a[i][j]
      a[i][j] = a[k][j]
      a[k][j] = t
    end
    b[i], b[k] = b[k], b[i]
  end
end

local function decompose(a, b, n)
  local swaps = 0
  for k = 0, n - 1 do
    local p = k
    local largest = abs(a[k][k])
    for i = k + 1, n - 1 do
      if abs(a[i][k]) > largest then
        largest = abs(a[i][k])
        p = i
      end
    end
    if p ~= k then
      for j = 0, n - 1 do
        local t = a[k][j]
        a[k][j] = a[p][j]
        a[p][j] = t
      end
      b[k], b[p] = b[p], b[k]
      swaps = swaps + 1
    end
    for i = k + 1, n - 1 do
      local f = a[i][k] / a[k][k]
      a[i][k] = f
      for j = k + 1, n - 1 do
        a[i][j] = a[i][j] - f * a[k][j]
      end
    end
  end
  return swaps
end

local function solve(a, b, x, n)
  for i = 0, n - 1 do
    local s = b[i]
    for j = 0, i - 1 do s = s - a[i][j] * x[j] end
    x[i] = s
  end
  for i = n - 1, 0, -1 do
    local s = x[i]
    for j = i + 1, n - 1 do s = s - a[i][j] * x[j] end
    x[i] = s / a[i][i]
  end
end

local swaps, checksum, wrong = 0, 0, 0
for m = 1, MATRICES do
  local a, b, x, want = {}, {}, {}, {}
  for i = 0, SIZE - 1 do
    b[i], x[i] = 0.0, 0.0
    local row = {}
    for j = 0, SIZE - 1 do row[j] = 0.0 end
    a[i] = row
  end
  makeSystem(a, b, want, SIZE)
  swaps = swaps + decompose(a, b, SIZE)
  solve(a, b, x, SIZE)
  for i = 0, SIZE - 1 do
    local r = floor(x[i] + 0.5)
    if r ~= want[i] then wrong = wrong + 1 end
    checksum = (checksum * 7 + r + 9) % 1000003
  end
end
print(string.format("%d matrices of %d x %d: %d row exchanges, checksum %d, %d wrong",
  MATRICES, SIZE, SIZE, swaps, checksum, wrong))
