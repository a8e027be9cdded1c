// A hash map with separate chaining written in the script: nodes in an array of records, a
// free list, random inserts, lookups and deletes (see chains.qel).
var NKEYS = 30000, OPERATIONS = 250000, BUCKETS = 8191, NONE = -1;
var seed = 31337;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}

var node = [], head = [], nodes = 0, freelist = NONE, live = 0;

function hash(s) {
  var h = 5381;
  for (var i = 0; i < s.length; i++) h = (h * 33 + s.charCodeAt(i)) % 1000003;
  return h % BUCKETS;
}
function find(key, b) {
  var n = head[b];
  while (n !== NONE && node[n].key !== key) n = node[n].next;
  return n;
}
function insert(key, value) {
  var b = hash(key), n = find(key, b), r;
  if (n !== NONE) { node[n].value += value; return 0; }
  if (freelist !== NONE) { n = freelist; r = node[n]; freelist = r.next; }
  else { n = nodes++; r = {}; node[n] = r; }
  r.key = key; r.value = value; r.next = head[b];
  head[b] = n;
  live++;
  return 1;
}
function del(key) {
  var b = hash(key), prev = NONE, n = head[b];
  while (n !== NONE) {
    var r = node[n];
    if (r.key === key) {
      if (prev === NONE) head[b] = r.next; else node[prev].next = r.next;
      r.next = freelist;
      freelist = n;
      live--;
      return 1;
    }
    prev = n; n = r.next;
  }
  return 0;
}

var keys = [], i, b, n, k;
for (i = 0; i < NKEYS; i++) {
  var len = 4 + rnd() % 8, buf = "";
  for (var j = 0; j < len; j++) buf += String.fromCharCode(97 + rnd() % 26);
  keys[i] = buf;
}
for (b = 0; b < BUCKETS; b++) head[b] = NONE;
var made = 0;
for (i = 0; i < NKEYS; i += 2) made += insert(keys[i], i);

var found = 0, missed = 0, deleted = 0, sum = 0;
for (k = 0; k < OPERATIONS; k++) {
  var key = keys[rnd() % NKEYS];
  switch (rnd() % 5) {
  case 0: deleted += del(key); break;
  case 1: case 2: made += insert(key, k % 100); break;
  default:
    n = find(key, hash(key));
    if (n === NONE) missed++; else { found++; sum = (sum + node[n].value) % 1000003; }
  }
}

var longest = 0, empty = 0, total = 0, check = 0;
for (b = 0; b < BUCKETS; b++) {
  var chain = 0;
  for (n = head[b]; n !== NONE; n = node[n].next) {
    chain++;
    check = (check * 31 + node[n].value + node[n].key.length) % 1000003;
  }
  if (chain === 0) empty++;
  if (chain > longest) longest = chain;
  total += chain;
}
print(made + " nodes made, " + deleted + " deleted, " + live + " live (" + total + " in chains), " +
  nodes + " node records");
print(found + " found, " + missed + " missed, value sum " + sum);
print(empty + " empty buckets, longest chain " + longest + ", checksum " + check);
