/*
 * Holds the table of dvhost's commands and prints four texts from it: the general usage, one
 * command's usage, the manual page and a bash completion script. Each printer walks the table in
 * its order and builds its wording with the small helpers OptionText, Synopsis, Troff and
 * Paragraph. FindHostCommand gives the entry for a typed name, whose run pointer starts the
 * command. An option added to an entry therefore shows up in its usage, manual section and
 * completion without further edits.
 */
#include "tools/dvhost/cli/command_table.h"

#include <cstring>

#include "common/suite_version.h"
#include "tools/dvhost/cli/command_line.h"
#include "tools/dvhost/cli/commands.h"

namespace {

// The table's run pointer takes only the command line, so these two wrappers fix the flag that
// tells registering from unregistering.
int RunRegisterServer(const CommandLine& args) { return RunRegister(args, false); }
int RunUnregisterServer(const CommandLine& args) { return RunRegister(args, true); }

// Options that several commands share are defined once, so their help reads the same everywhere.
// PrintUsage also names this one as the common option.
const CommandOption kPlugins = {"plugins", "DIR",
                                "the plug-in folder (default: the one installed with dvhost)"};
// A null placeholder marks a flag; the usage then shows no value and the completion offers no file
// name after it.
const CommandOption kJson = {"json", nullptr, "print the result as JSON on standard output"};
const CommandOption kQuiet = {"quiet", nullptr, "no progress on standard error"};

// The order here is the order in every printed text. Summaries carry no full stop, because the
// command usage and the manual page add one, while details end with their own. Details are broken
// by hand for the terminal; the manual page joins the lines again. An entry without arguments
// needs an empty string, not null, since the printers read its first character.
const std::vector<HostCommand> kCommands = {
    {"inspect", "[MODULE]", "what the host learns from each plug-in",
     "Loads each plug-in of the plug-in folder (or only MODULE, a path or a\n"
     "plug-in's name) and shows its property list, resources and answers.",
     {kJson, kPlugins},
     RunInspect},
    {"register", "FILE.ax", "call the module's DllRegisterServer",
     "Registers the filter module FILE.ax in dvhost's registry, as regsvr32\n"
     "does.",
     {kJson, kPlugins},
     RunRegisterServer},
    {"unregister", "FILE.ax", "call the module's DllUnregisterServer",
     "Removes what the module's registration wrote.",
     {kJson, kPlugins},
     RunUnregisterServer},
    {"export", "OUT.avi", "render a timeline through the compiler into a DV AVI file",
     "Default timeline: bars, a moving disc, the frame number and a 1 kHz\n"
     "tone. --video-in takes raw 720x480 BGRA frames (top row first),\n"
     "--audio-in raw s16le stereo at 32000 Hz, from a file or a pipe (- is\n"
     "standard input); --from renders any movie FFmpeg reads, its pictures\n"
     "fitted into 720x480, its sound at 32000 Hz stereo. The length is the\n"
     "input's. The file is written beside OUT.avi as OUT.avi.dvhost-partial\n"
     "and replaces OUT.avi only when complete; a failure leaves the earlier\n"
     "file as it was. Ctrl-C (or a terminate or hang-up signal) ends an export\n"
     "early with a complete file of what was done.",
     {{"frames", "N", "the number of frames"},
      {"start", "S", "the first frame of the timeline"},
      {"video-in", "FILE", "raw 720x480 BGRA pictures, or - for standard input"},
      {"audio-in", "FILE", "raw s16le stereo sound at 32000 Hz, or - for standard input"},
      {"from", "MOVIE", "the timeline from a movie FFmpeg reads"},
      {"pad", nullptr, "black pictures and silence past the input's end (--frames, --start)"},
      kJson,
      {"quiet", nullptr, "print nothing but errors"},
      kPlugins},
     RunExport},
    {"import", "IN.avi", "open a DV AVI file through the importer",
     "Shows what the importer says of the file; frames A to B-1 as PNG files\n"
     "or raw BGRA (top row first), at WxH (default 720x480), the sound as WAV.\n"
     "Reads NTSC DV (720x480 at 29.97, DV25 or DV50) and names the cause of\n"
     "every refusal; a file that does not hold every frame it lists fails.",
     {{"png", "DIR", "write the frames as PNG files into DIR"},
      {"raw", "FILE", "write the frames as raw BGRA into FILE, or - for standard output"},
      {"wav", "FILE", "write the sound as a WAV file, or - for standard output"},
      {"frames", "A:B", "the frames A to B-1"},
      {"size", "WxH", "the pictures' size"},
      kJson,
      kQuiet,
      kPlugins},
     RunImport},
    {"device", "[COMMAND ...]", "drive the DV camcorder through the device plug-in",
     "Commands: status, features, play, stop, pause, ff, rew, record,\n"
     "record-pause, export-to-tape, wait SECONDS, mode N; without commands,\n"
     "one per line from standard input.",
     {kJson, kPlugins},
     RunDevice},
    {"demo", "", "register DvFeed, export, check the file, import it back and compare",
     "The main job end to end: the built-in timeline exported through\n"
     "DvCompile and DvFeed, the file checked (with ffprobe when it is on the\n"
     "PATH), imported back through DvImport and compared, the simulated\n"
     "camcorder played and stopped through DvDevice.",
     {{"out", "FILE", "the exported file (default: a temporary one)"},
      {"frames", "N", "the number of frames"},
      kJson,
      kQuiet,
      kPlugins},
     RunDemo},
};

// Gives "--frames N" for an option with a value and "--json" for a flag.
std::string OptionText(const CommandOption& option) {
    std::string text = std::string("--") + option.name;
    if (option.value) text += std::string(" ") + option.value;
    return text;
}

std::string Synopsis(const HostCommand& command) {
    std::string text = std::string("dvhost ") + command.name;
    // Tests the first character, so an empty arguments text leaves no double blank: "dvhost demo
    // [options]".
    if (*command.arguments) text += std::string(" ") + command.arguments;
    return text + " [options]";
}

// Every character troff would read as markup, escaped.
std::string Troff(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Each character is looked at once and the result goes to a new string, so the backslashes
        // added here are not escaped again.
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // A bare hyphen may be set as a typographic one; the escaped form stays a plain minus
            // that can be copied into a shell.
            out += "\\-";
        } else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n')) {
            // A dot or an apostrophe that starts a line makes troff take the line for a request.
            // The zero-width \& before it prevents that: ".avi" at the start becomes "\&.avi",
            // while the dot in "OUT.avi" stays as it is.
            out += "\\&";
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// A text's lines joined into one paragraph, for troff to fill.
std::string Paragraph(const char* text) {
    std::string out = text;
    for (char& c : out) {
        // The hand-made line breaks become blanks, so troff can fill the text to the reader's
        // width.
        if (c == '\n') c = ' ';
    }
    return out;
}

}  // namespace

