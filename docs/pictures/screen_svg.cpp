// Draws a program's first screen as an SVG picture, for the README: the
// program runs on a pseudo-terminal of 80 x 25, a terminal emulator decodes
// what it writes, and each cell goes into the picture in the colours the
// emulator shows. Today's date, where the screen shows it, is drawn as the
// release date, so that a picture changes only when the screen does.
//   screen_svg OUTPUT.svg DIRECTORY PROGRAM [ARGUMENT...]

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

using rvt::test::ShownCell;
using rvt::test::VtermScreen;

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 18;
constexpr int kBaseline = 14;  // from the top of a cell
constexpr char kFixedDate[] = "03-25-1987";

std::string hex(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
    return text;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

std::string escaped(char32_t c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case 0: return " ";
        default: return utf8(c);
    }
}

// One cell as the picture shows it.
struct Painted {
    std::string glyph;
    std::string foreground, background;
    bool bold = false, underline = false;
    bool sameTextStyle(const Painted& o) const {
        return foreground == o.foreground && bold == o.bold && underline == o.underline;
    }
};

std::string svgOf(const VtermScreen& screen, const std::vector<std::vector<Painted>>& cells) {
    const int width = screen.columns() * kCellWidth;
    const int height = screen.rows() * kCellHeight;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"" + std::to_string(width) + "\" height=\"" +
                      std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\">\n";
    svg += "<style>text{font-family:'DejaVu Sans Mono',Menlo,Consolas,monospace;font-size:15px;white-space:pre}</style>\n";
    // Backgrounds, a run of one colour at a time.
    for (int r = 0; r < screen.rows(); ++r) {
        for (int c = 0; c < screen.columns();) {
            int end = c + 1;
            while (end < screen.columns() && cells[r][end].background == cells[r][c].background) ++end;
            svg += "<rect x=\"" + std::to_string(c * kCellWidth) + "\" y=\"" + std::to_string(r * kCellHeight) +
                   "\" width=\"" + std::to_string((end - c) * kCellWidth) + "\" height=\"" +
                   std::to_string(kCellHeight) + "\" fill=\"" + cells[r][c].background + "\"/>\n";
            c = end;
        }
    }
    // Text, a run of one style at a time, stretched to its cells.
    for (int r = 0; r < screen.rows(); ++r) {
        for (int c = 0; c < screen.columns();) {
            int end = c + 1;
            while (end < screen.columns() && cells[r][end].sameTextStyle(cells[r][c])) ++end;
            std::string text;
            for (int i = c; i < end; ++i) text += cells[r][i].glyph;
            if (text.find_first_not_of(' ') != std::string::npos) {
                const Painted& p = cells[r][c];
                svg += "<text x=\"" + std::to_string(c * kCellWidth) + "\" y=\"" +
                       std::to_string(r * kCellHeight + kBaseline) + "\" textLength=\"" +
                       std::to_string((end - c) * kCellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
                       p.foreground + "\"" + (p.bold ? " font-weight=\"bold\"" : "") +
                       (p.underline ? " text-decoration=\"underline\"" : "") + ">" + text + "</text>\n";
            }
            c = end;
        }
    }
    return svg + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: screen_svg OUTPUT.svg DIRECTORY PROGRAM [ARGUMENT...]\n";
        return 2;
    }
    const std::string output = argv[1];
    std::vector<std::string> command(argv + 3, argv + argc);
    rvt::test::PtySession session(command, {.directory = argv[2]});
    if (!session.waitFor([&] { return !session.output().empty(); })) {
        std::cerr << "screen_svg: " << command[0] << " drew nothing\n";
        return 1;
    }
    session.settle(std::chrono::milliseconds(500));
    const VtermScreen& screen = session.screen();

    // The date the program showed: today's, or the day before when it drew
    // before midnight.
    const std::vector<std::string> dates = rvt::test::datesSinceTheTestBegan();
    const auto isADate = [&](const std::string& text) {
        return std::find(dates.begin(), dates.end(), text) != dates.end();
    };
    std::vector<std::vector<Painted>> cells(static_cast<std::size_t>(screen.rows()));
    for (int r = 1; r <= screen.rows(); ++r) {
        const std::string row = screen.rowText(r);
        const bool holdsADate =
            std::any_of(dates.begin(), dates.end(), [&](const std::string& d) { return row.find(d) != std::string::npos; });
        for (int c = 1; c <= screen.columns(); ++c) {
            const ShownCell cell = rvt::test::asSeen(screen.cell(r, c));
            Painted p;
            p.glyph = escaped(cell.glyph);
            p.foreground = hex(screen.shownColour(cell.foreground, true));
            p.background = hex(screen.shownColour(cell.background, false));
            p.bold = cell.bold;
            p.underline = cell.underline;
            cells[static_cast<std::size_t>(r - 1)].push_back(p);
        }
        // The date looked for cell by cell: the row's text has more bytes
        // than cells where it holds line glyphs.
        if (holdsADate) {
            for (int c = 1; c + 9 <= screen.columns(); ++c) {
                std::string shown;
                for (int i = 0; i < 10; ++i) shown += utf8(screen.cell(r, c + i).glyph);
                if (!isADate(shown)) continue;
                for (int i = 0; i < 10; ++i) cells[static_cast<std::size_t>(r - 1)][c - 1 + i].glyph = kFixedDate[i];
            }
        }
    }
    std::ofstream(output) << svgOf(screen, cells);
    return 0;
}
