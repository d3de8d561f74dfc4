// Linked into a second faulter: the system's random source fails, as the
// stack guard's seeding must allow for. The linker takes this definition
// before the import.
#include <windows.h>
// Needs windows.h first.
#include <ntsecapi.h>

BOOLEAN WINAPI RtlGenRandom(PVOID, ULONG) { return FALSE; }