// The table is constant and lives as long as the program, so references and pointers into it stay
// valid.
const std::vector<HostCommand>& HostCommands() { return kCommands; }

const HostCommand* FindHostCommand(const std::string& name) {
    for (const HostCommand& command : kCommands) {
        // The whole name must match, case included; a shortened name such as "exp" finds nothing.
        if (name == command.name) return &command;
    }
    return nullptr;
}

// The caller picks the stream, so the same text can serve as requested help or as part of an
// error.
void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: dvhost COMMAND [options]\n");
    for (const HostCommand& command : kCommands) {
        std::fprintf(out, "  %-12s %s\n", command.name, command.summary);
    }
    std::fprintf(out, "'dvhost COMMAND --help' tells more of a command:\n");
    for (const HostCommand& command : kCommands) {
        // The blank before the arguments is printed only when there are some. The line break and
        // indent at the end start the line on which the options follow.
        std::fprintf(out, "  %s%s%s\n   ", command.name, *command.arguments ? " " : "",
                     command.arguments);
        for (const CommandOption& option : command.options) {
            std::fprintf(out, " [%s]", OptionText(option).c_str());
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "common options: %s: %s\n", OptionText(kPlugins).c_str(), kPlugins.help);
    std::fprintf(out,
                 "Ctrl-C (or a terminate or hang-up signal) during an export ends it early with a\n"
                 "complete file of what was done.\n");
}

void PrintCommandUsage(const HostCommand& command, std::FILE* out) {
    // The synopsis is built by the same helper the manual page uses, so the two agree.
    std::fprintf(out, "usage: %s\n%s.\n%s\noptions:\n", Synopsis(command).c_str(), command.summary,
                 command.details);
    for (const CommandOption& option : command.options) {
        // The column is 18 wide and the longest option text now in the table, such as "--video-in
        // FILE", has 15 characters. A text longer than 18 would push its help to the right.
        std::fprintf(out, "  %-18s %s\n", OptionText(option).c_str(), option.help);
    }
    // Help belongs to every command and is not in the table, so it is added by hand here and in
    // the completion.
    std::fprintf(out, "  %-18s %s\n", "-h, --help", "this usage");
}

