local n = tonumber(arg[1])
local tr = {}
for i = 0, 7 do tr[i] = {key = i * 10, count = 0, left = i + 1, right = i + 2} end
local j, k = 5, 0
for t = 0, n - 1 do k = tr[j].left end
print(k)
