// The start-up initialisation that a program of the suite runs first: the
// display kind and colour scheme, the rule lines, the clear-window routine
// and the calendar tables, all in the record for the programs started later.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "shared_state.h"

namespace rvt {

// Program lines of the start-up initialisation: 50000 + 10 x step.
inline constexpr int kStartupInitialisationLine = 50000;

// Fills the record's display kind, colour table (not its integer copy, which
// is the caller's), rule lines, clear-window routine and calendar tables. On
// a colour display it selects the text mode and 80 columns and sets the
// colours to 2 on 0. Counts its loops with `loopIndex`, which it leaves at 13.
void startupInitialisation(Console& console, SharedState& record, std::int16_t& loopIndex);

}  // namespace rvt
