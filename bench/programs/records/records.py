# Records: comma-separated lines generated, split and aggregated per department and month in
# integer cents (see records.qel).
RECORDS, NDEPT = 120000, 8
seed = 777


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


depts = ["sales", "support", "research", "legal", "finance", "marketing", "operations", "hr"]
syll = ["ka", "to", "mi", "ra", "ne", "so", "lu", "vi", "de", "po"]


def make_name():
    k = 2 + rnd() % 3
    name = "".join([syll[rnd() % 10] for _ in range(k)])
    return name[0].upper() + name[1:]


def find_dept(dept):
    for d in range(NDEPT):
        if depts[d] == dept:
            return d
    return -1


def main():
    rec = []
    for i in range(RECORDS):
        name = make_name()
        dept = rnd() % NDEPT
        year = 2015 + rnd() % 8
        month = 1 + rnd() % 12
        day = 1 + rnd() % 28
        qty = 1 + rnd() % 50
        whole = rnd() % 60
        cents = rnd() % 100
        rec.append("%d,%s,%s,%04d-%02d-%02d,%d,%d.%02d" % (100000 + i, name, depts[dept],
                   year, month, day, qty, whole, cents))

    count = [0] * NDEPT
    items = [0] * NDEPT
    euros = [0] * NDEPT
    rest = [0] * NDEPT
    best = [-1] * NDEPT
    bestid = [0] * NDEPT
    monthly = [[0] * 13 for _ in range(NDEPT)]
    namechars = leapdays = bad = 0
    for line in rec:
        fields = line.split(",")
        if len(fields) != 6:
            bad += 1
            continue
        sid, name, dept, date, sqty, price = fields
        try:
            year, month, day = [int(x) for x in date.split("-")]
            whole, cents = [int(x) for x in price.split(".")]
        except ValueError:
            bad += 1
            continue
        d = find_dept(dept)
        if d < 0:
            bad += 1
            continue
        qty = int(sqty)
        amount = qty * (whole * 100 + cents)
        count[d] += 1
        items[d] += qty
        euros[d] += amount // 100
        rest[d] += amount % 100
        monthly[d][month] += amount
        if amount > best[d]:
            best[d] = amount
            bestid[d] = int(sid)
        namechars += len(name)
        if month == 2 and day == 28 and year % 4 == 0:
            leapdays += 1

    check = 0
    for d in range(NDEPT):
        euros[d] += rest[d] // 100
        rest[d] %= 100
        mo = monthly[d]
        top = 1
        for m in range(2, 13):
            if mo[m] > mo[top]:
                top = m
        print("%-10s %6d records %7d items %9d.%02d  best %d (%d.%02d)  month %2d" % (depts[d],
              count[d], items[d], euros[d], rest[d], bestid[d], best[d] // 100, best[d] % 100, top))
        for m in range(1, 13):
            check = (check * 7 + mo[m]) % 1000003
    print("%d name characters, %d on 28 February of a leap year, %d bad, checksum %d"
          % (namechars, leapdays, bad, check))


main()
