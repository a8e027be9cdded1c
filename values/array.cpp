// values/array.cpp — arrays: element storage and its growth, dimensions, slots and parent links,
// strings, views and spans. Relies on the record pools and on ReportError for message 67.
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "values/pool.h"
#include "values/storage.h"
#include "values/value.h"

// ---- Element storage -------------------------------------------------------------------------
//
// The elements of an array lie inside an allocation that may hold spare room before and after
// them: `frontSpare` elements before data, `capacity` elements in all. Growing into spare room
// moves nothing; when the room runs out the elements move to a new allocation with room for
// half as many elements again as were held, in the direction that grew, so that appending (or
// prepending, or growing a span step by step) costs amortised constant time, while one large
// jump allocates little more than it needs. Dropping elements gives memory back only when
// most of the allocation would stand empty. Arrays whose elements fit into the four bytes of
// inlineElement keep them there (a scalar always does), so small values need no allocation.

namespace {

constexpr int32_t InlineBytes = sizeof(ScalarElement);

inline uint8_t* InlineBase(DataBlock* b) { return reinterpret_cast<uint8_t*>(&b->inlineElement); }
inline uint8_t* StorageBase(DataBlock* b, int32_t w) { return b->data - static_cast<ptrdiff_t>(b->frontSpare) * w; }

// Frees the allocation behind data (nothing for inline or null data).
void FreeStorage(DataBlock* b, int32_t w) {
    if (b->data == nullptr) return;
    uint8_t* base = StorageBase(b, w);
    if (base != InlineBase(b)) free(base);
}

// Makes room for frontRoom more elements before data and backRoom more after the last one.
// The count elements held keep their values; data still points at the first of them. A move
// keeps extra room in each direction that grew (and what room the other direction had, up to
// the same amount). Ends the program with message 67 when the elements would exceed
// Limits::MaxDataBytes or memory is exhausted.
void Reserve(DataBlock* b, int32_t w, int64_t frontRoom, int64_t backRoom) {
    const int64_t count = b->count;
    int64_t oldFront = 0, oldBack = 0;
    if (b->data != nullptr) {
        oldFront = b->frontSpare;
        oldBack = static_cast<int64_t>(b->capacity) - b->frontSpare - count;
        if (frontRoom <= oldFront && backRoom <= oldBack) return;
    }
    const int64_t maxElements = Limits::MaxDataBytes / w;
    const int64_t need = count + frontRoom + backRoom;
    if (need > maxElements) ReportError(67);

    uint8_t* base;
    int64_t front = frontRoom, total = need;
    if (need * w <= InlineBytes && (b->data == nullptr || StorageBase(b, w) == InlineBase(b))) {
        base = InlineBase(b);
        total = InlineBytes / w;
        if (count > 0) memmove(base + front * w, b->data, static_cast<size_t>(count * w));
    } else {
        const int64_t extra = count / 2 + 4;
        int64_t frontSlack = frontRoom > 0 ? extra : (oldFront < extra ? oldFront : extra);
        int64_t backSlack = backRoom > 0 ? extra : (oldBack < extra ? oldBack : extra);
        if (need + frontSlack + backSlack > maxElements) {
            const int64_t room = maxElements - need;
            backSlack = backSlack < room ? backSlack : room;
            frontSlack = frontSlack < room - backSlack ? frontSlack : room - backSlack;
        }
        total = need + frontSlack + backSlack;
        base = static_cast<uint8_t*>(malloc(static_cast<size_t>(total * w)));
        if (base == nullptr) {
            // The generous request failed: ask for exactly what is needed, reporting 67 on failure.
            frontSlack = 0;
            total = need;
            base = static_cast<uint8_t*>(CheckedAlloc(static_cast<size_t>(total * w)));
        }
        front = frontRoom + frontSlack;
        if (count > 0) memcpy(base + front * w, b->data, static_cast<size_t>(count * w));
        FreeStorage(b, w);
    }
    b->data = base + front * w;
    b->frontSpare = static_cast<int32_t>(front);
    b->capacity = static_cast<int32_t>(total);
}

// After elements were dropped: moves them to storage of exactly their size when most of the
// allocation would otherwise stand empty.
void Compact(DataBlock* b, int32_t w) {
    if (b->data == nullptr || StorageBase(b, w) == InlineBase(b)) return;
    if (static_cast<int64_t>(b->capacity) <= 2 * static_cast<int64_t>(b->count) + 16) return;
    const int64_t bytes = static_cast<int64_t>(b->count) * w;
    uint8_t* base = bytes <= InlineBytes ? InlineBase(b) : static_cast<uint8_t*>(CheckedAlloc(static_cast<size_t>(bytes)));
    if (bytes > 0) memcpy(base, b->data, static_cast<size_t>(bytes));
    FreeStorage(b, w);
    b->data = base;
    b->frontSpare = 0;
    b->capacity = base == InlineBase(b) ? InlineBytes / w : b->count;
}

// Replaces the storage by count zeroed elements of width w (after a change of element width).
void ReplaceStorage(DataBlock* b, int32_t oldWidth, int32_t w) {
    FreeStorage(b, oldWidth);
    const int64_t bytes = static_cast<int64_t>(b->count) * w;
    if (bytes > Limits::MaxDataBytes) ReportError(67);
    uint8_t* base = bytes <= InlineBytes ? InlineBase(b) : static_cast<uint8_t*>(CheckedAlloc(static_cast<size_t>(bytes)));
    memset(base, 0, static_cast<size_t>(bytes <= InlineBytes ? InlineBytes : bytes));
    b->data = base;
    b->frontSpare = 0;
    b->capacity = base == InlineBase(b) ? InlineBytes / w : b->count;
}

// Releases what the n elements from index firstIndex own: sub-arrays or member lists.
void ReleaseOwned(DataBlock* b, int32_t firstIndex, int32_t n) {
    if (n <= 0 || b->data == nullptr) return;
    if (b->dimensions >= 2) {
        ReleaseSubArrays(b, firstIndex, n);
    } else if (b->type == TypeCode::Struct) {
        MemberList** lists = reinterpret_cast<MemberList**>(b->data) + (firstIndex - b->minIndex);
        for (int32_t k = 0; k < n; ++k) DestroyMemberList(lists[k]);
    }
}

// Initialises the elements that growth added at block index firstIndex.
void InitAdded(DataBlock* b, int32_t firstIndex, int32_t n) {
    if (b->dimensions >= 2)
        CreateSubArrays(b, firstIndex, n);
    else
        InitElements(b, firstIndex - b->minIndex, n);
}

// A worklist of blocks for the walks over a joined family (SetType, MarkString), which can be
// wider and deeper than recursion should go.
struct BlockWork {
    DataBlock** items;
    int32_t count;
    int32_t capacity;
    DataBlock* local[32];
};

void StartWork(BlockWork* w, DataBlock* first) {
    w->items = w->local;
    w->count = 1;
    w->capacity = 32;
    w->local[0] = first;
}

void PushWork(BlockWork* w, DataBlock* b) {
    if (w->count == w->capacity) {
        const int32_t capacity = w->capacity * 2;
        DataBlock** items = static_cast<DataBlock**>(CheckedAlloc(sizeof(DataBlock*) * capacity));
        memcpy(items, w->items, sizeof(DataBlock*) * w->count);
        if (w->items != w->local) free(w->items);
        w->items = items;
        w->capacity = capacity;
    }
    w->items[w->count++] = b;
}

void EndWork(BlockWork* w) {
    if (w->items != w->local) free(w->items);
}

// Queues every parent of b and, for arrays of arrays, every slot's block.
void PushJoined(BlockWork* w, DataBlock* b) {
    for (ParentLink* p = b->parents; p != nullptr; p = p->next) PushWork(w, p->parent);
    if (b->dimensions >= 2 && b->data != nullptr) {
        SubArraySlot* slots = reinterpret_cast<SubArraySlot*>(b->data);
        for (int32_t k = 0; k < b->count; ++k) PushWork(w, slots[k].block);
    }
}

}  // namespace

