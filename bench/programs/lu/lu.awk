# LU decomposition with partial pivoting of float matrices in two-dimensional arrays
# (a[i, j]), and the solution of A x = b (see lu.qel).
function rnd(   hi, lo) {
    hi = int(seed / 127773)
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if (seed <= 0) seed += 2147483647
    return seed
}

function fabs(v) { return v < 0 ? -v : v }

function floor(v,   t) { t = int(v); return t > v ? t - 1 : t }

function make_system(n,   i, j, k, v, sum, s, t) {
    for (j = 0; j < n; j++) {
        sum = 0
        for (i = 0; i < n; i++) {
            if (i == j) continue
            v = rnd() % 21 - 10
            a[i, j] = v
            sum += fabs(v)
        }
        a[j, j] = sum + 1 + rnd() % 10
    }
    for (i = 0; i < n; i++) want[i] = rnd() % 19 - 9
    for (i = 0; i < n; i++) {
        s = 0
        for (j = 0; j < n; j++) s += a[i, j] * want[j]
        b[i] = s
    }
    for (i = n - 1; i > 0; i--) {
        k = rnd() % (i + 1)
        for (j = 0; j < n; j++) {
            t = a[i, j]
            a[i, j] = a[k, j]
            a[k, j] = t
        }
        t = b[i]; b[i] = b[k]; b[k] = t
    }
}

function decompose(n,   swaps, i, j, k, p, largest, t, f) {
    swaps = 0
    for (k = 0; k < n; k++) {
        p = k
        largest = fabs(a[k, k])
        for (i = k + 1; i < n; i++)
            if (fabs(a[i, k]) > largest) {
                largest = fabs(a[i, k])
                p = i
            }
        if (p != k) {
            for (j = 0; j < n; j++) {
                t = a[k, j]
                a[k, j] = a[p, j]
                a[p, j] = t
            }
            t = b[k]; b[k] = b[p]; b[p] = t
            swaps++
        }
        for (i = k + 1; i < n; i++) {
            f = a[i, k] / a[k, k]
            a[i, k] = f
            for (j = k + 1; j < n; j++)
                a[i, j] -= f * a[k, j]
        }
    }
    return swaps
}

function solve(n,   i, j, s) {
    for (i = 0; i < n; i++) {
        s = b[i]
        for (j = 0; j < i; j++) s -= a[i, j] * x[j]
        x[i] = s
    }
    for (i = n - 1; i >= 0; i--) {
        s = x[i]
        for (j = i + 1; j < n; j++) s -= a[i, j] * x[j]
        x[i] = s / a[i, i]
    }
}

BEGIN {
    MATRICES = 20; SIZE = 120
    seed = 4242
    swaps = 0; checksum = 0; wrong = 0
    for (m = 0; m < MATRICES; m++) {
        for (i = 0; i < SIZE; i++) {
            b[i] = 0.0; x[i] = 0.0
            for (j = 0; j < SIZE; j++) a[i, j] = 0.0
        }
        make_system(SIZE)
        swaps += decompose(SIZE)
        solve(SIZE)
        for (i = 0; i < SIZE; i++) {
            r = floor(x[i] + 0.5)
            if (r != want[i]) wrong++
            checksum = (checksum * 7 + r + 9) % 1000003
        }
    }
    printf "%d matrices of %d x %d: %d row exchanges, checksum %d, %d wrong\n", \
        MATRICES, SIZE, SIZE, swaps, checksum, wrong
}
