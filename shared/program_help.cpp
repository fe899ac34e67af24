/*
 * Answers a command line that consists of a single request for help or for the version. The whole
 * answer is built as one string and then written at once. No value tells the caller that the
 * arguments were no such request; a value is the exit status. The caller's ProgramHelp supplies
 * the program's own words and the settings it reads, which pick the lines taken from the table
 * here.
 */
#include "shared/program_help.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/version.h"

namespace rvt {

std::string_view suiteVersion() { return RVT_SUITE_VERSION; }

namespace {

// Each setting's line of --help, in the order they are listed;
// reelvault(7) tells each in full.
struct SettingLine {
    ProgramSettingsRead::Name setting;
    std::string_view line;
};
// A setting without an entry here stays out of --help even when a program reads it.
constexpr SettingLine kSettingLines[] = {
    {Setting::Terminal, "  TERM              the terminal's terminfo entry\n"},
    {Setting::VideoMode, "  RVT_VIDEO_MODE    the display kind: 0 to 3 (3 monochrome)\n"},
    {Setting::NoColour, "  NO_COLOR          set and not empty: a monochrome display\n"},
    {Setting::ColourTerm, "  COLORTERM         truecolor or 24bit: the exact PC palette\n"},
    {Setting::Locale, "  LC_ALL, LC_CTYPE, LANG   the character set of the screen\n"},
    {Setting::Sound, "  RVT_SOUND         auto, bell or off: where the error tune sounds\n"},
    {Setting::RemoteLogin, "  SSH_CONNECTION, SSH_TTY  set: a remote login, the tune on the terminal's bell\n"},
    {ChainSetting::ProgramPath, "  RVT_PROGRAM_PATH  directories searched for the next program\n"},
    {ChainSetting::RecordOut, "  RVT_RECORD_OUT    write the record into this file, not onto the terminal\n"},
};

// The settings a program reads, as --help lists them.
std::string settingsText(const ProgramSettingsRead& reads) {
    std::string text = "Settings (environment):\n";
    for (const SettingLine& each : kSettingLines) {
        const auto& [terminal, chain] = each.setting;
        // An entry without a terminal setting must hold a chain setting, which is dereferenced
        // here untested.
        if (terminal ? reads.terminal.has(*terminal) : reads.chain.has(*chain)) text += each.line;
    }
    return text;
}

// Writes the answer to standard output; one that cannot be written (a full
// device, say) is reported on standard error and is no success.
bool written(std::string_view programName, const std::string& text) {
    // Output is buffered, so fwrite can accept every byte of an answer that a full device then
    // refuses; the flush brings that failure out here.
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
    // Kept at once, as fprintf may change errno before strerror reads it.
    const int error = errno;
    // The name is a string_view, which need not end in a null, so its length is passed along.
    std::fprintf(stderr, "%.*s: the answer cannot be written: %s\n", static_cast<int>(programName.size()),
                 programName.data(), std::strerror(error));
    return false;
}

}  // namespace

std::optional<int> answerHelpOrVersion(int argc, char** argv, const ProgramHelp& help) {
    // With `--help x` argc is 3, so both words are left to the program.
    if (argc != 2) return std::nullopt;
    const std::string_view argument = argv[1];
    std::string text;
    if (argument == "--version") {
        text = std::string(help.name) + " (REELVAULT PLUS) " + std::string(suiteVersion()) + "\n";
    } else if (argument == "--help") {
        text = "Usage: " + std::string(help.name) + (help.arguments.empty() ? "" : " ") +
               std::string(help.arguments) + "\n" + std::string(help.purpose) + "\n\n";
        text += help.commandLine.empty() ? std::string("The command tail is data for the program; --help and --version alone are\n"
                                                       "the only options.\n\n")
                                         : std::string(help.commandLine) + "\n\n";
        // Without keys of its own, a program's help leaves out the Ctrl+C line too.
        if (!help.keys.empty()) {
            text += "Keys:\n" + std::string(help.keys) + "  Ctrl+C    end at once (exit status 130)\n\n";
        }
        text += settingsText(help.settings);
        text += "\nSee " + std::string(help.manPage) + " and reelvault(7).\n";
    } else {
        return std::nullopt;
    }
    // A failed write gives 1, not nullopt, which would mean that nothing was asked.
    return written(help.name, text) ? 0 : 1;
}

}  // namespace rvt
