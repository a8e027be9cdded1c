// Word frequencies: a generated text of about 2 MB scanned character by character, each word
// counted in a hash table of strings written here (open addressing), then sorted by count
// (see wordfreq.qel).
var WORD_COUNT = 300000, VOCABULARY_SIZE = 3000, TABLE_SIZE = 8192;

var seed = 777;
function rnd() {
    var hi = Math.floor(seed / 127773);
    var lo = seed % 127773;
    seed = 16807 * lo - 2836 * hi;
    if (seed <= 0) seed += 2147483647;
    return seed;
}

var syllables = ["ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "ve", "do", "an", "el", "or", "us", "ix", "qu"];

function makeWord(k) {
    var word = syllables[k % 16];
    var rest = Math.floor(k / 16);
    do {
        word += syllables[rest % 16];
        rest = Math.floor(rest / 16);
    } while (rest > 0);
    return word;
}

function makeText() {
    var vocabulary = [], out = [], capital = true, k, w, r, word, p;
    for (k = 0; k < VOCABULARY_SIZE; k++) vocabulary[k] = makeWord(k);
    for (w = 0; w < WORD_COUNT; w++) {
        r = rnd() % VOCABULARY_SIZE;
        k = Math.floor(r * (rnd() % VOCABULARY_SIZE) / VOCABULARY_SIZE);
        word = vocabulary[k];
        if (capital) word = word.charAt(0).toUpperCase() + word.substring(1);
        out.push(word);
        capital = false;
        p = rnd() % 16;
        if (p === 0) { out.push(". "); capital = true; }
        else if (p === 1) out.push(",\n");
        else out.push(" ");
    }
    return out.join("");
}

function main() {
    var text = makeText();
    var length = text.length;
    var keys = [], counts = [], total = 0, distinct = 0, word = [], h = 0, i, c, w, slot;
    for (i = 0; i < TABLE_SIZE; i++) keys[i] = null;
    for (i = 0; i <= length; i++) {
        c = i < length ? text.charCodeAt(i) : 0;
        if (c >= 65 && c <= 90) c += 32;
        if (c >= 97 && c <= 122) {
            word.push(c);
            h = (h * 31 + c) % 1000003;
            continue;
        }
        if (word.length === 0) continue;
        w = String.fromCharCode.apply(null, word);
        total++;
        slot = h % TABLE_SIZE;
        while (keys[slot] !== null && keys[slot] !== w) slot = (slot + 1) % TABLE_SIZE;
        if (keys[slot] !== null) {
            counts[slot]++;
        } else {
            keys[slot] = w;
            counts[slot] = 1;
            distinct++;
        }
        word = [];
        h = 0;
    }
    var entries = [];
    for (i = 0; i < TABLE_SIZE; i++)
        if (keys[i] !== null) entries.push({word: keys[i], count: counts[i]});
    entries.sort(function (a, b) {
        if (a.count !== b.count) return b.count - a.count;
        return a.word < b.word ? -1 : a.word > b.word ? 1 : 0;
    });
    print(length + " characters, " + total + " words, " + distinct + " distinct");
    for (i = 0; i < 12; i++) {
        w = entries[i].word;
        while (w.length < 10) w += " ";
        print(w + " " + entries[i].count);
    }
    var checksum = 0;
    for (i = 0; i < entries.length; i++) checksum = (checksum + (i + 1) * entries[i].count) % 1000003;
    print("checksum " + checksum);
}

main();
