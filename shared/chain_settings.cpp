#include "shared/chain_settings.h"

#include <cstdlib>
#include <string_view>

namespace rvt {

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

ChainSettings chainSettingsFrom(const Environment& environment, ChainSettingsRead reads) {
    // A variable of a setting the program does not read counts as unset.
    const auto variable = [&](ChainSetting setting, const char* name) -> const char* {
        return reads.has(setting) ? environment(name) : nullptr;
    };
    ChainSettings s;
    s.programPath = directoryList(variable(ChainSetting::ProgramPath, kProgramPathVariable));
    // The record's descriptor, set by the program that started this one;
    // set and empty, it names no record: the program starts fresh.
    if (const char* descriptor = environment(kHandOverVariable); descriptor && *descriptor) {
        s.handOverDescriptor = descriptor;
    }
    if (const char* file = variable(ChainSetting::RecordOut, kRecordOutVariable)) s.recordOut = file;
    return s;
}

ChainSettings readChainSettings(ChainSettingsRead reads) {
    ChainSettings s = chainSettingsFrom([](const char* name) -> const char* { return std::getenv(name); }, reads);
    unsetenv(kHandOverVariable);
    return s;
}

}  // namespace rvt
