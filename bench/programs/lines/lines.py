# Reading and splitting lines: the file named by the first argument (made by gen.qel) read
# line by line, each line split into its fields, the numbers converted; per city the lines,
# quantities and amounts are summed, the tags of the last field split again and counted
# (see lines.qel).
import sys


def find(names, name):
    for i, known in enumerate(names):
        if known == name:
            return i
    names.append(name)
    return len(names) - 1


def main():
    lines = longest = id_sum = 0
    cities, city_lines, quantities, amounts = [], [], [], []
    tag_names, tag_counts = [], []
    with open(sys.argv[1]) as f:
        for line in f:
            lines += 1
            fields = line.rstrip("\n").split(",")
            id_sum = (id_sum + int(fields[0])) % 1000003
            if len(fields[1]) > longest:
                longest = len(fields[1])
            c = find(cities, fields[2])
            if c == len(city_lines):
                city_lines.append(0)
                quantities.append(0)
                amounts.append(0)
            quantity, price = int(fields[3]), int(fields[4])
            city_lines[c] += 1
            quantities[c] += quantity
            amounts[c] += quantity * price
            for tag in fields[5].split(";"):
                t = find(tag_names, tag)
                if t == len(tag_counts):
                    tag_counts.append(0)
                tag_counts[t] += 1
    print("%d lines, longest name %d, id checksum %d" % (lines, longest, id_sum))
    for c, city in enumerate(cities):
        print("%-8s %6d lines %8d items %11d.%02d" % (city, city_lines[c], quantities[c], amounts[c] // 100,
                                                      amounts[c] % 100))
    for t, tag in enumerate(tag_names):
        print("%-6s %d" % (tag, tag_counts[t]))


main()
