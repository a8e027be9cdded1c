// values/structure.cpp — structures: member lists in creation order, case-insensitive lookup,
// member-by-member assignment and comparison. Relies on values/variable.cpp.
#include <cstdlib>
#include <cstring>

#include "base/memory.h"
#include "base/messages.h"
#include "base/stackcheck.h"
#include "values/pool.h"
#include "values/storage.h"
#include "values/value.h"

namespace {

// A member name's key and length. A name of up to four characters is its own key (its
// case-folded bytes), so equal keys and lengths mean equal names. A longer name mixes its
// first and its last four characters; a node whose key and length match is confirmed by
// SameName.
struct MemberKey {
    uint32_t key;
    uint32_t length;
};

// FoldCase as a table over the byte values: one load per character.
struct FoldTable {
    uint8_t folded[256];
    constexpr FoldTable() : folded() {
        for (int c = 0; c < 256; ++c) folded[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
};
constexpr FoldTable Folded;

// The case-folded bytes p[0..3] as one word, p[0] lowest.
inline uint32_t FoldedWord(const uint8_t* p) {
    return static_cast<uint32_t>(Folded.folded[p[0]]) | static_cast<uint32_t>(Folded.folded[p[1]]) << 8 |
           static_cast<uint32_t>(Folded.folded[p[2]]) << 16 | static_cast<uint32_t>(Folded.folded[p[3]]) << 24;
}

[[gnu::always_inline]] inline MemberKey KeyOf(const char* name) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
    uint32_t key = 0;
    uint32_t k = 0;
    for (; k < 4 && p[k] != 0; ++k) key |= static_cast<uint32_t>(Folded.folded[p[k]]) << (8 * k);
    if (k < 4 || p[4] == 0) return {key, k};
    const uint32_t n = static_cast<uint32_t>(4 + strlen(name + 4));
    return {key ^ FoldedWord(p + n - 4) * 2654435761u, n};
}

// NameEquals for two names of the same length n: the bytes are compared four at a time, and
// folded only where they differ (a name is nearly always written the same way each time).
// Out of line, so that the search over short names keeps few registers.
[[gnu::noinline]] bool SameName(const char* stored, const char* name, uint32_t n) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(stored);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(name);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        uint32_t x, y;
        memcpy(&x, a + k, 4);
        memcpy(&y, b + k, 4);
        if (x != y && FoldedWord(a + k) != FoldedWord(b + k)) return false;
    }
    for (; k < n; ++k)
        if (a[k] != b[k] && Folded.folded[a[k]] != Folded.folded[b[k]]) return false;
    return true;
}

// The first node whose name matches, in list order (names within a list differ anyway).
[[gnu::always_inline]] inline MemberNode* FindKeyed(const MemberList* list, const char* name, MemberKey k) {
    for (MemberNode* node = list->head; node != nullptr; node = node->next)
        if (node->key == k.key && node->length == k.length && (k.length <= 4 || SameName(node->name, name, k.length)))
            return node;
    return nullptr;
}

// Member names are kept once each for the life of the process, spelled as first written: a node
// refers to that copy instead of one of its own, so a structure built again and again (a
// function's result) copies no names. The names come from the code and the built-ins' tables.
struct KeptName {
    char* text;
    uint32_t length;
    uint32_t hash;
};
struct NameTable {
    KeptName* slots;
    uint32_t capacity;  // a power of two, or 0
    uint32_t used;
};
NameTable KeptNames = {nullptr, 0, 0};

uint32_t HashName(const char* name, uint32_t n) {
    uint32_t h = 2166136261u;
    for (uint32_t k = 0; k < n; ++k) h = (h ^ static_cast<uint8_t>(name[k])) * 16777619u;
    return h;
}

void PlaceName(NameTable* table, const KeptName& name) {
    uint32_t i = name.hash & (table->capacity - 1);
    while (table->slots[i].text != nullptr) i = (i + 1) & (table->capacity - 1);
    table->slots[i] = name;
}

