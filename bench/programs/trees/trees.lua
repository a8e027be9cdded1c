-- Trees of structure records: a binary search tree kept as an array of records, built by
-- insertion, walked recursively, walked in order and searched (see trees.qel).
local INSERTS, SEARCHES = 120000, 200000
local floor = math.floor

local seed = 2024
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local nodes, used, root = {}, 0, -1

local function newNode(key)
  nodes[used] = {key = key, count = 1, left = -1, right = -1}
  used = used + 1
  return used - 1
end

local function insert(key)
  if root < 0 then
    root = newNode(key)
    return
  end
  local p = root
  while true do
    local node = nodes[p]
    if key == node.key then
      node.count = node.count + 1
      return
    end
    if key < node.key then
      if node.left < 0 then
        node.left = newNode(key)
        return
      end
      p = node.left
    else
      if node.right < 0 then
        node.right = newNode(key)
        return
      end
      p = node.right
    end
  end
end

local function stats(p)
  local r = {size = 0, sum = 0, height = 0}
  if p < 0 then return r end
  local a = stats(nodes[p].left)
  local b = stats(nodes[p].right)
  r.size = a.size + b.size + 1
  r.sum = (a.sum + b.sum + nodes[p].key % 1000 * nodes[p].count) % 1000003
  r.height = 1 + (a.height > b.height and a.height or b.height)
  return r
end

local visited, previous, ordered, sample = 0, -1, 1, 0
local function inOrder(p)
  if p < 0 then return end
  inOrder(nodes[p].left)
  if nodes[p].key <= previous then ordered = 0 end
  previous = nodes[p].key
  if visited % 1000 == 0 then sample = (sample * 31 + nodes[p].key) % 1000003 end
  visited = visited + 1
  inOrder(nodes[p].right)
end

local function find(key)
  local p, depth = root, 1
  while p >= 0 do
    local node = nodes[p]
    if key == node.key then return depth end
    if key < node.key then p = node.left else p = node.right end
    depth = depth + 1
  end
  return 0
end

for i = 1, INSERTS do insert(rnd() % 1000000) end
local s = stats(root)
print(string.format("%d inserted, %d nodes, height %d, checksum %d", INSERTS, s.size, s.height, s.sum))
inOrder(root)
print(string.format("in order: %d visited, ordered %d, sample %d", visited, ordered, sample))
local found, depths = 0, 0
for i = 1, SEARCHES do
  local d = find(rnd() % 1000000)
  if d > 0 then
    found = found + 1
    depths = depths + d
  end
end
print(string.format("%d searched, %d found, depth total %d", SEARCHES, found, depths))
