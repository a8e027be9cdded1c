# A sales report: records sorted by amount, formatted line by line and joined into one text;
# grouped by region and product, the groups sorted by their totals (see report.qel). Records
# are parallel arrays; the sorts are gawk's asort with a comparison function.
function rnd(   hi, lo) {
    hi = int(seed / 127773)
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if (seed <= 0) seed += 2147483647
    return seed
}

function by_amount(i1, a, i2, b) {
    if (amount[a] != amount[b]) return amount[b] - amount[a]
    return a - b
}

function by_total(i1, a, i2, b) {
    if (total[a] != total[b]) return total[b] - total[a]
    return a - b
}

BEGIN {
    RECORD_COUNT = 80000
    seed = 99
    split("north south east west central coast hills plains", regions, " ")
    split("apples pears plums cherries grapes melons lemons limes figs dates kiwis mangos", products, " ")
    for (g = 0; g < 96; g++) { count[g] = 0; total[g] = 0; gorder[g + 1] = g }
    grand = 0
    for (i = 1; i <= RECORD_COUNT; i++) {
        region[i] = rnd() % 8
        product[i] = rnd() % 12
        quantity[i] = 1 + rnd() % 20
        price[i] = 50 + rnd() % 2950
        amount[i] = quantity[i] * price[i]
        order[i] = i
        g = region[i] * 12 + product[i]
        count[g]++
        total[g] += amount[i]
        grand += amount[i]
    }

    asort(order, sorted, "by_amount")
    report = ""
    for (k = 1; k <= RECORD_COUNT; k++) {
        i = sorted[k]
        line = sprintf("%06d %-8s %-9s %3d x %4d.%02d = %7d.%02d\n", i, regions[region[i] + 1],
                       products[product[i] + 1], quantity[i], int(price[i] / 100), price[i] % 100,
                       int(amount[i] / 100), amount[i] % 100)
        report = report line
    }
    printf "report of %d lines, %d characters; the first three and the last:\n", RECORD_COUNT, length(report)
    at = 1
    for (k = 0; k < 3; k++) {
        e = index(substr(report, at), "\n")
        printf "%s", substr(report, at, e)
        at += e
    }
    printf "%s", line

    asort(gorder, gsorted, "by_total")
    table = ""
    for (k = 1; k <= 96; k++) {
        g = gsorted[k]
        if (count[g] == 0) continue
        table = table sprintf("%-8s %-9s %5d %10d.%02d\n", regions[int(g / 12) + 1], products[g % 12 + 1],
                              count[g], int(total[g] / 100), total[g] % 100)
    }
    printf "%s", table
    printf "total %d.%02d\n", int(grand / 100), grand % 100
}
