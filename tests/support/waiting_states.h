// Every state in which a program of the suite waits for a key, and how a
// test sees that it has come there.
#pragma once

#include <string>
#include <vector>

namespace rvt::test {

struct WaitingState {
    const char* name;
    std::vector<std::string> argv;  // the program by its name, and its tail
    bool withKeysFile;              // a keys file of blank records in its directory
    int row;                        // a row whose text shows the state
    const char* text;               // how that row begins, in UTF-8
};

inline const WaitingState kStates[] = {
    {"warning screen", {"RVT3"}, false, 12, "Press [ENTER] when ready"},
    {"title screen", {"RVT"}, false, 25, "Press [ENTER] to continue or press [SPACE]"},
    {"closing prompt", {"DSKPLAN"}, true, 24, "Press [ENTER] to continue with Back-up"},
    {"error screen", {"DSKPLAN"}, false, 1, "\u2500\u2500\u2500\u2500\u2500\u2500  ERROR DETECTED"},
};

}  // namespace rvt::test
