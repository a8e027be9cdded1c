// Shortest paths: Dijkstra's algorithm with a binary heap of records over a random graph kept
// in arrays of records, and breadth-first search for hop counts (see paths.qel).
var VERTICES = 20000, EXTRA = 5, SOURCES = 4, INFINITE = 2000000000;
var seed = 4711;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}
function pad(s, w) { s = String(s); while (s.length < w) s = " " + s; return s; }

var vert = [], edge = [], heap = [], heapsize = 0;

function addEdge(from, to, weight) {
  edge.push({ to: to, weight: weight, next: vert[from].first });
  vert[from].first = edge.length - 1;
}
function push(d, v) {
  var k = heapsize++;
  while (k > 0) {
    var parent = Math.floor((k - 1) / 2), p = heap[parent];
    if (p.dist <= d) break;
    heap[k] = p;
    k = parent;
  }
  heap[k] = { dist: d, v: v };
}
function pop() {
  var top = heap[0];
  heapsize--;
  var last = heap[heapsize], k = 0;
  for (;;) {
    var child = 2 * k + 1;
    if (child >= heapsize) break;
    if (child + 1 < heapsize && heap[child + 1].dist < heap[child].dist) child++;
    var c = heap[child];
    if (last.dist <= c.dist) break;
    heap[k] = c;
    k = child;
  }
  heap[k] = last;
  return top;
}
function dijkstra(source) {
  var v, e;
  for (v = 0; v < VERTICES; v++) { vert[v].dist = INFINITE; vert[v].done = false; }
  vert[source].dist = 0;
  heapsize = 0;
  push(0, source);
  var settled = 0;
  while (heapsize > 0) {
    var ru = vert[pop().v];
    if (ru.done) continue;
    ru.done = true;
    settled++;
    var du = ru.dist;
    for (e = ru.first; e >= 0; e = edge[e].next) {
      var re = edge[e], w = re.to, nd = du + re.weight;
      if (nd < vert[w].dist) { vert[w].dist = nd; push(nd, w); }
    }
  }
  return settled;
}
function bfs(source, hops) {
  var v, e;
  for (v = 0; v < VERTICES; v++) hops[v] = -1;
  hops[source] = 0;
  var queue = [source], head = 0;
  while (head < queue.length) {
    var u = queue[head++];
    for (e = vert[u].first; e >= 0; e = edge[e].next) {
      var w = edge[e].to;
      if (hops[w] < 0) { hops[w] = hops[u] + 1; queue.push(w); }
    }
  }
  return queue.length;
}

var v, k, s;
for (v = 0; v < VERTICES; v++) vert[v] = { first: -1, dist: 0, done: false };
for (v = 0; v < VERTICES; v++) {
  addEdge(v, (v + 1) % VERTICES, 50 + rnd() % 50);
  for (k = 0; k < EXTRA; k++) {
    var to = rnd() % VERTICES;
    addEdge(v, to, 1 + rnd() % 100);
  }
}
print(VERTICES + " vertices, " + edge.length + " edges");
for (s = 0; s < SOURCES; s++) {
  var source = rnd() % VERTICES;
  var settled = dijkstra(source);
  var total = 0, far = 0, farthest = source;
  for (v = 0; v < VERTICES; v++) {
    var d = vert[v].dist;
    total += d;
    if (d > far) { far = d; farthest = v; }
  }
  print("from " + pad(source, 5) + ": " + settled + " settled, distance sum " + total +
    ", farthest " + farthest + " at " + far);
}
var hops = [], reached = bfs(0, hops), most = 0, count = [], line;
for (v = 0; v < VERTICES; v++) if (hops[v] > most) most = hops[v];
for (k = 0; k <= most; k++) count[k] = 0;
for (v = 0; v < VERTICES; v++) count[hops[v]]++;
line = "breadth-first from 0: " + reached + " reached, at most " + most + " hops:";
for (k = 0; k <= most; k++) line += " " + count[k];
print(line);
