local function f3(a, b, c) return a + b + c end
local n = tonumber(arg[1])
local x, y, z = 0, 2, 3
for t = 0, n - 1 do x = f3(t, y, z) end
print(x)
