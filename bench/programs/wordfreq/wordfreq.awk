# Word frequencies: a generated text of about 2 MB scanned character by character, each word
# counted in a hash table of strings written here (open addressing, in numbered arrays), then
# sorted by count (see wordfreq.qel).
function rnd(   hi, lo) {
    hi = int(seed / 127773)
    lo = seed % 127773
    seed = 16807 * lo - 2836 * hi
    if (seed <= 0) seed += 2147483647
    return seed
}

function make_word(k,   word, rest) {
    word = syllable[k % 16]
    rest = int(k / 16)
    do {
        word = word syllable[rest % 16]
        rest = int(rest / 16)
    } while (rest > 0)
    return word
}

function make_text(   k, w, r, word, capital, p, text) {
    for (k = 0; k < VOCABULARY_SIZE; k++) vocabulary[k] = make_word(k)
    text = ""
    capital = 1
    for (w = 0; w < WORD_COUNT; w++) {
        r = rnd() % VOCABULARY_SIZE
        k = int(r * (rnd() % VOCABULARY_SIZE) / VOCABULARY_SIZE)
        word = vocabulary[k]
        if (capital) word = toupper(substr(word, 1, 1)) substr(word, 2)
        text = text word
        capital = 0
        p = rnd() % 16
        if (p == 0) { text = text ". "; capital = 1 }
        else if (p == 1) text = text ",\n"
        else text = text " "
    }
    return text
}

# Entries in descending count, equal counts by word.
function by_count(i1, v1, i2, v2) {
    if (entry_count[v1] != entry_count[v2]) return entry_count[v2] - entry_count[v1]
    return entry_word[v1] < entry_word[v2] ? -1 : entry_word[v1] > entry_word[v2]
}

BEGIN {
    WORD_COUNT = 300000; VOCABULARY_SIZE = 3000; TABLE_SIZE = 8192
    split("ka lo mi ne su ta ri po ve do an el or us ix qu", parts, " ")
    for (i = 0; i < 16; i++) syllable[i] = parts[i + 1]
    for (i = 32; i < 127; i++) { ch = sprintf("%c", i); code[ch] = i; letter[i] = ch }
    seed = 777
    text = make_text()
    length_ = length(text)
    total = 0; distinct = 0; word = ""; h = 0
    for (i = 1; i <= length_ + 1; i++) {
        c = i <= length_ ? code[substr(text, i, 1)] : 0
        if (c >= 65 && c <= 90) c += 32
        if (c >= 97 && c <= 122) {
            word = word letter[c]
            h = (h * 31 + c) % 1000003
            continue
        }
        if (word == "") continue
        total++
        slot = h % TABLE_SIZE
        while ((slot in keys) && keys[slot] != word) slot = (slot + 1) % TABLE_SIZE
        if (slot in keys)
            counts[slot]++
        else {
            keys[slot] = word
            counts[slot] = 1
            distinct++
        }
        word = ""
        h = 0
    }
    m = 0
    for (i = 0; i < TABLE_SIZE; i++)
        if (i in keys) {
            m++
            entry_word[m] = keys[i]
            entry_count[m] = counts[i]
            order[m] = m
        }
    asort(order, sorted, "by_count")
    printf "%d characters, %d words, %d distinct\n", length_, total, distinct
    for (i = 1; i <= 12; i++) printf "%-10s %d\n", entry_word[sorted[i]], entry_count[sorted[i]]
    checksum = 0
    for (i = 1; i <= m; i++) checksum = (checksum + i * entry_count[sorted[i]]) % 1000003
    printf "checksum %d\n", checksum
}
