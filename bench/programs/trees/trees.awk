# Trees of structure records: a binary search tree kept as records in parallel arrays (key,
# count, left, right), built by insertion, walked recursively, walked in order and searched
# (see trees.qel). A subtree's figures come back in the globals r_size, r_sum and r_height.
function rnd(   hi, lo) {
    hi = int(seed / 127773)
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if (seed <= 0) seed += 2147483647
    return seed
}

function new_node(k) {
    key[used] = k; count[used] = 1; left[used] = -1; right[used] = -1
    return used++
}

function insert(k,   p) {
    if (root < 0) { root = new_node(k); return }
    p = root
    while (1) {
        if (k == key[p]) { count[p]++; return }
        if (k < key[p]) {
            if (left[p] < 0) { left[p] = new_node(k); return }
            p = left[p]
        } else {
            if (right[p] < 0) { right[p] = new_node(k); return }
            p = right[p]
        }
    }
}

function stats(p,   as, asum, ah) {
    r_size = 0; r_sum = 0; r_height = 0
    if (p < 0) return
    stats(left[p])
    as = r_size; asum = r_sum; ah = r_height
    stats(right[p])
    r_size = as + r_size + 1
    r_sum = (asum + r_sum + key[p] % 1000 * count[p]) % 1000003
    r_height = 1 + (ah > r_height ? ah : r_height)
}

function in_order(p) {
    if (p < 0) return
    in_order(left[p])
    if (key[p] <= previous) ordered = 0
    previous = key[p]
    if (visited % 1000 == 0) sample = (sample * 31 + key[p]) % 1000003
    visited++
    in_order(right[p])
}

function find(k,   p, depth) {
    p = root
    depth = 1
    while (p >= 0) {
        if (k == key[p]) return depth
        p = k < key[p] ? left[p] : right[p]
        depth++
    }
    return 0
}

BEGIN {
    INSERTS = 120000; SEARCHES = 200000
    seed = 2024; used = 0; root = -1
    for (i = 0; i < INSERTS; i++) insert(rnd() % 1000000)
    stats(root)
    printf "%d inserted, %d nodes, height %d, checksum %d\n", INSERTS, r_size, r_height, r_sum
    visited = 0; previous = -1; ordered = 1; sample = 0
    in_order(root)
    printf "in order: %d visited, ordered %d, sample %d\n", visited, ordered, sample
    found = 0; depths = 0
    for (i = 0; i < SEARCHES; i++) {
        d = find(rnd() % 1000000)
        if (d > 0) { found++; depths += d }
    }
    printf "%d searched, %d found, depth total %d\n", SEARCHES, found, depths
}