char* KeptNameOf(const char* name, uint32_t n) {
    if ((KeptNames.used + 1) * 2 > KeptNames.capacity) {
        NameTable grown = {nullptr, KeptNames.capacity == 0 ? 64 : KeptNames.capacity * 2, KeptNames.used};
        grown.slots = static_cast<KeptName*>(CheckedAlloc(sizeof(KeptName) * grown.capacity));
        memset(static_cast<void*>(grown.slots), 0, sizeof(KeptName) * grown.capacity);
        for (uint32_t i = 0; i < KeptNames.capacity; ++i)
            if (KeptNames.slots[i].text != nullptr) PlaceName(&grown, KeptNames.slots[i]);
        free(KeptNames.slots);
        KeptNames = grown;
    }
    uint32_t hash = HashName(name, n);
    for (uint32_t i = hash & (KeptNames.capacity - 1);; i = (i + 1) & (KeptNames.capacity - 1)) {
        const KeptName& slot = KeptNames.slots[i];
        if (slot.text == nullptr) break;
        if (slot.hash == hash && slot.length == n && memcmp(slot.text, name, n) == 0) return slot.text;
    }
    KeptName kept = {CopyString(name, n), n, hash};
    PlaceName(&KeptNames, kept);
    ++KeptNames.used;
    return kept.text;
}

// Appends a node of the kept name (KeptNameOf's) with that key.
void AppendKept(MemberList* list, char* kept, MemberKey k, Variable* v) {
    MemberNode* node = static_cast<MemberNode*>(TakeRecord(&MemberNodePool));
    node->next = nullptr;
    node->name = kept;
    node->variable = v;
    node->key = k.key;
    node->length = k.length;
    if (list->tail != nullptr)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    if (list->count < MembersByPlace) list->byPlace[list->count] = node;
    ++list->count;
}

void AppendKeyed(MemberList* list, const char* name, MemberKey k, Variable* v) {
    AppendKept(list, KeptNameOf(name, k.length), k, v);
}

// The node's name is the site's: the kept copy itself, or the same name spelled otherwise.
[[gnu::always_inline]] inline bool NamesSite(const MemberNode* node, const MemberSite& site) {
    return node->name == site.kept || (node->key == site.key && node->length == site.length &&
                                       (site.length <= 4 || SameName(node->name, site.name, site.length)));
}

// ---- Pins ----
// How often each pinned member is pinned, in an open-addressing table: a script can pin one
// member on every level of a deep recursion ("v.a = f()" inside f), and every member that
// leaves a list is looked up here, so the look-up must not grow with the number of pins.
struct PinSlot {
    Variable* member;  // null: free
    int32_t count;
};
struct PinTable {
    PinSlot* slots;
    uint32_t capacity;  // a power of two, or 0
    uint32_t used;
};
PinTable Pins = {nullptr, 0, 0};

uint32_t PinHome(const Variable* v) {
    return ((static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v)) >> 4) * 2654435761u) & (Pins.capacity - 1);
}

PinSlot* FindPin(const Variable* v) {
    if (Pins.used == 0) return nullptr;
    for (uint32_t i = PinHome(v);; i = (i + 1) & (Pins.capacity - 1)) {
        if (Pins.slots[i].member == v) return &Pins.slots[i];
        if (Pins.slots[i].member == nullptr) return nullptr;
    }
}

void GrowPins() {
    PinSlot* old = Pins.slots;
    uint32_t oldCapacity = Pins.capacity;
    Pins.capacity = oldCapacity == 0 ? 64 : oldCapacity * 2;
    Pins.slots = static_cast<PinSlot*>(CheckedAlloc(sizeof(PinSlot) * Pins.capacity));
    memset(Pins.slots, 0, sizeof(PinSlot) * Pins.capacity);
    for (uint32_t k = 0; k < oldCapacity; ++k) {
        if (old[k].member == nullptr) continue;
        uint32_t i = PinHome(old[k].member);
        while (Pins.slots[i].member != nullptr) i = (i + 1) & (Pins.capacity - 1);
        Pins.slots[i] = old[k];
    }
    free(old);
}

// Frees slot i, moving later entries of its run back so that every entry stays reachable
// from its home slot.
void ErasePin(PinSlot* slot) {
    uint32_t mask = Pins.capacity - 1;
    uint32_t i = static_cast<uint32_t>(slot - Pins.slots);
    for (uint32_t j = (i + 1) & mask; Pins.slots[j].member != nullptr; j = (j + 1) & mask) {
        uint32_t home = PinHome(Pins.slots[j].member);
        bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
        if (movable) {
            Pins.slots[i] = Pins.slots[j];
            i = j;
        }
    }
    Pins.slots[i] = PinSlot{nullptr, 0};
    --Pins.used;
}

// Pinned members no list holds any more: few, searched from the end.
struct VariableSet {
    Variable** items;
    int32_t count;
    int32_t capacity;
};
VariableSet Orphans = {nullptr, 0, 0};

