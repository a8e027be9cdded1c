local n = tonumber(arg[1])
local tr = {}
for i = 0, 7 do tr[i] = {key = i * 10, count = 0, left = i + 1, right = i + 2} end
local j = 5
for t = 0, n - 1 do tr[j].left = t end
print(tr[j].left)
