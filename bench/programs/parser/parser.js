// A recursive-descent parser: a text of about 200 KB generated from a Park-Miller sequence,
// scanned character by character into nested objects, which are then walked (see parser.qel).
var ROUNDS = 8, SIZE = 200000;

var seed = 12345;
function rnd() {
    var hi = Math.floor(seed / 127773);
    var lo = seed % 127773;
    seed = 16807 * lo - 2836 * hi;
    if (seed <= 0) seed += 2147483647;
    return seed;
}

var out = [], len = 0;
function emit(s) { out.push(s); len += s.length; }

function emitWord() {
    var n = 2 + rnd() % 7;
    for (var i = 0; i < n; i++) emit(String.fromCharCode(97 + rnd() % 26));
}

function genValue(depth) {
    var r = rnd() % 10, n, i;
    if (depth >= 6 || r < 4) {
        if (rnd() % 2 === 0) emit(String(rnd() % 100000));
        else emitWord();
    } else if (r < 7) {
        emit("[");
        n = rnd() % 6;
        for (i = 0; i < n; i++) {
            if (i > 0) emit(",");
            if (rnd() % 3 === 0) emit(" ");
            genValue(depth + 1);
        }
        emit("]");
    } else {
        emit("{");
        n = rnd() % 5;
        for (i = 0; i < n; i++) {
            if (i > 0) emit(", ");
            emitWord();
            emit(":");
            genValue(depth + 1);
        }
        emit("}");
    }
}

emit("[");
genValue(0);
while (len < SIZE) {
    emit(",\n");
    genValue(0);
}
emit("]");
var text = out.join("");

var pos = 0;
var SPACE = 32, NL = 10, LB = 91, RB = 93, LC = 123, RC = 125, COMMA = 44, COLON = 58;
var ZERO = 48, NINE = 57, A = 97, Z = 122;

function fail(what) { throw new Error("parse error at " + pos + ": " + what); }

function skipSpace() {
    var c = text.charCodeAt(pos);
    while (c === SPACE || c === NL) {
        pos++;
        c = text.charCodeAt(pos);
    }
}

function parseWord() {
    var start = pos;
    var c = text.charCodeAt(pos);
    while (c >= A && c <= Z) {
        pos++;
        c = text.charCodeAt(pos);
    }
    return text.substring(start, pos);
}

function parseValue() {
    skipSpace();
    var c = text.charCodeAt(pos), v;
    if (c === LB) {
        pos++;
        v = {kind: 1, count: 0, items: []};
        skipSpace();
        if (text.charCodeAt(pos) === RB) { pos++; return v; }
        for (;;) {
            v.items[v.count] = parseValue();
            v.count++;
            skipSpace();
            c = text.charCodeAt(pos);
            pos++;
            if (c === RB) return v;
            if (c !== COMMA) fail("list");
        }
    }
    if (c === LC) {
        pos++;
        v = {kind: 2, count: 0, items: [], keys: []};
        skipSpace();
        if (text.charCodeAt(pos) === RC) { pos++; return v; }
        for (;;) {
            skipSpace();
            v.keys[v.count] = parseWord();
            skipSpace();
            if (text.charCodeAt(pos) !== COLON) fail("key");
            pos++;
            v.items[v.count] = parseValue();
            v.count++;
            skipSpace();
            c = text.charCodeAt(pos);
            pos++;
            if (c === RC) return v;
            if (c !== COMMA) fail("object");
        }
    }
    if (c >= ZERO && c <= NINE) {
        var n = 0;
        while (c >= ZERO && c <= NINE) {
            n = n * 10 + (c - ZERO);
            pos++;
            c = text.charCodeAt(pos);
        }
        return {kind: 3, number: n};
    }
    if (c >= A && c <= Z) return {kind: 4, word: parseWord()};
    fail("value");
}

function hash(s, h) {
    for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 1000003;
    return h;
}

var nodes = 0, lists = 0, objects = 0, numbers = 0, words = 0, keys = 0, deepest = 0;
var numberSum = 0, wordHash = 0, keyHash = 0;

function walk(v, depth) {
    var i;
    nodes++;
    if (depth > deepest) deepest = depth;
    switch (v.kind) {
        case 1:
            lists++;
            for (i = 0; i < v.count; i++) walk(v.items[i], depth + 1);
            break;
        case 2:
            objects++;
            for (i = 0; i < v.count; i++) {
                keys++;
                keyHash = hash(v.keys[i], keyHash);
                walk(v.items[i], depth + 1);
            }
            break;
        case 3:
            numbers++;
            numberSum = (numberSum + v.number) % 1000003;
            break;
        default:
            words++;
            wordHash = hash(v.word, wordHash);
    }
}

for (var round = 0; round < ROUNDS; round++) {
    pos = 0;
    var tree = parseValue();
    walk(tree, 0);
}
print("text " + text.length + " bytes, " + ROUNDS + " rounds");
print("nodes " + nodes + " lists " + lists + " objects " + objects + " numbers " + numbers +
      " words " + words + " keys " + keys + " depth " + deepest);
print("number sum " + numberSum + " word hash " + wordHash + " key hash " + keyHash);
