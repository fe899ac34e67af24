// What a program takes from its environment: read in one place, once, at
// its start, and handed to what needs it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "key.h"
#include "sound/speaker_settings.h"
#include "terminal_description.h"

namespace rvt {

// The settings of the screen, the keys and the sound a user may give a
// program, each a variable or the group of variables its manual page names
// together. (The program frame reads the chain's own beside them.)
enum class Setting {
    Terminal,     // TERM
    VideoMode,    // RVT_VIDEO_MODE
    NoColour,     // NO_COLOR
    ColourTerm,   // COLORTERM
    Locale,       // LC_ALL, LC_CTYPE, LANG
    Sound,        // RVT_SOUND
    RemoteLogin,  // SSH_CONNECTION, SSH_TTY
};

// The settings of one kind that one program reads: the ones its --help and
// manual page list. A variable it does not read is never looked at, so that
// a value of it, however wrong, changes nothing the program does and does
// not end it.
template <typename Name>
class SettingSet {
public:
    constexpr SettingSet() = default;
    constexpr SettingSet(std::initializer_list<Name> settings) {
        for (const Name setting : settings) bits_ |= bitOf(setting);
    }
    constexpr bool has(Name setting) const { return (bits_ & bitOf(setting)) != 0; }
    constexpr void add(Name setting) { bits_ |= bitOf(setting); }

private:
    static constexpr std::uint32_t bitOf(Name setting) { return std::uint32_t{1} << static_cast<unsigned>(setting); }
    std::uint32_t bits_ = 0;
};
using SettingsRead = SettingSet<Setting>;

// Every setting of these, as reelvault(7) tells them.
inline constexpr SettingsRead kEverySetting = {
    Setting::Terminal, Setting::VideoMode, Setting::NoColour,    Setting::ColourTerm,
    Setting::Locale,   Setting::Sound,     Setting::RemoteLogin,
};

// "auto" (and unset or empty), "bell" or "off", in any case; any other value
// is refused (ProgramEnd).
SoundSetting soundSettingFrom(const char* value);

// Whether the settings hold what TERM's terminfo entry says. A program that
// draws no screen of its own reads it only where it writes on the terminal.
enum class TerminalEntryRead {
    Yes,
    // Not read: `terminal` has no capability and `keys` no key, and the
    // video and colour modes follow from that.
    Deferred,
};

struct Settings {
    // Whether `terminal`, `keys`, `videoModeField` and `colourMode` are
    // what TERM's entry says.
    TerminalEntryRead entryRead = TerminalEntryRead::Yes;
    // TERM's terminfo entry (or the stand-in for a TERM without one), and
    // the key sequences it lists. The terminfo library finds the entry where
    // the process's environment says (TERMINFO, HOME, TERMINFO_DIRS), which
    // it reads itself.
    TerminalDescription terminal;
    KeySource keys = [] { return KeySequences{}; };
    // The characters the user's locale (LC_ALL, LC_CTYPE, LANG) can show.
    LocaleCharacters locale;
    // The video-mode field of the PC's equipment list: RVT_VIDEO_MODE, or 3
    // (monochrome) where NO_COLOR is set or the terminal has fewer than 8
    // colours, otherwise 2 (colour).
    int videoModeField = 2;
    // The colours the screen is drawn in: monochrome for video mode 3;
    // 24-bit where COLORTERM is truecolor or 24bit, except inside GNU screen;
    // otherwise the sixteen ANSI colours.
    ColourMode colourMode = ColourMode::Ansi16;
    // RVT_SOUND, a remote login (SSH_CONNECTION, SSH_TTY), the Linux console.
    SpeakerSettings speaker;
    // Inside tmux (TMUX) or GNU screen (STY), which keep their panes' sizes
    // themselves.
    bool insideMultiplexer = false;
    // Why a setting the program reads was refused (RVT_VIDEO_MODE,
    // RVT_SOUND): the program ends with this report before it takes the
    // terminal.
    std::optional<std::string> refused;
};

// An environment variable's value, or null where it is not set.
using Environment = std::function<const char*(const char* name)>;

// The descriptor the terminal's entry is read for where there is none to
// name (the terminfo library then reads no terminal's settings).
inline constexpr int kNoTerminal = -1;

// The settings from an environment, those in `reads`: the terminal's entry (unless it is deferred; read for the
// terminal on `terminalDescriptor`) and the locale from the system's
// databases, the rest from the variables. A setting not in `reads` keeps
// its value for an environment without it.
Settings settingsFrom(const Environment& environment, SettingsRead reads,
                      TerminalEntryRead entry = TerminalEntryRead::Yes, int terminalDescriptor = kNoTerminal);

// This program's settings, those in `reads`: the one place where the
// environment is read for them (the program frame reads the chain's
// settings beside them, in its own one place).
Settings readSettings(SettingsRead reads);
// The same, with the terminal's entry not read, for a program that draws no
// screen of its own: readSettings gives the whole where it writes on the
// terminal.
Settings readSettingsWithoutTheEntry(SettingsRead reads);

}  // namespace rvt
