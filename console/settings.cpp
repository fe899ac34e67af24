#include "console/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/program_end.h"
#include "terminfo.h"
#include "console/video_mode.h"

namespace rvt {

namespace {

bool isSet(const char* value) { return value && *value; }

bool namesTheLinuxConsole(const char* term) {
    if (!term) return false;
    const std::string_view t = term;
    return t == "linux" || t.starts_with("linux-");
}

ColourMode colourModeOf(int videoModeField, const char* colourTerm, bool insideGnuScreen) {
    // A monochrome adapter shows attributes as a monochrome display does.
    if (videoModeField == 3) return ColourMode::Monochrome;
    const bool askedFor24Bit =
        colourTerm && (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0);
    // GNU screen (which names its session in STY) passes on the COLORTERM of
    // the terminal it runs in, but shows no 24-bit colour itself: every cell
    // would come out in the terminal's own colours.
    return askedFor24Bit && !insideGnuScreen ? ColourMode::TrueColour : ColourMode::Ansi16;
}

}  // namespace

std::vector<std::string> directoryList(const char* value) {
    std::vector<std::string> directories;
    if (!value) return directories;
    std::string_view rest = value;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) directories.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return directories;
}

SoundSetting soundSettingFrom(const char* value) {
    std::string word = value ? value : "";
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    if (word.empty() || word == "auto") return SoundSetting::Auto;
    if (word == "bell") return SoundSetting::Bell;
    if (word == "off") return SoundSetting::Off;
    throw ProgramEnd("RVT_SOUND must be auto, bell or off, not \"" + std::string(value) + "\"");
}

Settings settingsFrom(const Environment& environment, TerminalEntryRead entryRead) {
    Settings s;
    s.entryRead = entryRead;
    const char* term = environment("TERM");
    if (entryRead == TerminalEntryRead::Yes) {
        TerminalEntry entry = readTerminalEntry(
            term, terminfoDirectories(environment("TERMINFO"), environment("HOME"), environment("TERMINFO_DIRS")));
        s.terminal = std::move(entry.description);
        s.keys = std::move(entry.keys);
    }
    s.locale = userLocaleCharacters(environment("LC_ALL"), environment("LC_CTYPE"), environment("LANG"));

    const bool insideGnuScreen = environment("STY") != nullptr;
    s.insideMultiplexer = environment("TMUX") != nullptr || insideGnuScreen;
    try {
        s.videoModeField = videoModeFieldFrom(environment("RVT_VIDEO_MODE"), environment("NO_COLOR"), term,
                                              s.terminal.hasColours() ? s.terminal.colours : 0);
        s.speaker.sound = soundSettingFrom(environment("RVT_SOUND"));
    } catch (const ProgramEnd& refusal) {
        s.refused = refusal.report();
    }
    s.colourMode = colourModeOf(s.videoModeField, environment("COLORTERM"), insideGnuScreen);
    s.speaker.remoteLogin = isSet(environment("SSH_CONNECTION")) || isSet(environment("SSH_TTY"));
    s.speaker.linuxConsole = namesTheLinuxConsole(term);

    s.programPath = directoryList(environment(kProgramPathVariable));
    // Set and empty, it names no record: the program starts fresh.
    if (const char* descriptor = environment(kHandOverVariable); isSet(descriptor)) {
        s.handOverDescriptor = descriptor;
    }
    if (const char* file = environment("RVT_RECORD_OUT")) s.recordOut = file;
    return s;
}

namespace {

Settings readSettings(TerminalEntryRead entry) {
    Settings s = settingsFrom([](const char* name) -> const char* { return std::getenv(name); }, entry);
    unsetenv(kHandOverVariable);
    return s;
}

}  // namespace

Settings readSettings() { return readSettings(TerminalEntryRead::Yes); }

Settings readSettingsWithoutTheEntry() { return readSettings(TerminalEntryRead::Deferred); }

}  // namespace rvt
