local n = tonumber(arg[1])
local byte = string.byte
local s, i, h = "hello", 2, 0
for t = 0, n - 1 do h = (h * 33 + byte(s, i)) % 1000003 end
print(h)
