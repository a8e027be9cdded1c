// Trees of structure records: a binary search tree kept as an array of records (objects),
// built by insertion, walked recursively, walked in order and searched (see trees.qel).
var INSERTS = 120000, SEARCHES = 200000;

var seed = 2024;
function rnd() {
    var hi = Math.floor(seed / 127773);
    var lo = seed % 127773;
    seed = 16807 * lo - 2836 * hi;
    if (seed <= 0) seed += 2147483647;
    return seed;
}

var nodes = [], root = -1;

function newNode(key) {
    nodes.push({key: key, count: 1, left: -1, right: -1});
    return nodes.length - 1;
}

function insert(key) {
    if (root < 0) { root = newNode(key); return; }
    var p = root, node;
    for (;;) {
        node = nodes[p];
        if (key === node.key) { node.count++; return; }
        if (key < node.key) {
            if (node.left < 0) { node.left = newNode(key); return; }
            p = node.left;
        } else {
            if (node.right < 0) { node.right = newNode(key); return; }
            p = node.right;
        }
    }
}

function stats(p) {
    var r = {size: 0, sum: 0, height: 0};
    if (p < 0) return r;
    var a = stats(nodes[p].left);
    var b = stats(nodes[p].right);
    r.size = a.size + b.size + 1;
    r.sum = (a.sum + b.sum + nodes[p].key % 1000 * nodes[p].count) % 1000003;
    r.height = 1 + (a.height > b.height ? a.height : b.height);
    return r;
}

var visited = 0, previous = -1, ordered = 1, sample = 0;
function inOrder(p) {
    if (p < 0) return;
    inOrder(nodes[p].left);
    if (nodes[p].key <= previous) ordered = 0;
    previous = nodes[p].key;
    if (visited % 1000 === 0) sample = (sample * 31 + nodes[p].key) % 1000003;
    visited++;
    inOrder(nodes[p].right);
}

function find(key) {
    var p = root, depth = 1, node;
    while (p >= 0) {
        node = nodes[p];
        if (key === node.key) return depth;
        p = key < node.key ? node.left : node.right;
        depth++;
    }
    return 0;
}

var i;
for (i = 0; i < INSERTS; i++) insert(rnd() % 1000000);
var s = stats(root);
print(INSERTS + " inserted, " + s.size + " nodes, height " + s.height + ", checksum " + s.sum);
inOrder(root);
print("in order: " + visited + " visited, ordered " + ordered + ", sample " + sample);
var found = 0, depths = 0;
for (i = 0; i < SEARCHES; i++) {
    var d = find(rnd() % 1000000);
    if (d > 0) { found++; depths += d; }
}
print(SEARCHES + " searched, " + found + " found, depth total " + depths);
