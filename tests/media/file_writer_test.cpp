// The file writer: positioned writes at each sample's offset, the file's lifetime across
// pause and stop, the stream interface a late multiplexer uses, and what a failed write does.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/media/avi_test_support.h"
#include "tests/media/hresult_assertions.h"
#include "tests/media/media_test_graph.h"
#include "tests/media/test_source_filter.h"
#include "tests/support/unprivileged.h"

namespace mediatest {
namespace {

using dvmedia::avitest::ReadFileBytes;

constexpr long kWaitMs = 10000;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The temporary stream closes at the end of the statement, so the content is in the file when this
// returns.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Joins a test source straight to the file writer, with no multiplexer between, so a test decides
// which bytes arrive at which offset. SetUp only creates the filters; the test picks the path
// through Connect, then moves the graph through its states and reads the file back.
class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(!dir_.Path().empty());
        platform_ = std::make_unique<TestPlatform>(dir_.Path());
        graph_ = std::make_unique<TestGraph>();
        ASSERT_TRUE(graph_->ok());
        source_ = CTestSource::Create({{u"Bytes Out", ByteStreamType(), 4096}});
        ASSERT_NE(source_, nullptr);
        sourceFilter_ = ComPtr<IBaseFilter>(source_->AsFilter());
        ASSERT_SUCCEEDED(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                          writer_.PutVoid()));
    }
    // Also called in the middle of a test to start over, so it must leave everything ready for
    // another SetUp. The temporary folder is not touched and keeps its files.
    void TearDown() override {
        if (graph_) graph_->Stop();
        writer_ = sourceFilter_ = ComPtr<IBaseFilter>();
        graph_.reset();
        platform_.reset();
    }
    // Names the file, adds both filters and connects them.
    void Connect(const std::string& path) {
        ASSERT_SUCCEEDED(SetOutputFile(writer_.Get(), path));
        ASSERT_SUCCEEDED(graph_->AddFilter(sourceFilter_.Get(), u"source"));
        ASSERT_SUCCEEDED(graph_->AddFilter(writer_.Get(), u"writer"));
        ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(sourceFilter_.Get(), PINDIR_OUTPUT).Get(),
                                               PinOf(writer_.Get(), PINDIR_INPUT).Get()));
    }
    // Sample times carry byte positions here, not time: PushAt(6, "world") sends a sample that
    // starts at 6 and stops at 11. The result is that of the source's push, which is how a test
    // sees a failed write.
    HRESULT PushAt(uint64_t offset, const std::string& bytes) {
        return source_->Out(0)->Push(bytes.data(), bytes.size(), static_cast<REFERENCE_TIME>(offset),
                                     static_cast<REFERENCE_TIME>(offset + bytes.size()));
    }
    // The stream interface is asked of the writer's input pin, not of the filter, since that pin
    // is what a multiplexer is connected to.
    ComPtr<IStream> WriterStream() {
        return PinOf(writer_.Get(), PINDIR_INPUT).Query<IStream>(IID_IStream);
    }

    dvtest::TempDir dir_;
    std::unique_ptr<TestPlatform> platform_;
    std::unique_ptr<TestGraph> graph_;
    CTestSource* source_ = nullptr;
    ComPtr<IBaseFilter> sourceFilter_, writer_;
};

TEST_F(FileWriterTest, EachSampleLandsAtTheOffsetItsStartTimeGives) {
    const std::string path = dir_.File("positioned.bin");
    Connect(path);
    ASSERT_SUCCEEDED(graph_->Pause());
    // The first write leaves a gap at 0 to 5, the second fills it, and the third replaces one byte
    // without cutting off the rest.
    ASSERT_SUCCEEDED(PushAt(6, "world"));
    ASSERT_SUCCEEDED(PushAt(0, "hello "));
    ASSERT_SUCCEEDED(PushAt(0, "H"));   // a header rewrite
    ASSERT_SUCCEEDED(graph_->Stop());
    EXPECT_EQ(ReadFileBytes(path), Text("Hello world"));
}

TEST_F(FileWriterTest, PausingEmptiesAnOlderFileAtThePath) {
    const std::string path = dir_.File("older.bin");
    WriteFile(path, "an older and much longer file");
    Connect(path);
    ASSERT_SUCCEEDED(graph_->Pause());
    // Three bytes over the old 29: if the file were not emptied, "older and much longer file"
    // would still follow "new".
    ASSERT_SUCCEEDED(PushAt(0, "new"));
    ASSERT_SUCCEEDED(graph_->Stop());
    EXPECT_EQ(ReadFileBytes(path), Text("new"));
}

