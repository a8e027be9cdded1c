# A hash map with separate chaining written in the script: nodes in a list of records, a free
# list, random inserts, lookups and deletes (see chains.qel).
NKEYS, OPERATIONS, BUCKETS, NONE = 30000, 250000, 8191, -1
seed = 31337


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


class Node:
    __slots__ = ("key", "value", "next")


node = []
head = [NONE] * BUCKETS
freelist = NONE
live = 0


def hash_key(s):
    h = 5381
    for c in s:
        h = (h * 33 + ord(c)) % 1000003
    return h % BUCKETS


def find(key, b):
    n = head[b]
    while n != NONE and node[n].key != key:
        n = node[n].next
    return n


def insert(key, value):
    global freelist, live
    b = hash_key(key)
    n = find(key, b)
    if n != NONE:
        node[n].value += value
        return 0
    if freelist != NONE:
        n = freelist
        r = node[n]
        freelist = r.next
    else:
        n = len(node)
        r = Node()
        node.append(r)
    r.key = key
    r.value = value
    r.next = head[b]
    head[b] = n
    live += 1
    return 1


def delete(key):
    global freelist, live
    b = hash_key(key)
    prev = NONE
    n = head[b]
    while n != NONE:
        r = node[n]
        if r.key == key:
            if prev == NONE:
                head[b] = r.next
            else:
                node[prev].next = r.next
            r.next = freelist
            freelist = n
            live -= 1
            return 1
        prev = n
        n = r.next
    return 0


def main():
    keys = []
    for i in range(NKEYS):
        length = 4 + rnd() % 8
        keys.append("".join([chr(97 + rnd() % 26) for _ in range(length)]))
    made = 0
    for i in range(0, NKEYS, 2):
        made += insert(keys[i], i)
    found = missed = deleted = total_sum = 0
    for k in range(OPERATIONS):
        key = keys[rnd() % NKEYS]
        op = rnd() % 5
        if op == 0:
            deleted += delete(key)
        elif op == 1 or op == 2:
            made += insert(key, k % 100)
        else:
            n = find(key, hash_key(key))
            if n == NONE:
                missed += 1
            else:
                found += 1
                total_sum = (total_sum + node[n].value) % 1000003
    longest = empty = total = check = 0
    for b in range(BUCKETS):
        chain = 0
        n = head[b]
        while n != NONE:
            chain += 1
            check = (check * 31 + node[n].value + len(node[n].key)) % 1000003
            n = node[n].next
        if chain == 0:
            empty += 1
        if chain > longest:
            longest = chain
        total += chain
    print("%d nodes made, %d deleted, %d live (%d in chains), %d node records"
          % (made, deleted, live, total, len(node)))
    print("%d found, %d missed, value sum %d" % (found, missed, total_sum))
    print("%d empty buckets, longest chain %d, checksum %d" % (empty, longest, check))


main()
