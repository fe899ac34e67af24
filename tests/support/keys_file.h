// Keys files for the estimator: records of 80 bytes, field 1 the count.
#pragma once

#include <string>
#include <vector>

namespace rvt::test {

// One record: field 1 (10 bytes, filled with blanks) and the rest.
std::string keysRecord(const std::string& field1, const std::string& rest = std::string(70, ' '));
// A keys file with the counts of records 1, 2, ... as given.
std::string keysFile(const std::vector<std::string>& counts);
// The sample shop's counts of records 1 to 10: blanks, junk, a sign, an empty field.
extern const std::vector<std::string> kSampleCounts;

}  // namespace rvt::test
