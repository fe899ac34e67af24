// DSKPLAN: the backup diskette estimator. It reads the record counts of the
// store's eight main data files from the keys file, estimates each file's
// size and the 360 K diskettes a backup takes, shows them with totals, and
// waits for ENTER or ESC before the back-up routine runs.

#include "estimator/backup_estimator.h"

int main(int argc, char** argv) {
    static constexpr rvt::ProgramHelp kHelp{
        "DSKPLAN", "[command tail]",
        "The backup estimator: reads the record counts from KEYS.FIL in the current\n"
        "directory and shows each data file's size and the 360 K diskettes its backup\n"
        "takes, with totals.",
        "  ENTER     end (on the error screen: estimate again)\n"
        "  ESC       the same as ENTER\n"
        "  D         on the error screen: start LOOK with the record\n"
        "  X         on the error screen: clear the screen and end (exit status 2)\n",
        "DSKPLAN(1)",
        // The screen's settings, the error tune's and the way to LOOK.EXE.
        {rvt::Setting::Terminal, rvt::Setting::VideoMode, rvt::Setting::NoColour, rvt::Setting::ColourTerm,
         rvt::Setting::Locale, rvt::Setting::Sound, rvt::Setting::RemoteLogin, rvt::ChainSetting::ProgramPath}};
    return rvt::runProgram("DSKPLAN", argc, argv,
                           [](rvt::Console& console, rvt::SharedState& record, rvt::ProgramChain& chain,
                              const std::string&) { return rvt::backupEstimator(console, record, chain); },
                           kHelp);
}
