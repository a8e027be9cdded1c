local n = tonumber(arg[1])
local c, h = 97, 0
for t = 0, n - 1 do h = (h * 31 + c) % 1000003 end
print(h)
