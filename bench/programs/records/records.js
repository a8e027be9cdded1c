// Records: comma-separated lines generated, split and aggregated per department and month in
// integer cents (see records.qel).
var RECORDS = 120000, NDEPT = 8;
var seed = 777;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}
function pad(n, w) { var s = String(n); while (s.length < w) s = "0" + s; return s; }
function left(s, w) { while (s.length < w) s += " "; return s; }
function right(s, w) { s = String(s); while (s.length < w) s = " " + s; return s; }

var depts = ["sales", "support", "research", "legal", "finance", "marketing", "operations", "hr"];
var syll = ["ka", "to", "mi", "ra", "ne", "so", "lu", "vi", "de", "po"];

function makeName() {
  var k = 2 + rnd() % 3, name = "";
  for (var i = 0; i < k; i++) name += syll[rnd() % 10];
  return name.charAt(0).toUpperCase() + name.substring(1);
}
function findDept(dept) {
  for (var d = 0; d < NDEPT; d++) if (depts[d] === dept) return d;
  return -1;
}

var rec = [];
for (var i = 0; i < RECORDS; i++) {
  var name = makeName();
  var dept = rnd() % NDEPT;
  var year = 2015 + rnd() % 8;
  var month = 1 + rnd() % 12;
  var day = 1 + rnd() % 28;
  var qty = 1 + rnd() % 50;
  var whole = rnd() % 60;
  var cents = rnd() % 100;
  rec.push((100000 + i) + "," + name + "," + depts[dept] + "," + pad(year, 4) + "-" + pad(month, 2) +
    "-" + pad(day, 2) + "," + qty + "," + whole + "." + pad(cents, 2));
}

var count = [], items = [], euros = [], rest = [], best = [], bestid = [], monthly = [];
for (var d = 0; d < NDEPT; d++) {
  count[d] = 0; items[d] = 0; euros[d] = 0; rest[d] = 0; best[d] = -1; bestid[d] = 0;
  monthly[d] = [];
  for (var m = 0; m <= 12; m++) monthly[d][m] = 0;
}
var namechars = 0, leapdays = 0, bad = 0;
for (i = 0; i < RECORDS; i++) {
  var f = rec[i].split(",");
  var date = /^(\d+)-(\d+)-(\d+)$/.exec(f[3]);
  var price = /^(\d+)\.(\d+)$/.exec(f[5]);
  d = findDept(f[2]);
  if (f.length !== 6 || !date || !price || d < 0) { bad++; continue; }
  year = parseInt(date[1], 10); month = parseInt(date[2], 10); day = parseInt(date[3], 10);
  qty = parseInt(f[4], 10);
  var amount = qty * (parseInt(price[1], 10) * 100 + parseInt(price[2], 10));
  count[d]++;
  items[d] += qty;
  euros[d] += Math.floor(amount / 100);
  rest[d] += amount % 100;
  monthly[d][month] += amount;
  if (amount > best[d]) { best[d] = amount; bestid[d] = parseInt(f[0], 10); }
  namechars += f[1].length;
  if (month === 2 && day === 28 && year % 4 === 0) leapdays++;
}

var check = 0;
for (d = 0; d < NDEPT; d++) {
  euros[d] += Math.floor(rest[d] / 100);
  rest[d] %= 100;
  var mo = monthly[d], top = 1;
  for (m = 2; m <= 12; m++) if (mo[m] > mo[top]) top = m;
  print(left(depts[d], 10) + " " + right(count[d], 6) + " records " + right(items[d], 7) + " items " +
    right(euros[d], 9) + "." + pad(rest[d], 2) + "  best " + bestid[d] + " (" + Math.floor(best[d] / 100) +
    "." + pad(best[d] % 100, 2) + ")  month " + right(top, 2));
  for (m = 1; m <= 12; m++) check = (check * 7 + mo[m]) % 1000003;
}
print(namechars + " name characters, " + leapdays + " on 28 February of a leap year, " + bad +
  " bad, checksum " + check);
