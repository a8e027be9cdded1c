local n = tonumber(arg[1])
local a, b = {}, {}
for i = 0, 7 do a[i] = i + 1; b[i] = 8 - i end
local k, j, s = 5, 7, 0
for t = 0, n - 1 do s = s + a[k] * b[j] end
print(s)
