-- Records: comma-separated lines generated, split and aggregated per department and month in
-- integer cents (see records.qel).
local RECORDS, NDEPT = 120000, 8
local floor, format = math.floor, string.format

local seed = 777
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local depts = { "sales", "support", "research", "legal", "finance", "marketing", "operations", "hr" }
local syll = { "ka", "to", "mi", "ra", "ne", "so", "lu", "vi", "de", "po" }

local function makeName()
  local k = 2 + rnd() % 3
  local parts = {}
  for i = 1, k do parts[i] = syll[rnd() % 10 + 1] end
  local name = table.concat(parts)
  return name:sub(1, 1):upper() .. name:sub(2)
end

local function findDept(dept)
  for d = 1, NDEPT do
    if depts[d] == dept then return d end
  end
  return nil
end

local rec = {}
for i = 0, RECORDS - 1 do
  local name = makeName()
  local dept = rnd() % NDEPT
  local year = 2015 + rnd() % 8
  local month = 1 + rnd() % 12
  local day = 1 + rnd() % 28
  local qty = 1 + rnd() % 50
  local whole = rnd() % 60
  local cents = rnd() % 100
  rec[i + 1] = format("%d,%s,%s,%04d-%02d-%02d,%d,%d.%02d", 100000 + i, name, depts[dept + 1],
    year, month, day, qty, whole, cents)
end

local count, items, euros, rest, best, bestid, monthly = {}, {}, {}, {}, {}, {}, {}
for d = 1, NDEPT do
  count[d], items[d], euros[d], rest[d], best[d], bestid[d] = 0, 0, 0, 0, -1, 0
  local mo = {}
  for m = 1, 12 do mo[m] = 0 end
  monthly[d] = mo
end
local namechars, leapdays, bad = 0, 0, 0
local tonumber = tonumber
for i = 1, RECORDS do
  local id, name, dept, date, qty, price = rec[i]:match("^([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*)$")
  local year, month, day = date:match("^(%d+)-(%d+)-(%d+)$")
  local whole, cents = price:match("^(%d+)%.(%d+)$")
  local d = findDept(dept)
  if not (year and whole and d) then
    bad = bad + 1
  else
    id, qty = tonumber(id), tonumber(qty)
    year, month, day = tonumber(year), tonumber(month), tonumber(day)
    local amount = qty * (tonumber(whole) * 100 + tonumber(cents))
    count[d] = count[d] + 1
    items[d] = items[d] + qty
    euros[d] = euros[d] + floor(amount / 100)
    rest[d] = rest[d] + amount % 100
    local mo = monthly[d]
    mo[month] = mo[month] + amount
    if amount > best[d] then best[d] = amount; bestid[d] = id end
    namechars = namechars + #name
    if month == 2 and day == 28 and year % 4 == 0 then leapdays = leapdays + 1 end
  end
end

local check = 0
for d = 1, NDEPT do
  euros[d] = euros[d] + floor(rest[d] / 100)
  rest[d] = rest[d] % 100
  local mo, top = monthly[d], 1
  for m = 2, 12 do if mo[m] > mo[top] then top = m end end
  print(format("%-10s %6d records %7d items %9d.%02d  best %d (%d.%02d)  month %2d", depts[d],
    count[d], items[d], euros[d], rest[d], bestid[d], floor(best[d] / 100), best[d] % 100, top))
  for m = 1, 12 do check = (check * 7 + mo[m]) % 1000003 end
end
print(format("%d name characters, %d on 28 February of a leap year, %d bad, checksum %d",
  namechars, leapdays, bad, check))
