// DvImport through the host's whole sequence in one process, as the host runs it: start-up,
// open, describe, frames, sound, close, shutdown, and again. What a session leaks shows only
// after it: an apartment left open on the host's thread, a file or a thread of the platform
// still held, host memory not given back. Each case runs on a thread of its own that starts
// without COM, so the apartment it ends with is the importer's alone.
#include <gtest/gtest.h>

#include <objbase.h>

#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/import/loaded_importer.h"
#include "tests/import/peer_files.h"

namespace importtest {
namespace {

// Entries of a /proc/self folder: the process's open files or its threads.
int EntriesOf(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

// The threads of the process once those that are ending have ended: a stream's streaming
// thread is let go when its file closes and finishes on its own (a thread that never ends is
// still counted after the wait).
int ThreadsOnceSettled(int expected) {
    int threads = EntriesOf("/proc/self/task");
    for (int waited = 0; threads != expected && waited < 100; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        threads = EntriesOf("/proc/self/task");
    }
    return threads;
}

struct SessionEnd {
    HRESULT apartmentAfter = E_UNEXPECTED;  // CoInitialize on the thread after the sessions
    int liveHostBlocks = -1;
};

// `sessions` host sessions one after another on a fresh thread, each with two files open.
SessionEnd RunSessions(LoadedImporter& importer, int sessions) {
    SessionEnd end;
    std::thread host([&] {
        for (int s = 0; s < sessions; ++s) {
            EXPECT_EQ(importer.Startup(), 0);
            void* first = nullptr;
            void* second = nullptr;
            EXPECT_EQ(importer.Open(PeerPath("ffmpeg-48k"), &first), 0);
            EXPECT_EQ(importer.Open(PeerPath("dvgrab-type1"), &second), 0);
            importer.Describe();
            for (void* file : {first, second}) {
                if (!file) continue;
                importer.Frame(file, 0);
                importer.Frame(file, 2997);
                importer.Audio(file, 0, 19200);
                importer.Close(file);
            }
            EXPECT_EQ(importer.Shutdown(), 0);
        }
        end.apartmentAfter = CoInitialize(nullptr);
        if (SUCCEEDED(end.apartmentAfter)) CoUninitialize();
    });
    host.join();
    end.liveHostBlocks = importer.LiveHostBlocks();
    return end;
}

TEST(ImportSession, TheHostsWholeSequenceLeavesNoApartmentFileThreadOrHostMemory) {
    DV_NEEDS_PEER_FILES();
    LoadedImporter importer;
    ASSERT_TRUE(importer.Ok()) << "DvImport.prm or its xImportEntry is missing";
    const int threadsAtStart = EntriesOf("/proc/self/task");
    // The first session loads what stays loaded for the process (the platform's servers).
    const SessionEnd warmUp = RunSessions(importer, 1);
    EXPECT_EQ(warmUp.apartmentAfter, S_OK) << "the shutdown left the importer's apartment open";
    const int filesBefore = EntriesOf("/proc/self/fd");
    const int threadsBefore = ThreadsOnceSettled(threadsAtStart);

    const SessionEnd end = RunSessions(importer, 3);
    EXPECT_EQ(end.apartmentAfter, S_OK) << "a shutdown left the importer's apartment open";
    EXPECT_EQ(end.liveHostBlocks, 0) << "host memory not given back";
    EXPECT_EQ(EntriesOf("/proc/self/fd"), filesBefore) << "a closed file's streams are still held";
    EXPECT_EQ(ThreadsOnceSettled(threadsBefore), threadsBefore) << "a closed file's threads are still running";
}

}  // namespace
}  // namespace importtest
