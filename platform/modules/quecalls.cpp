// platform/modules/quecalls.cpp — QUECALLS, the queues' module: its entries and their table
// (owntables.h tells how to add one), over platform/ipc/queues.h.
#include "platform/modules/owntables.h"

#include "platform/ipc/queues.h"
#include "platform/memory/access.h"

namespace {

// The output records of DosReadQueue and DosPeekQueue, in the order of the arguments.
APIRET CheckElementOutputs(REQUESTDATA* request, PULONG length, PPVOID data) {
    // The checks run in argument order and the first failure is returned, so a bad request is
    // reported before a bad length or data. sizeof does not evaluate its operand, so a null
    // pointer is not followed here.
    if (APIRET rc = CheckArgumentWrite(request, sizeof *request)) return rc;
    if (APIRET rc = CheckArgumentWrite(length, sizeof *length)) return rc;
    return CheckArgumentWrite(data, sizeof *data);
}

}  // namespace

extern "C" {
OS2ENTRY Dos32CreateQueue(PHQUEUE queue, ULONG order, PCSZ name) {
    // The pointers are checked before CallerValue is built on one of them; keep that order in the
    // other entries too, so that the wrapper meets only an address that passed the check.
    if (APIRET rc = CheckArgumentWrite(queue, sizeof *queue)) return rc;
    if (APIRET rc = CheckArgumentString(name)) return rc;
    CallerValue alignedQueue(queue);
    return DosCreateQueue(alignedQueue, order, name);
}
OS2ENTRY Dos32OpenQueue(PID* owner, PHQUEUE queue, PCSZ name) {
    if (APIRET rc = CheckArgumentWrite(owner, sizeof *owner)) return rc;
    if (APIRET rc = CheckArgumentWrite(queue, sizeof *queue)) return rc;
    if (APIRET rc = CheckArgumentString(name)) return rc;
    CallerValue alignedOwner(owner);
    CallerValue alignedQueue(queue);
    // The wrappers are locals, so they live until DosOpenQueue has returned and its code has been
    // taken.
    return DosOpenQueue(alignedOwner, alignedQueue, name);
}
// The data's address is only carried to the reader: it is not looked at here.
OS2ENTRY Dos32WriteQueue(HQUEUE queue, ULONG request, ULONG length, PVOID data, ULONG priority) {
    return DosWriteQueue(queue, request, length, data, priority);
}
OS2ENTRY Dos32ReadQueue(HQUEUE queue, REQUESTDATA* request, PULONG length, PPVOID data, ULONG element, ULONG noWait,
                        PBYTE priority, HEV semaphore) {
    if (APIRET rc = CheckElementOutputs(request, length, data)) return rc;
    if (APIRET rc = CheckArgumentWrite(priority, sizeof *priority)) return rc;
    CallerValue alignedRequest(request);
    CallerValue alignedLength(length);
    CallerValue alignedData(data);
    // priority is passed as it came, without a wrapper: it points to a single byte, which has no
    // alignment to keep.
    return DosReadQueue(queue, alignedRequest, alignedLength, alignedData, element, noWait, priority, semaphore);
}
OS2ENTRY Dos32PeekQueue(HQUEUE queue, REQUESTDATA* request, PULONG length, PPVOID data, PULONG element, ULONG noWait,
                        PBYTE priority, HEV semaphore) {
    if (APIRET rc = CheckElementOutputs(request, length, data)) return rc;
    // Here element is a pointer, so it is checked and wrapped like the other outputs; in
    // Dos32ReadQueue it is a plain number and needs neither.
    if (APIRET rc = CheckArgumentWrite(element, sizeof *element)) return rc;
    if (APIRET rc = CheckArgumentWrite(priority, sizeof *priority)) return rc;
    CallerValue alignedRequest(request);
    CallerValue alignedLength(length);
    CallerValue alignedData(data);
    CallerValue alignedElement(element);
    return DosPeekQueue(queue, alignedRequest, alignedLength, alignedData, alignedElement, noWait, priority, semaphore);
}
OS2ENTRY Dos32QueryQueue(HQUEUE queue, PULONG count) {
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    CallerValue alignedCount(count);
    return DosQueryQueue(queue, alignedCount);
}
// This entry and the next take only a handle, so there is no caller's memory to check and the
// handle goes straight on.
OS2ENTRY Dos32PurgeQueue(HQUEUE queue) { return DosPurgeQueue(queue); }
OS2ENTRY Dos32CloseQueue(HQUEUE queue) { return DosCloseQueue(queue); }
}

namespace {

// Each row pairs an ordinal and a name with the address of the entry above that serves it. A new
// entry needs both its function and its row here.
constexpr OwnEntry Rows[] = {
    {9, "DosReadQueue", 32, EntryAddress<Dos32ReadQueue>},
    {10, "DosPurgeQueue", 32, EntryAddress<Dos32PurgeQueue>},
    {11, "DosCloseQueue", 32, EntryAddress<Dos32CloseQueue>},
    {12, "DosQueryQueue", 32, EntryAddress<Dos32QueryQueue>},
    {13, "DosPeekQueue", 32, EntryAddress<Dos32PeekQueue>},
    {14, "DosWriteQueue", 32, EntryAddress<Dos32WriteQueue>},  // 128 elements a queue
    {15, "DosOpenQueue", 32, EntryAddress<Dos32OpenQueue>},
    {16, "DosCreateQueue", 32, EntryAddress<Dos32CreateQueue>},  // FIFO, LIFO, priority
};
// FirstBadRow gives the index of the first row that fails, or the row count when none does. With
// these eight rows 8 means all are good, while 3 would point at DosQueryQueue. It runs while
// compiling, so a wrong row stops the build.
static_assert(OwnTables::FirstBadRow("QUECALLS", Rows) == std::size(Rows),
              "a QUECALLS row (the first number of the note, from 0) is not a line of ordinals.tsv, or repeats an ordinal or a name");

}  // namespace

// The span points into the constexpr array, which lasts as long as the program, so the receiver
// may keep it and has nothing to free.
std::span<const OwnEntry> QuecallsEntries() { return Rows; }
