# Arithmetic expressions: a generated text tokenized character by character and evaluated by
# recursive descent (see exprcalc.qel).
import sys

EXPRESSIONS, MODULUS = 30000, 46337
TEND, TNUM = "", "n"
seed = 20231


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


parts = []
OPS = "+-*/%"


def blank():
    if rnd() % 3 == 0:
        parts.append(" ")


def gen_factor(depth):
    r = rnd() % 10
    if depth < 5 and r < 3:
        parts.append("(")
        blank()
        gen_expr(depth + 1)
        blank()
        parts.append(")")
    elif r == 3:
        parts.append("-")
        gen_factor(depth + 1)
    else:
        parts.append(str(rnd() % 2000))


def gen_expr(depth):
    terms = 1 + rnd() % 4
    for t in range(terms):
        if t > 0:
            blank()
            parts.append(OPS[rnd() % 5])
            blank()
        gen_factor(depth)


text = ""
pos = 0
tok = TEND
tokval = 0
tokens = 0


def next_token():
    global pos, tok, tokval, tokens
    c = text[pos]
    while c == " " or c == "\n":
        pos += 1
        c = text[pos]
    tokens += 1
    if "0" <= c <= "9":
        v = 0
        while "0" <= c <= "9":
            v = v * 10 + (ord(c) - 48)
            pos += 1
            c = text[pos]
        tok = TNUM
        tokval = v % MODULUS
        return
    if c in "+-*/%();":
        tok = c
        pos += 1
        return
    if c == "\0":
        tok = TEND
        return
    raise SystemExit("bad character %r at %d" % (c, pos))


def factor():
    if tok == "-":
        next_token()
        return (MODULUS - factor()) % MODULUS
    if tok == "(":
        next_token()
        v = expr()
        if tok != ")":
            raise SystemExit("missing ) at %d" % pos)
        next_token()
        return v
    if tok != TNUM:
        raise SystemExit("unexpected token %r at %d" % (tok, pos))
    v = tokval
    next_token()
    return v


def term():
    v = factor()
    while tok == "*" or tok == "/" or tok == "%":
        op = tok
        next_token()
        w = factor()
        if op == "*":
            v = v * w % MODULUS
        elif op == "/":
            if w != 0:
                v = v // w
        else:
            if w != 0:
                v = v % w
    return v


def expr():
    v = term()
    while tok == "+" or tok == "-":
        op = tok
        next_token()
        w = term()
        if op == "+":
            v = (v + w) % MODULUS
        else:
            v = (v - w + MODULUS) % MODULUS
    return v


def main():
    global text, pos
    for e in range(EXPRESSIONS):
        gen_expr(0)
        parts.append(";")
        parts.append("\n" if e % 4 == 3 else " ")
    text = "".join(parts) + "\0"
    count = check = zeros = 0
    pos = 0
    next_token()
    while tok != TEND:
        v = expr()
        if tok != ";":
            raise SystemExit("missing ; at %d" % pos)
        next_token()
        count += 1
        if v == 0:
            zeros += 1
        check = (check * 31 + v) % 1000003
    print("%d characters, %d expressions, %d tokens" % (len(text) - 1, count, tokens))
    print("checksum %d, %d zero results" % (check, zeros))


sys.setrecursionlimit(10000)
main()
