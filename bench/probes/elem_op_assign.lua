local n = tonumber(arg[1])
local st = {}
for i = 0, 7 do st[i] = 0 end
local sp = 4
for t = 0, n - 1 do st[sp - 1] = st[sp - 1] + st[sp] end
print(st[3])
