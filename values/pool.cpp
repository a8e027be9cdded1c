// values/pool.cpp — the record pools of the value model.
// Relies on CheckedAlloc; batches are never returned to the C heap.
#include "values/pool.h"
#include "values/value.h"

#include <cstdlib>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"

namespace {

// Records per batch: large enough that a batch is rare, small enough that an idle pool
// costs little.
constexpr uint32_t BatchRecords = Limits::RecordBatch;

constexpr uint32_t PoolSize(size_t size) {
    return size < sizeof(void*) ? sizeof(void*) : static_cast<uint32_t>(size);
}

}  // namespace

RecordPool VariablePool = {nullptr, PoolSize(sizeof(Variable)), 0};
RecordPool BlockPool = {nullptr, PoolSize(sizeof(DataBlock)), 0};
RecordPool LinkPool = {nullptr, PoolSize(sizeof(ParentLink)), 0};
RecordPool VariableNodePool = {nullptr, PoolSize(sizeof(VariableNode)), 0};
RecordPool MemberNodePool = {nullptr, PoolSize(sizeof(MemberNode)), 0};
RecordPool MemberListPool = {nullptr, PoolSize(sizeof(MemberList)), 0};

#if defined(TAMRO_SANITIZE) || defined(TAMRO_PLAIN_ALLOC)

void* TakeRecordSlow(RecordPool* pool) {
    ++pool->live;
    return CheckedAlloc(pool->recordSize);
}

void GiveRecordSlow(RecordPool* pool, void* record) {
    --pool->live;
    free(record);
}

#else

// Batches are chained through their first word so that they stay reachable.
static void* Batches = nullptr;

void* TakeRecordSlow(RecordPool* pool) {
    // One header word links the batch; records follow, aligned like a pointer.
    const uint32_t size = (pool->recordSize + alignof(void*) - 1) & ~(uint32_t)(alignof(void*) - 1);
    char* batch = static_cast<char*>(CheckedAlloc(sizeof(void*) + size * BatchRecords));
    *reinterpret_cast<void**>(batch) = Batches;
    Batches = batch;
    char* first = batch + sizeof(void*);
    // Records 1 .. n-1 go on the free list; record 0 is handed out.
    for (uint32_t k = BatchRecords - 1; k >= 1; --k) {
        void* r = first + k * size;
        *static_cast<void**>(r) = pool->freeList;
        pool->freeList = r;
    }
    ++pool->live;
    return first;
}

void GiveRecordSlow(RecordPool* pool, void* record) { GiveRecord(pool, record); }

#endif

