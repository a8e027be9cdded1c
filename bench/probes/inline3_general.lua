local n = tonumber(arg[1])
local w, x = {0, 0}, 5
for t = 0, n - 1 do w[1] = math.tointeger(x * 0.5 // 1) end
print(w[1])
