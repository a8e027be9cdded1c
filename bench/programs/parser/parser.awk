# A recursive-descent parser: a text of about 200 KB generated from a Park-Miller sequence,
# scanned character by character into nested nodes (parallel arrays indexed by node number),
# which are then walked (see parser.qel).
function rnd(   hi, lo) {
    hi = int(seed / 127773)
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if (seed <= 0) seed += 2147483647
    return seed
}

function emit_word(   n, i) {
    n = 2 + rnd() % 7
    for (i = 0; i < n; i++) text = text sprintf("%c", 97 + rnd() % 26)
}

function gen_value(depth,   r, n, i) {
    r = rnd() % 10
    if (depth >= 6 || r < 4) {
        if (rnd() % 2 == 0) text = text sprintf("%d", rnd() % 100000)
        else emit_word()
    } else if (r < 7) {
        text = text "["
        n = rnd() % 6
        for (i = 0; i < n; i++) {
            if (i > 0) text = text ","
            if (rnd() % 3 == 0) text = text " "
            gen_value(depth + 1)
        }
        text = text "]"
    } else {
        text = text "{"
        n = rnd() % 5
        for (i = 0; i < n; i++) {
            if (i > 0) text = text ", "
            emit_word()
            text = text ":"
            gen_value(depth + 1)
        }
        text = text "}"
    }
}

function fail(what) {
    printf "parse error at %d: %s\n", pos - 1, what
    exit 1
}

function skip_space(   c) {
    c = substr(text, pos, 1)
    while (c == " " || c == "\n") {
        pos++
        c = substr(text, pos, 1)
    }
}

function parse_word(   start, c) {
    start = pos
    c = substr(text, pos, 1)
    while (c >= "a" && c <= "z") {
        pos++
        c = substr(text, pos, 1)
    }
    return substr(text, start, pos - start)
}

# Returns the number of the new node.
function parse_value(   c, v, n) {
    skip_space()
    c = substr(text, pos, 1)
    v = ++nodecount
    if (c == "[") {
        pos++
        kind[v] = 1
        count[v] = 0
        skip_space()
        if (substr(text, pos, 1) == "]") { pos++; return v }
        while (1) {
            n = parse_value()
            item[v, count[v]++] = n
            skip_space()
            c = substr(text, pos, 1)
            pos++
            if (c == "]") return v
            if (c != ",") fail("list")
        }
    }
    if (c == "{") {
        pos++
        kind[v] = 2
        count[v] = 0
        skip_space()
        if (substr(text, pos, 1) == "}") { pos++; return v }
        while (1) {
            skip_space()
            keyname[v, count[v]] = parse_word()
            skip_space()
            if (substr(text, pos, 1) != ":") fail("key")
            pos++
            n = parse_value()
            item[v, count[v]++] = n
            skip_space()
            c = substr(text, pos, 1)
            pos++
            if (c == "}") return v
            if (c != ",") fail("object")
        }
    }
    if (c >= "0" && c <= "9") {
        n = 0
        while (c >= "0" && c <= "9") {
            n = n * 10 + (index("0123456789", c) - 1)
            pos++
            c = substr(text, pos, 1)
        }
        kind[v] = 3
        number[v] = n
        return v
    }
    if (c >= "a" && c <= "z") {
        kind[v] = 4
        word[v] = parse_word()
        return v
    }
    fail("value")
}

function hash_text(s, h,   i, n) {
    n = length(s)
    for (i = 1; i <= n; i++) h = (h * 31 + ord[substr(s, i, 1)]) % 1000003
    return h
}

function walk(v, depth,   i, k) {
    nodes++
    if (depth > deepest) deepest = depth
    k = kind[v]
    if (k == 1) {
        lists++
        for (i = 0; i < count[v]; i++) walk(item[v, i], depth + 1)
    } else if (k == 2) {
        objects++
        for (i = 0; i < count[v]; i++) {
            keys++
            keyhash = hash_text(keyname[v, i], keyhash)
            walk(item[v, i], depth + 1)
        }
    } else if (k == 3) {
        numbers++
        numbersum = (numbersum + number[v]) % 1000003
    } else {
        words++
        wordhash = hash_text(word[v], wordhash)
    }
}

BEGIN {
    ROUNDS = 8; SIZE = 200000
    for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i
    seed = 12345
    text = "["
    gen_value(0)
    while (length(text) < SIZE) {
        text = text ",\n"
        gen_value(0)
    }
    text = text "]"
    for (round = 0; round < ROUNDS; round++) {
        split("", kind); split("", count); split("", item); split("", keyname)
        split("", number); split("", word)
        nodecount = 0
        pos = 1
        tree = parse_value()
        walk(tree, 0)
    }
    printf "text %d bytes, %d rounds\n", length(text), ROUNDS
    printf "nodes %d lists %d objects %d numbers %d words %d keys %d depth %d\n", \
        nodes, lists, objects, numbers, words, keys, deepest
    printf "number sum %d word hash %d key hash %d\n", numbersum, wordhash, keyhash
}
