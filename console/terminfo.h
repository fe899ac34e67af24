// The one place where the terminal's description is looked up: TERM's
// terminfo entry, loaded by the terminfo library (libtinfo) and copied out
// of it, and the locale for the characters the terminal can show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/settings.h"
#include "console/terminal_description.h"

namespace rvt {

// The rights a program runs with, as far as whom its environment speaks
// for: its user's own, or rights its user lacks (a set-user-id or
// set-group-id program, or one started with capabilities its user lacks).
enum class ProcessRights {
    TheUsersOwn,
    Elevated,
};
// This process's rights, as the kernel marked them at its exec (AT_SECURE in
// the auxiliary vector, which the C library's secure_getenv reads too): set
// where the real and effective user or group differed then, or the exec
// gave capabilities. No call to the system is made.
ProcessRights processRights();

// The directories the terminfo library reads entries from, in its order:
// TERMINFO, ~/.terminfo (from HOME, set even where empty), the directories
// of TERMINFO_DIRS (an empty one standing for the system's first,
// /etc/terminfo), then the system's own (those of `infocmp -D` on Debian),
// each once. A program that acts with other rights than its real ones
// trusts none of the environment's directories: the system's alone.
std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed,
                                             ProcessRights rights);
// The same for a program with this process's rights.
std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed);

// A terminal's entry, read once: its description, and its key sequences
// (copied out of the library with the description), made into a list when
// first asked for.
struct TerminalEntry {
    TerminalDescription description;
    KeySource keys;
};

// The entry for a TERM value, loaded by the terminfo library (setupterm on
// `terminalDescriptor`, which only reads the terminal's settings and size),
// every capability the description and the key list take copied out of
// it, then the library's copy freed. The library finds the entry where the
// process's environment says (TERMINFO, ~/.terminfo from HOME,
// TERMINFO_DIRS, then the system's directories), except for a program with
// elevated `rights`, for which it sees none of those variables and reads
// the system's entries alone.
// For TERM unset, empty or "dumb", and for an entry the library refuses as
// unusable (hard-copy or generic: lpr, unknown), a description without
// cursor addressing (plain lines); for a TERM without an installed entry
// the built-in plain ANSI terminal. Where the library's answer cannot tell
// a missing entry from a refused one, an entry file of that name in the
// directories it searches is taken for a refused entry.
TerminalEntry readTerminalEntry(const char* term, int terminalDescriptor, ProcessRights rights = processRights());

// The description alone, read for no terminal (kNoTerminal), for the tests
// and the benchmark.
TerminalDescription describeTerminal(const char* term);

// The usable installed entry of a terminal type, if there is one (none for
// a type without an entry or with one the library refuses).
std::optional<TerminalDescription> terminfoDescription(const std::string& term);

// The keys of a terminal type's usable installed entry: the sequence of
// every key capability it lists (the cursor and function keys, Home, End,
// ...; and the modified cursor keys that xterm's entries add), each with
// the key it stands for, in that order. None for a type without an entry.
std::vector<KeySequence> terminfoKeys(const std::string& term);

// The characters that the user's locale can show: the locale named by the
// first of LC_ALL, LC_CTYPE and LANG that is set (a name that says UTF-8 is
// taken at its word), as the C library finds it.
LocaleCharacters userLocaleCharacters(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace rvt
