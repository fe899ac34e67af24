#include "vterm_screen.h"

#include <vterm.h>

#include <cstdlib>
#include <utility>

#include "text/cp437.h"
#include "text/utf8.h"
#include "pc_colours.h"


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

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::resize(int rows, int columns) {
    vterm_set_size(vt_, rows, columns);
    rows_ = rows;
    columns_ = columns;
}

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
    out.reverse = c.attrs.reverse != 0;
    return out;
}

std::string VtermScreen::rowText(int row, int fromColumn, int toColumn) const {
    if (toColumn == 0) toColumn = columns_;
    std::string out;
    for (int c = fromColumn; c <= toColumn; ++c) appendUtf8(out, cell(row, c).glyph);
    return out;
}

namespace {

// A blank shows only its background: its foreground, blinking and boldness
// cannot be seen.
bool blank(char32_t glyph) { return glyph == U' '; }

}  // namespace

bool VtermScreen::shows(int row, int column, char32_t glyph, std::uint8_t attribute, Look look) const {
    const ShownCell c = cell(row, column);
    const int fg = attribute & 15;
    const int bg = (attribute >> 4) & 7;
    const bool blink = (attribute & 0x80) != 0;
    if (look != Look::Monochrome) {
        const bool eight = look == Look::EightColours;
        // A blank shows only its background.
        if (blank(glyph)) {
            return c.glyph == glyph && !c.reverse && !c.underline && c.background.indexed && !c.background.isDefault &&
                   c.background.index == terminalColourOfPc(bg);
        }
        return c.glyph == glyph && c.foreground.indexed && !c.foreground.isDefault &&
               c.foreground.index == terminalColourOfPc(eight ? fg & 7 : fg) && c.background.indexed &&
               !c.background.isDefault && c.background.index == terminalColourOfPc(bg) && c.blink == blink &&
               (!eight || c.bold == ((fg & 8) != 0));
    }
    const bool reverse = (fg & 7) == 0 && bg == 7;
    const bool bold = !reverse && (fg & 8) != 0 && !((fg & 7) == 0 && bg == 0);
    const bool underline = !reverse && (fg & 7) == 1 && !((fg & 7) == 0 && bg == 0);
    // A plain blank shows neither boldness nor blinking.
    if (blank(glyph) && !reverse && !underline) {
        return c.glyph == glyph && c.foreground.isDefault && c.background.isDefault && !c.reverse && !c.underline;
    }
    return c.glyph == glyph && c.foreground.isDefault && c.background.isDefault && c.reverse == reverse &&
           c.bold == bold && c.underline == underline && c.blink == ((attribute & 0x80) != 0);
}

void VtermScreen::setDefaultColours(std::uint32_t foreground, std::uint32_t background) {
    VTermColor fg;
    VTermColor bg;
    vterm_color_rgb(&fg, (foreground >> 16) & 0xFF, (foreground >> 8) & 0xFF, foreground & 0xFF);
    vterm_color_rgb(&bg, (background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &fg, &bg);
    vterm_screen_reset(screen_, 1);
}

std::uint32_t VtermScreen::shownColour(const Colour& colour, bool foreground) const {
    VTermColor c;
    if (colour.isDefault) {
        VTermColor fg;
        VTermColor bg;
        vterm_state_get_default_colors(vterm_obtain_state(vt_), &fg, &bg);
        c = foreground ? fg : bg;
    } else if (colour.indexed) {
        vterm_state_get_palette_color(vterm_obtain_state(vt_), colour.index, &c);
    } else {
        return colour.rgb;
    }
    vterm_screen_convert_color_to_rgb(screen_, &c);
    return (static_cast<std::uint32_t>(c.rgb.red) << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

bool VtermScreen::showsTerminalsOwn(int row, int column, char32_t glyph) const {
    const ShownCell c = cell(row, column);
    return c.glyph == glyph && c.foreground.isDefault && c.background.isDefault && !c.blink;
}

namespace {

// The colour of one of the 240 upper colours of a 256-colour terminal, by
// the values every such terminal uses (xterm's): a 6 x 6 x 6 cube, then 24
// greys.
std::uint32_t rgbOf256Colour(int index) {
    constexpr int kCubeStart = 16, kGreysStart = 232;
    constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    if (index >= kGreysStart) {
        const std::uint32_t grey = 8 + 10 * static_cast<std::uint32_t>(index - kGreysStart);
        return grey << 16 | grey << 8 | grey;
    }
    const int cube = index - kCubeStart;
    return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

}  // namespace

bool VtermScreen::looksLikePcColour(const Colour& shown, int pcColour) const {
    if (shown.isDefault) return false;
    // One of the terminal's sixteen colours: the one that stands for the PC
    // colour, whatever the terminal's palette makes of it.
    constexpr int kTerminalColours = 16;
    if (shown.indexed && shown.index < kTerminalColours) return shown.index == terminalColourOfPc(pcColour);
    // A colour by its value (24-bit, or the nearest of 256 where a terminal
    // passes 24-bit colour on to one that lacks it): close to the PC's own.
    // The 256-colour cube's levels lie at most 10 apart from the PC's.
    constexpr int kNearEnough = 16;
    const std::uint32_t got = shown.indexed ? rgbOf256Colour(shown.index) : shown.rgb;
    const std::uint32_t want = kPcPalette[static_cast<std::size_t>(pcColour)];
    for (int shift : {16, 8, 0}) {
        const int difference = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(difference) > kNearEnough) return false;
    }
    return true;
}

bool VtermScreen::looksLike(int row, int column, char32_t glyph, std::uint8_t attribute) const {
    const ShownCell shown = cell(row, column);
    const bool blink = (attribute & 0x80) != 0;
    if (glyph == U'\u2588' && shown.glyph == U' ' && shown.reverse) {
        // The full block where no character shows one: a blank in reverse
        // video, all in the block's colour (a bold base colour bright, as
        // terminals brighten it before they swap the colours).
        Colour colour = shown.foreground;
        constexpr int kBaseColours = 8;
        if (shown.bold && colour.indexed && !colour.isDefault && colour.index < kBaseColours) colour.index += kBaseColours;
        return looksLikePcColour(colour, attribute & 15) && shown.blink == blink;
    }
    const ShownCell c = asSeen(shown);
    if (c.glyph != glyph || !looksLikePcColour(c.background, (attribute >> 4) & 7)) return false;
    return blank(glyph) || (looksLikePcColour(c.foreground, attribute & 15) && c.blink == blink);
}

bool VtermScreen::looksLikeTerminalsOwn(int row, int column, char32_t glyph) const {
    const ShownCell c = asSeen(cell(row, column));
    return c.glyph == glyph && c.background.isDefault && (blank(glyph) || (c.foreground.isDefault && !c.blink));
}

}  // namespace rvt::test
