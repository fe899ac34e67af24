// Expected screens, built from a table of texts at rows and columns, and
// compared with what the terminal emulator shows, cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "text/cp437.h"
#include "text/utf8.h"
#include "test_dates.h"
#include "vterm_screen.h"

namespace rvt::test {

class ExpectedScreen {
public:
    explicit ExpectedScreen(std::uint8_t blankAttribute = 7) {
        for (auto& row : cells_) row.fill({U' ', blankAttribute, false});
    }
    // A screen of blanks in the terminal's own colours, as a terminal shows
    // before any program has drawn.
    static ExpectedScreen terminalsOwn() {
        ExpectedScreen s;
        for (auto& row : s.cells_) row.fill({U' ', 7, true});
        return s;
    }
    // Puts a code page 437 text at (row, column).
    ExpectedScreen& text(int row, int column, const std::string& cp437, std::uint8_t attribute) {
        for (std::size_t i = 0; i < cp437.size(); ++i) {
            cells_[row - 1][column - 1 + i] = {cp437ToUnicode(static_cast<std::uint8_t>(cp437[i])), attribute, false};
        }
        return *this;
    }
    // Puts an ASCII text at (row, column) in the terminal's own colours, as
    // another program drew it.
    ExpectedScreen& drawnBefore(int row, int column, const std::string& ascii) {
        for (std::size_t i = 0; i < ascii.size(); ++i) {
            cells_[row - 1][column - 1 + i] = {static_cast<char32_t>(ascii[i]), 7, true};
        }
        return *this;
    }
    // Today's date, MM-DD-YYYY, at (row, column). The program read its clock
    // before the test compares the screen: any date from the day the test
    // began to today is taken there (see withTheDateShown).
    ExpectedScreen& date(int row, int column, std::uint8_t attribute) {
        text(row, column, todayText(), attribute);
        dates_.push_back({row, column});
        return *this;
    }
    // The screen with each date as `shown` shows it, where that is a date
    // from the day the test began to today; today's where it is not.
    ExpectedScreen withTheDateShown(const VtermScreen& shown) const {
        ExpectedScreen s = *this;
        const std::vector<std::string> dates = datesSinceTheTestBegan();
        for (const auto& [row, column] : dates_) {
            const std::string there = shown.rowText(row, column, column + static_cast<int>(dates.back().size()) - 1);
            for (const std::string& date : dates) {
                if (there != date) continue;
                for (std::size_t i = 0; i < date.size(); ++i) {
                    s.cells_[row - 1][column - 1 + i].glyph = static_cast<char32_t>(date[i]);
                }
            }
        }
        return s;
    }
    // One cell: a glyph in a PC attribute, or in the terminal's own colours.
    ExpectedScreen& cell(int row, int column, char32_t glyph, std::uint8_t attribute, bool terminalsOwn) {
        cells_[row - 1][column - 1] = {glyph, attribute, terminalsOwn};
        return *this;
    }
    // Every glyph replaced by what `shownAs` makes of it.
    template <typename GlyphMap>
    ExpectedScreen& glyphsShownAs(GlyphMap shownAs) {
        for (auto& row : cells_) {
            for (auto& cell : row) cell.glyph = shownAs(cell.glyph);
        }
        return *this;
    }
    struct Cell {
        char32_t glyph;
        std::uint8_t attribute;
        bool terminalsOwn;  // the terminal's default colours, not a PC attribute
    };
    const Cell& at(int row, int column) const { return cells_[row - 1][column - 1]; }

private:
    std::array<std::array<Cell, 80>, 25> cells_;
    std::vector<std::pair<int, int>> dates_;  // (row, column) of each date
};

// How a cell is judged: by every attribute the terminal stores (the bytes a
// program sends to a terminal it knows), or by what a person sees on a
// terminal that passes the screen on in its own way.
enum class Judged { ByEveryAttribute, AsAPersonSees };

// Every cell of the 25 x 80 area against the expectation, judged in the
// look of the terminal; names the first few cells that differ.
inline ::testing::AssertionResult screenMatches(const VtermScreen& shown, const ExpectedScreen& expectedOnAnyDay,
                                                Judged judged = Judged::ByEveryAttribute, Look look = Look::Colours) {
    const ExpectedScreen expected = expectedOnAnyDay.withTheDateShown(shown);
    int wrong = 0;
    std::string report;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const auto& want = expected.at(r, c);
            const bool right = judged == Judged::AsAPersonSees
                                   ? (want.terminalsOwn ? shown.looksLikeTerminalsOwn(r, c, want.glyph)
                                                        : shown.looksLike(r, c, want.glyph, want.attribute))
                                   : (want.terminalsOwn ? shown.showsTerminalsOwn(r, c, want.glyph)
                                                        : shown.shows(r, c, want.glyph, want.attribute, look));
            if (right) continue;
            if (++wrong <= 8) {
                const ShownCell got = shown.cell(r, c);
                std::string glyph;
                appendUtf8(glyph, got.glyph);
                std::string wantGlyph;
                appendUtf8(wantGlyph, want.glyph);
                report += "\n  row " + std::to_string(r) + " column " + std::to_string(c) + ": want '" +
                          wantGlyph + "' " +
                          (want.terminalsOwn ? std::string("in the terminal's colours")
                                             : "attribute " + std::to_string(want.attribute)) +
                          ", shown '" + glyph +
                          "' fg " + std::to_string(got.foreground.index) + (got.foreground.isDefault ? "(default)" : "") +
                          " bg " + std::to_string(got.background.index) + (got.background.isDefault ? "(default)" : "") +
                          (got.blink ? " blinking" : "") + (got.bold ? " bold" : "") +
                          (got.reverse ? " reverse" : "") + (got.underline ? " underlined" : "");
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ:" << report;
}

inline ::testing::AssertionResult screenMatches(const VtermScreen& shown, const ExpectedScreen& expected, Look look) {
    return screenMatches(shown, expected, Judged::ByEveryAttribute, look);
}

// No cell shows the terminal's default colours where the PC shows a colour:
// the holes a person would see in a coloured panel, for example where a
// terminal erased a run of cells in its own background.
inline ::testing::AssertionResult noHolesInThePcColours(const VtermScreen& shown, const ExpectedScreen& expected) {
    int holes = 0;
    std::string where;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            if (expected.at(r, c).terminalsOwn) continue;
            const ShownCell got = asSeen(shown.cell(r, c));
            if (!got.background.isDefault && (got.glyph == U' ' || !got.foreground.isDefault)) continue;
            if (++holes <= 8) where += " (" + std::to_string(r) + ", " + std::to_string(c) + ")";
        }
    }
    if (holes == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << holes << " cells show the terminal's own colours where the PC shows a colour, first at" << where;
}

}  // namespace rvt::test