namespace {

// Blocks that died while another block was being destroyed. A dead block's reference count is
// no longer needed, so it holds the link of this list: however deep a value is nested, its
// destruction takes no deeper recursion than one block's.
static_assert(sizeof(DataBlock*) <= sizeof(int32_t), "a dead block links the list through its count");
DataBlock* DeadBlocks = nullptr;
bool Destroying = false;

void DestroyNow(DataBlock* b) {
    if (b->data != nullptr) {
        if (b->dimensions >= 2)
            ReleaseSubArrays(b, b->minIndex, b->count);
        else if (b->type == TypeCode::Struct)
            ReleaseOwned(b, b->minIndex, b->dimensions == 0 ? 1 : b->count);
        FreeStorage(b, ElementWidth(b));
    }
    // A block dies only when no slot holds it, so no link should remain; free any defensively.
    for (ParentLink* p = b->parents; p != nullptr;) {
        ParentLink* next = p->next;
        GiveRecord(&LinkPool, p);
        p = next;
    }
    GiveBlock(b);
}

}  // namespace

void ForgetDeadBlocks() {
    DeadBlocks = nullptr;  // left to the process
    Destroying = false;
}

void DestroyBlock(DataBlock* b) {
    if (b->dimensions == 0 && b->parents == nullptr) [[likely]] {
        if (b->type != TypeCode::Struct) {
            GiveBlock(b);  // a number: nothing outside the record
            return;
        }
        if (!Destroying) {
            // A structure: its members (and what dies with them, one block at a time), then it.
            Destroying = true;
            DestroyMemberList(b->inlineElement.members);
            GiveBlock(b);
            while (DeadBlocks != nullptr) {
                DataBlock* dead = DeadBlocks;
                memcpy(&DeadBlocks, &dead->refCount, sizeof DeadBlocks);
                DestroyNow(dead);
            }
            Destroying = false;
            return;
        }
    }
    if (Destroying) {
        memcpy(&b->refCount, &DeadBlocks, sizeof DeadBlocks);
        DeadBlocks = b;
        return;
    }
    Destroying = true;
    for (;;) {
        DestroyNow(b);
        if (DeadBlocks == nullptr) break;
        b = DeadBlocks;
        memcpy(&DeadBlocks, &b->refCount, sizeof DeadBlocks);
    }
    Destroying = false;
}

