// The backup diskette estimator's work, apart from its program for tests.
#pragma once

#include "keys_file.h"
#include "shared/error_screen.h"
#include "shared/program.h"

namespace rvt {

// The estimate that the error screen starts again: opens the keys file,
// reads the counts, shows the estimate, stores the diskette total in the
// record and waits at the closing prompt until the user presses ENTER or ESC.
void showEstimate(Console& console, SharedState& record, ScreenHeader& header, KeysFile& keys, ErrorReport& report);

// Sets up the colours and the suite's start-up initialisation, arms the
// error screen and shows the estimate until the user presses ENTER or ESC.
// Returns the exit status: 0 once the estimate was shown, 2 when the user
// ended the program on the error screen.
int backupEstimator(Console& console, SharedState& record, ProgramChain& chain);

}  // namespace rvt
