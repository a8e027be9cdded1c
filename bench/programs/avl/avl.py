# A balanced search tree (AVL) of records in a list with a free list: random inserts, lookups
# and deletes by recursive functions returning the new root of their subtree, walked in order
# and checked after each phase (see avl.qel).
INSERTS, DELETES, LOOKUPS, KEYRANGE, NIL = 40000, 30000, 40000, 100000, -1
seed = 271828


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


class Node:
    __slots__ = ("key", "count", "left", "right", "height")


node = []
freelist = NIL
minnode = NIL
removed = 0


def new_node(key):
    global freelist
    if freelist != NIL:
        t = freelist
        freelist = node[t].left
    else:
        t = len(node)
        node.append(Node())
    r = node[t]
    r.key = key
    r.count = 1
    r.left = NIL
    r.right = NIL
    r.height = 1
    return t


def height(t):
    if t == NIL:
        return 0
    return node[t].height


def fix(t):
    hl = height(node[t].left)
    hr = height(node[t].right)
    node[t].height = (hl if hl > hr else hr) + 1


def rotate_right(t):
    l = node[t].left
    node[t].left = node[l].right
    node[l].right = t
    fix(t)
    fix(l)
    return l


def rotate_left(t):
    r = node[t].right
    node[t].right = node[r].left
    node[r].left = t
    fix(t)
    fix(r)
    return r


def balance(t):
    fix(t)
    lean = height(node[t].left) - height(node[t].right)
    if lean > 1:
        l = node[t].left
        if height(node[l].left) < height(node[l].right):
            node[t].left = rotate_left(l)
        return rotate_right(t)
    if lean < -1:
        r = node[t].right
        if height(node[r].right) < height(node[r].left):
            node[t].right = rotate_right(r)
        return rotate_left(t)
    return t


def insert(t, key):
    if t == NIL:
        return new_node(key)
    if key < node[t].key:
        node[t].left = insert(node[t].left, key)
    elif key > node[t].key:
        node[t].right = insert(node[t].right, key)
    else:
        node[t].count += 1
        return t
    return balance(t)


def remove_min(t):
    global minnode
    if node[t].left == NIL:
        minnode = t
        return node[t].right
    node[t].left = remove_min(node[t].left)
    return balance(t)


def delete(t, key):
    global removed, freelist
    if t == NIL:
        return NIL
    if key < node[t].key:
        node[t].left = delete(node[t].left, key)
    elif key > node[t].key:
        node[t].right = delete(node[t].right, key)
    else:
        removed += 1
        if node[t].count > 1:
            node[t].count -= 1
            return t
        l = node[t].left
        r = node[t].right
        node[t].left = freelist
        freelist = t
        if r == NIL:
            return l
        rest = remove_min(r)
        m = minnode
        node[m].right = rest
        node[m].left = l
        return balance(m)
    return balance(t)


def find(t, key):
    while t != NIL and node[t].key != key:
        t = node[t].left if key < node[t].key else node[t].right
    return t


walked = check = disorder = 0
previous = -1


def walk(t, depth):
    global walked, check, previous, disorder
    if t == NIL:
        return 0
    dl = walk(node[t].left, depth + 1)
    walked += 1
    if node[t].key <= previous:
        disorder += 1
    previous = node[t].key
    check = (check * 31 + node[t].key % 1000 + node[t].count) % 1000003
    dr = walk(node[t].right, depth + 1)
    if node[t].height != (dl if dl > dr else dr) + 1 or dl - dr > 1 or dr - dl > 1:
        disorder += 1
    return node[t].height


def report(root, phase):
    global walked, check, previous, disorder
    walked = check = disorder = 0
    previous = -1
    h = walk(root, 0)
    print("%-8s %6d records, height %2d, checksum %6d, %d out of order"
          % (phase, walked, h, check, disorder))


def main():
    root = NIL
    for i in range(INSERTS):
        root = insert(root, rnd() % KEYRANGE)
    report(root, "inserted")
    hits = copies = 0
    for i in range(LOOKUPS):
        t = find(root, rnd() % KEYRANGE)
        if t != NIL:
            hits += 1
            copies += node[t].count
    print("%d of %d lookups found, %d copies" % (hits, LOOKUPS, copies))
    for i in range(DELETES):
        root = delete(root, rnd() % KEYRANGE)
    report(root, "deleted")
    print("%d removed, %d records made" % (removed, len(node)))
    for i in range(INSERTS // 2):
        root = insert(root, rnd() % KEYRANGE)
    report(root, "again")
    print("%d records made" % len(node))


main()
