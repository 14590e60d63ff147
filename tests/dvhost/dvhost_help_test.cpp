// dvhost's usage texts, manual page and completion, all made from one command table: each
// command's --help and -h, the options each names being the ones its parser takes, the manual
// page and the bash completion naming the same.
#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <set>

#include "tests/dvhost/dvhost_test_fixture.h"

namespace {

// Checks dvhost's help, manual page and bash completion against one table of commands and options
// kept in the test. The parameterised tests run once for each command in the table: they compare
// its usage text with the table, then feed each listed option back to the real parser. The
// remaining tests take the output for the whole program and loop over the same table. An option
// added to dvhost must therefore be added to the table too, or the exact comparisons fail.
struct CommandCase {
    const char* name;
    std::vector<std::string> options;  // every option the command must take
};

// --help and -h are left out of these lists: the usage test counts the listed options exactly, and
// the completion test adds --help itself.
const CommandCase kCommands[] = {
    {"inspect", {"--json", "--plugins"}},
    {"register", {"--json", "--plugins"}},
    {"unregister", {"--json", "--plugins"}},
    {"export", {"--frames", "--start", "--video-in", "--audio-in", "--from", "--pad", "--json", "--quiet",
                "--plugins"}},
    {"import", {"--png", "--raw", "--wav", "--frames", "--size", "--json", "--quiet", "--plugins"}},
    {"device", {"--json", "--plugins"}},
    {"demo", {"--out", "--frames", "--json", "--quiet", "--plugins"}},
};

// The options a usage text lists in its "options:" part: name, and whether a value follows.
std::vector<std::pair<std::string, bool>> ListedOptions(const std::string& usage) {
    std::vector<std::pair<std::string, bool>> options;
    // A match needs a new line, two spaces, the option, an optional placeholder that starts with a
    // capital, and a space. So "  --frames COUNT  text" gives {"--frames", true} and "  --pad
    // text" gives {"--pad", false}.
    const std::regex line(R"(\n  (--[a-z-]+)( [A-Z][A-Za-z:.]*)? )");
    // The iterator refers to the regex and the text without copying them, so both must outlive the
    // loop; the strings stored in options are copies.
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), line); it != std::sregex_iterator();
         ++it) {
        options.emplace_back((*it)[1].str(), (*it)[2].matched);
    }
    return options;
}

class DvhostCommandHelp : public DvhostTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(DvhostCommandHelp, BothSpellingsPrintTheCommandsOwnUsage) {
    const CommandCase& c = GetParam();
    for (const char* help : {"--help", "-h"}) {
        const DvhostRun run = Run({c.name, help});
        ASSERT_EQ(run.exitCode, 0) << help << "\n" << run.err;
        EXPECT_EQ(run.err, "");
        // rfind with position 0 tries only the start of the text, so this is a prefix test. A
        // command's own help goes to standard output, while plain "dvhost --help" prints on
        // standard error.
        EXPECT_EQ(run.out.rfind(std::string("usage: dvhost ") + c.name, 0), 0u) << run.out;
        for (const std::string& option : c.options) {
            EXPECT_NE(run.out.find("\n  " + option), std::string::npos) << option << " missing:\n" << run.out;
        }
    }
}

TEST_P(DvhostCommandHelp, EveryListedOptionIsOneTheParserTakes) {
    const CommandCase& c = GetParam();
    const auto listed = ListedOptions(Run({c.name, "--help"}).out);
    // The test above finds each expected option in the text, so an equal count here means that
    // nothing extra is listed.
    ASSERT_EQ(listed.size(), c.options.size());
    for (const auto& [option, takesValue] : listed) {
        // A known option passes the parser, which then stops at the unknown one after it.
        std::vector<std::string> args = {c.name, option};
        // Without a value, an option that takes one would have --no-such-option standing where its
        // value belongs, and the parser might never judge it as an option.
        if (takesValue) args.push_back("1");
        args.push_back("--no-such-option");
        const DvhostRun run = Run(args);
        EXPECT_EQ(run.exitCode, 2) << option;
        // Exit code 2 alone proves little, since refusing the listed option would give it too. The
        // message has to name the made-up one.
        EXPECT_NE(run.err.find("unknown option --no-such-option"), std::string::npos)
            << option << " is refused:\n" << run.err;
    }
}