void AddTo(VariableSet* set, Variable* v) {
    if (set->count == set->capacity) {
        int32_t grown = set->capacity < 16 ? 16 : set->capacity * 2;
        set->items = static_cast<Variable**>(CheckedRealloc(set->items, sizeof(Variable*) * static_cast<size_t>(grown)));
        set->capacity = grown;
    }
    set->items[set->count++] = v;
}

// Index of the last occurrence of v, or -1.
int32_t Find(const VariableSet* set, const Variable* v) {
    for (int32_t i = set->count - 1; i >= 0; --i)
        if (set->items[i] == v) return i;
    return -1;
}

void RemoveAt(VariableSet* set, int32_t i) {
    set->items[i] = set->items[--set->count];
}

// A member leaving its list: destroyed, or kept apart while something still refers to it.
void ReleaseMember(Variable* v) {
    if (FindPin(v) != nullptr)
        AddTo(&Orphans, v);
    else
        DestroyVariable(v, true);
}

void FreeNodes(MemberNode* node) {
    ++MemberGeneration;
    while (node != nullptr) {
        MemberNode* next = node->next;
        ReleaseMember(node->variable);
        GiveRecord(&MemberNodePool, node);
        node = next;
    }
}

}  // namespace

uint32_t MemberGeneration = 0;

void PinMember(Variable* member) {
    if (PinSlot* slot = FindPin(member)) {
        ++slot->count;
        return;
    }
    if ((Pins.used + 1) * 2 > Pins.capacity) GrowPins();
    uint32_t i = PinHome(member);
    while (Pins.slots[i].member != nullptr) i = (i + 1) & (Pins.capacity - 1);
    Pins.slots[i] = PinSlot{member, 1};
    ++Pins.used;
}

void ForgetPinnedMembers() {
    if (Pins.slots != nullptr) memset(Pins.slots, 0, sizeof(PinSlot) * Pins.capacity);
    Pins.used = 0;
    Orphans.count = 0;  // left to the process (a few records)
}

void UnpinMember(Variable* member) {
    PinSlot* slot = FindPin(member);
    if (slot == nullptr) return;
    if (--slot->count > 0) return;
    ErasePin(slot);
    if (Orphans.count == 0) return;
    int32_t k = Find(&Orphans, member);
    if (k < 0) return;
    RemoveAt(&Orphans, k);
    DestroyVariable(member, true);
}

MemberList* NewMemberList() {
    MemberList* list = static_cast<MemberList*>(TakeRecord(&MemberListPool));
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    return list;
}

Variable* MakeStructure() {
    MemberList* list = NewMemberList();
    Variable* v = MakeScalar(nullptr, TypeCode::Struct, 0);
    v->block->inlineElement.members = list;
    return v;
}

void DestroyMemberList(MemberList* list) {
    ClearMembers(list);
    GiveRecord(&MemberListPool, list);
}

MemberList* MembersOfGeneral(const Variable* v) {
    if (!IsScalar(v) || TypeOf(v) != TypeCode::Struct) return nullptr;
    DataBlock* b = v->block;
    if (!v->isElement) return b->inlineElement.members;
    EnsureIndex(b, v->offset);
    MemberList* list;
    memcpy(&list, PositionAddress(b, v->offset), sizeof list);
    return list;
}

Variable* LookupMember(const MemberList* list, const char* name) {
    MemberNode* node = FindKeyed(list, name, KeyOf(name));
    return node != nullptr ? node->variable : nullptr;
}

MemberSite MemberSiteOf(const char* name) {
    const MemberKey k = KeyOf(name);
    return {name, k.key, k.length, KeptNameOf(name, k.length)};
}

Variable* LookupMemberAt(const MemberList* list, const MemberSite& site, uint32_t* hint) {
    const uint32_t h = *hint;
    MemberNode* node;
    if (h < list->count) [[likely]] {
        if (h < MembersByPlace) {
            node = list->byPlace[h];
        } else {
            node = list->byPlace[MembersByPlace - 1];
            for (uint32_t k = h - (MembersByPlace - 1); k > 0; --k) node = node->next;
        }
        if (NamesSite(node, site)) return node->variable;
    }
    uint32_t place = 0;
    for (node = list->head; node != nullptr; node = node->next, ++place)
        if (NamesSite(node, site)) {
            *hint = place;
            return node->variable;
        }
    return nullptr;
}

Variable* AddMemberAt(MemberList* list, const MemberSite& site, TypeCode type) {
    Variable* v = type == TypeCode::Struct ? MakeStructure() : MakeScalar(nullptr, type, 0);
    AppendKept(list, const_cast<char*>(site.kept), {site.key, site.length}, v);
    return v;
}

