# Text statistics: a generated text read character by character with character classes:
# letter frequencies, word lengths, sentences, lines (see textstat.qel).
import string

NWORDS, WIDTH, MAXLEN = 160000, 72, 12
seed = 8675309
LETTERS = "etaoinshrdlucmfwypvbgkjqxz"
PUNCTUATION = string.punctuation


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


def letter():
    a = rnd() % 26
    b = rnd() % 26
    return LETTERS[a if a < b else b]


def make_text():
    parts = []
    column = 0
    capital = True
    for w in range(NWORDS):
        if rnd() % 23 == 0:
            word = str(rnd() % 5000)
        else:
            n = 1 + rnd() % 6 + rnd() % 6
            word = "".join([letter() for _ in range(n)])
            if capital:
                word = word[0].upper() + word[1:]
        capital = False
        n = len(word)
        if column > 0:
            if column + 1 + n > WIDTH:
                parts.append("\n")
                column = 0
            else:
                parts.append(" ")
                column += 1
        parts.append(word)
        column += n
        r = rnd() % 20
        if r < 2:
            if r == 0:
                parts.append(".")
            else:
                parts.append("!" if rnd() % 2 else "?")
            column += 1
            capital = True
        elif r < 4:
            parts.append("," if r == 2 else ";")
            column += 1
    parts.append("\n")
    return "".join(parts)


def main():
    text = make_text()
    freq = [0] * 26
    lengths = [0] * (MAXLEN + 1)
    alpha = upper = digits = spaces = punct = sentences = lines = words = run = longest = 0
    for c in text:
        if c.isalpha():
            alpha += 1
            if c.isupper():
                upper += 1
            freq[ord(c.lower()) - 97] += 1
            run += 1
            continue
        if run > 0:
            words += 1
            lengths[MAXLEN if run > MAXLEN else run] += 1
            if run > longest:
                longest = run
            run = 0
        if c.isdigit():
            digits += 1
        elif c.isspace():
            spaces += 1
            if c == "\n":
                lines += 1
        elif c in PUNCTUATION:
            punct += 1
            if c == "." or c == "!" or c == "?":
                sentences += 1
    out = ["%d characters, %d lines, %d sentences, %d words\n" % (len(text), lines, sentences, words),
           "%d letters (%d capitals), %d digits, %d blanks, %d punctuation\n"
           % (alpha, upper, digits, spaces, punct), "word lengths:"]
    for k in range(1, MAXLEN + 1):
        out.append(" %d" % lengths[k])
    out.append("\nlongest word %d letters\nmost frequent:" % longest)
    for t in range(6):
        best = 0
        for k in range(1, 26):
            if freq[k] > freq[best]:
                best = k
        out.append(" %c %d" % (97 + best, freq[best]))
        freq[best] = -1
    print("".join(out))


main()
