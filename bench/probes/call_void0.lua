local n = tonumber(arg[1])
local ticks = 0
local function tick() ticks = ticks + 1 end
for t = 0, n - 1 do tick() end
print(ticks)
