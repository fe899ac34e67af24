#include "console/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "console/program_end.h"
#include "terminfo.h"
#include "console/video_mode.h"

namespace rvt {

namespace {

bool isSet(const char* value) { return value && *value; }

// The hyphen keeps the match to whole names: "linux-16color" matches, "linuxvt" does not.
bool namesTheLinuxConsole(const char* term) {
    if (!term) return false;
    const std::string_view t = term;
    return t == "linux" || t.starts_with("linux-");
}

ColourMode colourModeOf(int videoModeField, const char* colourTerm, bool insideGnuScreen) {
    // A monochrome adapter shows attributes as a monochrome display does.
    if (videoModeField == 3) return ColourMode::Monochrome;
    // The comparison is exact, case included: "TrueColor" leaves the mode at Ansi16.
    const bool askedFor24Bit =
        colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    // GNU screen (which names its session in STY) passes on the COLORTERM of
    // the terminal it runs in, but shows no 24-bit colour itself: every cell
    // would come out in the terminal's own colours.
    return askedFor24Bit && !insideGnuScreen ? ColourMode::TrueColour : ColourMode::Ansi16;
}

}  // namespace

SoundSetting soundSettingFrom(const char* value) {
    std::string word = value ? value : "";
    // Taking each character as unsigned char matters: tolower is undefined for negative values
    // other than EOF.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word.empty() || word == "auto") return SoundSetting::Auto;
    if (word == "bell") return SoundSetting::Bell;
    if (word == "off") return SoundSetting::Off;
    // Null has already returned as Auto, so value can be dereferenced here; the message quotes the
    // user's own spelling.
    throw ProgramEnd("RVT_SOUND must be auto, bell or off, not \"" + std::string(value) + "\"");
}

Settings settingsFrom(const Environment& environment, SettingsRead reads, TerminalEntryRead entryRead,
                      int terminalDescriptor) {
    // A variable of a setting the program does not read counts as unset.
    const auto variable = [&](Setting setting, const char* name) -> const char* {
        return reads.has(setting) ? environment(name) : nullptr;
    };
    Settings s;
    s.entryRead = entryRead;
    const char* term = variable(Setting::Terminal, "TERM");
    if (entryRead == TerminalEntryRead::Yes) {
        TerminalEntry entry = readTerminalEntry(term, terminalDescriptor);
        s.terminal = std::move(entry.description);
        s.keys = std::move(entry.keys);
    }
    if (reads.has(Setting::Locale)) {
        s.locale = userLocaleCharacters(environment("LC_ALL"), environment("LC_CTYPE"), environment("LANG"));
    }

    // Set by tmux and GNU screen themselves, whatever the program reads.
    const bool insideGnuScreen = environment("STY") != nullptr;
    s.insideMultiplexer = environment("TMUX") != nullptr || insideGnuScreen;
    try {
        s.videoModeField =
            videoModeFieldFrom(variable(Setting::VideoMode, "RVT_VIDEO_MODE"), variable(Setting::NoColour, "NO_COLOR"),
                               term, s.terminal.hasColours() ? s.terminal.colours : 0);
        s.speaker.sound = soundSettingFrom(variable(Setting::Sound, "RVT_SOUND"));
    } catch (const ProgramEnd& refusal) {
        s.refused = refusal.report();
    }
    s.colourMode = colourModeOf(s.videoModeField, variable(Setting::ColourTerm, "COLORTERM"), insideGnuScreen);
    s.speaker.remoteLogin =
        isSet(variable(Setting::RemoteLogin, "SSH_CONNECTION")) || isSet(variable(Setting::RemoteLogin, "SSH_TTY"));
    s.speaker.linuxConsole = namesTheLinuxConsole(term);

    return s;
}

namespace {

Settings readSettings(SettingsRead reads, TerminalEntryRead entry) {
    return settingsFrom([](const char* name) -> const char* { return std::getenv(name); }, reads, entry,
                        STDOUT_FILENO);
}

}  // namespace

Settings readSettings(SettingsRead reads) { return readSettings(reads, TerminalEntryRead::Yes); }

Settings readSettingsWithoutTheEntry(SettingsRead reads) { return readSettings(reads, TerminalEntryRead::Deferred); }

}  // namespace rvt
