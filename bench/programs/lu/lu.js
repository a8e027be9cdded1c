// LU decomposition with partial pivoting of float matrices in two-dimensional arrays, and the
// solution of A x = b (see lu.qel).
var MATRICES = 20, SIZE = 120;

var seed = 4242;
function rnd() {
    var hi = Math.floor(seed / 127773);
    var lo = seed % 127773;
    seed = 16807 * lo - 2836 * hi;
    if (seed <= 0) seed += 2147483647;
    return seed;
}

function makeSystem(a, b, want, n) {
    var i, j, k, v, sum, s, t;
    for (j = 0; j < n; j++) {
        sum = 0;
        for (i = 0; i < n; i++) {
            if (i === j) continue;
            v = rnd() % 21 - 10;
            a[i][j] = v;
            sum += Math.abs(v);
        }
        a[j][j] = sum + 1 + rnd() % 10;
    }
    for (i = 0; i < n; i++) want[i] = rnd() % 19 - 9;
    for (i = 0; i < n; i++) {
        s = 0;
        for (j = 0; j < n; j++) s += a[i][j] * want[j];
        b[i] = s;
    }
    for (i = n - 1; i > 0; i--) {
        k = rnd() % (i + 1);
        for (j = 0; j < n; j++) {
            t = a[i][j];
            a[i][j] = a[k][j];
            a[k][j] = t;
        }
        t = b[i]; b[i] = b[k]; b[k] = t;
    }
}

function decompose(a, b, n) {
    var swaps = 0, i, j, k, p, largest, t, f;
    for (k = 0; k < n; k++) {
        p = k;
        largest = Math.abs(a[k][k]);
        for (i = k + 1; i < n; i++)
            if (Math.abs(a[i][k]) > largest) {
                largest = Math.abs(a[i][k]);
                p = i;
            }
        if (p !== k) {
            for (j = 0; j < n; j++) {
                t = a[k][j];
                a[k][j] = a[p][j];
                a[p][j] = t;
            }
            t = b[k]; b[k] = b[p]; b[p] = t;
            swaps++;
        }
        for (i = k + 1; i < n; i++) {
            f = a[i][k] / a[k][k];
            a[i][k] = f;
            for (j = k + 1; j < n; j++)
                a[i][j] -= f * a[k][j];
        }
    }
    return swaps;
}

function solve(a, b, x, n) {
    var i, j, s;
    for (i = 0; i < n; i++) {
        s = b[i];
        for (j = 0; j < i; j++) s -= a[i][j] * x[j];
        x[i] = s;
    }
    for (i = n - 1; i >= 0; i--) {
        s = x[i];
        for (j = i + 1; j < n; j++) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
}

var swaps = 0, checksum = 0, wrong = 0;
for (var m = 0; m < MATRICES; m++) {
    var a = [], b = [], x = [], want = [];
    for (var i = 0; i < SIZE; i++) {
        b[i] = 0.0; x[i] = 0.0;
        a[i] = [];
        for (var j = 0; j < SIZE; j++) a[i][j] = 0.0;
    }
    makeSystem(a, b, want, SIZE);
    swaps += decompose(a, b, SIZE);
    solve(a, b, x, SIZE);
    for (i = 0; i < SIZE; i++) {
        var r = Math.floor(x[i] + 0.5);
        if (r !== want[i]) wrong++;
        checksum = (checksum * 7 + r + 9) % 1000003;
    }
}
print(MATRICES + " matrices of " + SIZE + " x " + SIZE + ": " + swaps + " row exchanges, checksum " +
      checksum + ", " + wrong + " wrong");
