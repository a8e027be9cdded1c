# Float grids: dense matrix products in two-dimensional arrays, then a Gauss-Seidel iteration
# for the steady temperature of a plate (see grid.qel).
SIZE, PLATE, SWEEPS = 128, 150, 240
seed = 99991


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


def fill(n):
    return [[0.0 + (rnd() % 17 - 8) for j in range(n)] for i in range(n)]


def multiply(a, b, n):
    c = []
    for i in range(n):
        ai = a[i]
        row = []
        for j in range(n):
            s = 0.0
            for k in range(n):
                s += ai[k] * b[k][j]
            row.append(s)
        c.append(row)
    return c


def checksum(m, n):
    check = 0
    for i in range(n):
        for j in range(n):
            check = (check * 31 + int(m[i][j]) + 5000000) % 1000003
    return check


def trace(m, n):
    t = 0.0
    for i in range(n):
        t += m[i][i]
    return t


def main():
    a = fill(SIZE)
    b = fill(SIZE)
    c = multiply(a, b, SIZE)
    d = multiply(c, a, SIZE)
    print("C = A B: checksum %d, trace %.0f" % (checksum(c, SIZE), trace(c, SIZE)))
    print("D = C A: checksum %d, trace %.0f" % (checksum(d, SIZE), trace(d, SIZE)))

    u = [[0.0] * PLATE for _ in range(PLATE)]
    f = [[0.0] * PLATE for _ in range(PLATE)]
    for j in range(PLATE):
        u[0][j] = 100.0
    for k in range(60):
        i = 1 + rnd() % (PLATE - 2)
        j = 1 + rnd() % (PLATE - 2)
        f[i][j] = 0.5 * (1 + rnd() % 20)
    for sweep in range(1, SWEEPS + 1):
        change = 0.0
        for i in range(1, PLATE - 1):
            up, row, down, fi = u[i - 1], u[i], u[i + 1], f[i]
            for j in range(1, PLATE - 1):
                old = row[j]
                v = (up[j] + down[j] + row[j - 1] + row[j + 1] + fi[j]) * 0.25
                row[j] = v
                if abs(v - old) > change:
                    change = abs(v - old)
        if sweep % 60 == 0:
            print("sweep %3d: u(10,75) %.3f u(75,75) %.3f u(120,30) %.3f"
                  % (sweep, u[10][75], u[75][75], u[120][30]))
    hot = 0
    for i in range(1, PLATE - 1):
        for j in range(1, PLATE - 1):
            if u[i][j] > 10.0:
                hot += 1
    print("%d inner points above 10 degrees" % hot)


main()