namespace {

// One number into spare room next to either end: the common growth of a script array. False
// when that is not the case at hand (nothing changed then).
inline bool GrowByOne(DataBlock* b, int32_t first) {
    if (b->dimensions != 1 || b->data == nullptr || b->type == TypeCode::Struct) return false;
    uint8_t* at;
    // Differences in 32 bits: first >= minIndex makes first - minIndex exact as unsigned, and
    // first < minIndex makes minIndex - first exact.
    const uint32_t above = static_cast<uint32_t>(first) - static_cast<uint32_t>(b->minIndex);
    if (first >= b->minIndex && above == static_cast<uint32_t>(b->count) && b->frontSpare + b->count < b->capacity) {
        at = b->data + static_cast<size_t>(b->count) * b->elementSize;
    } else if (first < b->minIndex && above == UINT32_MAX && b->frontSpare > 0) {
        b->data -= b->elementSize;
        --b->frontSpare;
        b->minIndex = first;
        at = b->data;
    } else {
        return false;
    }
    if (b->elementSize == 1)
        *at = 0;
    else
        memset(at, 0, 4);
    ++b->count;
    return true;
}

}  // namespace

void GrowToIndex(DataBlock* b, int32_t index) {
    if (GrowByOne(b, index)) return;
    EnsureRangeSlow(b, index, 1, false);
}

