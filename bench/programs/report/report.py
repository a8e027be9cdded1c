# A sales report: records sorted by amount, formatted line by line and joined into one text;
# grouped by region and product, the groups sorted by their totals (see report.qel).
import functools
import sys

RECORD_COUNT = 80000
seed = 99


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


def by_amount(a, b):
    if a["amount"] != b["amount"]:
        return b["amount"] - a["amount"]
    return a["id"] - b["id"]


def by_total(a, b):
    if a["total"] != b["total"]:
        return b["total"] - a["total"]
    return a["key"] - b["key"]


def main():
    regions = ["north", "south", "east", "west", "central", "coast", "hills", "plains"]
    products = ["apples", "pears", "plums", "cherries", "grapes", "melons", "lemons", "limes", "figs",
                "dates", "kiwis", "mangos"]
    groups = [{"key": g, "count": 0, "total": 0} for g in range(96)]
    records = []
    grand = 0
    for i in range(RECORD_COUNT):
        r = {"id": i + 1}
        r["region"] = rnd() % 8
        r["product"] = rnd() % 12
        r["quantity"] = 1 + rnd() % 20
        r["price"] = 50 + rnd() % 2950
        r["amount"] = r["quantity"] * r["price"]
        records.append(r)
        g = groups[r["region"] * 12 + r["product"]]
        g["count"] += 1
        g["total"] += r["amount"]
        grand += r["amount"]

    records.sort(key=functools.cmp_to_key(by_amount))
    lines = []
    for r in records:
        lines.append("%06d %-8s %-9s %3d x %4d.%02d = %7d.%02d\n" % (
            r["id"], regions[r["region"]], products[r["product"]], r["quantity"],
            r["price"] // 100, r["price"] % 100, r["amount"] // 100, r["amount"] % 100))
    report = "".join(lines)
    out = sys.stdout
    out.write("report of %d lines, %d characters; the first three and the last:\n" % (RECORD_COUNT, len(report)))
    at = 0
    for _ in range(3):
        end = report.index("\n", at)
        out.write(report[at:end + 1])
        at = end + 1
    out.write(lines[-1])

    groups.sort(key=functools.cmp_to_key(by_total))
    rows = []
    for g in groups:
        if g["count"] == 0:
            continue
        rows.append("%-8s %-9s %5d %10d.%02d\n" % (regions[g["key"] // 12], products[g["key"] % 12],
                                                   g["count"], g["total"] // 100, g["total"] % 100))
    out.write("".join(rows))
    out.write("total %d.%02d\n" % (grand // 100, grand % 100))


main()
