// values/pool.h — fixed-size record pools of the value model (used by values/ and by the
// inline fast paths of values/value.h). Relies on CheckedAlloc; records come in batches.
#pragma once
#include <cstddef>
#include <cstdint>

struct DataBlock;

// A pool hands out records of one size. Records are carved from batches that live until the
// process ends; a returned record goes on the free list and is handed out again first.
// Sanitizer builds (and builds with TAMRO_PLAIN_ALLOC) allocate every record on its own so
// that AddressSanitizer and valgrind see each use after release and each leak.
struct RecordPool {
    void* freeList;       // returned records, linked through their first word
    uint32_t recordSize;  // bytes per record, at least one pointer
    int32_t live;         // records handed out and not yet returned
};

void* TakeRecordSlow(RecordPool* pool);
void GiveRecordSlow(RecordPool* pool, void* record);

#if defined(TAMRO_SANITIZE) || defined(TAMRO_PLAIN_ALLOC)
inline void* TakeRecord(RecordPool* pool) { return TakeRecordSlow(pool); }
inline void GiveRecord(RecordPool* pool, void* record) { GiveRecordSlow(pool, record); }
#else
// Takes a record (uninitialised) from the pool; ends the program with message 67 when memory
// is exhausted.
inline void* TakeRecord(RecordPool* pool) {
    void* r = pool->freeList;
    if (r == nullptr) [[unlikely]]
        return TakeRecordSlow(pool);
    pool->freeList = *static_cast<void**>(r);
    ++pool->live;
    return r;
}
// Returns a record to its pool.
inline void GiveRecord(RecordPool* pool, void* record) {
    *static_cast<void**>(record) = pool->freeList;
    pool->freeList = record;
    --pool->live;
}
#endif

extern RecordPool VariablePool;
extern RecordPool BlockPool;
extern RecordPool LinkPool;        // ParentLink
extern RecordPool VariableNodePool;
extern RecordPool MemberNodePool;
extern RecordPool MemberListPool;

inline DataBlock* TakeBlock() { return static_cast<DataBlock*>(TakeRecord(&BlockPool)); }
inline void GiveBlock(DataBlock* b) { GiveRecord(&BlockPool, b); }