void PrintManPage(std::FILE* out) {
    // This text is troff source already, so its backslashes are doubled for C and it does not pass
    // through Troff. The version is its single argument.
    std::fprintf(out,
                 ".TH DVHOST 1 \"\" \"dvsuite %s\" \"User Commands\"\n"
                 ".SH NAME\n"
                 "dvhost \\- the DV plug-in suite's host and command line\n"
                 ".SH SYNOPSIS\n"
                 ".B dvhost\n"
                 ".I COMMAND\n"
                 "[\\fIoptions\\fR]\n"
                 ".br\n"
                 ".B dvhost\n"
                 ".I COMMAND\n"
                 ".B \\-\\-help\n"
                 ".SH DESCRIPTION\n"
                 "dvhost loads the suite's plug-ins from its plug-in folder, fills the host's records "
                 "and service tables as the host does and drives them.\n"
                 ".SH COMMANDS\n",
                 DV_SUITE_VERSION_TEXT);
    for (const HostCommand& command : kCommands) {
        // The quotes keep the synopsis, which contains blanks, together as one heading.
        std::fprintf(out, ".SS \"%s\"\n", Troff(Synopsis(command)).c_str());
        std::fprintf(out, "%s.\n", Troff(command.summary).c_str());
        // Paragraph joins the lines first; after that only the very start of the text can need the
        // line-start escape.
        std::fprintf(out, "%s\n", Troff(Paragraph(command.details)).c_str());
        for (const CommandOption& option : command.options) {
            // .TP takes the next line as the tag, here the bold option, and sets what follows as
            // its indented description. Each part must therefore stay on a line of its own.
            std::fprintf(out, ".TP\n.B %s\n%s\n", Troff(OptionText(option)).c_str(),
                         Troff(option.help).c_str());
        }
    }
    // These closing sections do not come from the table and have to be kept in step by hand with
    // the environment variables and exit codes.
    std::fprintf(out,
                 ".SH ENVIRONMENT\n"
                 ".TP\n.B DV_REGISTRY\n"
                 "the file of dvhost's registry (default: under \\fI$XDG_DATA_HOME/dvsuite/\\fR)\n"
                 ".TP\n.B DV_DEBUG\n"
                 "1 prints the modules' debugger output\n"
                 ".SH EXIT STATUS\n"
                 "0 done, 1 failed, 2 a usage error, 128 plus the signal's number when a signal "
                 "ended the command (130 for Ctrl-C).\n");
}

void PrintBashCompletion(std::FILE* out) {
    std::string names;
    // Blanks separate the names, as compgen -W expects; the first name gets none before it.
    for (const HostCommand& command : kCommands) names += std::string(names.empty() ? "" : " ") + command.name;
    // This part completes the second word, the command itself, and then opens the case statement
    // that the loop below fills. The names fill its only conversion, and any other percent sign
    // added to the script would have to be doubled.
    std::fprintf(out,
                 "# bash completion for dvhost; generated by dvhost --completion.\n"
                 "_dvhost() {\n"
                 "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                 "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
                 "        COMPREPLY=($(compgen -W \"%s --help\" -- \"$cur\"))\n"
                 "        return\n"
                 "    fi\n"
                 "    local options values\n"
                 "    case ${COMP_WORDS[1]} in\n",
                 names.c_str());
    // Each command becomes one branch that sets two shell variables. For register these are
    // options="--help --json --plugins" and values="--plugins".
    for (const HostCommand& command : kCommands) {
        std::string options = "--help";
        std::string values;
        for (const CommandOption& option : command.options) {
            options += std::string(" --") + option.name;
            // Only options that take a value are listed, joined by bars for the test in the
            // script's last part.
            if (option.value) values += std::string(values.empty() ? "" : "|") + "--" + option.name;
        }
        std::fprintf(out, "        %s) options=\"%s\" values=\"%s\" ;;\n", command.name,
                     options.c_str(), values.c_str());
    }
    // The bars around both sides make the test match whole names only, so a previous word
    // "--frame" does not match "--frames". The order matters: a word after an option with a value
    // completes as a file name, and only otherwise does a leading dash bring up the options. An
    // unknown command completes to nothing.
    std::fprintf(out,
                 "        *) return ;;\n"
                 "    esac\n"
                 "    # After an option that takes a value: a file name.\n"
                 "    if [ -n \"$values\" ] && [[ \"|$values|\" == *\"|$prev|\"* ]]; then\n"
                 "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                 "        return\n"
                 "    fi\n"
                 "    if [[ $cur == -* ]]; then\n"
                 "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                 "    else\n"
                 "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                 "    fi\n"
                 "}\n"
                 "complete -o filenames -F _dvhost dvhost\n");
}
