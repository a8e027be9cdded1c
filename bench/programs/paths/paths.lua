-- Shortest paths: Dijkstra's algorithm with a binary heap of records over a random graph kept
-- in arrays of records, and breadth-first search for hop counts (see paths.qel).
local VERTICES, EXTRA, SOURCES, INFINITE = 20000, 5, 4, 2000000000
local floor = math.floor

local seed = 4711
local function rnd()
  local hi = floor(seed / 127773)
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then seed = seed + 2147483647 end
  return seed
end

local vert, edge, heap = {}, {}, {}
local edges, heapsize = 0, 0

local function addEdge(from, to, weight)
  edge[edges] = { to = to, weight = weight, next = vert[from].first }
  vert[from].first = edges
  edges = edges + 1
end

local function push(d, v)
  local k = heapsize
  heapsize = heapsize + 1
  while k > 0 do
    local parent = floor((k - 1) / 2)
    local p = heap[parent]
    if p.dist <= d then break end
    heap[k] = p
    k = parent
  end
  heap[k] = { dist = d, v = v }
end

local function pop()
  local top = heap[0]
  heapsize = heapsize - 1
  local last = heap[heapsize]
  local k = 0
  while true do
    local child = 2 * k + 1
    if child >= heapsize then break end
    if child + 1 < heapsize and heap[child + 1].dist < heap[child].dist then child = child + 1 end
    local c = heap[child]
    if last.dist <= c.dist then break end
    heap[k] = c
    k = child
  end
  heap[k] = last
  return top
end

local function dijkstra(source)
  for v = 0, VERTICES - 1 do
    local r = vert[v]
    r.dist, r.done = INFINITE, false
  end
  vert[source].dist = 0
  heapsize = 0
  push(0, source)
  local settled = 0
  while heapsize > 0 do
    local item = pop()
    local u = item.v
    local ru = vert[u]
    if not ru.done then
      ru.done = true
      settled = settled + 1
      local du = ru.dist
      local e = ru.first
      while e >= 0 do
        local re = edge[e]
        local w = re.to
        local nd = du + re.weight
        if nd < vert[w].dist then
          vert[w].dist = nd
          push(nd, w)
        end
        e = re.next
      end
    end
  end
  return settled
end

local function bfs(source, hops)
  for v = 0, VERTICES - 1 do hops[v] = -1 end
  hops[source] = 0
  local queue = { [0] = source }
  local head, tail = 0, 1
  while head < tail do
    local u = queue[head]
    head = head + 1
    local e = vert[u].first
    while e >= 0 do
      local w = edge[e].to
      if hops[w] < 0 then
        hops[w] = hops[u] + 1
        queue[tail] = w
        tail = tail + 1
      end
      e = edge[e].next
    end
  end
  return tail
end

for v = 0, VERTICES - 1 do vert[v] = { first = -1 } end
for v = 0, VERTICES - 1 do
  addEdge(v, (v + 1) % VERTICES, 50 + rnd() % 50)
  for k = 1, EXTRA do
    local to = rnd() % VERTICES
    addEdge(v, to, 1 + rnd() % 100)
  end
end
print(string.format("%d vertices, %d edges", VERTICES, edges))

for s = 1, SOURCES do
  local source = rnd() % VERTICES
  local settled = dijkstra(source)
  local total, far, farthest = 0, 0, source
  for v = 0, VERTICES - 1 do
    local d = vert[v].dist
    total = total + d
    if d > far then far, farthest = d, v end
  end
  print(string.format("from %5d: %d settled, distance sum %d, farthest %d at %d", source, settled,
    total, farthest, far))
end

local hops = {}
local reached = bfs(0, hops)
local most = 0
for v = 0, VERTICES - 1 do if hops[v] > most then most = hops[v] end end
local count = {}
for h = 0, most do count[h] = 0 end
for v = 0, VERTICES - 1 do count[hops[v]] = count[hops[v]] + 1 end
local line = { string.format("breadth-first from 0: %d reached, at most %d hops:", reached, most) }
for h = 0, most do line[#line + 1] = " " .. count[h] end
print(table.concat(line))
