// Paints a screen of cells with ncurses, the usual way of drawing such
// screens, so that its bytes can be set beside the suite's own. Reads the
// cells from a file: 2000 lines of "codepoint attribute", row after row.
// Ends right after the refresh, without endwin, so that only the painting
// is counted.

#include <locale.h>
#include <ncurses.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    FILE* in = std::fopen(argv[1], "r");
    if (!in) return 2;
    setlocale(LC_ALL, "C.UTF-8");
    initscr();
    start_color();
    // The PC colours onto the terminal's: PC 1 blue is ANSI 4, and so on.
    static const short kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (short fg = 0; fg < 16; ++fg) {
        for (short bg = 0; bg < 8; ++bg) {
            init_pair(static_cast<short>(1 + fg * 8 + bg), static_cast<short>((fg & 8) + kAnsi[fg & 7]), kAnsi[bg]);
        }
    }
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            unsigned codePoint = ' ';
            unsigned attribute = 7;
            if (std::fscanf(in, "%u %u", &codePoint, &attribute) != 2) return 2;
            wchar_t text[2] = {static_cast<wchar_t>(codePoint), 0};
            const short pair = static_cast<short>(1 + (attribute & 15) * 8 + ((attribute >> 4) & 7));
            cchar_t cell;
            setcchar(&cell, text, (attribute & 0x80) ? A_BLINK : A_NORMAL, pair, nullptr);
            mvadd_wch(row, column, &cell);
        }
    }
    refresh();
    _exit(0);
}
