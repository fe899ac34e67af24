// The terminal descriptions the tests run the programs on and read, from
// the system's terminfo, each with the Debian package that installs it
// (./check installs both). A test that needs one that is not installed is
// skipped with the reason, never passed over in silence.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminfo.h"

namespace rvt::test {

struct NeededEntry {
    std::string_view name;
    std::string_view package;
};

inline constexpr NeededEntry kNeededEntries[] = {
    {"xterm-256color", "ncurses-base"}, {"xterm", "ncurses-base"},         {"tmux-256color", "ncurses-base"},
    {"screen-256color", "ncurses-base"}, {"screen", "ncurses-base"},       {"linux", "ncurses-base"},
    {"ansi", "ncurses-base"},           {"dumb", "ncurses-base"},          {"vt100", "ncurses-term"},
    {"vt220", "ncurses-term"},          {"rxvt", "ncurses-term"},          {"putty", "ncurses-term"},
    {"st-256color", "ncurses-term"},    {"adm3a", "ncurses-term"},         {"wy50", "ncurses-term"},
    {"xterm-direct", "ncurses-term"},
};

// The package that installs the entry `term`.
inline std::string_view packageOf(std::string_view term) {
    for (const NeededEntry& e : kNeededEntries) {
        if (e.name == term) return e.package;
    }
    return "ncurses-term";
}

// The names of every entry above.
inline std::vector<std::string_view> neededEntryNames() {
    std::vector<std::string_view> names;
    for (const NeededEntry& e : kNeededEntries) names.push_back(e.name);
    return names;
}

// Why a test that needs these entries cannot run here; nothing when each
// is installed.
inline std::optional<std::string> missingEntries(const std::vector<std::string_view>& terms) {
    std::string missing, packages;
    for (std::string_view term : terms) {
        if (terminfoDescription(std::string(term))) continue;
        missing += (missing.empty() ? "" : ", ") + std::string(term);
        const std::string package(packageOf(term));
        if (packages.find(package) == std::string::npos) packages += (packages.empty() ? "" : " ") + package;
    }
    if (missing.empty()) return std::nullopt;
    return "no terminfo entry for " + missing + ": install " + packages;
}

}  // namespace rvt::test

// Skips the test, with the reason, where an entry it needs is not installed.
#define RVT_SKIP_WITHOUT_ENTRIES(...)                                                     \
    if (const auto rvtWhyNot = ::rvt::test::missingEntries(std::vector<std::string_view>{__VA_ARGS__}); rvtWhyNot) { \
        GTEST_SKIP() << *rvtWhyNot;                                                       \
    }
