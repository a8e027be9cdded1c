local n = tonumber(arg[1])
local x, y, s = 3, 5, 0
for t = 0, n - 1 do s = s + x * y end
print(s)
