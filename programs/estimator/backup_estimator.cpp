#include "estimator/backup_estimator.h"

#include <array>
#include <string>

#include "estimator/estimate.h"
#include "screenlib/glyphs.h"
#include "shared/colour_scheme.h"
#include "shared/key_choice.h"
#include "shared/picture.h"
#include "shared/startup_init.h"

namespace rvt {

namespace {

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

// Program lines of the estimator.
namespace line {
constexpr int kColourStart = 11;        // every pair 15 on 0, and the integer copy
constexpr int kInitialisation = 18;     // the suite's start-up initialisation
constexpr int kArming = 20;             // the program's name, the error screen armed
constexpr int kBlankFields = 21;        // the blank fields, then the estimate
constexpr int kRestart = 1000;          // where ENTER or ESC on the error screen go on
constexpr int kCounts = 16000;          // the keys file opened, the counts read
constexpr int kHeader = 16030;
constexpr int kTableColours = 16070;
constexpr int kFirstTableText = 16080;  // + 10 for each row below row 2
constexpr int kNote = 16220;
constexpr int kFigureLoop = 16230;
constexpr int kFigures = 16260;         // one data file's figures
constexpr int kTotals = 16270;
constexpr int kTotalsShown = 16280;
constexpr int kClosingPrompt = 17000;
}  // namespace line

// The current colours to colour pair k of the record's colour table.
void setPair(Console& console, const SharedState& record, int k) {
    const auto& table = record.colourTable;
    console.setColours(roundedEntry(table[2 * k - 1]), roundedEntry(table[2 * k]));
}

}  // namespace

namespace {

using RecordCounts = std::array<float, 8>;

// The counts of records 1, 4, 5, ... 10 of the keys file.
RecordCounts readCounts(const SharedState& record, KeysFile& keys, ErrorReport& report) {
    ProgramLine at(line::kCounts);
    RecordCounts recordCount{};
    keys.open(record.slots[slot::kNetworkType], report);
    for (int row = 0; row < 8; ++row) {
        keys.read(kFileTable[row].keysRecord, report);
        recordCount[row] = textToNumber(keys.field(1));
    }
    return recordCount;
}

// The header, the table's texts and the note below it.
void drawEstimateTable(Console& console, const SharedState& record, ScreenHeader& header) {
    ProgramLine at(line::kHeader);
    header.settings.title = "DISKETTES REQUIRED FOR BACKUP";
    header.settings.style = 2;
    header.draw(console, record);

    // The table's texts fill rows 2 to 16.
    at.moveTo(line::kTableColours);
    setPair(console, record, 1);
    console.setCursor(2, 1);
    for (int r = 2; r <= 16; ++r) {
        ProgramLine textRow(line::kFirstTableText + 10 * (r - 2));
        console.writeLine(kTableTexts[r - 2]);
    }

    at.moveTo(line::kNote);
    console.setCursor(19, 1);
    console.writeLine("*NOTE: If you are using QVX's Compress Routine or High Capacity diskettes this");
    console.writeLine("       will be about 4 times less.");
}

// One row of figures for each data file, counted with the loop counter that
// the error screen shows, then the totals, which the record keeps.
void drawFigures(Console& console, SharedState& record, ErrorReport& report, const RecordCounts& recordCount) {
    ProgramLine at(line::kFigureLoop);
    std::array<FileEstimate, 8> rows{};
    for (report.loopIndex = 1; report.loopIndex <= 8; ++report.loopIndex) {
        ProgramLine figures(line::kFigures);
        const int row = report.loopIndex - 1;
        const DataFile& file = kFileTable[row];
        rows[row] = estimateFile(file, recordCount[row]);
        setPair(console, record, 2);
        console.setCursor(file.screenRow, 40);
        console.writeText(formatPicture("##########,", {recordCount[row]}));
        // The size and the diskettes in white on pair 2's background.
        console.setColours(15);
        console.writeLine(formatPicture("  ########, K  #########.#", {rows[row].fileSizeK, rows[row].disksRequired}));
        setPair(console, record, 1);
    }

    at.moveTo(line::kTotals);
    const Totals totals = sumEstimates(rows);
    record.backupDiskTotal = totals.backupDiskTotal;
    at.moveTo(line::kTotalsShown);
    setPair(console, record, 5);
    console.setCursor(16, 53);
    console.writeLine(formatPicture("########, K        ###.#", {totals.totalSizeK, totals.backupDiskTotal}));
    setPair(console, record, 1);
}

void drawClosingPrompt(Console& console, const SharedState& record) {
    setPair(console, record, 1);
    console.setCursor(24, 1);
    console.writeText("Press [ENTER] to continue with Back-up Routine...");
    setPair(console, record, 5);
    console.writeText(glyph::text(glyph::kFullBlock));
}

// The closing prompt, written again after every other key, until ENTER or ESC.
void awaitClosingKey(Console& console, const SharedState& record) {
    enum class Closing { Continue };
    static constexpr KeyChoice<Closing> kKeys[] = {{kEnterKey, Closing::Continue}, {kEscapeKey, Closing::Continue}};
    ProgramLine at(line::kClosingPrompt);
    drawClosingPrompt(console, record);
    awaitChoice(console, kKeys, [&] { drawClosingPrompt(console, record); });
}

}  // namespace

void showEstimate(Console& console, SharedState& record, ScreenHeader& header, KeysFile& keys, ErrorReport& report) {
    const RecordCounts recordCount = readCounts(record, keys, report);
    drawEstimateTable(console, record, header);
    drawFigures(console, record, report, recordCount);
    awaitClosingKey(console, record);
}

int backupEstimator(Console& console, SharedState& record, ProgramChain& chain) {
    // Every colour pair 15 on 0, and the integer copy that the error screen
    // takes its colours from, before the scheme is loaded.
    ProgramLine at(line::kColourStart);
    for (int i = 1; i <= 16; ++i) record.colourTable[i] = i % 2 ? 15.0f : 0.0f;
    copyColourCodes(record.colourTable, record.colourCodes);

    at.moveTo(line::kInitialisation);
    ErrorReport report;
    startupInitialisation(console, record, report.loopIndex);
    record.estimatorPreset = 4000;

    // From here on every run-time error shows the error screen; its ENTER or
    // ESC start the estimate again from the opening of the keys file.
    at.moveTo(line::kArming);
    report.programName = "DSKPLAN.EXE";
    ScreenHeader header;
    KeysFile keys;
    auto restart = [&] {
        ProgramLine restartLine(line::kRestart);
        showEstimate(console, record, header, keys, report);
    };
    return armErrorScreen(
        console, record, header, report, chain,
        [&] {
            // The blank fields, when the record has none.
            at.moveTo(line::kBlankFields);
            if (record.blankField1.empty()) {
                record.blankField1 = std::string(32, ' ');
                record.blankField2 = record.blankField3 = record.blankField4 = record.blankField5 =
                    std::string(11, ' ');
            }
            restart();
        },
        restart);
}

}  // namespace rvt
