local n = tonumber(arg[1])
local c, k = 97, 0
for t = 0, n - 1 do if c >= 97 and c <= 122 then k = k + 1 end end
print(k)
