#include "renderer.h"

#include <algorithm>

#include "cp437.h"

namespace rvt {

namespace {

// PC colour order (blue = 1, red = 4) onto the ANSI order (red = 1, blue = 4).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::string rgb(int base, int colour) {
    const std::uint32_t v = kPalette[colour];
    return std::to_string(base) + ";2;" + std::to_string((v >> 16) & 0xFF) + ";" +
           std::to_string((v >> 8) & 0xFF) + ";" + std::to_string(v & 0xFF);
}

std::string foregroundCode(int colour, ColourMode mode) {
    if (mode == ColourMode::TrueColour) return rgb(38, colour);
    return std::to_string((colour < 8 ? 30 : 90) + kAnsiOfPc[colour & 7]);
}

std::string backgroundCode(int colour, ColourMode mode) {
    if (mode == ColourMode::TrueColour) return rgb(48, colour);
    return std::to_string(40 + kAnsiOfPc[colour & 7]);
}

void appendSgrDiff(std::string& out, const std::optional<Pen>& from, const Pen& to) {
    std::string params;
    auto add = [&params](const std::string& p) {
        if (!params.empty()) params += ';';
        params += p;
    };
    if (!from) {
        add("0");
        if (to.bold) add("1");
        if (to.underline) add("4");
        if (to.blink) add("5");
        add(to.foreground);
        add(to.background);
    } else {
        if (from->bold != to.bold) add(to.bold ? "1" : "22");
        if (from->underline != to.underline) add(to.underline ? "4" : "24");
        if (from->blink != to.blink) add(to.blink ? "5" : "25");
        if (from->foreground != to.foreground) add(to.foreground);
        if (from->background != to.background) add(to.background);
    }
    if (!params.empty()) out += "\x1b[" + params + "m";
}

std::uint16_t cellValue(const ConsoleState& s, std::size_t i) {
    return static_cast<std::uint16_t>(s.cells[2 * i] | (s.cells[2 * i + 1] << 8));
}

}  // namespace

Pen penFor(std::uint8_t attribute, ColourMode mode) {
    const int foreground = attribute & 15;
    const int background = (attribute >> 4) & 7;
    Pen pen;
    pen.blink = (attribute & 0x80) != 0;
    if (mode != ColourMode::Monochrome) {
        pen.foreground = foregroundCode(foreground, mode);
        pen.background = backgroundCode(background, mode);
        return pen;
    }
    // A monochrome display knows normal, bright, underlined, reverse and
    // invisible, each optionally blinking.
    const bool bright = (foreground & 8) != 0;
    if (background == 7 && (foreground & 7) == 0) {
        pen.foreground = bright ? "90" : "30";
        pen.background = "47";
    } else if (background == 0 && (foreground & 7) == 0) {
        pen.foreground = bright ? "90" : "30";
        pen.background = "40";
    } else {
        pen.foreground = bright ? "97" : "37";
        pen.background = "40";
        pen.bold = bright;
        pen.underline = (foreground & 7) == 1;
    }
    return pen;
}

void Renderer::invalidate() {
    repaintAll_ = true;
    pen_.reset();
    cursor_.reset();
    cursorVisible_.reset();
}

void Renderer::adopt(const ConsoleState& state) {
    for (std::size_t i = 0; i < kCellCount; ++i) shown_[i] = cellValue(state, i);
    known_ = state.owned;
    if (state.cursorPlaced) cursor_ = {state.row, state.pendingWrap ? kColumns : state.column};
    cursorVisible_ = state.cursorVisible;
}

void Renderer::moveTo(std::string& out, int row, int column) {
    if (cursor_ && cursor_->first == row) {
        const int gap = column - cursor_->second;
        if (gap == 0) return;
        if (gap > 0) {
            out += gap == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(gap) + "C";
            cursor_->second = column;
            return;
        }
    }
    out += "\x1b[" + std::to_string(row);
    if (column != 1) out += ";" + std::to_string(column);
    out += "H";
    cursor_ = {row, column};
}

