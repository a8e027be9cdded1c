# Trees of structure records: a binary search tree kept as a list of records, built by
# insertion, walked recursively, walked in order and searched (see trees.qel).
import sys

INSERTS, SEARCHES = 120000, 200000
sys.setrecursionlimit(10000)
seed = 2024


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


class Node:
    __slots__ = ("key", "count", "left", "right")

    def __init__(self, key):
        self.key = key
        self.count = 1
        self.left = -1
        self.right = -1


class Stats:
    __slots__ = ("size", "sum", "height")

    def __init__(self):
        self.size = 0
        self.sum = 0
        self.height = 0


nodes = []
root = -1


def new_node(key):
    nodes.append(Node(key))
    return len(nodes) - 1


def insert(key):
    global root
    if root < 0:
        root = new_node(key)
        return
    p = root
    while True:
        node = nodes[p]
        if key == node.key:
            node.count += 1
            return
        if key < node.key:
            if node.left < 0:
                node.left = new_node(key)
                return
            p = node.left
        else:
            if node.right < 0:
                node.right = new_node(key)
                return
            p = node.right


def stats(p):
    r = Stats()
    if p < 0:
        return r
    a = stats(nodes[p].left)
    b = stats(nodes[p].right)
    r.size = a.size + b.size + 1
    r.sum = (a.sum + b.sum + nodes[p].key % 1000 * nodes[p].count) % 1000003
    r.height = 1 + (a.height if a.height > b.height else b.height)
    return r


visited, previous, ordered, sample = 0, -1, 1, 0


def in_order(p):
    global visited, previous, ordered, sample
    if p < 0:
        return
    in_order(nodes[p].left)
    if nodes[p].key <= previous:
        ordered = 0
    previous = nodes[p].key
    if visited % 1000 == 0:
        sample = (sample * 31 + nodes[p].key) % 1000003
    visited += 1
    in_order(nodes[p].right)


def find(key):
    p = root
    depth = 1
    while p >= 0:
        node = nodes[p]
        if key == node.key:
            return depth
        p = node.left if key < node.key else node.right
        depth += 1
    return 0


for i in range(INSERTS):
    insert(rnd() % 1000000)
s = stats(root)
print("%d inserted, %d nodes, height %d, checksum %d" % (INSERTS, s.size, s.height, s.sum))
in_order(root)
print("in order: %d visited, ordered %d, sample %d" % (visited, ordered, sample))
found = depths = 0
for i in range(SEARCHES):
    d = find(rnd() % 1000000)
    if d > 0:
        found += 1
        depths += d
print("%d searched, %d found, depth total %d" % (SEARCHES, found, depths))
