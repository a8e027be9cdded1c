// A sales report: records sorted by amount, formatted line by line and joined into one text;
// grouped by region and product, the groups sorted by their totals (see report.qel). duktape
// has no sprintf: the widths are padded by hand.
var RECORD_COUNT = 80000;

var seed = 99;
function rnd() {
    var hi = Math.floor(seed / 127773);
    var lo = seed % 127773;
    seed = 16807 * lo - 2836 * hi;
    if (seed <= 0) seed += 2147483647;
    return seed;
}

function left(s, width) {
    s = String(s);
    while (s.length < width) s += " ";
    return s;
}

function right(s, width, fill) {
    s = String(s);
    while (s.length < width) s = fill + s;
    return s;
}

function money(cents, width) {
    return right(Math.floor(cents / 100), width, " ") + "." + right(cents % 100, 2, "0");
}

var regions = ["north", "south", "east", "west", "central", "coast", "hills", "plains"];
var products = ["apples", "pears", "plums", "cherries", "grapes", "melons", "lemons", "limes", "figs",
                "dates", "kiwis", "mangos"];
var groups = [], records = [], grand = 0, i, g, r;
for (g = 0; g < 96; g++) groups.push({key: g, count: 0, total: 0});
for (i = 0; i < RECORD_COUNT; i++) {
    r = {id: i + 1};
    r.region = rnd() % 8;
    r.product = rnd() % 12;
    r.quantity = 1 + rnd() % 20;
    r.price = 50 + rnd() % 2950;
    r.amount = r.quantity * r.price;
    records.push(r);
    g = groups[r.region * 12 + r.product];
    g.count++;
    g.total += r.amount;
    grand += r.amount;
}

records.sort(function (a, b) {
    if (a.amount !== b.amount) return b.amount - a.amount;
    return a.id - b.id;
});
var lines = [];
for (i = 0; i < RECORD_COUNT; i++) {
    r = records[i];
    lines.push(right(r.id, 6, "0") + " " + left(regions[r.region], 8) + " " + left(products[r.product], 9) + " " +
               right(r.quantity, 3, " ") + " x " + money(r.price, 4) + " = " + money(r.amount, 7) + "\n");
}
var report = lines.join("");
var out = ["report of " + RECORD_COUNT + " lines, " + report.length + " characters; the first three and the last:\n"];
var at = 0, end;
for (i = 0; i < 3; i++) {
    end = report.indexOf("\n", at);
    out.push(report.substring(at, end + 1));
    at = end + 1;
}
out.push(lines[RECORD_COUNT - 1]);

groups.sort(function (a, b) {
    if (a.total !== b.total) return b.total - a.total;
    return a.key - b.key;
});
for (i = 0; i < 96; i++) {
    g = groups[i];
    if (g.count === 0) continue;
    out.push(left(regions[Math.floor(g.key / 12)], 8) + " " + left(products[g.key % 12], 9) + " " +
             right(g.count, 5, " ") + " " + money(g.total, 10) + "\n");
}
out.push("total " + money(grand, 1) + "\n");
print(out.join("").replace(/\n$/, ""));