void Renderer::setPen(std::string& out, std::uint8_t attribute) {
    const Pen pen = penFor(attribute, mode_);
    if (pen_ && *pen_ == pen) return;
    appendSgrDiff(out, pen_, pen);
    pen_ = pen;
}

std::string Renderer::render(const ConsoleState& state) {
    std::string out;
    if (!started_) {
        out += "\x1b[?7l";  // no automatic wrap: column 80 of row 25 never scrolls
        started_ = true;
    }
    std::bitset<kCellCount> send;
    for (std::size_t i = 0; i < kCellCount; ++i) {
        if (repaintAll_ || (state.owned[i] && (!known_[i] || shown_[i] != cellValue(state, i)))) {
            send.set(i);
        }
    }
    // When the whole screen is to be drawn and most of it is blanks in one
    // attribute, erasing the screen in that attribute first is cheaper.
    if (send.count() == kCellCount && state.owned.all()) {
        std::array<int, 256> blanks{};
        for (std::size_t i = 0; i < kCellCount; ++i) {
            if (state.cells[2 * i] == ' ') ++blanks[state.cells[2 * i + 1]];
        }
        const auto most = std::max_element(blanks.begin(), blanks.end());
        if (*most > 160) {
            const auto attribute = static_cast<std::uint8_t>(most - blanks.begin());
            setPen(out, attribute);
            out += "\x1b[H\x1b[2J";
            cursor_ = {1, 1};
            const auto blank = static_cast<std::uint16_t>(' ' | (attribute << 8));
            for (std::size_t i = 0; i < kCellCount; ++i) {
                shown_[i] = blank;
                known_.set(i);
                if (cellValue(state, i) == blank) send.reset(i);
            }
        }
    }
    // A program that has not placed the cursor leaves it where the shell had it.
    const bool keepShellCursor = !state.cursorPlaced && send.any();
    if (keepShellCursor) out += "\x1b" "7";

    for (int row = 1; row <= kRows; ++row) {
        int column = 1;
        while (column <= kColumns) {
            const std::size_t i = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
            if (!send[i]) {
                ++column;
                continue;
            }
            const std::uint8_t ch = state.cells[2 * i];
            const std::uint8_t attribute = state.cells[2 * i + 1];
            // A run of blanks in one attribute is erased in one go.
            int run = 1;
            while (column + run <= kColumns && send[i + run] && state.cells[2 * (i + run)] == ' ' &&
                   state.cells[2 * (i + run) + 1] == attribute) {
                ++run;
            }
            moveTo(out, row, column);
            setPen(out, attribute);
            if (ch == ' ' && run >= 12) {
                out += "\x1b[" + std::to_string(run) + "X";
                for (std::size_t k = i; k < i + static_cast<std::size_t>(run); ++k) {
                    shown_[k] = cellValue(state, k);
                    known_.set(k);
                }
                column += run;
                continue;
            }
            appendUtf8(out, cp437ToUnicode(ch));
            shown_[i] = cellValue(state, i);
            known_.set(i);
            if (column == kColumns) {
                cursor_.reset();  // the terminal's cursor stays on column 80
            } else {
                cursor_ = {row, column + 1};
            }
            ++column;
        }
    }
    repaintAll_ = false;

    if (keepShellCursor) {
        out += "\x1b" "8";
        cursor_.reset();
        pen_.reset();
    } else if (state.cursorPlaced) {
        moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    }
    if (!cursorVisible_ || *cursorVisible_ != state.cursorVisible) {
        out += state.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
        cursorVisible_ = state.cursorVisible;
    }
    return out;
}

std::string Renderer::leaveSequence(const ConsoleState& state, bool showCursor) {
    std::string out = "\x1b[0m";
    pen_.reset();
    if (state.cursorPlaced) moveTo(out, state.row, state.pendingWrap ? kColumns : state.column);
    if (showCursor) {
        out += "\x1b[?25h";
        cursorVisible_ = true;
    }
    out += "\x1b[?7h";
    started_ = false;
    return out;
}

}  // namespace rvt