// Counts over all events seen so far, not just new ones. Callers drain the graph first, so that
// events still queued are included.
int CompletionsIn(const std::vector<GraphEvent>& events) {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const GraphEvent& e) { return e.code == EC_COMPLETE; }));
}

// A renderer posts EC_COMPLETE only while running: an end of stream met while paused waits
// for Run. The writer posts synchronously, so what has not arrived when the call returns
// never will.
TEST_F(FileWriterTest, EndOfStreamWhilePausedCompletesTheGraphOnceItRuns) {
    Connect(dir_.File("complete.bin"));
    ASSERT_SUCCEEDED(graph_->Pause());
    ASSERT_SUCCEEDED(PushAt(0, "data"));
    ComPtr<IPin> in = PinOf(writer_.Get(), PINDIR_INPUT);
    // The pin gets two ends of stream while paused, one from the source and one directly; together
    // they may lead to one completion only.
    source_->Out(0)->End();
    in->EndOfStream();   // the export's own end-of-stream on the writer's pin
    graph_->Drain();
    EXPECT_EQ(CompletionsIn(graph_->Seen()), 0) << "EC_COMPLETE from a paused graph";
    ASSERT_SUCCEEDED(graph_->Run());
    ASSERT_TRUE(graph_->WaitFor(EC_COMPLETE, kWaitMs));
    in->EndOfStream();
    graph_->Drain();
    EXPECT_EQ(CompletionsIn(graph_->Seen()), 1) << "a second EC_COMPLETE";
    // "data" filled bytes 0 to 3, so offset 4 appends. The file must therefore stay open after
    // completion, until the stop.
    EXPECT_SUCCEEDED(PushAt(4, "+late")) << "a late write after end-of-stream still belongs in the file";
    ASSERT_SUCCEEDED(graph_->Stop());
    EXPECT_EQ(ReadFileBytes(dir_.File("complete.bin")), Text("data+late"));
}

TEST_F(FileWriterTest, EndOfStreamWhileRunningCompletesAtOnce) {
    Connect(dir_.File("running.bin"));
    ASSERT_SUCCEEDED(graph_->Run());
    ASSERT_SUCCEEDED(PushAt(0, "data"));
    source_->Out(0)->End();
    // Draining without a wait is enough, because the completion is posted before End returns.
    graph_->Drain();
    EXPECT_EQ(CompletionsIn(graph_->Seen()), 1);
}

TEST_F(FileWriterTest, StoppingForgetsAnEndOfStreamMetWhilePaused) {
    Connect(dir_.File("forgotten.bin"));
    ASSERT_SUCCEEDED(graph_->Pause());
    source_->Out(0)->End();
    ASSERT_SUCCEEDED(graph_->Stop());
    // No new end of stream is sent after the stop, so a completion here could only come from the
    // one met before it.
    ASSERT_SUCCEEDED(graph_->Run());
    graph_->Drain();
    EXPECT_EQ(CompletionsIn(graph_->Seen()), 0) << "a stopped renderer kept its end of stream";
}

TEST_F(FileWriterTest, IsARendererWithTheNameItWasGiven) {
    ComPtr<IAMFilterMiscFlags> flags = writer_.Query<IAMFilterMiscFlags>(IID_IAMFilterMiscFlags);
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER, AM_FILTER_MISC_FLAGS_IS_RENDERER);

    ComPtr<IFileSinkFilter> sink = writer_.Query<IFileSinkFilter>(IID_IFileSinkFilter);
    LPOLESTR name = nullptr;
    EXPECT_EQ(sink->GetCurFile(&name, nullptr), E_FAIL) << "no name yet";
    EXPECT_EQ(name, nullptr);
    // The last character lies outside the 16-bit range: it is the surrogate pair D83C DFAC in
    // UTF-16 and must become the four bytes F0 9F 8E AC, not two separately converted halves.
    const std::u16string wide = dvtest::Utf16OfAscii(dir_.Path()) + u"/caf\u00e9 \u65e5\u672c \U0001F3AC.avi";
    ASSERT_SUCCEEDED(sink->SetFileName(wide.c_str(), nullptr));
    AM_MEDIA_TYPE mt{};
    ASSERT_SUCCEEDED(sink->GetCurFile(&name, &mt));
    EXPECT_EQ(std::u16string(name), wide);
    EXPECT_TRUE(mt.majortype == MEDIATYPE_Stream);
    // GetCurFile hands out a string the caller owns, to be released with the COM task allocator.
    CoTaskMemFree(name);

    // The UTF-16 name reaches the file system as UTF-8.
    ASSERT_SUCCEEDED(graph_->AddFilter(sourceFilter_.Get(), u"source"));
    ASSERT_SUCCEEDED(graph_->AddFilter(writer_.Get(), u"writer"));
    ASSERT_SUCCEEDED(graph_->ConnectDirect(PinOf(sourceFilter_.Get(), PINDIR_OUTPUT).Get(),
                                           PinOf(writer_.Get(), PINDIR_INPUT).Get()));
    // No bytes are pushed: pausing alone creates the file, which is all the check on the name
    // needs.
    ASSERT_SUCCEEDED(graph_->Pause());
    ASSERT_SUCCEEDED(graph_->Stop());
    EXPECT_EQ(access((dir_.Path() + "/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac.avi").c_str(), F_OK), 0);
}

