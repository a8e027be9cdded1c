-- Reading and splitting lines: the file named by the first argument (made by gen.qel) read
-- line by line, each line split into its fields, the numbers converted; per city the lines,
-- quantities and amounts are summed, the tags of the last field split again and counted
-- (see lines.qel).
local floor = math.floor

local function find(names, name)
  for i = 1, #names do
    if names[i] == name then return i end
  end
  names[#names + 1] = name
  return #names
end

local lines, longest, idSum = 0, 0, 0
local cities, cityLines, quantities, amounts = {}, {}, {}, {}
local tagNames, tagCounts = {}, {}
local fields = {}
for line in io.lines(arg[1]) do
  lines = lines + 1
  local n = 0
  for field in line:gmatch("[^,]+") do
    n = n + 1
    fields[n] = field
  end
  idSum = (idSum + tonumber(fields[1])) % 1000003
  if #fields[2] > longest then longest = #fields[2] end
  local c = find(cities, fields[3])
  if c > #cityLines then
    cityLines[c], quantities[c], amounts[c] = 0, 0, 0
  end
  local quantity, price = tonumber(fields[4]), tonumber(fields[5])
  cityLines[c] = cityLines[c] + 1
  quantities[c] = quantities[c] + quantity
  amounts[c] = amounts[c] + quantity * price
  for tag in fields[6]:gmatch("[^;]+") do
    local t = find(tagNames, tag)
    tagCounts[t] = (tagCounts[t] or 0) + 1
  end
end
print(string.format("%d lines, longest name %d, id checksum %d", lines, longest, idSum))
for c = 1, #cities do
  print(string.format("%-8s %6d lines %8d items %11d.%02d", cities[c], cityLines[c], quantities[c],
    floor(amounts[c] / 100), amounts[c] % 100))
end
for t = 1, #tagNames do print(string.format("%-6s %d", tagNames[t], tagCounts[t])) end
