#include "expected_screens.h"

#include "pty_harness.h"

namespace rvt::test {

ExpectedScreen titleScreen(const TitleAttributes& a) {
    ExpectedScreen s;
    s.text(1, 15, "\xC9" + std::string(48, '\xCD') + "\xBB", a.frame);
    for (int row = 2; row <= 8; ++row) {
        s.text(row, 15, "\xBA ", a.frame).text(row, 63, " \xBA", a.frame).text(row, 17, std::string(46, ' '), a.band);
    }
    s.text(3, 17, std::string(11, ' ') + "RVT PLUS - REELVAULT PLUS", a.band)
        .text(5, 17, std::string(22, ' ') + "by", a.band)
        .text(7, 17, std::string(13, ' ') + "Quorvex Systems, Inc.", a.band)
        .text(9, 15, "\xC8" + std::string(48, '\xCD') + "\xBC", a.frame)
        .text(23, 1, "         Release Date: ", a.label)
        .text(23, 24, " Mar. 25, 1987 ", a.value)
        .text(23, 39, "  Version: ", a.label)
        .text(23, 50, " 4.10 ", a.value)
        .text(25, 1, "Press [ENTER] to continue or press [SPACE] for Quick Start...", a.label)
        .text(25, 62, "\xDB", a.block);
    return s;
}

bool showsTitlePrompt(const VtermScreen& s) { return s.rowText(25, 1, 5) == "Press"; }

ExpectedScreen waitBarScreen() {
    // 25 blanks, 5 rules, " PLEASE WAIT ", 5 rules, 25 blanks over the prompt.
    ExpectedScreen bar = titleScreen(kTitleColour);
    bar.text(25, 1, std::string(25, ' ') + std::string(5, '\xC4') + " PLEASE WAIT " + std::string(5, '\xC4') +
                        std::string(25, ' '), 143)
        .text(25, 74, std::string(7, ' '), 7);
    return bar;
}

ExpectedScreen warningScreen(char digit) {
    ExpectedScreen s;
    s.text(5, 19, "REELVAULT PLUS - TERMINAL ", 14)
        .text(5, 45, std::string(" #") + digit + " ", 0x70)
        .text(5, 49, " EXECUTION", 14)
        .text(7, 1, "WARNING!", 143)
        .text(9, 1, "This terminal should only be started AFTER the HOST COMPUTER (Terminal #1) has", 14)
        .text(10, 1, "proceeded to the MAIN MENU.", 14)
        .text(12, 1, "Press [ENTER] when ready to proceed...", 14)
        .text(12, 39, "\xDB", 143);
    return s;
}

bool showsWarning(const VtermScreen& s) { return s.rowText(12, 1, 38) == "Press [ENTER] when ready to proceed..."; }

namespace {

struct MenuLine {
    int row, column;
    const char* text;
};

const std::vector<MenuLine> kSystemsMenu = {
    {2, 2, " SYSTEMS MENU  Q.V.X. - Reelvault Plus"},
    {5, 4, " P - LOAD PRINT BUFFER"},
    {6, 4, "SP - STOP PRINT BUFFER"},
    {8, 4, " N - NEW DAY file set-up routine for multi-user systems"},
    {10, 4, "T1 - Run RVT+ from TERMINAL #1"},
    {11, 4, "T2 - Run RVT+ from TERMINAL #2"},
    {12, 4, "T3 - Run RVT+ from TERMINAL #3"},
    {10, 43, "T4 - Run RVT+ from TERMINAL #4"},
    {11, 43, "T5 - Run RVT+ from TERMINAL #5"},
    {12, 43, "T6 - Run RVT+ from TERMINAL #6"},
    {14, 4, "BU - RVT+ BACKUP and RESTORE MENU"},
    {16, 4, " Q - Quit RVT+"},
    {20, 4, "Enter your selection at the DOS prompt (C>, D>, etc.)"},
};

const std::vector<MenuLine> kBackUpMenu = {
    {2, 2, " SYSTEM BACK-UP & UTILITIES MENU  Q.V.X. -  RVT Plus"},
    {5, 3, " 2 - FORMAT a new diskette in Drive A"},
    {7, 3, " 3 - BACKUP data files to formatted diskettes in drive A"},
    {8, 3, " 4 - RESTORE backed-up data files from diskettes in drive A"},
    {10, 3, " 5 - COMPRESS and then BACK-UP data files to formatted diskettes in drive A"},
    {11, 3, " 6 - RESTORE and then EXPAND backed-up data files from diskettes in drive A"},
    {13, 3, " 7 - BACK UP DAILY INVOICE FILES and DO remove them from the hard drive"},
    {14, 3, " 8 - BACK UP DAILY INVOICE FILES but do NOT remove them from the hard drive"},
    {15, 3, " 9 - RESTORE daily invoice files from diskettes in drive A to the hard drive"},
    {16, 3, "20 - REMOVE DAILY INVOICE FILES WITHOUT backup or checking for items out"},
    {18, 3, " D - DIRECTORY of diskette in Drive A"},
    {19, 3, " C - DIAGNOSTIC CHECK of hard drive"},
    {20, 3, " M - Return to Systems Menu"},
};

}  // namespace

ExpectedScreen menuScreen(bool backUp, std::uint8_t text, std::uint8_t frame) {
    ExpectedScreen e = ExpectedScreen::terminalsOwn();
    // What kDrawnBeforeTheMenu left where the menu does not write.
    e.drawnBefore(17, 50, "Q").drawnBefore(2, 68, "L").drawnBefore(2, 79, "R").drawnBefore(4, 2, "M");
    const std::string rule(78, '\xCD');
    e.text(1, 1, "\xC9" + rule + "\xBB", frame).text(2, 1, "\xBA", frame).text(2, 80, "\xBA", frame);
    e.text(3, 1, "\xCC" + rule + "\xB9", frame).text(22, 1, "\xC8" + rule + "\xBC", frame);
    e.text(1, 67, "\xCB", frame).text(2, 67, "\xBA", frame).text(3, 67, "\xCA", frame);
    e.date(2, 69, text);
    for (int row = 4; row <= 21; ++row) e.text(row, 1, "\xBA", frame).text(row, 80, "\xBA", frame);
    // Later pieces overwrite earlier ones, as on the screen.
    for (const MenuLine& l : backUp ? kBackUpMenu : kSystemsMenu) e.text(l.row, l.column, l.text, text);
    return e;
}

ExpectedScreen inSingleLines(ExpectedScreen screen) {
    return screen.glyphsShownAs([](char32_t glyph) -> char32_t {
        switch (glyph) {
            case U'═': return U'─';
            case U'║': return U'│';
            case U'╔': return U'┌';
            case U'╗': return U'┐';
            case U'╚': return U'└';
            case U'╝': return U'┘';
            case U'╠': return U'├';
            case U'╣': return U'┤';
            case U'╦': return U'┬';
            case U'╩': return U'┴';
            case U'╬': return U'┼';
            default: return glyph;
        }
    });
}

const std::vector<std::array<std::string, 3>> kSampleFigures = {
    {"2,500", "1,245", "3.5"}, {"50", "16", "0.0"}, {"120", "38", "0.1"}, {"300", "83", "0.2"},
    {"1,800", "1,080", "3.0"}, {"0", "0", "0.0"},   {"0", "0", "0.0"},    {"0", "0", "0.0"}};
const std::string kSampleTotals = "    2,462 K          6.8";

ExpectedScreen estimateScreen(const EstimateScheme& s, const std::vector<std::array<std::string, 3>>& figures,
                              const std::string& totals) {
    ExpectedScreen e(s.cleared);
    const std::string rule(80, '\xCD');
    e.text(1, 1, rule, s.rule).text(22, 1, rule, s.rule);
    e.text(1, 7, "  DISKETTES REQUIRED FOR BACKUP  ", s.title).text(1, 61, "  ", s.title).date(1, 63, s.title).text(1, 73, "  ", s.title);
    const char* texts[15] = {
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
    for (int r = 2; r <= 16; ++r) e.text(r, 1, texts[r - 2], s.text);
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const int row = 7 + static_cast<int>(i);
        const std::string& count = figures[i][0];
        const std::string& size = figures[i][1];
        const std::string& disks = figures[i][2];
        e.text(row, 40, std::string(11 - count.size(), ' ') + count, s.count);
        e.text(row, 51, "  " + std::string(9 - size.size(), ' ') + size + " K  " + std::string(11 - disks.size(), ' ') + disks,
               s.size);
    }
    e.text(16, 53, totals, s.total);
    e.text(19, 1, "*NOTE: If you are using QVX's Compress Routine or High Capacity diskettes this", s.text);
    e.text(20, 1, "       will be about 4 times less.", s.text);
    e.text(24, 1, "Press [ENTER] to continue with Back-up Routine...", s.text).text(24, 50, "\xDB", s.total);
    return e;
}

bool showsClosingPrompt(const VtermScreen& s) { return s.rowText(24, 1, 5) == "Press"; }

ExpectedScreen missingFileScreen() {
    ExpectedScreen e(9);
    const std::string rule(80, '\xC4');
    e.text(1, 1, rule, 9).text(22, 1, rule, 9);
    e.text(1, 7, "  ERROR DETECTED  ", 14).text(1, 61, "  ", 14).date(1, 63, 14).text(1, 73, "  ", 14);
    e.text(3, 1, "           ERROR NUMBER:  53/13/0 ", 15).text(3, 37, " FILE NOT FOUND - KEYS.FIL ", 15);
    e.text(5, 1, "         ON LINE NUMBER:  171 ", 15);
    e.text(7, 1, "             IN PROGRAM:  DSKPLAN.EXE ", 15);
    e.text(10, 1, "Record the above information and refer to your user's manual (Appendix F).", 15);
    e.text(12, 1, "Press [ENTER] to reset...\xDB", 15);
    e.text(23, 1, "Note:  If you can't reset from this error by pressing [ENTER], press [X] to", 15);
    e.text(24, 1, "re-start the program.", 15);
    return e;
}

bool showsErrorScreen(const VtermScreen& s) { return s.rowText(1, 9, 22) == "ERROR DETECTED"; }

}  // namespace rvt::test
