// The date as the programs show it (MM-DD-YYYY), read from the clock the
// programs read, and the dates a program of a test may have shown: a test
// that runs across midnight sees its program show the day before.
#pragma once

#include <string>
#include <vector>

namespace rvt::test {

// Today's date as the programs show it: MM-DD-YYYY.
std::string todayText();

// Every date from the day this test process began to today, the first
// first: a program that the test started read its clock in between.
std::vector<std::string> datesSinceTheTestBegan();

}  // namespace rvt::test