TEST_F(FileWriterTest, RefusesNamesItCannotUse) {
    ComPtr<IFileSinkFilter> sink = writer_.Query<IFileSinkFilter>(IID_IFileSinkFilter);
    // Half of a surrogate pair has no UTF-8 form. Both halves are tried: a high one followed by an
    // ordinary character, and a low one with no high one before it.
    const char16_t loneSurrogate[] = {u'/', 0xD800, u'x', 0};
    EXPECT_EQ(sink->SetFileName(loneSurrogate, nullptr), E_INVALIDARG);
    const char16_t loneLowSurrogate[] = {u'/', u'x', 0xDFAC, 0};
    EXPECT_EQ(sink->SetFileName(loneLowSurrogate, nullptr), E_INVALIDARG);
    EXPECT_EQ(sink->SetFileName(u"", nullptr), E_INVALIDARG);
    EXPECT_EQ(sink->SetFileName(nullptr, nullptr), E_POINTER);

    // A valid name is refused too while the graph is paused, since the file is already open under
    // the old one.
    Connect(dir_.File("busy.bin"));
    ASSERT_SUCCEEDED(graph_->Pause());
    EXPECT_EQ(sink->SetFileName(u"/tmp/elsewhere.bin", nullptr), VFW_E_NOT_STOPPED);
}

TEST_F(FileWriterTest, StreamWritesAfterStopPatchTheClosedFileInPlace) {
    const std::string path = dir_.File("patched.bin");
    Connect(path);
    ASSERT_SUCCEEDED(graph_->Pause());
    ASSERT_SUCCEEDED(PushAt(0, "0123456789"));
    ASSERT_SUCCEEDED(graph_->Stop());

    // The file is already closed when the stream is asked for, so the writes below must open it
    // again without emptying it.
    ComPtr<IStream> stream = WriterStream();
    ASSERT_TRUE(stream);
    LARGE_INTEGER at;
    at.QuadPart = 2;
    ASSERT_SUCCEEDED(stream->Seek(at, STREAM_SEEK_SET, nullptr));
    ULONG written = 0;
    ASSERT_SUCCEEDED(stream->Write("ab", 2, &written));
    EXPECT_EQ(written, 2u);
    // Seeking 0 from the end reports the size, still 10 because "ab" replaced bytes 2 and 3; "XY"
    // then extends the file to 12.
    at.QuadPart = 0;
    ULARGE_INTEGER end{};
    ASSERT_SUCCEEDED(stream->Seek(at, STREAM_SEEK_END, &end));
    EXPECT_EQ(end.QuadPart, 10u);
    ASSERT_SUCCEEDED(stream->Write("XY", 2, &written));
    ASSERT_SUCCEEDED(stream->Commit(0));
    EXPECT_EQ(ReadFileBytes(path), Text("01ab456789XY"));
}

