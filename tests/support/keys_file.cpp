/*
 * Builds keys-file text in memory, joining one fixed-width record per count with no separators.
 */
#include "keys_file.h"

namespace rvt::test {

std::string keysRecord(const std::string& field1, const std::string& rest) {
    std::string r = field1;
    // Also cuts a longer field, so `rest` starts at byte 11.
    r.resize(10, ' ');
    return r + rest;
}

std::string keysFile(const std::vector<std::string>& counts) {
    std::string file;
    for (const auto& c : counts) file += keysRecord(c);
    return file;
}

const std::vector<std::string> kSampleCounts = {"      2500", "JUNK", "-999", "50", "  120", "300 ", "1800", "0", "", "0"};

}  // namespace rvt::test
