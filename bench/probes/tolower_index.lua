local n = tonumber(arg[1])
local freq = {}
for i = 0, 25 do freq[i] = 0 end
local A, Z, a = 65, 90, 97
local function tolower(c) if c >= A and c <= Z then return c + 32 end return c end
local c = 81
for t = 0, n - 1 do local x = tolower(c) - a; freq[x] = freq[x] + 1 end
print(freq[16])
