// Expected screens, built from a table of texts at rows and columns, and
// compared with what the terminal emulator shows, cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/cp437.h"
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
    struct Cell {
        char32_t glyph;
        std::uint8_t attribute;
        bool terminalsOwn;  // the terminal's default colours, not a PC attribute
    };
    const Cell& at(int row, int column) const { return cells_[row - 1][column - 1]; }

private:
    std::array<std::array<Cell, 80>, 25> cells_;
};

// Every cell of the 25 x 80 area against the expectation; names the first
// few cells that differ.
inline ::testing::AssertionResult screenMatches(const VtermScreen& shown, const ExpectedScreen& expected) {
    int wrong = 0;
    std::string report;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            const auto& want = expected.at(r, c);
            if (want.terminalsOwn ? shown.showsTerminalsOwn(r, c, want.glyph) : shown.shows(r, c, want.glyph, want.attribute)) {
                continue;
            }
            if (++wrong <= 8) {
                const ShownCell got = shown.cell(r, c);
                std::string glyph;
                appendUtf8(glyph, got.glyph);
                std::string wantGlyph;
                appendUtf8(wantGlyph, want.glyph);
                report += "\n  row " + std::to_string(r) + " column " + std::to_string(c) + ": want '" +
                          wantGlyph + "' " + (want.terminalsOwn ? std::string("in the terminal's colours") : "attribute " + std::to_string(want.attribute)) + ", shown '" + glyph +
                          "' fg " + std::to_string(got.foreground.index) + (got.foreground.isDefault ? "(default)" : "") +
                          " bg " + std::to_string(got.background.index) + (got.background.isDefault ? "(default)" : "") +
                          (got.blink ? " blinking" : "");
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ:" << report;
}

}  // namespace rvt::test
