// dvhost inspect as a user runs it.
#include <filesystem>
#include <fstream>

#include "tests/dvhost/dvhost_test_fixture.h"

namespace fs = std::filesystem;

namespace {

using DvhostInspect = DvhostTest;

// Returns null when the report has no plug-in list or none has that file name, so callers assert
// before use. The pointer refers into the report and is valid only while the report lives.
const JsonNode* PluginNamed(const JsonNode& report, const std::string& file) {
    const JsonNode* plugins = report.At("plugins");
    if (!plugins) return nullptr;
    for (const JsonNode& p : plugins->items) {
        if (p.Str("file") == file) return &p;
    }
    return nullptr;
}

TEST_F(DvhostInspect, ReportsWhatTheHostLearnsFromDvCompile) {
    DvhostRun run;
    // No module or folder is named, so this also covers where inspect looks by default.
    const JsonNode report = RunJson({"inspect", "--json"}, &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonNode* c = PluginNamed(report, "DvCompile.prm");
    ASSERT_NE(c, nullptr) << run.out;
    EXPECT_EQ(c->Str("properties/kind"), "CMPM");
    EXPECT_EQ(c->Str("properties/name"), "DVSD File Compile");
    EXPECT_EQ(c->Str("properties/vendor"), "Velquor Systems, Inc.");
    EXPECT_EQ(c->Num("properties/ePVR/0"), 2);
    EXPECT_EQ(c->Num("properties/ePVR/1"), 2);
    EXPECT_EQ(c->Num("properties/eSVR"), 1);
    // Num returns a double, so the integer is converted for the comparison. A 32-bit value fits a
    // double exactly, and nothing is lost.
    EXPECT_EQ(c->Num("properties/eVER"), double(0x00280600));
    EXPECT_EQ(c->Str("properties/eVERHex"), "0x00280600");
    EXPECT_EQ(c->Str("entry"), "xCompileEntry");
    EXPECT_EQ(c->Num("compiler/startup/result"), 0);
    EXPECT_EQ(c->Str("compiler/startup/displayName"), "DV Cam Export");
    EXPECT_EQ(c->Str("compiler/startup/typeCode/text"), "AVIV");
    // The code's first character is in the highest byte: A, V, I, V are 0x41, 0x56, 0x49, 0x56.
    // The text and the number are checked separately, so a reversed byte order in either one
    // shows.
    EXPECT_EQ(c->Num("compiler/startup/typeCode/value"), double(0x41564956));
    EXPECT_EQ(c->Str("compiler/startup/subtypeCode/text"), "dvsd");
    EXPECT_EQ(c->Num("compiler/startup/subtypeCode/value"), double(0x64767364));
    // Exactly one format must be listed, which shows that the host stops asking when the compiler
    // has no more.
    ASSERT_EQ(c->Size("compiler/videoFormats"), 1u);
    EXPECT_EQ(c->Num("compiler/videoFormats/0/width"), 720);
    EXPECT_EQ(c->Num("compiler/videoFormats/0/height"), 480);
    EXPECT_EQ(c->Str("compiler/videoFormats/0/formatName"), "DVSD Format");
    ASSERT_EQ(c->Size("compiler/audioFormats"), 1u);
    EXPECT_EQ(c->Num("compiler/audioFormats/0/sampleRate"), 32000);
    // The shutdown result is in the report too, so inspecting runs the compiler's whole cycle and
    // doesn't stop after the formats.
    EXPECT_EQ(c->Num("compiler/shutdown"), 0);
}

TEST_F(DvhostInspect, TextReportNamesTheSameFacts) {
    // The module is given by its bare name, without folder or extension. Only the facts are
    // searched for, so the layout of the text is free to change.
    const DvhostRun run = Run({"inspect", "DvCompile"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* fact : {"CMPM", "DVSD File Compile", "Velquor Systems, Inc.", "eSVR 1",
                             "0x00280600", "DV Cam Export", "720 x 480", "32000 Hz"}) {
        EXPECT_NE(run.out.find(fact), std::string::npos) << fact << " missing from:\n" << run.out;
    }
}

// A folder as users leave it: a plug-in, a library that is none, one with a cut-short property
// list, and a file that is no library at all.
TEST_F(DvhostInspect, SkipsBrokenAndForeignLibrariesAndGoesOn) {
    const fs::path folder = fs::path(dir_.Path()) / "plugins";
    fs::create_directories(folder);
    // The macros are string literals joined to the file name at compile time. Copying into a new
    // folder means the counts below depend on these five files alone.
    fs::copy_file(DV_TEST_PLUGIN_DIR "/DvCompile.prm", folder / "DvCompile.prm");
    fs::copy_file(DV_TEST_MODULE_DIR "/NotAPlugin.prm", folder / "NotAPlugin.prm");
    fs::copy_file(DV_TEST_MODULE_DIR "/TruncatedPipl.prm", folder / "TruncatedPipl.prm");
    { std::ofstream(folder / "Garbage.prm") << "this is not a shared library"; }
    { std::ofstream(folder / "readme.txt") << "not a plug-in name"; }

    DvhostRun run;
    const JsonNode report = RunJson({"inspect", "--json", "--plugins", folder.string()}, &run);
    // Skipped libraries don't make the run fail: the exit code is still 0, and the one good
    // plug-in is reported.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(report.Size("plugins"), 1u);
    EXPECT_NE(PluginNamed(report, "DvCompile.prm"), nullptr);
    // Three, not four: readme.txt lacks the .prm ending and is passed over without being listed as
    // skipped.
    ASSERT_EQ(report.Size("skipped"), 3u) << run.out;
    for (const JsonNode& s : report.At("skipped")->items) {
        EXPECT_FALSE(s.Str("reason").empty()) << s.Str("path");
        // Each skip shows up twice, with a reason in the JSON and with its path on standard error.
        EXPECT_NE(run.err.find(s.Str("path")), std::string::npos) << "each skip is reported";
    }
    EXPECT_NE(run.out.find("no PIPL resource"), std::string::npos);
    EXPECT_NE(run.out.find("unreadable property list"), std::string::npos);
}

// An empty four-character code is no text at all, not four NUL characters or dots.
TEST_F(DvhostInspect, AnEmptyCodeIsNull) {
    DvhostRun run;
    const JsonNode report = RunJson({"inspect", DV_TEST_MODULE_DIR "/BlankCodes.prm", "--json"}, &run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const JsonNode* c = PluginNamed(report, "BlankCodes.prm");
    ASSERT_NE(c, nullptr) << run.out;
    for (const char* code : {"compiler/startup/typeCode", "compiler/startup/subtypeCode",
                             "compiler/videoFormats/0/formatCode", "compiler/audioFormats/0/formatCode"}) {
        // At gives a null pointer when the key is absent, so the assert tells a missing field from
        // one that is present with the JSON value null. Only the second is right.
        const JsonNode* text = c->At(std::string(code) + "/text");
        ASSERT_NE(text, nullptr) << code << " in " << run.out;
        EXPECT_EQ(text->type, JsonNode::Type::Null) << code << " is \"" << text->text << "\"";
        // The numeric value is still reported as 0, so a reader can tell an empty code from one
        // that was not reported.
        EXPECT_EQ(c->Num(std::string(code) + "/value"), 0);
    }
    // The JSON escape for a NUL character, searched for in the whole output, so that one in any
    // other field is caught as well.
    EXPECT_EQ(run.out.find("\\u0000"), std::string::npos) << run.out;
}

TEST_F(DvhostInspect, AMissingModuleFails) {
    // A module asked for by path must exist. Unlike a bad file met while scanning a folder, its
    // absence gives exit 1.
    const DvhostRun run = Run({"inspect", (fs::path(dir_.Path()) / "Nothing.prm").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Nothing.prm"), std::string::npos) << run.err;
}

TEST_F(DvhostInspect, AnEmptyOrMissingFolderIsReportedNotFatal) {
    const fs::path empty = fs::path(dir_.Path()) / "empty";
    fs::create_directories(empty);
    DvhostRun run;
    const JsonNode report = RunJson({"inspect", "--json", "--plugins", empty.string()}, &run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(report.Size("plugins"), 0u);
    // The two cases differ in their exit code: an empty folder gives 0 and an empty list, but a
    // folder that doesn't exist gives 1.
    EXPECT_EQ(Run({"inspect", "--plugins", (fs::path(dir_.Path()) / "absent").string()}).exitCode, 1);
}

}  // namespace
