-- A sales report: records sorted by amount, formatted line by line and joined into one text;
-- grouped by region and product, the groups sorted by their totals (see report.qel).
local RECORD_COUNT = 80000
local floor, format = math.floor, string.format

local seed = 99
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local regions = {[0] = "north", "south", "east", "west", "central", "coast", "hills", "plains"}
local products = {[0] = "apples", "pears", "plums", "cherries", "grapes", "melons", "lemons", "limes", "figs",
  "dates", "kiwis", "mangos"}

local groups = {}
for g = 0, 95 do groups[g + 1] = {key = g, count = 0, total = 0} end
local records = {}
local grand = 0
for i = 1, RECORD_COUNT do
  local r = {id = i}
  r.region = rnd() % 8
  r.product = rnd() % 12
  r.quantity = 1 + rnd() % 20
  r.price = 50 + rnd() % 2950
  r.amount = r.quantity * r.price
  records[i] = r
  local g = groups[r.region * 12 + r.product + 1]
  g.count = g.count + 1
  g.total = g.total + r.amount
  grand = grand + r.amount
end

table.sort(records, function(a, b)
  if a.amount ~= b.amount then return a.amount > b.amount end
  return a.id < b.id
end)
local lines, length = {}, 0
for i = 1, RECORD_COUNT do
  local r = records[i]
  local line = format("%06d %-8s %-9s %3d x %4d.%02d = %7d.%02d\n", r.id, regions[r.region], products[r.product],
    r.quantity, floor(r.price / 100), r.price % 100, floor(r.amount / 100), r.amount % 100)
  lines[i] = line
  length = length + #line
end
local report = table.concat(lines)
io.write(format("report of %d lines, %d characters; the first three and the last:\n", RECORD_COUNT, #report))
local at = 1
for i = 1, 3 do
  local e = report:find("\n", at, true)
  io.write(report:sub(at, e))
  at = e + 1
end
io.write(lines[RECORD_COUNT])

table.sort(groups, function(a, b)
  if a.total ~= b.total then return a.total > b.total end
  return a.key < b.key
end)
local rows = {}
for _, g in ipairs(groups) do
  if g.count > 0 then
    rows[#rows + 1] = format("%-8s %-9s %5d %10d.%02d\n", regions[floor(g.key / 12)], products[g.key % 12],
      g.count, floor(g.total / 100), g.total % 100)
  end
end
io.write(table.concat(rows))
io.write(format("total %d.%02d\n", floor(grand / 100), grand % 100))
