# LU decomposition with partial pivoting of float matrices in two-dimensional arrays, and the
# solution of A x = b (see lu.qel).
import math

MATRICES, SIZE = 20, 120
seed = 4242


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


def make_system(a, b, want, n):
    for j in range(n):
        total = 0
        for i in range(n):
            if i == j:
                continue
            v = rnd() % 21 - 10
            a[i][j] = float(v)
            total += abs(v)
        a[j][j] = float(total + 1 + rnd() % 10)
    for i in range(n):
        want[i] = rnd() % 19 - 9
    for i in range(n):
        s = 0
        for j in range(n):
            s += int(a[i][j]) * want[j]
        b[i] = float(s)
    for i in range(n - 1, 0, -1):
        k = rnd() % (i + 1)
        for j in range(n):
            t = a[i][j]
            a[i][j] = a[k][j]
            a[k][j] = t
        b[i], b[k] = b[k], b[i]


def decompose(a, b, n):
    swaps = 0
    for k in range(n):
        p = k
        largest = abs(a[k][k])
        for i in range(k + 1, n):
            if abs(a[i][k]) > largest:
                largest = abs(a[i][k])
                p = i
        if p != k:
            for j in range(n):
                t = a[k][j]
                a[k][j] = a[p][j]
                a[p][j] = t
            b[k], b[p] = b[p], b[k]
            swaps += 1
        for i in range(k + 1, n):
            f = a[i][k] / a[k][k]
            a[i][k] = f
            for j in range(k + 1, n):
                a[i][j] -= f * a[k][j]
    return swaps


def solve(a, b, x, n):
    for i in range(n):
        s = b[i]
        for j in range(i):
            s -= a[i][j] * x[j]
        x[i] = s
    for i in range(n - 1, -1, -1):
        s = x[i]
        for j in range(i + 1, n):
            s -= a[i][j] * x[j]
        x[i] = s / a[i][i]


swaps = checksum = wrong = 0
for m in range(MATRICES):
    a = [[0.0] * SIZE for _ in range(SIZE)]
    b = [0.0] * SIZE
    x = [0.0] * SIZE
    want = [0] * SIZE
    make_system(a, b, want, SIZE)
    swaps += decompose(a, b, SIZE)
    solve(a, b, x, SIZE)
    for i in range(SIZE):
        r = math.floor(x[i] + 0.5)
        if r != want[i]:
            wrong += 1
        checksum = (checksum * 7 + r + 9) % 1000003
print("%d matrices of %d x %d: %d row exchanges, checksum %d, %d wrong"
      % (MATRICES, SIZE, SIZE, swaps, checksum, wrong))
