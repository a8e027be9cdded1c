# A recursive-descent parser: a text of about 200 KB generated from a Park-Miller sequence,
# scanned character by character into nested dictionaries, which are then walked (see
# parser.qel).
import sys

ROUNDS, SIZE = 8, 200000
sys.setrecursionlimit(10000)

seed = 12345


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


out = []
length = 0


def emit(s):
    global length
    out.append(s)
    length += len(s)


def emit_word():
    n = 2 + rnd() % 7
    for _ in range(n):
        emit(chr(97 + rnd() % 26))


def gen_value(depth):
    r = rnd() % 10
    if depth >= 6 or r < 4:
        if rnd() % 2 == 0:
            emit("%d" % (rnd() % 100000))
        else:
            emit_word()
    elif r < 7:
        emit("[")
        n = rnd() % 6
        for i in range(n):
            if i > 0:
                emit(",")
            if rnd() % 3 == 0:
                emit(" ")
            gen_value(depth + 1)
        emit("]")
    else:
        emit("{")
        n = rnd() % 5
        for i in range(n):
            if i > 0:
                emit(", ")
            emit_word()
            emit(":")
            gen_value(depth + 1)
        emit("}")


emit("[")
gen_value(0)
while length < SIZE:
    emit(",\n")
    gen_value(0)
emit("]")
text = "".join(out) + "\0"

pos = 0


def fail(what):
    print("parse error at %d: %s" % (pos, what))
    sys.exit(1)


def skip_space():
    global pos
    c = text[pos]
    while c == " " or c == "\n":
        pos += 1
        c = text[pos]


def parse_word():
    global pos
    start = pos
    c = text[pos]
    while "a" <= c <= "z":
        pos += 1
        c = text[pos]
    return text[start:pos]


def parse_value():
    global pos
    skip_space()
    c = text[pos]
    if c == "[":
        pos += 1
        v = {"kind": 1, "count": 0, "items": []}
        skip_space()
        if text[pos] == "]":
            pos += 1
            return v
        while True:
            v["items"].append(parse_value())
            v["count"] += 1
            skip_space()
            c = text[pos]
            pos += 1
            if c == "]":
                return v
            if c != ",":
                fail("list")
    if c == "{":
        pos += 1
        v = {"kind": 2, "count": 0, "items": [], "keys": []}
        skip_space()
        if text[pos] == "}":
            pos += 1
            return v
        while True:
            skip_space()
            v["keys"].append(parse_word())
            skip_space()
            if text[pos] != ":":
                fail("key")
            pos += 1
            v["items"].append(parse_value())
            v["count"] += 1
            skip_space()
            c = text[pos]
            pos += 1
            if c == "}":
                return v
            if c != ",":
                fail("object")
    if "0" <= c <= "9":
        n = 0
        while "0" <= c <= "9":
            n = n * 10 + (ord(c) - 48)
            pos += 1
            c = text[pos]
        return {"kind": 3, "number": n}
    if "a" <= c <= "z":
        return {"kind": 4, "word": parse_word()}
    fail("value")


def hash_text(s, h):
    for c in s:
        h = (h * 31 + ord(c)) % 1000003
    return h


nodes = lists = objects = numbers = words = keys = deepest = 0
number_sum = word_hash = key_hash = 0


def walk(v, depth):
    global nodes, lists, objects, numbers, words, keys, deepest, number_sum, word_hash, key_hash
    nodes += 1
    if depth > deepest:
        deepest = depth
    kind = v["kind"]
    if kind == 1:
        lists += 1
        items = v["items"]
        for i in range(v["count"]):
            walk(items[i], depth + 1)
    elif kind == 2:
        objects += 1
        items = v["items"]
        names = v["keys"]
        for i in range(v["count"]):
            keys += 1
            key_hash = hash_text(names[i], key_hash)
            walk(items[i], depth + 1)
    elif kind == 3:
        numbers += 1
        number_sum = (number_sum + v["number"]) % 1000003
    else:
        words += 1
        word_hash = hash_text(v["word"], word_hash)


for _ in range(ROUNDS):
    pos = 0
    tree = parse_value()
    walk(tree, 0)
print("text %d bytes, %d rounds" % (length, ROUNDS))
print("nodes %d lists %d objects %d numbers %d words %d keys %d depth %d"
      % (nodes, lists, objects, numbers, words, keys, deepest))
print("number sum %d word hash %d key hash %d" % (number_sum, word_hash, key_hash))
