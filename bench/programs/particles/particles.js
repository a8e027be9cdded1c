// Particles: an n-body simulation of 128 bodies under softened gravity, float fields of
// records, leapfrog steps (see particles.qel).
var BODIES = 128, STEPS = 250, EVERY = 50, DT = 0.01, SOFT = 0.05;
var seed = 1234567;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}
function uniform(scale) { return (rnd() % 2001 - 1000) * scale / 1000.0; }
function fmt(x, w) { var s = x.toFixed(3); return s; }
function pad3(n) { var s = String(n); while (s.length < 3) s = " " + s; return s; }

function accelerate(b) {
  var i, j;
  for (i = 0; i < BODIES; i++) { b[i].ax = 0.0; b[i].ay = 0.0; b[i].az = 0.0; }
  for (i = 0; i < BODIES; i++) {
    var bi = b[i];
    for (j = i + 1; j < BODIES; j++) {
      var bj = b[j];
      var dx = bj.x - bi.x, dy = bj.y - bi.y, dz = bj.z - bi.z;
      var d2 = dx * dx + dy * dy + dz * dz + SOFT;
      var inv = 1.0 / (d2 * Math.sqrt(d2));
      var fi = bj.m * inv, fj = bi.m * inv;
      bi.ax += dx * fi; bi.ay += dy * fi; bi.az += dz * fi;
      bj.ax -= dx * fj; bj.ay -= dy * fj; bj.az -= dz * fj;
    }
  }
}
function kick(b, h) {
  for (var i = 0; i < BODIES; i++) {
    var p = b[i];
    p.vx += p.ax * h; p.vy += p.ay * h; p.vz += p.az * h;
  }
}
function drift(b, h) {
  for (var i = 0; i < BODIES; i++) {
    var p = b[i];
    p.x += p.vx * h; p.y += p.vy * h; p.z += p.vz * h;
  }
}
function report(b, step) {
  var kinetic = 0.0, potential = 0.0, spread = 0.0;
  for (var i = 0; i < BODIES; i++) {
    var p = b[i];
    kinetic += 0.5 * p.m * (p.vx * p.vx + p.vy * p.vy + p.vz * p.vz);
    spread += Math.sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    for (var j = i + 1; j < BODIES; j++) {
      var q = b[j];
      var dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
      potential -= p.m * q.m / Math.sqrt(dx * dx + dy * dy + dz * dz + SOFT);
    }
  }
  print("step " + pad3(step) + ": kinetic " + fmt(kinetic) + " potential " + fmt(potential) +
    " total " + fmt(kinetic + potential) + " mean radius " + fmt(spread / BODIES));
}

var body = [];
for (var i = 0; i < BODIES; i++) {
  var p = {};
  p.x = uniform(4.0); p.y = uniform(4.0); p.z = uniform(1.0);
  p.vx = -p.y * 0.3 + uniform(0.05);
  p.vy = p.x * 0.3 + uniform(0.05);
  p.vz = uniform(0.05);
  p.m = (1 + rnd() % 10) / 100.0;
  p.ax = 0.0; p.ay = 0.0; p.az = 0.0;
  body.push(p);
}
accelerate(body);
report(body, 0);
for (var step = 1; step <= STEPS; step++) {
  kick(body, DT / 2);
  drift(body, DT);
  accelerate(body);
  kick(body, DT / 2);
  if (step % EVERY === 0) report(body, step);
}
