local n = tonumber(arg[1])
local s, j, c = "the quick brown fox", 5, 0
for t = 0, n - 1 do c = string.byte(s, j) end
print(string.char(c))
