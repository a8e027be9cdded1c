# Word frequencies: a generated text of about 2 MB scanned character by character, each word
# counted in a hash table of strings written here (open addressing), then sorted by count
# (see wordfreq.qel).
WORD_COUNT, VOCABULARY_SIZE, TABLE_SIZE = 300000, 3000, 8192
seed = 777


def rnd():
    global seed
    hi = seed // 127773
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if seed <= 0:
        seed += 2147483647
    return seed


SYLLABLES = ["ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "ve", "do", "an", "el", "or", "us", "ix", "qu"]


def make_word(k):
    parts = [SYLLABLES[k % 16]]
    rest = k // 16
    while True:
        parts.append(SYLLABLES[rest % 16])
        rest //= 16
        if rest == 0:
            break
    return "".join(parts)


def make_text():
    vocabulary = [make_word(k) for k in range(VOCABULARY_SIZE)]
    out = []
    capital = True
    for _ in range(WORD_COUNT):
        r = rnd() % VOCABULARY_SIZE
        k = r * (rnd() % VOCABULARY_SIZE) // VOCABULARY_SIZE
        word = vocabulary[k]
        if capital:
            word = word[0].upper() + word[1:]
        out.append(word)
        capital = False
        p = rnd() % 16
        if p == 0:
            out.append(". ")
            capital = True
        elif p == 1:
            out.append(",\n")
        else:
            out.append(" ")
    return "".join(out)


def main():
    text = make_text()
    keys = [None] * TABLE_SIZE
    counts = [0] * TABLE_SIZE
    total = distinct = 0
    word = []
    h = 0
    for ch in text + "\0":
        c = ord(ch)
        if 65 <= c <= 90:
            c += 32
        if 97 <= c <= 122:
            word.append(chr(c))
            h = (h * 31 + c) % 1000003
            continue
        if not word:
            continue
        w = "".join(word)
        total += 1
        slot = h % TABLE_SIZE
        while keys[slot] is not None and keys[slot] != w:
            slot = (slot + 1) % TABLE_SIZE
        if keys[slot] is not None:
            counts[slot] += 1
        else:
            keys[slot] = w
            counts[slot] = 1
            distinct += 1
        word = []
        h = 0
    entries = [(keys[i], counts[i]) for i in range(TABLE_SIZE) if keys[i] is not None]
    entries.sort(key=lambda e: (-e[1], e[0]))
    print("%d characters, %d words, %d distinct" % (len(text), total, distinct))
    for w, n in entries[:12]:
        print("%-10s %d" % (w, n))
    checksum = 0
    for i, (w, n) in enumerate(entries):
        checksum = (checksum + (i + 1) * n) % 1000003
    print("checksum %d" % checksum)


main()
