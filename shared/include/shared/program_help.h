// The one exception to "the command tail is data": `--help` or `--version`
// as a program's only argument answers on standard output instead of
// running the program.
#pragma once

#include <optional>
#include <string_view>

#include "shared/chain_settings.h"

namespace rvt {

// What `--help` tells of a program.
struct ProgramHelp {
    std::string_view name;       // the command, e.g. "RVT3"
    std::string_view arguments;  // what may follow it, e.g. "[command tail]"
    std::string_view purpose;  // one line: what the program does
    std::string_view keys;     // the keys, one a line, each ending in '\n'; empty: it reads none
    std::string_view manPage;  // the page's name and section, e.g. "RVT2(1)"
    // The settings the program reads: the ones --help lists, and the only
    // ones the program takes from its environment.
    ProgramSettingsRead settings;
    // What its arguments are, one paragraph; empty: the command tail, which
    // is data for the program, with --help and --version alone the only
    // options.
    std::string_view commandLine = {};
};

// The suite's version, as the package and every program name it.
std::string_view suiteVersion();

// With `--help` or `--version` as the only argument, writes the usage (the
// keys, the settings it reads, the man pages) or the version to standard output and
// returns the exit status: 0, or 1 when standard output could not take it.
// Returns nothing for every other command line, which is then the program's
// command tail.
std::optional<int> answerHelpOrVersion(int argc, char** argv, const ProgramHelp& help);

}  // namespace rvt
