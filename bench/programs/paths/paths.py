# Shortest paths: Dijkstra's algorithm with a binary heap (written out, as in the other
# languages) over a random graph kept in lists of records, and breadth-first search for hop
# counts (see paths.qel).
VERTICES, EXTRA, SOURCES, INFINITE = 20000, 5, 4, 2000000000
seed = 4711


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


class Vertex:
    __slots__ = ("first", "dist", "done")

    def __init__(self):
        self.first = -1
        self.dist = INFINITE
        self.done = False


class Edge:
    __slots__ = ("to", "weight", "next")

    def __init__(self, to, weight, nxt):
        self.to = to
        self.weight = weight
        self.next = nxt


vert = [Vertex() for _ in range(VERTICES)]
edge = []
heap = []


def add_edge(frm, to, weight):
    edge.append(Edge(to, weight, vert[frm].first))
    vert[frm].first = len(edge) - 1


def push(d, v):
    heap.append(None)
    k = len(heap) - 1
    while k > 0:
        parent = (k - 1) // 2
        if heap[parent][0] <= d:
            break
        heap[k] = heap[parent]
        k = parent
    heap[k] = (d, v)


def pop():
    top = heap[0]
    last = heap.pop()
    size = len(heap)
    if size == 0:
        return top
    k = 0
    while True:
        child = 2 * k + 1
        if child >= size:
            break
        if child + 1 < size and heap[child + 1][0] < heap[child][0]:
            child += 1
        if last[0] <= heap[child][0]:
            break
        heap[k] = heap[child]
        k = child
    heap[k] = last
    return top


def dijkstra(source):
    for r in vert:
        r.dist = INFINITE
        r.done = False
    vert[source].dist = 0
    del heap[:]
    push(0, source)
    settled = 0
    while heap:
        item = pop()
        ru = vert[item[1]]
        if ru.done:
            continue
        ru.done = True
        settled += 1
        du = ru.dist
        e = ru.first
        while e >= 0:
            re = edge[e]
            w = re.to
            nd = du + re.weight
            if nd < vert[w].dist:
                vert[w].dist = nd
                push(nd, w)
            e = re.next
    return settled


def bfs(source, hops):
    for v in range(VERTICES):
        hops[v] = -1
    hops[source] = 0
    queue = [source]
    head = 0
    while head < len(queue):
        u = queue[head]
        head += 1
        e = vert[u].first
        while e >= 0:
            w = edge[e].to
            if hops[w] < 0:
                hops[w] = hops[u] + 1
                queue.append(w)
            e = edge[e].next
    return len(queue)


def main():
    for v in range(VERTICES):
        add_edge(v, (v + 1) % VERTICES, 50 + rnd() % 50)
        for k in range(EXTRA):
            to = rnd() % VERTICES
            add_edge(v, to, 1 + rnd() % 100)
    print("%d vertices, %d edges" % (VERTICES, len(edge)))
    for s in range(SOURCES):
        source = rnd() % VERTICES
        settled = dijkstra(source)
        total = far = 0
        farthest = source
        for v in range(VERTICES):
            d = vert[v].dist
            total += d
            if d > far:
                far = d
                farthest = v
        print("from %5d: %d settled, distance sum %d, farthest %d at %d"
              % (source, settled, total, farthest, far))
    hops = [0] * VERTICES
    reached = bfs(0, hops)
    most = max(hops)
    count = [0] * (most + 1)
    for h in hops:
        count[h] += 1
    print("breadth-first from 0: %d reached, at most %d hops:%s"
          % (reached, most, "".join(" %d" % c for c in count)))


main()
