// Float grids: dense matrix products in two-dimensional arrays, then a Gauss-Seidel iteration
// for the steady temperature of a plate (see grid.qel).
var SIZE = 128, PLATE = 150, SWEEPS = 240;
var seed = 99991;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}
function pad3(n) { var s = String(n); while (s.length < 3) s = " " + s; return s; }
function fill(n) {
  var m = [];
  for (var i = 0; i < n; i++) {
    m[i] = [];
    for (var j = 0; j < n; j++) m[i][j] = 0.0 + (rnd() % 17 - 8);
  }
  return m;
}
function multiply(a, b, n) {
  var c = [];
  for (var i = 0; i < n; i++) {
    var ai = a[i], row = [];
    for (var j = 0; j < n; j++) {
      var s = 0.0;
      for (var k = 0; k < n; k++) s += ai[k] * b[k][j];
      row[j] = s;
    }
    c[i] = row;
  }
  return c;
}
function checksum(m, n) {
  var check = 0;
  for (var i = 0; i < n; i++)
    for (var j = 0; j < n; j++) check = (check * 31 + Math.floor(m[i][j]) + 5000000) % 1000003;
  return check;
}
function trace(m, n) {
  var t = 0.0;
  for (var i = 0; i < n; i++) t += m[i][i];
  return t;
}

var a = fill(SIZE), b = fill(SIZE);
var c = multiply(a, b, SIZE), d = multiply(c, a, SIZE);
print("C = A B: checksum " + checksum(c, SIZE) + ", trace " + trace(c, SIZE).toFixed(0));
print("D = C A: checksum " + checksum(d, SIZE) + ", trace " + trace(d, SIZE).toFixed(0));

var u = [], f = [], i, j, k;
for (i = 0; i < PLATE; i++) {
  u[i] = []; f[i] = [];
  for (j = 0; j < PLATE; j++) { u[i][j] = 0.0; f[i][j] = 0.0; }
}
for (j = 0; j < PLATE; j++) u[0][j] = 100.0;
for (k = 0; k < 60; k++) {
  i = 1 + rnd() % (PLATE - 2);
  j = 1 + rnd() % (PLATE - 2);
  f[i][j] = 0.5 * (1 + rnd() % 20);
}
for (var sweep = 1; sweep <= SWEEPS; sweep++) {
  var change = 0.0;
  for (i = 1; i < PLATE - 1; i++) {
    var up = u[i - 1], row = u[i], down = u[i + 1], fi = f[i];
    for (j = 1; j < PLATE - 1; j++) {
      var old = row[j];
      var v = (up[j] + down[j] + row[j - 1] + row[j + 1] + fi[j]) * 0.25;
      row[j] = v;
      if (Math.abs(v - old) > change) change = Math.abs(v - old);
    }
  }
  if (sweep % 60 === 0)
    print("sweep " + pad3(sweep) + ": u(10,75) " + u[10][75].toFixed(3) + " u(75,75) " +
      u[75][75].toFixed(3) + " u(120,30) " + u[120][30].toFixed(3));
}
var hot = 0;
for (i = 1; i < PLATE - 1; i++)
  for (j = 1; j < PLATE - 1; j++) if (u[i][j] > 10.0) hot++;
print(hot + " inner points above 10 degrees");