Variable* AddMember(MemberList* list, const char* name, TypeCode type, int dimensions) {
    Variable* v = CreateVariable(nullptr, nullptr, type, dimensions);
    AppendKeyed(list, name, KeyOf(name), v);
    return v;
}

Variable* SetMember(MemberList* list, Variable* v, const char* name) {
    // Members carry no name of their own; the node holds it.
    free(v->name);
    v->name = nullptr;
    const MemberKey k = KeyOf(name);
    MemberNode* node = FindKeyed(list, name, k);
    if (node == nullptr) {
        AppendKeyed(list, name, k, v);
    } else if (node->variable != v) {
        ++MemberGeneration;
        ReleaseMember(node->variable);
        node->variable = v;
    }
    return v;
}

Variable* FirstMember(const MemberList* list, const char** name) {
    const MemberNode* node = list->head;
    if (node == nullptr) return nullptr;
    if (name != nullptr) *name = node->name;
    return node->variable;
}

Variable* NextMember(const MemberList* list, const Variable* current, const char** name) {
    const MemberNode* node = list->head;
    while (node != nullptr && node->variable != current) node = node->next;
    if (node == nullptr || node->next == nullptr) return nullptr;
    node = node->next;
    if (name != nullptr) *name = node->name;
    return node->variable;
}

void ClearMembers(MemberList* list) {
    MemberNode* node = list->head;
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    FreeNodes(node);
}

MemberList CopyMembers(const MemberList* source) {
    if (StackExhaustedInValue()) ReportError(67);  // structures nested deeper than the stack goes
    MemberList built = {nullptr, nullptr};
    for (const MemberNode* node = source->head; node != nullptr; node = node->next) {
        if (!IsDefined(node->variable, false)) continue;
        // Source names are distinct, so each copy is appended without a search.
        Variable* copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
        AppendKept(&built, node->name, {node->key, node->length}, copy);
        Assign(copy, node->variable);
    }
    return built;
}

namespace {

// A member CopyNumberMembersInPlace may write or read: a whole number scalar.
inline bool IsWholeNumber(const Variable* v) {
    const DataBlock* b = v->block;
    return !v->isElement && b->dimensions == 0 && IsNumericType(b->type);
}

}  // namespace

bool CopyNumberMembersInPlace(MemberList* target, const MemberList* source) {
    if (target->count != source->count) return false;
    const MemberNode* s = source->head;
    for (const MemberNode* t = target->head; t != nullptr; t = t->next, s = s->next) {
        // Names kept once: the same spelling is the same pointer; any other decline.
        if (t->name != s->name) return false;
        const Variable* tv = t->variable;
        const Variable* sv = s->variable;
        if (!IsWholeNumber(tv) || !IsWholeNumber(sv) || tv->block->type != sv->block->type ||
            tv->block->refCount != 1)
            return false;
        if (Pins.used != 0 && FindPin(tv) != nullptr) return false;
    }
    s = source->head;
    for (const MemberNode* t = target->head; t != nullptr; t = t->next, s = s->next)
        t->variable->block->inlineElement = s->variable->block->inlineElement;
    return true;
}

void ReplaceMembers(MemberList* target, MemberList* built) {
    MemberNode* old = target->head;
    target->head = built->head;
    target->tail = built->tail;
    target->count = built->count;
    for (uint32_t k = 0; k < MembersByPlace; ++k) target->byPlace[k] = built->byPlace[k];
    built->head = built->tail = nullptr;
    built->count = 0;
    FreeNodes(old);
}

namespace {

int32_t DefinedCount(const MemberList* list) {
    int32_t n = 0;
    for (const MemberNode* node = list->head; node != nullptr; node = node->next)
        if (IsDefined(node->variable, false)) ++n;
    return n;
}

}  // namespace

int32_t CompareStructures(const MemberList* a, const MemberList* b) {
    if (a == b) return 0;
    if (StackExhaustedInValue()) ReportError(67);
    const int32_t na = DefinedCount(a), nb = DefinedCount(b);
    if (na != nb) return na - nb;
    for (const MemberNode* node = a->head; node != nullptr; node = node->next) {
        if (!IsDefined(node->variable, false)) continue;
        const MemberNode* other = FindKeyed(b, node->name, {node->key, node->length});
        if (other == nullptr) return 1;
        const int32_t r = CompareValues(node->variable, other->variable);
        if (r != 0) return r;
    }
    return 0;
}
