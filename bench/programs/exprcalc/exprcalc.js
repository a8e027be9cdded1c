// Arithmetic expressions: a generated text tokenized character by character and evaluated by
// recursive descent (see exprcalc.qel).
var EXPRESSIONS = 30000, MODULUS = 46337;
var TEND = 0, TNUM = 256;

var seed = 20231;
function rnd() {
  var hi = Math.floor(seed / 127773);
  var lo = seed % 127773;
  seed = 16807 * lo - 2836 * hi;
  if (seed <= 0) seed += 2147483647;
  return seed;
}

var parts = [];
var OPS = "+-*/%";
function blank() { if (rnd() % 3 === 0) parts.push(" "); }

function genFactor(depth) {
  var r = rnd() % 10;
  if (depth < 5 && r < 3) {
    parts.push("("); blank(); genExpr(depth + 1); blank(); parts.push(")");
  } else if (r === 3) {
    parts.push("-"); genFactor(depth + 1);
  } else {
    parts.push(String(rnd() % 2000));
  }
}

function genExpr(depth) {
  var terms = 1 + rnd() % 4;
  for (var t = 0; t < terms; t++) {
    if (t > 0) { blank(); parts.push(OPS.charAt(rnd() % 5)); blank(); }
    genFactor(depth);
  }
}

var text = "", pos = 0, tok = TEND, tokval = 0, tokens = 0;
var C0 = 48, C9 = 57, SP = 32, NL = 10;
var PLUS = 43, MINUS = 45, STAR = 42, SLASH = 47, PCT = 37, LP = 40, RP = 41, SEMI = 59;

function next() {
  var c = text.charCodeAt(pos);
  while (c === SP || c === NL) { pos++; c = text.charCodeAt(pos); }
  tokens++;
  if (c !== c) { tok = TEND; return; }   // NaN past the end
  if (c >= C0 && c <= C9) {
    var v = 0;
    while (c >= C0 && c <= C9) {
      v = v * 10 + (c - C0);
      pos++;
      c = text.charCodeAt(pos);
    }
    tok = TNUM; tokval = v % MODULUS;
    return;
  }
  switch (c) {
  case PLUS: case MINUS: case STAR: case SLASH: case PCT: case LP: case RP: case SEMI:
    tok = c; pos++;
    return;
  }
  throw new Error("bad character " + c + " at " + pos);
}

function factor() {
  var v;
  if (tok === MINUS) { next(); return (MODULUS - factor()) % MODULUS; }
  if (tok === LP) {
    next();
    v = expr();
    if (tok !== RP) throw new Error("missing ) at " + pos);
    next();
    return v;
  }
  if (tok !== TNUM) throw new Error("unexpected token " + tok + " at " + pos);
  v = tokval;
  next();
  return v;
}

function term() {
  var v = factor();
  while (tok === STAR || tok === SLASH || tok === PCT) {
    var op = tok;
    next();
    var w = factor();
    if (op === STAR) v = v * w % MODULUS;
    else if (op === SLASH) { if (w !== 0) v = Math.floor(v / w); }
    else { if (w !== 0) v = v % w; }
  }
  return v;
}

function expr() {
  var v = term();
  while (tok === PLUS || tok === MINUS) {
    var op = tok;
    next();
    var w = term();
    if (op === PLUS) v = (v + w) % MODULUS; else v = (v - w + MODULUS) % MODULUS;
  }
  return v;
}

for (var e = 0; e < EXPRESSIONS; e++) {
  genExpr(0);
  parts.push(";");
  parts.push(e % 4 === 3 ? "\n" : " ");
}
text = parts.join("");

var count = 0, check = 0, zeros = 0;
pos = 0;
next();
while (tok !== TEND) {
  var v = expr();
  if (tok !== SEMI) throw new Error("missing ; at " + pos);
  next();
  count++;
  if (v === 0) zeros++;
  check = (check * 31 + v) % 1000003;
}
print(text.length + " characters, " + count + " expressions, " + tokens + " tokens");
print("checksum " + check + ", " + zeros + " zero results");
