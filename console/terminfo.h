// The one place where the terminal's description is looked up: TERM's
// compiled terminfo entry, and the locale for the characters the terminal
// can show.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keydecoder.h"
#include "terminfo_file.h"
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

// The installed terminfo entry of a terminal type, if there is one, found
// where this process's environment (TERMINFO, HOME, TERMINFO_DIRS) says:
// for the tests and the benchmark, where the programs take the settings'.
std::optional<TerminalDescription> terminfoDescription(const std::string& term);

// The description for a TERM value: its terminfo entry; for TERM unset,
// empty or "dumb", an entry without cursor addressing and one the terminfo
// library refuses as unusable (hard-copy or generic: lpr, unknown) a
// description without cursor addressing; for a TERM without an installed
// entry the built-in plain ANSI terminal. `entryDirectories` are where
// entries are looked for.
TerminalDescription describeTerminal(const char* term,
                                     const std::vector<std::string>& entryDirectories =
                                         terminfoDirectories(nullptr, nullptr, nullptr));

// The keys of a terminal type's installed terminfo entry (found as
// terminfoDescription finds it): the sequence of every key capability it
// lists (the cursor and function keys, Home, End, ...; and the modified
// cursor keys that xterm's entries add), each with the key it stands for.
// None for a type without an entry.
std::vector<KeySequence> terminfoKeys(const std::string& term);

// What a description and a key list are made of, from any entry's
// capabilities (a compiled entry's, read directly; the tests' from the
// terminfo library): the description of a terminal type; whether the
// terminfo library refuses the entry as unusable (hard-copy or generic);
// the key sequences, which lie in what `holder` keeps.
TerminalDescription entryDescription(const std::string& term, const EntryCapabilities& entry);
TerminalDescription entryDescription(const std::string& term, const CompiledEntry& entry);
bool refusedAsUnusable(const EntryCapabilities& entry);
KeySequences entryKeys(const EntryCapabilities& entry, std::shared_ptr<const void> holder);
KeySequences entryKeys(const CompiledEntry& entry, std::shared_ptr<const void> holder);

// A terminal's entry, read once: its description at once, and its key
// sequences from the same entry when first asked for, so that a program
// that reads no key never spends the time.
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
