local function f3(a, b, c) return a + b + c end
local n = tonumber(arg[1])
local w, y, z = {0, 0}, 2, 3
for t = 0, n - 1 do w[1] = math.tointeger(f3(t, y, z) * 0.5 // 1) end
print(w[1])
