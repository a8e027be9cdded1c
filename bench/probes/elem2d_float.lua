local n = tonumber(arg[1])
local a, b = {}, {}
for i = 0, 7 do
  a[i], b[i] = {}, {}
  for j = 0, 7 do a[i][j] = (i + j) * 0.25; b[i][j] = (i - j) * 0.5 end
end
local i, k, j, s = 3, 5, 1, 0.0
for t = 0, n - 1 do s = s + a[i][k] * b[k][j] end
print(string.format("%.1f", s))
