// DSKPLAN: the backup diskette estimator. It reads the record counts of the
// store's eight main data files from the keys file, estimates each file's
// size and the 360 K diskettes a backup takes, shows them with totals, and
// waits for ENTER or ESC before the back-up routine runs.

#include <array>

#include "estimate.h"
#include "keys_file.h"
#include "shared/colour_scheme.h"
#include "shared/frame.h"
#include "shared/picture.h"

namespace {

using rvt::ProgramContext;

constexpr const char* kTableTexts[15] = {
    "                                                                      FLOPPY",
    "                                            NUMBER        TOTAL        DISKS",
    "                                                OF         FILE     REQUIRED",
    "                                           RECORDS         SIZE   FOR BACKUP*",
    "                                       -----------  -----------  -----------",
    "                      MOVIES/TITLES: ",
    "                            PLAYERS: ",
    "                 MISC. RENTAL ITEMS: ",
    "            MERCHANDISE SALES ITEMS: ",
    "                CUSTOMERS - STORE 1: ",
    "                CUSTOMERS - STORE 2: ",
    "                CUSTOMERS - STORE 3: ",
    "                CUSTOMERS - STORE 4: ",
    "                                       -----------  -----------  -----------",
    "                             TOTALS: ",
};

// The current colours to colour pair k of the shared colour table.
void setPair(ProgramContext& program, int k) {
    const auto& table = program.state.colourTable;
    program.console.setColours(rvt::roundedEntry(table[2 * k - 1]), rvt::roundedEntry(table[2 * k]));
}

// E1 to E9. Returns when the user ends the program.
void estimate(ProgramContext& program, rvt::KeysFile& keys) {
    auto& console = program.console;
    float recordCount[8];
    std::array<rvt::FileEstimate, 8> rows{};

    // E1, E2: the counts, records 1, 4, 5, ... 10.
    program.line = 16000;
    keys.open(program);
    program.line = 16000;
    for (int row = 0; row < 8; ++row) {
        keys.read(program, rvt::kFileTable[row].keysRecord);
        recordCount[row] = rvt::textToNumber(keys.field(1));
    }

    // E3: the header.
    program.line = 16030;
    program.headerTitle = "DISKETTES REQUIRED FOR BACKUP";
    program.headerStyle = 2;
    rvt::drawHeader(program);

    // E4: the table's texts, rows 2 to 16.
    program.line = 16070;
    setPair(program, 1);
    console.setCursor(2, 1);
    for (int r = 2; r <= 16; ++r) {
        program.line = 16080 + 10 * (r - 2);
        console.writeText(kTableTexts[r - 2], true);
    }

    // E5: the note.
    program.line = 16220;
    console.setCursor(19, 1);
    console.writeText("*NOTE: If you are using QVX's Compress Routine or High Capacity diskettes this", true);
    console.writeText("       will be about 4 times less.", true);

    // E6: one row of figures for each data file.
    program.line = 16230;
    for (program.loopIndex = 1; program.loopIndex <= 8; ++program.loopIndex) {
        program.line = 16260;
        const int row = program.loopIndex - 1;
        const rvt::DataFile& file = rvt::kFileTable[row];
        rows[row] = rvt::estimateFile(file, recordCount[row]);
        setPair(program, 2);
        console.setCursor(file.screenRow, 40);
        console.writeText(rvt::formatPicture("##########,", {recordCount[row]}), false);
        console.setColours(15);
        console.writeText(rvt::formatPicture("  ########, K  #########.#", {rows[row].fileSizeK, rows[row].disksRequired}), true);
        setPair(program, 1);
        program.line = 16230;
    }

    // E7: the totals.
    program.line = 16270;
    const rvt::Totals totals = rvt::sumEstimates(rows);
    program.state.backupDiskTotal = totals.backupDiskTotal;
    program.line = 16280;
    setPair(program, 5);
    console.setCursor(16, 53);
    console.writeText(rvt::formatPicture("########, K        ###.#", {totals.totalSizeK, totals.backupDiskTotal}), true);
    setPair(program, 1);

    // E8, E9: the closing prompt until ENTER or ESC.
    program.line = 17000;
    for (;;) {
        setPair(program, 1);
        console.setCursor(24, 1);
        console.writeText("Press [ENTER] to continue with Back-up Routine...", false);
        setPair(program, 5);
        console.writeText("\xDB", false);
        const std::string key = console.readKey();
        if (key == "\r" || key == "\x1b") return;
    }
}

int backupEstimator(ProgramContext& program) {
    auto& state = program.state;

    // 1, 2: every colour pair 15 on 0, and the integer copy the error
    // screen takes its colours from.
    program.line = 11;
    for (int i = 1; i <= 16; ++i) state.colourTable[i] = i % 2 ? 15.0f : 0.0f;
    rvt::copyColourCodes(state.colourTable, state.colourCodes);

    // 3, 4: the suite's start-up initialisation.
    program.line = 18;
    rvt::startupInitialisation(program);
    program.line = 18;
    state.estimatorPreset = 4000;

    // 5, 6: from here on every run-time error shows the error screen; its
    // ENTER or ESC start the estimate again at E1.
    program.line = 20;
    program.programName = "DSKPLAN.EXE";
    rvt::KeysFile keys;
    auto restart = [&] {
        program.line = 1000;
        estimate(program, keys);
    };
    return rvt::armErrorScreen(
        program,
        [&] {
            // 7: the blank fields, when the record has none.
            program.line = 21;
            if (state.blankField1.empty()) {
                state.blankField1 = std::string(32, ' ');
                state.blankField2 = state.blankField3 = state.blankField4 = state.blankField5 = std::string(11, ' ');
            }
            // 8: the estimate.
            restart();
        },
        restart);
}

}  // namespace

int main(int argc, char** argv) {
    return rvt::runProgram("DSKPLAN.EXE", argc, argv, [](ProgramContext& program) {
        program.exitStatus = backupEstimator(program);
    });
}
