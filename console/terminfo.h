// The one place where the terminal's description is looked up: the terminfo
// library for TERM, and the locale for the characters the terminal can show.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keydecoder.h"
#include "console/terminal_description.h"

namespace rvt {

// The directories the terminfo library reads entries from, in its order:
// TERMINFO, ~/.terminfo (from HOME), TERMINFO_DIRS (an empty entry standing
// for the system's), then the system's own (those of `infocmp -D` on Debian).
std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed);

// The installed terminfo entry of a terminal type, if there is one.
std::optional<TerminalDescription> terminfoDescription(const std::string& term);

// The description for a TERM value: its terminfo entry; for TERM unset,
// empty or "dumb", an entry without cursor addressing and one the terminfo
// library refuses as unusable (hard-copy or generic: lpr, unknown) a
// description without cursor addressing; for a TERM without an installed
// entry the built-in plain ANSI terminal. `entryDirectories` are where
// the terminfo library looks for entries.
TerminalDescription describeTerminal(const char* term,
                                     const std::vector<std::string>& entryDirectories =
                                         terminfoDirectories(nullptr, nullptr, nullptr));

// The keys of a terminal type's installed terminfo entry: the sequence of
// every key capability it lists (the cursor and function keys, Home, End,
// ...; and the modified cursor keys that xterm's entries add), each with the
// key it stands for. None for a type without an entry.
std::vector<KeySequence> terminfoKeys(const std::string& term);

// The key sequences of a terminal's entry, taken when first asked for.

// A terminal's entry, read once: its description at once, and its key
// sequences from the same loaded entry when first asked for, so that a
// program that reads no key never spends the time.
struct TerminalEntry {
    TerminalDescription description;
    KeySource keys;
};
// The entry for a TERM value, described as describeTerminal does.
TerminalEntry readTerminalEntry(const char* term, const std::vector<std::string>& entryDirectories);

// The characters that the user's locale can show: the locale named by the
// first of LC_ALL, LC_CTYPE and LANG that is set (a name that says UTF-8 is
// taken at its word), as the C library finds it.
LocaleCharacters userLocaleCharacters(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace rvt
