// platform/ipc/names.cpp — the names of shared objects in the registry: checked and kept in upper
// case as OS/2 keeps them, found only while the object they name lives. Relies on registry.h.
#include <cctype>
#include <cstring>

#include "platform/ipc/registry.h"

namespace {

using namespace PlatformLimits;

// Whether the object a name record points to still lives, as the same generation.
bool Alive(const Registry* registry, const NameRecord& n) {
    switch (n.kind) {
    case NameEventSem:
        return n.index < RegistryEventSems && registry->semaphores[n.index].kind != SemaphoreFree &&
               registry->semaphores[n.index].generation == n.serial;
    case NameMutexSem:
        return n.index < RegistryMutexSems && registry->mutexes[n.index].kind != SemaphoreFree &&
               registry->mutexes[n.index].generation == n.serial;
    case NameQueue:
        return n.index < RegistryQueues && registry->queues[n.index].kind != QueueFree &&
               registry->queues[n.index].generation == n.serial;
    case NameSharedMem:
        return n.index < SharedArenaTiles && registry->objects[n.index].serial == n.serial &&
               registry->tileHead[n.index] == n.index + 1;
    default: return false;
    }
}

}  // namespace

bool KeptName(const char* name, const char* prefix, char* kept) {
    size_t n = strlen(name), p = strlen(prefix);
    if (n <= p || n >= SharedObjectName) return false;
    for (size_t k = 0; k <= n; ++k) {
        char c = name[k] == '/' ? '\\' : name[k];
        kept[k] = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return strncmp(kept, prefix, p) == 0;
}

NameRecord* FindName(Registry* registry, const char* kept) {
    for (NameRecord& n : registry->names)
        if (n.kind != NameFree && Alive(registry, n) && strcmp(n.name, kept) == 0) return &n;
    return nullptr;
}

bool AddName(Registry* registry, const char* kept, uint32_t kind, uint32_t index, uint32_t serial) {
    for (NameRecord& n : registry->names) {
        if (n.kind != NameFree && Alive(registry, n)) continue;
        n.kind = kind;
        n.index = index;
        n.serial = serial;
        strcpy(n.name, kept);  // KeptName made it fit
        return true;
    }
    return false;
}

void DropNamesOf(Registry* registry, uint32_t kind, uint32_t index) {
    for (NameRecord& n : registry->names)
        if (n.kind == kind && n.index == index) n.kind = NameFree;
}
