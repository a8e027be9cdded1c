-- A balanced search tree (AVL) of records in an array with a free list: random inserts,
-- lookups and deletes by recursive functions returning the new root of their subtree, walked
-- in order and checked after each phase (see avl.qel).
local INSERTS, DELETES, LOOKUPS, KEYRANGE, NIL = 40000, 30000, 40000, 100000, -1
local floor, format = math.floor, string.format

local seed = 271828
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local node, used, freelist, minnode, removed = {}, 0, NIL, NIL, 0

local function newNode(key)
  local t
  if freelist ~= NIL then
    t = freelist
    freelist = node[t].left
  else
    t = used
    used = used + 1
    node[t] = {}
  end
  local r = node[t]
  r.key, r.count, r.left, r.right, r.height = key, 1, NIL, NIL, 1
  return t
end

local function height(t)
  if t == NIL then return 0 end
  return node[t].height
end

local function fix(t)
  local hl = height(node[t].left)
  local hr = height(node[t].right)
  node[t].height = (hl > hr and hl or hr) + 1
end

local function rotateRight(t)
  local l = node[t].left
  node[t].left = node[l].right
  node[l].right = t
  fix(t)
  fix(l)
  return l
end

local function rotateLeft(t)
  local r = node[t].right
  node[t].right = node[r].left
  node[r].left = t
  fix(t)
  fix(r)
  return r
end

local function balance(t)
  fix(t)
  local lean = height(node[t].left) - height(node[t].right)
  if lean > 1 then
    local l = node[t].left
    if height(node[l].left) < height(node[l].right) then node[t].left = rotateLeft(l) end
    return rotateRight(t)
  end
  if lean < -1 then
    local r = node[t].right
    if height(node[r].right) < height(node[r].left) then node[t].right = rotateRight(r) end
    return rotateLeft(t)
  end
  return t
end

local function insert(t, key)
  if t == NIL then return newNode(key) end
  if key < node[t].key then
    node[t].left = insert(node[t].left, key)
  elseif key > node[t].key then
    node[t].right = insert(node[t].right, key)
  else
    node[t].count = node[t].count + 1
    return t
  end
  return balance(t)
end

local function removeMin(t)
  if node[t].left == NIL then
    minnode = t
    return node[t].right
  end
  node[t].left = removeMin(node[t].left)
  return balance(t)
end

local function delete(t, key)
  if t == NIL then return NIL end
  if key < node[t].key then
    node[t].left = delete(node[t].left, key)
  elseif key > node[t].key then
    node[t].right = delete(node[t].right, key)
  else
    removed = removed + 1
    if node[t].count > 1 then
      node[t].count = node[t].count - 1
      return t
    end
    local l, r = node[t].left, node[t].right
    node[t].left = freelist
    freelist = t
    if r == NIL then return l end
    local rest = removeMin(r)
    local m = minnode
    node[m].right = rest
    node[m].left = l
    return balance(m)
  end
  return balance(t)
end

local function find(t, key)
  while t ~= NIL and node[t].key ~= key do
    if key < node[t].key then t = node[t].left else t = node[t].right end
  end
  return t
end

local walked, check, previous, disorder = 0, 0, -1, 0
local function walk(t, depth)
  if t == NIL then return 0 end
  local dl = walk(node[t].left, depth + 1)
  walked = walked + 1
  if node[t].key <= previous then disorder = disorder + 1 end
  previous = node[t].key
  check = (check * 31 + node[t].key % 1000 + node[t].count) % 1000003
  local dr = walk(node[t].right, depth + 1)
  if node[t].height ~= (dl > dr and dl or dr) + 1 or dl - dr > 1 or dr - dl > 1 then
    disorder = disorder + 1
  end
  return node[t].height
end

local function report(root, phase)
  walked, check, previous, disorder = 0, 0, -1, 0
  local h = walk(root, 0)
  print(format("%-8s %6d records, height %2d, checksum %6d, %d out of order", phase, walked, h,
    check, disorder))
end

local root = NIL
for i = 1, INSERTS do root = insert(root, rnd() % KEYRANGE) end
report(root, "inserted")

local hits, copies = 0, 0
for i = 1, LOOKUPS do
  local t = find(root, rnd() % KEYRANGE)
  if t ~= NIL then
    hits = hits + 1
    copies = copies + node[t].count
  end
end
print(format("%d of %d lookups found, %d copies", hits, LOOKUPS, copies))

for i = 1, DELETES do root = delete(root, rnd() % KEYRANGE) end
report(root, "deleted")
print(format("%d removed, %d records made", removed, used))

for i = 1, INSERTS / 2 do root = insert(root, rnd() % KEYRANGE) end
report(root, "again")
print(format("%d records made", used))
