local n = tonumber(arg[1])
local st = {}
for i = 0, 7 do st[i] = i end
local sp = 4
for t = 0, n - 1 do st[sp - 1] = st[sp - 1] < st[sp] and 1 or 0 end
print(st[3])