TEST_F(FileWriterTest, PathThatCannotBeCreatedFailsThePause) {
    const std::string notAFolder = dir_.File("plain_file");
    WriteFile(notAFolder, "x");
    struct Case {
        std::string path;
        HRESULT expected;
    };
    // The parent folder is missing, the parent is a plain file, and the path is itself a folder.
    // The first two count as a path not found, the third as access denied.
    for (const Case& c : {Case{dir_.File("missing/out.avi"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
                          Case{notAFolder + "/out.avi", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
                          Case{dir_.Path(), E_ACCESSDENIED}}) {
        // Each case gets a new graph and writer, so an abort event left from the previous case
        // cannot satisfy the wait. The paths stay valid because the folder belongs to the fixture
        // object, not to SetUp.
        TearDown();
        SetUp();
        Connect(c.path);
        EXPECT_EQ(graph_->Pause(), c.expected) << c.path;
        GraphEvent abort{};
        ASSERT_TRUE(graph_->WaitFor(EC_ERRORABORT, kWaitMs, &abort)) << c.path;
        EXPECT_EQ(abort.param1, c.expected);
    }
    EXPECT_EQ(ReadFileBytes(notAFolder), Text("x"));
}

// As a user: root writes through file permissions.
TEST_F(FileWriterTest, ReadOnlyOldFileIsLeftAsItWas) {
    const std::string path = dir_.File("readonly.avi");
    WriteFile(path, "keep me");
    chmod(path.c_str(), 0444);
    const int child = dvtest::RunUnprivileged(dir_.Path(), [&] {
        Connect(path);
        // A failed ASSERT inside Connect returns from Connect only, so the failure has to be
        // looked up here before going on.
        if (::testing::Test::HasFatalFailure()) return 2;
        if (graph_->Pause() != E_ACCESSDENIED) return 3;
        return graph_->WaitFor(EC_ERRORABORT, kWaitMs) ? 0 : 4;
    });
    EXPECT_EQ(child, 0) << "2: not connected; 3: Pause did not answer E_ACCESSDENIED; 4: no EC_ERRORABORT";
    EXPECT_EQ(ReadFileBytes(path), Text("keep me"));
}

// A program that is running cannot be opened for writing, not even by root: the closest
// thing Linux has to a file held open by another application.
TEST_F(FileWriterTest, OldFileInUseIsLeftAsItWas) {
    const std::string path = dir_.File("in_use.avi");
    std::error_code ec;
    std::filesystem::copy_file("/bin/sleep", path, ec);
    ASSERT_FALSE(ec) << ec.message();
    chmod(path.c_str(), 0755);
    // Taken before the writer gets near the file, to show that the refused open did not empty or
    // change it.
    const Bytes before = ReadFileBytes(path);
    pid_t child = 0;
    char arg0[] = "sleep";
    char arg1[] = "60";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);

    Connect(path);
    EXPECT_EQ(graph_->Pause(), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    GraphEvent abort{};
    // These checks are EXPECT, not ASSERT, so that a failure still reaches the kill and the wait
    // below; otherwise the child would sleep on for up to a minute.
    EXPECT_TRUE(graph_->WaitFor(EC_ERRORABORT, kWaitMs, &abort));
    EXPECT_EQ(abort.param1, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(ReadFileBytes(path) == before);
}

TEST_F(FileWriterTest, FailedWriteFailsTheReceiveAndIsReportedOnce) {
    // This device opens normally and fails every write for lack of space, so the pause succeeds
    // and the error first shows in a push.
    Connect("/dev/full");
    ASSERT_SUCCEEDED(graph_->Pause());
    EXPECT_EQ(PushAt(0, "lost"), HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    EXPECT_EQ(PushAt(4, "also lost"), HRESULT_FROM_WIN32(ERROR_DISK_FULL)) << "later writes must fail too";
    // An end of stream after the failure must not turn into a completion, which is checked below.
    source_->Out(0)->End();
    GraphEvent abort{};
    ASSERT_TRUE(graph_->WaitFor(EC_ERRORABORT, kWaitMs, &abort));
    EXPECT_EQ(abort.param1, HRESULT_FROM_WIN32(ERROR_DISK_FULL));
    // The wait stops at the first abort; draining brings in any further ones, so that two failed
    // pushes can be shown to give a single event.
    graph_->Drain();
    int aborts = 0;
    for (const GraphEvent& e : graph_->Seen()) aborts += e.code == EC_ERRORABORT;
    EXPECT_EQ(aborts, 1);
    EXPECT_FALSE(graph_->SawEvent(EC_COMPLETE)) << "a failed file must not look finished";

    // The stream route fails the same way.
    ComPtr<IStream> stream = WriterStream();
    // Starts at a value no one-byte write could report, so the check proves that a failed Write
    // sets the count to 0 and does not just leave it alone.
    ULONG written = 99;
    EXPECT_FAILED(stream->Write("x", 1, &written));
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace mediatest
