local n = tonumber(arg[1])
for t = 0, n - 1 do end
print(n)
