/*
 * Loads and frees modules in this very process and judges the cost by two snapshots of its open
 * handles and private bytes. CheckModuleCycles takes each module through CheckCycles, which first
 * pins the imported libraries, then runs one warm-up cycle, takes the first snapshot, runs the
 * remaining cycles and takes the second; that order keeps one-time costs out of the difference.
 * CheckEntryRunsOnce takes no snapshots: it compares the counters that DvProbeEntryRan raises in
 * g_entries with its number of cycles. Nothing resets those counters, so that check expects to run
 * once per process.
 */
#include "tests/wine/module_cycles.h"

#include <windows.h>
#include <psapi.h>

#include <stdint.h>

#include "tests/wine/checks.h"

namespace {

struct ProcessUse {
    DWORD handles = 0;
    SIZE_T privateBytes = 0;
};

// The process's open handles, counted one by one: Wine's GetProcessHandleCount answers 0.
// Handle values are multiples of 4; a thousand kept handles stay far below the bound.
DWORD CountOpenHandles() {
    constexpr uintptr_t kHighestHandle = 0x40000;
    DWORD open = 0;
    for (uintptr_t value = 4; value < kHighestHandle; value += 4) {
        DWORD flags = 0;
        // The call fails for a value that is no open handle, so its success alone is the test; the
        // flags are not used.
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
}

bool MeasureProcess(ProcessUse* use) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    use->handles = CountOpenHandles();
    // A count of zero is taken as a failed reading, not as a process without handles.
    if (use->handles == 0) return false;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return false;
    use->privateBytes = counters.PagefileUsage;
    return true;
}

// Succeeds only if the module is really gone afterwards: a reference left anywhere in the process
// keeps GetModuleHandleA finding it, and the next load would then not be a fresh one.
bool LoadAndFree(const char* path) {
    HMODULE module = LoadLibraryA(path);
    if (!module) return false;
    return FreeLibrary(module) != 0 && GetModuleHandleA(path) == nullptr;
}

constexpr SIZE_T kAllowedGrowth = 64 * 1024;

// Loads the system libraries `path` imports and keeps them, as a host that links them does:
// what they do at their own load and unload is theirs, not the module's.
bool HoldImportedLibraries(const char* path) {
    // Maps the image without running its entry routine or loading its imports, so reading the
    // import table is not itself a cycle. The offsets in the headers can be added straight to the
    // base because the loader has laid the sections out.
    HMODULE image = LoadLibraryExA(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!image) return false;
    const BYTE* base = reinterpret_cast<const BYTE*>(image);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool ok = true;
    // A module without imports has a zero address here and nothing to hold, which counts as
    // success.
    if (imports.VirtualAddress) {
        for (const IMAGE_IMPORT_DESCRIPTOR* d =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             d->Name; ++d) {
            // The load stands before "&& ok" so that one failure does not stop the remaining
            // libraries from being loaded. The handles are dropped on purpose: the reference is
            // meant to last.
            ok = LoadLibraryA(reinterpret_cast<const char*>(base + d->Name)) != nullptr && ok;
        }
    }
    // Must come after the loop, which reads the library names from this mapping, and before the
    // first cycle, where LoadAndFree would find the module still loaded.
    FreeLibrary(image);
    return ok;
}

void CheckCycles(const char* path, int count, Checks& checks) {
    ProcessUse first, last;
    if (!checks.Expect(HoldImportedLibraries(path), "%s: its system libraries cannot be loaded",
                       path))
        return;
    // The first cycle runs before the first snapshot, so what the process allocates once is not
    // counted as growth.
    if (!checks.Expect(LoadAndFree(path), "%s: cannot be loaded and freed (error %lu)", path,
                       GetLastError()))
        return;
    if (!checks.Expect(MeasureProcess(&first), "the process's use cannot be read")) return;
    // Starts at 1 because one cycle is already done: a count of 10 runs nine more here, numbered 2
    // to 10 in the messages.
    for (int i = 1; i < count; ++i) {
        if (!checks.Expect(LoadAndFree(path), "%s: cycle %d failed (error %lu)", path, i + 1,
                           GetLastError()))
            return;
    }
    if (!checks.Expect(MeasureProcess(&last), "the process's use cannot be read")) return;
    // Subtracted as signed values, so a process that shrank gives a negative number and passes the
    // limit below.
    const long grown = long(last.privateBytes) - long(first.privateBytes);
    checks.Note("%s: %d cycles: handles %lu -> %lu, private bytes %lu -> %lu (%+ld)", path, count,
                first.handles, last.handles, (unsigned long)first.privateBytes,
                (unsigned long)last.privateBytes, grown);
    checks.Expect(last.handles <= first.handles, "%s: %lu handles more after %d cycles", path,
                  last.handles - first.handles, count);
    checks.Expect(grown <= long(kAllowedGrowth), "%s: grew by %ld bytes in %d cycles", path, grown,
                  count);
}

// The probe's reports: each call of its init routine, and whether its static object was alive.
struct EntryLog {
    int attaches = 0;
    int detaches = 0;
    int withoutStatics = 0;
} g_entries;

}  // namespace

// Called by the entry probe's init routine; found by name in this program.
extern "C" __declspec(dllexport) void DvProbeEntryRan(BOOL loading, BOOL staticsAlive) {
    // The conditional picks the counter itself, so a single increment serves both cases.
    ++(loading ? g_entries.attaches : g_entries.detaches);
    if (!staticsAlive) ++g_entries.withoutStatics;
}

int CheckModuleCycles(int count, int moduleCount, char** modules) {
    Checks checks("cycles");
    for (int i = 0; i < moduleCount; ++i) CheckCycles(modules[i], count, checks);
    return checks.Finish();
}

int CheckEntryRunsOnce(const char* probePath) {
    Checks checks("entry");
    // Each cycle is one attach and one detach, so 3 cycles must leave 3 and 3; a routine that ran
    // twice per attach would leave 6 attaches.
    constexpr int kCycles = 3;
    for (int i = 0; i < kCycles; ++i) {
        if (!checks.Expect(LoadAndFree(probePath), "%s cannot be loaded and freed (error %lu)",
                           probePath, GetLastError()))
            return checks.Finish();
    }
    checks.Expect(g_entries.attaches == kCycles, "the init routine ran %d times at %d attaches",
                  g_entries.attaches, kCycles);
    checks.Expect(g_entries.detaches == kCycles, "the init routine ran %d times at %d detaches",
                  g_entries.detaches, kCycles);
    checks.Expect(g_entries.withoutStatics == 0,
                  "the init routine ran %d times outside the static objects' life",
                  g_entries.withoutStatics);
    return checks.Finish();
}
