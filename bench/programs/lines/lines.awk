# Reading and splitting lines: the file named on the command line (made by gen.qel) read line
# by line and split into its fields by awk itself (-F,); per city the lines, quantities and
# amounts are summed, the tags of the last field split again and counted (see lines.qel).
BEGIN { FS = ","; cities = 0; tags = 0; longest = 0; idsum = 0 }
{
    idsum = (idsum + $1) % 1000003
    if (length($2) > longest) longest = length($2)
    if (!($3 in city)) { city[$3] = ++cities; cityname[cities] = $3 }
    c = city[$3]
    citylines[c]++
    quantities[c] += $4
    amounts[c] += $4 * $5
    n = split($6, list, ";")
    for (i = 1; i <= n; i++) {
        if (!(list[i] in tag)) { tag[list[i]] = ++tags; tagname[tags] = list[i] }
        tagcount[tag[list[i]]]++
    }
}
END {
    printf "%d lines, longest name %d, id checksum %d\n", NR, longest, idsum
    for (c = 1; c <= cities; c++)
        printf "%-8s %6d lines %8d items %11d.%02d\n", cityname[c], citylines[c], quantities[c], \
            int(amounts[c] / 100), amounts[c] % 100
    for (t = 1; t <= tags; t++) printf "%-6s %d\n", tagname[t], tagcount[t]
}
