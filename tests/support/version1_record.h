// A record as a sender of version 1 wrote it, for the tests of what a
// newer program makes of an older record.
#pragma once

#include <termios.h>

#include <string>

#include "shared/record_codec.h"

namespace rvt::test {

// The record of today's version turned into version 1's: the same contents,
// the terminal mode (which the record must hold) as the platform's struct
// termios `mode` as it lies in memory, with its size in front, the header
// and the checksum made anew.
std::string asVersion1(const HandOver& record, const termios& mode);

}  // namespace rvt::test
