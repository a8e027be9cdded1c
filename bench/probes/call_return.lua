local function R() return 1 end
local n = tonumber(arg[1])
for t = 0, n - 1 do R() end
print(n)
