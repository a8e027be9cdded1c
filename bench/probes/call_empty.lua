local function E() end
local n = tonumber(arg[1])
for t = 0, n - 1 do E() end
print(n)