void EnsureRangeSlow(DataBlock* b, int32_t first, int32_t n, bool exact) {
    if (b->dimensions == 0) return;
    if (n < 0) n = 0;
    if (n == 0 && !exact) return;
    if (!exact && n == 1 && GrowByOne(b, first)) return;
    const int64_t top = static_cast<int64_t>(first) + n;  // one past the last index asked
    if (top - 1 > INT32_MAX) ReportError(67);
    const int32_t w = ElementWidth(b);

    if (first < b->minIndex) {
        const int64_t d = static_cast<int64_t>(b->minIndex) - first;
        Reserve(b, w, d, 0);
        b->data -= d * w;
        b->frontSpare -= static_cast<int32_t>(d);
        b->count += static_cast<int32_t>(d);
        b->minIndex = first;
        InitAdded(b, first, static_cast<int32_t>(d));
    } else if (exact && first > b->minIndex) {
        int64_t d = static_cast<int64_t>(first) - b->minIndex;
        if (d > b->count) d = b->count;  // the whole range lies above what is held
        ReleaseOwned(b, b->minIndex, static_cast<int32_t>(d));
        if (b->data != nullptr) {
            b->data += d * w;
            b->frontSpare += static_cast<int32_t>(d);
        }
        b->count -= static_cast<int32_t>(d);
        b->minIndex = first;
    }

    const int64_t extra = top - b->minIndex - b->count;
    if (extra > 0) {
        const int32_t oldCount = b->count;
        Reserve(b, w, 0, extra);
        b->count += static_cast<int32_t>(extra);
        InitAdded(b, b->minIndex + oldCount, static_cast<int32_t>(extra));
    } else if (extra < 0 && exact) {
        ReleaseOwned(b, static_cast<int32_t>(top), static_cast<int32_t>(-extra));
        b->count += static_cast<int32_t>(extra);
    }
    if (exact) {
        if (b->data == nullptr) Reserve(b, w, 0, 0);  // an exact span is never null
        Compact(b, w);
    }
}

void EnsureRange(DataBlock* block, int32_t first, int32_t n, bool exact) {
    if (!exact && n == 1 && GrowByOne(block, first)) return;
    EnsureRangeSlow(block, first, n, exact);
}

void EnsureDimensions(DataBlock* block, int n) {
    while (block->dimensions < n) AddDimension(block, block->dimensions + 1);
}

void AddDimension(DataBlock* block, int target) {
    if (block->dimensions >= target) return;
    if (block->dimensions >= Limits::MaxDimensions) ReportError(67);
    const int32_t oldWidth = ElementWidth(block);
    block->dimensions = static_cast<uint8_t>(block->dimensions + 1);
    if (block->dimensions == 1) {
        // The single value becomes element 0; it stays inside the block.
        block->count = 1;
        block->minIndex = 0;
        block->capacity = InlineBytes / block->elementSize;
        block->frontSpare = 0;
    } else if (block->dimensions == 2) {
        if (block->data != nullptr) {
            // The former elements are zero (dimensions are only added to undefined blocks),
            // but what they own must still be let go of.
            if (block->type == TypeCode::Struct) {
                block->dimensions = 1;
                ReleaseOwned(block, block->minIndex, block->count);
                block->dimensions = 2;
            }
            ReplaceStorage(block, oldWidth, sizeof(SubArraySlot));
            CreateSubArrays(block, block->minIndex, block->count);
        }
    } else if (block->data != nullptr) {
        SubArraySlot* slots = reinterpret_cast<SubArraySlot*>(block->data);
        for (int32_t k = 0; k < block->count; ++k) AddDimension(slots[k].block, target - 1);
    }
    for (ParentLink* p = block->parents; p != nullptr; p = p->next) AddDimension(p->parent, target + 1);
}

namespace {

// Gives one block of a family the new type (its elements start from zero).
void Retype(DataBlock* b, TypeCode type) {
    const int32_t oldWidth = ElementWidth(b);
    if (b->dimensions <= 1 && b->type == TypeCode::Struct)
        ReleaseOwned(b, b->minIndex, b->dimensions == 0 ? 1 : b->count);
    b->type = type;
    b->elementSize = ElementSizeOf(type);
    if (b->dimensions == 0) {
        b->inlineElement.intValue = 0;
        b->capacity = InlineBytes / b->elementSize;
        if (type == TypeCode::Struct) b->inlineElement.members = NewMemberList();
    } else if (b->dimensions == 1 && b->data != nullptr) {
        ReplaceStorage(b, oldWidth, b->elementSize);
        InitElements(b, 0, b->count);
    }
}

}  // namespace

