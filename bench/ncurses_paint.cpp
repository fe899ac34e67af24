// Paints a screen of cells with ncurses, the usual way of drawing such
// screens, so that its bytes can be set beside the suite's own on the same
// terminal (TERM). Reads the cells from a file: 2000 lines of "codepoint
// foreground background attributes", row after row, with the colours as the
// terminal's colour numbers (-1 its default colour) and the attributes as
// the bits of kBold, kUnderline, kBlink and kReverse. Ends right after the
// refresh, without endwin, so that only the painting is counted.

#include <locale.h>
#include <ncurses.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kBold = 1, kUnderline = 2, kBlink = 4, kReverse = 8;
// A terminal with fewer colours shows the upper eight as bold base colours.
constexpr int kBaseColours = 8;

// The colour pair of a foreground and background, made when first needed.
short pairOf(int foreground, int background) {
    static std::map<std::pair<int, int>, short> pairs;
    const auto found = pairs.find({foreground, background});
    if (found != pairs.end()) return found->second;
    const short pair = static_cast<short>(pairs.size() + 1);
    if (pair >= COLOR_PAIRS) return 0;
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    pairs[{foreground, background}] = pair;
    return pair;
}

}  // namespace

struct Cell {
    unsigned codePoint = ' ';
    int foreground = -1, background = -1;
    unsigned flags = 0;
};

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* in = std::fopen(argv[1], "r");
    if (!in) return 2;
    std::vector<Cell> cells(25 * 80);
    bool defaultColours = false;
    for (Cell& c : cells) {
        if (std::fscanf(in, "%u %d %d %u", &c.codePoint, &c.foreground, &c.background, &c.flags) != 4) return 2;
        defaultColours = defaultColours || c.foreground < 0 || c.background < 0;
    }
    setlocale(LC_ALL, "C.UTF-8");
    initscr();
    const bool colours = has_colors();
    if (colours) {
        start_color();
        // Only a screen that shows the terminal's own colours needs them:
        // without, ncurses erases in the colours of pair 0.
        if (defaultColours) use_default_colors();
    }
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            Cell c = cells[static_cast<std::size_t>(row * 80 + column)];
            attr_t attributes = A_NORMAL;
            if (c.flags & kBold) attributes |= A_BOLD;
            if (c.flags & kUnderline) attributes |= A_UNDERLINE;
            if (c.flags & kBlink) attributes |= A_BLINK;
            if (c.flags & kReverse) attributes |= A_REVERSE;
            short pair = 0;
            if (colours) {
                if (c.foreground >= COLORS && c.foreground >= kBaseColours) {
                    c.foreground -= kBaseColours;
                    attributes |= A_BOLD;
                }
                if (c.background >= COLORS && c.background >= kBaseColours) c.background -= kBaseColours;
                pair = pairOf(c.foreground, c.background);
            }
            wchar_t text[2] = {static_cast<wchar_t>(c.codePoint), 0};
            cchar_t cell;
            setcchar(&cell, text, attributes, pair, nullptr);
            mvadd_wch(row, column, &cell);
        }
    }
    refresh();
    _exit(0);
}
