// platform/ipc/queues.h — OS/2 queues (QUECALLS): named queues that any process may write to and
// only their owner reads, in FIFO, LIFO or priority order. Relies on the registry in /dev/shm
// (registry.h); an element carries the writer's request word and its data's address and
// length, not the data itself, as on OS/2 (the data lives in memory both processes reach).
#pragma once
#include "platform/ipc/eventsem.h"
#include "platform/os2.h"

using HQUEUE = ULONG;  // handle: (generation << 16) | (0x8000 + slot + 1), never 0
using PHQUEUE = HQUEUE*;

inline constexpr const char* QueueNamePrefix = "\\QUEUES\\";  // every queue name starts so

inline constexpr ULONG QUE_FIFO = 0;
inline constexpr ULONG QUE_LIFO = 1;
inline constexpr ULONG QUE_PRIORITY = 2;
inline constexpr ULONG QUE_NOCONVERT_ADDRESS = 0;
inline constexpr ULONG QUE_CONVERT_ADDRESS = 4;  // accepted: no writer here hands 16:16 addresses

inline constexpr APIRET ERROR_QUE_PROC_NOT_OWNED = 330;
inline constexpr APIRET ERROR_QUE_DUPLICATE = 332;
inline constexpr APIRET ERROR_QUE_ELEMENT_NOT_EXIST = 333;
inline constexpr APIRET ERROR_QUE_NO_MEMORY = 334;
inline constexpr APIRET ERROR_QUE_INVALID_NAME = 335;
inline constexpr APIRET ERROR_QUE_INVALID_PRIORITY = 336;
inline constexpr APIRET ERROR_QUE_INVALID_HANDLE = 337;
inline constexpr APIRET ERROR_QUE_EMPTY = 342;
inline constexpr APIRET ERROR_QUE_NAME_NOT_EXIST = 343;
inline constexpr APIRET ERROR_QUE_INVALID_WAIT = 433;

// What DosReadQueue and DosPeekQueue say of an element's writer.
struct REQUESTDATA {
    PID pid;      // the writing process
    ULONG ulData; // its request word
};

// Creates the queue `name` ("\\QUEUES\\...", any case) owned by this process, which alone reads
// it; `order` is QUE_FIFO, QUE_LIFO or QUE_PRIORITY, with QUE_CONVERT_ADDRESS or not. The
// creator has it open. Returns 0; ERROR_QUE_INVALID_NAME; ERROR_QUE_DUPLICATE;
// ERROR_QUE_INVALID_PRIORITY (another order); ERROR_QUE_NO_MEMORY (no room in the table, or no
// registry); ERROR_INVALID_PARAMETER.
APIRET DosCreateQueue(PHQUEUE queue, ULONG order, PCSZ name);

// Opens the queue `name` to write to it (its owner may open its own): its handle and its owner's
// process id. Each open needs its close. Returns 0; ERROR_QUE_NAME_NOT_EXIST;
// ERROR_QUE_INVALID_NAME; ERROR_INVALID_PARAMETER.
APIRET DosOpenQueue(PID* owner, PHQUEUE queue, PCSZ name);

// Adds an element: the request word, the data's length and address, and a priority 0..15 (which
// orders only a QUE_PRIORITY queue, highest first, then first written first). Posts the event
// semaphore a reader left with DosReadQueue, and wakes a waiting reader. Returns 0;
// ERROR_QUE_INVALID_HANDLE; ERROR_QUE_INVALID_PRIORITY; ERROR_QUE_NO_MEMORY (the queue holds 128).
APIRET DosWriteQueue(HQUEUE queue, ULONG request, ULONG length, PVOID data, ULONG priority);

// The owner takes an element out: the first in the queue's order (`element` 0) or the one
// DosPeekQueue numbered. With `noWait` 0 it waits for one when the queue is empty; with 1 it
// returns ERROR_QUE_EMPTY, and the event semaphore `semaphore` (when not 0) is posted at each
// later write. Fills *request (writer and request word), *length, *data and *priority.
// Returns 0; ERROR_QUE_EMPTY; ERROR_QUE_ELEMENT_NOT_EXIST; ERROR_QUE_PROC_NOT_OWNED;
// ERROR_QUE_INVALID_HANDLE (also when the queue ends while waiting); ERROR_QUE_INVALID_WAIT;
// ERROR_INTERRUPT (an ending signal came while waiting); ERROR_INVALID_PARAMETER.
APIRET DosReadQueue(HQUEUE queue, REQUESTDATA* request, PULONG length, PPVOID data, ULONG element, ULONG noWait,
                    PBYTE priority, HEV semaphore);

// As DosReadQueue, without taking the element out: *element 0 asks for the first, a number
// DosPeekQueue gave for the one after it; *element becomes the number of the element seen.
APIRET DosPeekQueue(HQUEUE queue, REQUESTDATA* request, PULONG length, PPVOID data, PULONG element, ULONG noWait,
                    PBYTE priority, HEV semaphore);

// The number of elements. Returns 0, ERROR_QUE_INVALID_HANDLE or ERROR_INVALID_PARAMETER.
APIRET DosQueryQueue(HQUEUE queue, PULONG count);

// The owner throws every element away. Returns 0, ERROR_QUE_PROC_NOT_OWNED, ERROR_QUE_INVALID_HANDLE.
APIRET DosPurgeQueue(HQUEUE queue);

// Closes one open; the owner's close ends the queue for everyone. Returns 0 or
// ERROR_QUE_INVALID_HANDLE.
APIRET DosCloseQueue(HQUEUE queue);
