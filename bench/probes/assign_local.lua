local n = tonumber(arg[1])
local k = 0
for t = 0, n - 1 do k = t end
print(k)
