#include "video_mode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace rvt {

namespace {

// Reads max_colors (number capability 13) from a compiled terminfo entry.
std::optional<int> coloursInEntry(const std::vector<unsigned char>& e) {
    auto u16 = [&e](std::size_t at) { return static_cast<int>(e[at] | (e[at + 1] << 8)); };
    if (e.size() < 12) return std::nullopt;
    const int magic = u16(0);
    const std::size_t numberSize = magic == 01036 ? 4 : magic == 0432 ? 2 : 0;
    if (numberSize == 0) return std::nullopt;
    const std::size_t namesSize = static_cast<std::size_t>(u16(2));
    const std::size_t boolCount = static_cast<std::size_t>(u16(4));
    const std::size_t numberCount = static_cast<std::size_t>(u16(6));
    constexpr std::size_t kMaxColours = 13;
    if (numberCount <= kMaxColours) return 0;  // an entry without colours
    std::size_t at = 12 + namesSize + boolCount;
    if (at % 2) ++at;
    at += kMaxColours * numberSize;
    if (at + numberSize > e.size()) return std::nullopt;
    std::int32_t value;
    if (numberSize == 2) {
        value = static_cast<std::int16_t>(u16(at));
    } else {
        value = static_cast<std::int32_t>(e[at] | (e[at + 1] << 8) | (e[at + 2] << 16) |
                                          (static_cast<std::uint32_t>(e[at + 3]) << 24));
    }
    return value < 0 ? 0 : value;  // -1: the capability is absent
}

}  // namespace

std::optional<int> terminfoColours(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return std::nullopt;
    std::vector<std::string> directories;
    if (const char* t = std::getenv("TERMINFO")) directories.push_back(t);
    if (const char* home = std::getenv("HOME")) directories.push_back(std::string(home) + "/.terminfo");
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
        directories.push_back(d);
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const auto& d : directories) {
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
            std::ifstream in(d + "/" + sub + "/" + term, std::ios::binary);
            if (!in) continue;
            std::vector<unsigned char> entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return coloursInEntry(entry);
        }
    }
    return std::nullopt;
}

int videoModeFieldFrom(const char* setting, const char* noColor, const char* term,
                       std::optional<int> colours) {
    if (setting) {
        if (std::strlen(setting) == 1 && setting[0] >= '0' && setting[0] <= '3') return setting[0] - '0';
        throw SettingError(std::string("RVT_VIDEO_MODE must be 0, 1, 2 or 3, not \"") + setting + "\"");
    }
    if (noColor && *noColor) return 3;
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return 3;
    if (colours && *colours < 8) return 3;
    return 2;
}

int videoModeField() {
    static const int field = [] {
        const char* term = std::getenv("TERM");
        return videoModeFieldFrom(std::getenv("RVT_VIDEO_MODE"), std::getenv("NO_COLOR"), term,
                                  term ? terminfoColours(term) : std::nullopt);
    }();
    return field;
}

}  // namespace rvt
