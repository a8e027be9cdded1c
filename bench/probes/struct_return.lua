local function pair(a, b) return {x = a, y = b} end
local n = tonumber(arg[1])
local y, p = 7, nil
for t = 0, n - 1 do p = pair(t, y) end
print(p.x, p.y)
