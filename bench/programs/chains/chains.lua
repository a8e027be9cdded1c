-- A hash map with separate chaining written in the script: nodes in an array of records, a
-- free list, random inserts, lookups and deletes (see chains.qel).
local NKEYS, OPERATIONS, BUCKETS, NONE = 30000, 250000, 8191, -1
local floor, byte, char = math.floor, string.byte, string.char

local seed = 31337
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local node, head = {}, {}
local nodes, freelist, live = 0, NONE, 0

local function hash(s)
  local h = 5381
  for i = 1, #s do h = (h * 33 + byte(s, i)) % 1000003 end
  return h % BUCKETS
end

local function find(key, b)
  local n = head[b]
  while n ~= NONE and node[n].key ~= key do n = node[n].next end
  return n
end

local function insert(key, value)
  local b = hash(key)
  local n = find(key, b)
  if n ~= NONE then
    node[n].value = node[n].value + value
    return 0
  end
  local r
  if freelist ~= NONE then
    n = freelist
    r = node[n]
    freelist = r.next
  else
    n = nodes
    nodes = nodes + 1
    r = {}
    node[n] = r
  end
  r.key, r.value, r.next = key, value, head[b]
  head[b] = n
  live = live + 1
  return 1
end

local function delete(key)
  local b = hash(key)
  local prev, n = NONE, head[b]
  while n ~= NONE do
    local r = node[n]
    if r.key == key then
      if prev == NONE then head[b] = r.next else node[prev].next = r.next end
      r.next = freelist
      freelist = n
      live = live - 1
      return 1
    end
    prev, n = n, r.next
  end
  return 0
end

local keys = {}
for i = 0, NKEYS - 1 do
  local len = 4 + rnd() % 8
  local buf = {}
  for j = 1, len do buf[j] = char(97 + rnd() % 26) end
  keys[i] = table.concat(buf)
end
for b = 0, BUCKETS - 1 do head[b] = NONE end

local made = 0
for i = 0, NKEYS - 1, 2 do made = made + insert(keys[i], i) end

local found, missed, deleted, sum = 0, 0, 0, 0
for k = 0, OPERATIONS - 1 do
  local key = keys[rnd() % NKEYS]
  local op = rnd() % 5
  if op == 0 then
    deleted = deleted + delete(key)
  elseif op == 1 or op == 2 then
    made = made + insert(key, k % 100)
  else
    local n = find(key, hash(key))
    if n == NONE then
      missed = missed + 1
    else
      found = found + 1
      sum = (sum + node[n].value) % 1000003
    end
  end
end

local longest, empty, total, check = 0, 0, 0, 0
for b = 0, BUCKETS - 1 do
  local chain, n = 0, head[b]
  while n ~= NONE do
    chain = chain + 1
    check = (check * 31 + node[n].value + #node[n].key) % 1000003
    n = node[n].next
  end
  if chain == 0 then empty = empty + 1 end
  if chain > longest then longest = chain end
  total = total + chain
end
print(string.format("%d nodes made, %d deleted, %d live (%d in chains), %d node records", made, deleted,
  live, total, nodes))
print(string.format("%d found, %d missed, value sum %d", found, missed, sum))
print(string.format("%d empty buckets, longest chain %d, checksum %d", empty, longest, check))