void SetType(DataBlock* block, TypeCode type) {
    if (block->dimensions == 0 && block->parents == nullptr) {
        // A scalar (a fresh local, a temporary) is a family of its own: no walk.
        if (block->type != type) Retype(block, type);
        return;
    }
    BlockWork work;
    StartWork(&work, block);
    while (work.count > 0) {
        DataBlock* b = work.items[--work.count];
        if (b->type == type) continue;
        Retype(b, type);
        PushJoined(&work, b);
    }
    EndWork(&work);
}

void InitElements(DataBlock* block, int32_t position, int32_t n) {
    if (n <= 0) return;
    if (block->type == TypeCode::Struct) {
        MemberList** lists = reinterpret_cast<MemberList**>(block->data) + position;
        for (int32_t k = 0; k < n; ++k) lists[k] = NewMemberList();
    } else {
        memset(block->data + static_cast<size_t>(position) * block->elementSize, 0,
               static_cast<size_t>(n) * block->elementSize);
    }
}

void CreateSubArrays(DataBlock* block, int32_t firstIndex, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        DataBlock* sub = NewBlock(TypeCode::Unknown);
        sub->refCount = 1;
        EnsureDimensions(sub, block->dimensions - 1);
        if (block->type != TypeCode::Unknown) SetType(sub, block->type);
        // Rows added to a string array are strings too, so their text stays terminated.
        if (block->isString) MarkString(sub);
        SubArraySlot* slot = GetSlot(block, firstIndex + k);
        slot->block = sub;
        slot->offset = 0;
        AddParentLink(sub, block, firstIndex + k);
    }
}

void ReleaseSubArrays(DataBlock* block, int32_t firstIndex, int32_t n) {
    // From the top down: a sub-array shared by many slots of this block has their links newest
    // first, so each removal finds its link at the head.
    for (int32_t k = n - 1; k >= 0; --k) {
        SubArraySlot* slot = GetSlot(block, firstIndex + k);
        DataBlock* sub = slot->block;
        RemoveParentLink(sub, block, firstIndex + k);
        ReleaseBlock(sub);
    }
}

void AddParentLink(DataBlock* sub, DataBlock* parent, int32_t index) {
    ParentLink* link = static_cast<ParentLink*>(TakeRecord(&LinkPool));
    link->next = sub->parents;
    link->parent = parent;
    link->index = index;
    sub->parents = link;
}

void RemoveParentLink(DataBlock* sub, DataBlock* parent, int32_t index) {
    for (ParentLink** at = &sub->parents; *at != nullptr; at = &(*at)->next) {
        ParentLink* link = *at;
        if (link->parent == parent && link->index == index) {
            *at = link->next;
            GiveRecord(&LinkPool, link);
            return;
        }
    }
}

SubArraySlot* GetSlot(DataBlock* block, int32_t index) {
    return reinterpret_cast<SubArraySlot*>(block->data) + (index - block->minIndex);
}

void SetSlot(DataBlock* block, int32_t index, DataBlock* sub, int32_t offset) {
    SubArraySlot* slot = GetSlot(block, index);
    DataBlock* old = slot->block;
    RetainBlock(sub);
    slot->block = sub;
    slot->offset = offset;
    RemoveParentLink(old, block, index);
    ReleaseBlock(old);
    AddParentLink(sub, block, index);
}

void FreeData(DataBlock* block) {
    if (block->dimensions == 0 || block->data == nullptr) return;
    ReleaseOwned(block, block->minIndex, block->count);
    FreeStorage(block, ElementWidth(block));
    block->data = nullptr;
    block->count = 0;
    block->capacity = 0;
    block->frontSpare = 0;
}

