// A balanced search tree (AVL) of records in an array with a free list: random inserts,
// lookups and deletes by recursive functions returning the new root of their subtree, walked
// in order and checked after each phase (see avl.qel).
var INSERTS = 40000, DELETES = 30000, LOOKUPS = 40000, KEYRANGE = 100000, NIL = -1;
var seed = 271828;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}
function pad(s, w, leftAlign) {
  s = String(s);
  while (s.length < w) s = leftAlign ? s + " " : " " + s;
  return s;
}

var node = [], used = 0, freelist = NIL, minnode = NIL, removed = 0;

function newNode(key) {
  var t;
  if (freelist !== NIL) { t = freelist; freelist = node[t].left; }
  else { t = used++; node[t] = {}; }
  var r = node[t];
  r.key = key; r.count = 1; r.left = NIL; r.right = NIL; r.height = 1;
  return t;
}
function height(t) { return t === NIL ? 0 : node[t].height; }
function fix(t) {
  var hl = height(node[t].left), hr = height(node[t].right);
  node[t].height = (hl > hr ? hl : hr) + 1;
}
function rotateRight(t) {
  var l = node[t].left;
  node[t].left = node[l].right;
  node[l].right = t;
  fix(t); fix(l);
  return l;
}
function rotateLeft(t) {
  var r = node[t].right;
  node[t].right = node[r].left;
  node[r].left = t;
  fix(t); fix(r);
  return r;
}
function balance(t) {
  fix(t);
  var lean = height(node[t].left) - height(node[t].right);
  if (lean > 1) {
    var l = node[t].left;
    if (height(node[l].left) < height(node[l].right)) node[t].left = rotateLeft(l);
    return rotateRight(t);
  }
  if (lean < -1) {
    var r = node[t].right;
    if (height(node[r].right) < height(node[r].left)) node[t].right = rotateRight(r);
    return rotateLeft(t);
  }
  return t;
}
function insert(t, key) {
  if (t === NIL) return newNode(key);
  if (key < node[t].key) node[t].left = insert(node[t].left, key);
  else if (key > node[t].key) node[t].right = insert(node[t].right, key);
  else { node[t].count++; return t; }
  return balance(t);
}
function removeMin(t) {
  if (node[t].left === NIL) { minnode = t; return node[t].right; }
  node[t].left = removeMin(node[t].left);
  return balance(t);
}
function del(t, key) {
  if (t === NIL) return NIL;
  if (key < node[t].key) node[t].left = del(node[t].left, key);
  else if (key > node[t].key) node[t].right = del(node[t].right, key);
  else {
    removed++;
    if (node[t].count > 1) { node[t].count--; return t; }
    var l = node[t].left, r = node[t].right;
    node[t].left = freelist;
    freelist = t;
    if (r === NIL) return l;
    var rest = removeMin(r), m = minnode;
    node[m].right = rest;
    node[m].left = l;
    return balance(m);
  }
  return balance(t);
}
function find(t, key) {
  while (t !== NIL && node[t].key !== key) t = key < node[t].key ? node[t].left : node[t].right;
  return t;
}
var walked = 0, check = 0, previous = -1, disorder = 0;
function walk(t, depth) {
  if (t === NIL) return 0;
  var dl = walk(node[t].left, depth + 1);
  walked++;
  if (node[t].key <= previous) disorder++;
  previous = node[t].key;
  check = (check * 31 + node[t].key % 1000 + node[t].count) % 1000003;
  var dr = walk(node[t].right, depth + 1);
  if (node[t].height !== (dl > dr ? dl : dr) + 1 || dl - dr > 1 || dr - dl > 1) disorder++;
  return node[t].height;
}
function report(root, phase) {
  walked = 0; check = 0; previous = -1; disorder = 0;
  var h = walk(root, 0);
  print(pad(phase, 8, true) + " " + pad(walked, 6) + " records, height " + pad(h, 2) +
    ", checksum " + pad(check, 6) + ", " + disorder + " out of order");
}

var root = NIL, i, t;
for (i = 0; i < INSERTS; i++) root = insert(root, rnd() % KEYRANGE);
report(root, "inserted");
var hits = 0, copies = 0;
for (i = 0; i < LOOKUPS; i++) {
  t = find(root, rnd() % KEYRANGE);
  if (t !== NIL) { hits++; copies += node[t].count; }
}
print(hits + " of " + LOOKUPS + " lookups found, " + copies + " copies");
for (i = 0; i < DELETES; i++) root = del(root, rnd() % KEYRANGE);
report(root, "deleted");
print(removed + " removed, " + used + " records made");
for (i = 0; i < INSERTS / 2; i++) root = insert(root, rnd() % KEYRANGE);
report(root, "again");
print(used + " records made");