TEST_P(DvhostCommandHelp, HelpAmongOtherArgumentsDoesNothingElse) {
    const CommandCase& c = GetParam();
    const std::string out = dir_.Path() + "/never.avi";
    // Some commands, inspect for one, do not take --frames, yet the exit code must be 0: -h wins
    // over arguments that would otherwise be refused.
    const DvhostRun run = Run({c.name, out, "--frames", "3", "-h"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat info;
    EXPECT_NE(stat(out.c_str(), &info), 0) << "the command ran";
    // stat failing means that no registry file exists; this test never calls RegisterFeed, so only
    // the command itself could have made one.
    EXPECT_NE(stat(runner_.RegistryPath().c_str(), &info), 0) << "the registry was touched";
}

INSTANTIATE_TEST_SUITE_P(Commands, DvhostCommandHelp, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DvhostTest, ShortAndLongHelpNameEveryCommand) {
    for (const char* help : {"-h", "--help"}) {
        const DvhostRun run = Run({help});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const CommandCase& c : kCommands) {
            // The new line and indent before the name keep "unregister" from counting as
            // "register".
            EXPECT_NE(run.err.find(std::string("\n  ") + c.name + " "), std::string::npos) << c.name;
        }
    }
}

TEST_F(DvhostTest, TheManualPageShowsEveryCommandAndOption) {
    const DvhostRun run = Run({"--man"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind(".TH DVHOST 1", 0), 0u);
    for (const CommandCase& c : kCommands) {
        const size_t section = run.out.find(std::string(".SS \"dvhost ") + c.name);
        ASSERT_NE(section, std::string::npos) << c.name;
        const size_t next = run.out.find(".SS", section + 1);
        // For the last command next is npos, and substr cuts the oversized length down to the end
        // of the page.
        const std::string text = run.out.substr(section, next - section);
        for (std::string option : c.options) {
            // troff's minus signs
            std::string escaped;
            // "--video-in" is looked for as "\-\-video\-in".
            for (char ch : option) escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
            EXPECT_NE(text.find(".B " + escaped), std::string::npos) << c.name << " " << option;
        }
    }
}

// The completion script run by bash as it completes a line.
std::string Complete(const std::string& script, const std::string& line) {
    // Bash sources the script as $0 and splits $1 into COMP_WORDS, as it would for a typed line.
    // "dvhost ex" gives two words and COMP_CWORD 1; a trailing space adds an empty word to
    // complete. The line sits in single quotes, so it must not contain one.
    const std::string command = "bash -c '. \"$0\"; COMP_WORDS=($1); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); "
                                "[ \"${1: -1}\" = \" \" ] && COMP_WORDS+=(\"\") && COMP_CWORD=$((COMP_CWORD + 1)); "
                                "_dvhost; printf \"%s\\n\" \"${COMPREPLY[@]}\"' " +
                                script + " '" + line + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    // A line longer than the buffer arrives in pieces, which are joined again in out.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

TEST_F(DvhostTest, TheBashCompletionCompletesCommandsAndTheirOptions) {
    const DvhostRun run = Run({"--completion"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string script = dir_.Path() + "/completion.bash";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(run.out.c_str(), f);
    // The script must be closed, and so flushed, before Complete lets bash read it.
    std::fclose(f);

    EXPECT_EQ(Complete(script, "dvhost ex"), "export\n");
    EXPECT_EQ(Complete(script, "dvhost de"), "device\ndemo\n");
    for (const CommandCase& c : kCommands) {
        const std::string offered = Complete(script, std::string("dvhost ") + c.name + " --");
        std::set<std::string> got;
        // Each name ends with a newline, so the loop stops once no newline is left. Collecting
        // into a set makes the comparison independent of order.
        for (size_t at = 0, end; (end = offered.find('\n', at)) != std::string::npos; at = end + 1)
            got.insert(offered.substr(at, end - at));
        std::set<std::string> want(c.options.begin(), c.options.end());
        want.insert("--help");
        EXPECT_EQ(got, want) << c.name;
    }
}

}  // namespace
