-- Float grids: dense matrix products in two-dimensional arrays, then a Gauss-Seidel iteration
-- for the steady temperature of a plate (see grid.qel).
local SIZE, PLATE, SWEEPS = 128, 150, 240
local floor, abs, format = math.floor, math.abs, string.format

local seed = 99991
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local function fill(n)
  local m = {}
  for i = 0, n - 1 do
    local row = {}
    for j = 0, n - 1 do row[j] = 0.0 + (rnd() % 17 - 8) end
    m[i] = row
  end
  return m
end

local function multiply(a, b, n)
  local c = {}
  for i = 0, n - 1 do
    local ai, row = a[i], {}
    for j = 0, n - 1 do
      local s = 0.0
      for k = 0, n - 1 do s = s + ai[k] * b[k][j] end
      row[j] = s
    end
    c[i] = row
  end
  return c
end

local function checksum(m, n)
  local check = 0
  for i = 0, n - 1 do
    for j = 0, n - 1 do
      check = (check * 31 + floor(m[i][j]) + 5000000) % 1000003
    end
  end
  return check
end

local function trace(m, n)
  local t = 0.0
  for i = 0, n - 1 do t = t + m[i][i] end
  return t
end

local a = fill(SIZE)
local b = fill(SIZE)
local c = multiply(a, b, SIZE)
local d = multiply(c, a, SIZE)
print(format("C = A B: checksum %d, trace %.0f", checksum(c, SIZE), trace(c, SIZE)))
print(format("D = C A: checksum %d, trace %.0f", checksum(d, SIZE), trace(d, SIZE)))

local u, f = {}, {}
for i = 0, PLATE - 1 do
  local ur, fr = {}, {}
  for j = 0, PLATE - 1 do ur[j] = 0.0; fr[j] = 0.0 end
  u[i], f[i] = ur, fr
end
for j = 0, PLATE - 1 do u[0][j] = 100.0 end
for k = 1, 60 do
  local i = 1 + rnd() % (PLATE - 2)
  local j = 1 + rnd() % (PLATE - 2)
  f[i][j] = 0.5 * (1 + rnd() % 20)
end
for sweep = 1, SWEEPS do
  local change = 0.0
  for i = 1, PLATE - 2 do
    local up, row, down, fi = u[i - 1], u[i], u[i + 1], f[i]
    for j = 1, PLATE - 2 do
      local old = row[j]
      local v = (up[j] + down[j] + row[j - 1] + row[j + 1] + fi[j]) * 0.25
      row[j] = v
      if abs(v - old) > change then change = abs(v - old) end
    end
  end
  if sweep % 60 == 0 then
    print(format("sweep %3d: u(10,75) %.3f u(75,75) %.3f u(120,30) %.3f", sweep, u[10][75],
      u[75][75], u[120][30]))
  end
end
local hot = 0
for i = 1, PLATE - 2 do
  for j = 1, PLATE - 2 do
    if u[i][j] > 10.0 then hot = hot + 1 end
  end
end
print(format("%d inner points above 10 degrees", hot))
