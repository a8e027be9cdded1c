local n = tonumber(arg[1])
local function same(t, key) return t end
local r = {}
for i = 0, 3 do r[i] = { key = i, left = i + 1 } end
local key = 3
for t = 0, n - 1 do r[1].left = same(r[1].left, key) end
print(r[1].left)
