local n = tonumber(arg[1])
local u, f = {}, {}
for i = 0, 3 do
  u[i], f[i] = {}, {}
  for j = 0, 3 do u[i][j] = 1.0 * i; f[i][j] = 0.5 end
end
local i, j, v = 1, 2, 0.0
for t = 0, n - 1 do v = (u[i - 1][j] + u[i + 1][j] + u[i][j - 1] + u[i][j + 1] + f[i][j]) * 0.25 end
print(v)
