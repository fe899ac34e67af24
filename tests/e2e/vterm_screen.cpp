#include "vterm_screen.h"

#include <vterm.h>

#include <utility>

#include "console/cp437.h"


namespace rvt::test {

namespace {

int moveCursor(VTermPos pos, VTermPos, int, void* user) {
    static_cast<VtermScreen*>(user)->cursorMoved(pos.row + 1, pos.col + 1);
    return 1;
}

int termProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VtermScreen*>(user)->cursorShown(value->boolean != 0);
    return 1;
}

const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, moveCursor, termProp, nullptr, nullptr, nullptr, nullptr,
};

Colour colourOf(const VTermColor& c, bool foreground) {
    Colour out;
    out.isDefault = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        out.indexed = true;
        out.index = c.indexed.idx;
    } else {
        out.indexed = false;
        out.rgb = (static_cast<std::uint32_t>(c.rgb.red) << 16) | (c.rgb.green << 8) | c.rgb.blue;
    }
    return out;
}

}  // namespace

ShownCell asSeen(ShownCell cell) {
    if (cell.reverse) std::swap(cell.foreground, cell.background), cell.reverse = false;
    // A bold base colour shows as its bright one; the default colour stays.
    constexpr int kBaseColours = 8;
    Colour& fg = cell.foreground;
    if (cell.bold && fg.indexed && !fg.isDefault && fg.index < kBaseColours) fg.index += kBaseColours;
    return cell;
}

int ansiIndexOfPc(int pc) {
    static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (pc & 8) + kMap[pc & 7];
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

ShownCell VtermScreen::cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    ShownCell out;
    out.glyph = c.chars[0] == 0 ? U' ' : c.chars[0];
    out.foreground = colourOf(c.fg, true);
    out.background = colourOf(c.bg, false);
    out.blink = c.attrs.blink;
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    return out;
}

std::string VtermScreen::rowText(int row, int fromColumn, int toColumn) const {
    if (toColumn == 0) toColumn = columns_;
    std::string out;
    for (int c = fromColumn; c <= toColumn; ++c) appendUtf8(out, cell(row, c).glyph);
    return out;
}

bool VtermScreen::shows(int row, int column, char32_t glyph, std::uint8_t attribute) const {
    const ShownCell c = cell(row, column);
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    const bool blink = (attribute & 0x80) != 0;
    return c.glyph == glyph && c.foreground.indexed && !c.foreground.isDefault &&
           c.foreground.index == ansiIndexOfPc(fg) && c.background.indexed && !c.background.isDefault &&
           c.background.index == ansiIndexOfPc(bg) && c.blink == blink;
}

bool VtermScreen::showsTerminalsOwn(int row, int column, char32_t glyph) const {
    const ShownCell c = cell(row, column);
    return c.glyph == glyph && c.foreground.isDefault && c.background.isDefault && !c.blink;
}

namespace {

// A blank shows only its background: its foreground, blinking and boldness
// cannot be seen.
bool blank(char32_t glyph) { return glyph == U' '; }

}  // namespace

bool VtermScreen::looksLike(int row, int column, char32_t glyph, std::uint8_t attribute) const {
    const ShownCell c = asSeen(cell(row, column));
    const bool blink = (attribute & 0x80) != 0;
    const Colour background{.index = ansiIndexOfPc((attribute >> 4) & 7)};
    const Colour foreground{.index = ansiIndexOfPc(attribute & 15)};
    if (c.glyph != glyph || c.background != background) return false;
    return blank(glyph) || (c.foreground == foreground && c.blink == blink);
}

bool VtermScreen::looksLikeTerminalsOwn(int row, int column, char32_t glyph) const {
    const ShownCell c = asSeen(cell(row, column));
    return c.glyph == glyph && c.background.isDefault && (blank(glyph) || (c.foreground.isDefault && !c.blink));
}

}  // namespace rvt::test
