// DSKPLAN: the backup diskette estimator. It reads the record counts of the
// store's eight main data files from the keys file, estimates each file's
// size and the 360 K diskettes a backup takes, shows them with totals, and
// waits for ENTER or ESC before the back-up routine runs.

#include "backup_estimator.h"

int main(int argc, char** argv) {
    return rvt::runProgram("DSKPLAN.EXE", argc, argv,
                           [](rvt::Console& console, rvt::SharedState& record, rvt::ProgramChain& chain,
                              const std::string&) { return rvt::backupEstimator(console, record, chain); });
}
