local n = tonumber(arg[1])
local k = 0
for t = 0, n - 1 do if k < 0 then k = k - 1 else k = k + 1 end end
print(k)
