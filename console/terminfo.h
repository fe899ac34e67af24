// The one place where the terminal's description is looked up: the terminfo
// library for TERM, and the locale for the characters the terminal can show.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "keydecoder.h"
#include "terminal_description.h"

namespace rvt {

// The installed terminfo entry of a terminal type, if there is one.
std::optional<TerminalDescription> terminfoDescription(const std::string& term);

// The description for a TERM value: its terminfo entry; for TERM unset,
// empty or "dumb", an entry without cursor addressing and one the terminfo
// library refuses as unusable (hard-copy or generic: lpr, unknown) a
// description without cursor addressing; for a TERM without an installed
// entry the built-in plain ANSI terminal.
TerminalDescription describeTerminal(const char* term);

// The description of this program's terminal (TERM), looked up once.
const TerminalDescription& thisTerminal();

// The keys of a terminal type's installed terminfo entry: the sequence of
// every key capability it lists (the cursor and function keys, Home, End,
// ...; and the modified cursor keys that xterm's entries add), each with the
// key it stands for. None for a type without an entry.
std::vector<KeySequence> terminfoKeys(const std::string& term);

// The keys of this program's terminal (TERM), looked up once.
const std::vector<KeySequence>& thisTerminalKeys();

// The character set of the user's locale, looked up once.
const LocaleCharacters& localeCharacters();

}  // namespace rvt
