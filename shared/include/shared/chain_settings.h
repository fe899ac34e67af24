// What the program frame takes from the environment for the chain of
// programs: where the next program is looked for, the descriptor of the
// record handed over, and the record viewer's file. Read once, in one place,
// beside the terminal's settings (console/settings.h).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/settings.h"

namespace rvt {

// The variable that names the descriptor holding the record for the program
// being started.
inline constexpr const char* kHandOverVariable = "RVT_HANDOVER_FD";
// The variable that lists directories of programs, separated by colons: for
// the suite's programs after the running program's own directory, for the
// shop's after programDirectory.
inline constexpr const char* kProgramPathVariable = "RVT_PROGRAM_PATH";
// The variable that names the record viewer's file.
inline constexpr const char* kRecordOutVariable = "RVT_RECORD_OUT";

// The chain's settings a user may give a program.
enum class ChainSetting {
    ProgramPath,  // RVT_PROGRAM_PATH
    RecordOut,    // RVT_RECORD_OUT
};
using ChainSettingsRead = SettingSet<ChainSetting>;

// Every chain setting, as reelvault(7) tells them.
inline constexpr ChainSettingsRead kEveryChainSetting = {ChainSetting::ProgramPath, ChainSetting::RecordOut};

// Every setting one program reads, of either kind, as its --help lists them:
// a program names them in one list.
struct ProgramSettingsRead {
    // One setting of either kind.
    struct Name {
        constexpr Name(Setting s) : terminal(s) {}
        constexpr Name(ChainSetting s) : chain(s) {}
        std::optional<Setting> terminal;
        std::optional<ChainSetting> chain;
    };
    constexpr ProgramSettingsRead(std::initializer_list<Name> names) {
        for (const Name& name : names) {
            if (name.terminal) terminal.add(*name.terminal);
            if (name.chain) chain.add(*name.chain);
        }
    }
    SettingsRead terminal;
    ChainSettingsRead chain;
};

struct ChainSettings {
    // RVT_PROGRAM_PATH: directories in which the program to start is looked
    // for, in order: the suite's after the running program's own, the
    // shop's after the record's program directory.
    std::vector<std::string> programPath;
    // RVT_HANDOVER_FD: the descriptor that holds the record the previous
    // program handed over, as given; none where it is unset or empty. Read
    // whatever the program reads: the program that started this one set it.
    std::optional<std::string> handOverDescriptor;
    // RVT_RECORD_OUT: the file the record viewer writes the record into,
    // in its readable form, in place of the terminal.
    std::optional<std::string> recordOut;
};

// The chain's settings from an environment, those in `reads` and the
// hand-over's descriptor. A setting not in `reads` keeps its value for an
// environment without it.
ChainSettings chainSettingsFrom(const Environment& environment, ChainSettingsRead reads);

// This program's chain settings, those in `reads`: the one place where the
// environment is read for them. RVT_HANDOVER_FD is removed from it, so that
// no program started later takes this program's record for its own.
ChainSettings readChainSettings(ChainSettingsRead reads);

// The directories of a colon-separated list, in order; empty entries left out.
std::vector<std::string> directoryList(const char* value);

}  // namespace rvt