void MarkString(DataBlock* block) {
    BlockWork work;
    StartWork(&work, block);
    while (work.count > 0) {
        DataBlock* b = work.items[--work.count];
        if (b->isString || b->dimensions == 0) continue;
        b->isString = 1;
        if (b->dimensions == 1) EnsureTerminator(b);
        PushJoined(&work, b);
    }
    EndWork(&work);
}

void EnsureTerminator(DataBlock* block) {
    if (block->dimensions != 1 || block->elementSize != 1 || block->data == nullptr) return;
    if (block->count > 0 && block->data[block->count - 1] == 0) return;
    Reserve(block, 1, 0, 1);
    block->data[block->count] = 0;
    ++block->count;
}

// ---- Variable level ----------------------------------------------------------------------------

Variable* MakeReferenceGeneral(Variable* storage, const char* name, Variable* source, int32_t delta,
                               bool asElement) {
    if (asElement && IsScalar(source)) EnsureDimensions(source->block, source->block->dimensions + 1);
    DataBlock* block;
    int32_t offset;
    if (source->isElement) {
        Resolve(source, &block, &offset);
    } else {
        block = source->block;
        offset = source->offset;
    }
    offset = CheckedIndex(static_cast<int64_t>(offset) + delta);
    EnsureIndex(block, offset);
    RetainBlock(block);
    Variable* v = storage != nullptr ? storage : static_cast<Variable*>(TakeRecord(&VariablePool));
    v->name = name != nullptr ? DuplicateString(name) : nullptr;
    v->block = block;
    v->offset = offset;
    v->isElement = asElement ? 1 : 0;
    return v;
}

int32_t GetSpan(const Variable* v, int32_t* minIndex) {
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    int64_t low = 0, high = 0;
    if (b->dimensions >= 1) {
        low = static_cast<int64_t>(b->minIndex) - index;
        high = low + b->count - 1;
    }
    // A null array viewed from far away is the only case outside int32; clamp it.
    if (low < INT32_MIN) low = INT32_MIN;
    if (high < INT32_MIN) high = INT32_MIN;
    if (minIndex != nullptr) *minIndex = static_cast<int32_t>(low);
    return static_cast<int32_t>(high > INT32_MAX ? INT32_MAX : high);
}

void SetSpan(Variable* v, int32_t minIndex, int32_t maxIndex) {
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    const int32_t first = CheckedIndex(static_cast<int64_t>(index) + minIndex);
    int64_t n = static_cast<int64_t>(maxIndex) - minIndex + 1;
    if (n > INT32_MAX) ReportError(67);
    if (n < 0) n = 0;  // a maximum below the minimum leaves an empty array
    EnsureRange(b, first, static_cast<int32_t>(n), true);
}

void StoreElements(Variable* v, const void* bytes, int32_t firstIndex, int32_t n) {
    if (n <= 0) return;
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    if (b->dimensions != 1) return;
    const int32_t first = CheckedIndex(static_cast<int64_t>(index) + firstIndex);
    // The bytes may lie in this very block, whose storage growth can move.
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    ptrdiff_t inside = -1;
    if (b->data != nullptr && source >= b->data && source < b->data + static_cast<size_t>(b->count) * b->elementSize)
        inside = source - b->data;
    EnsureRange(b, first, n, false);
    if (inside >= 0) source = b->data + inside;
    memmove(ElementAddress(b, first), source, static_cast<size_t>(n) * b->elementSize);
    if (b->isString) EnsureTerminator(b);
}

void MakeNull(Variable* v) {
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    FreeData(b);
}

void* ValuePointer(Variable* v) {
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    if (b->data == nullptr) return nullptr;
    if (b->dimensions == 0) return b->data;
    return b->data + static_cast<ptrdiff_t>(index - b->minIndex) * ElementWidth(b);
}

void* ElementPointer(Variable* v, int32_t index) {
    DataBlock* b;
    int32_t at;
    Resolve(v, &b, &at);
    if (b->data == nullptr) return nullptr;
    if (b->dimensions == 0) return b->data;
    return b->data + (static_cast<int64_t>(at) + index - b->minIndex) * ElementWidth(b);
}
