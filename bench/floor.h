// The least bytes that paint a screen on a terminal, with its terminfo
// entry's own strings expanded by the terminfo library: an exact floor
// within one way of painting, not an estimate.
//
// The way of painting: the cells in row-major order, each change of place
// the cheapest cursor move the entry offers (cup; hpa, vpa; cuf, cub, cud,
// cuu and their one-step forms; cr or home first; writing again what the
// cells in between already show), each change of rendition the cheapest
// sequence (sgr0 and what the new one needs, or only what it adds; setaf and
// setab merged where each is one rendition), each run of alike cells
// written, repeated (rep), erased (ech, el; without bce only in the
// terminal's own background) or, for the screen's last cell
// where writing it would scroll, inserted; optionally first the clear in
// any rendition; a blank needing only its background. With automatic
// margins the terminal's own wrap carries written glyphs into the next row;
// rmam is the other choice, where the entry has it. Then the cursor where
// the program left it, hidden where it hid it, and where the program ended,
// the terminal handed back (sgr0, smam).
//
// The floor's stream comes with it, so that it can be decoded and checked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace rvt::bench {

// A rendition as a terminal stores it: colour numbers (-1 the terminal's
// own colour) and attributes.
struct FloorPen {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const FloorPen&) const = default;
};

struct FloorCell {
    char32_t glyph = U' ';
    FloorPen pen;
};

// The screen to paint: 25 x 80 cells, row after row, the cursor where it
// ends (1-based) and whether it shows, and whether the program has ended
// (so the terminal is to be handed back).
struct FloorScreen {
    std::vector<FloorCell> cells;
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorVisible = true;
    bool ended = false;
};

struct Floor {
    std::string stream;  // the bytes of the floor, to be decoded as a check
};

// The floor for TERM's installed entry; nothing where the entry cannot
// address the cursor or the screen holds a colour it cannot set.
std::optional<Floor> exactFloor(const FloorScreen& screen, const std::string& term);

}  // namespace rvt::bench
