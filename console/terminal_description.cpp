/*
 * Ties the names of terminal capabilities to the fields that hold them, and turns a stored
 * capability into the bytes to send. Three constant tables, for flags, numbers and strings, give
 * each row its terminfo name, its field, its value on the plain ANSI terminal and its place in the
 * terminfo library's own tables. The ANSI description is built by walking them, so a new
 * capability needs a field and a row. The expansion functions work on the strings alone and keep
 * no state between calls.
 */
#include "console/terminal_description.h"


#include <term.h>

#include "terminfo_parameters.h"

namespace rvt {

// Tells whether a capability can be expanded from `passed` numbers alone. The cup string of the
// ANSI terminal reads %p1 and %p2, so it passes with 2 and fails with 1. One that names no
// parameter fails too, since the numbers given would go unused.
bool takesNumbers(const std::string& capability, int passed) {
    const ParameterisedForm form(capability);
    return !form.takesText() && !form.namesNoParameter() && form.highestParameter() <= passed &&
           !form.mayPopAnEmptyStack();
}

std::optional<char> TerminalDescription::lineDrawingCharacter(char key) const {
    // The character means a line only between the sequences that switch the set on and off, so
    // lacking either one counts as having no line drawing.
    if (enterLineDrawing.empty() || exitLineDrawing.empty()) return std::nullopt;
    // Testing i + 1 keeps both reads inside the string: an odd last character is ignored, and an
    // empty string ends the loop at once. Of duplicate keys the first wins.
    for (std::size_t i = 0; i + 1 < lineDrawingPairs.size(); i += 2) {
        if (lineDrawingPairs[i] == key) return lineDrawingPairs[i + 1];
    }
    return std::nullopt;
}

LocaleCharacters asciiCharacters() {
    LocaleCharacters c;
    // Must be set, as the default is true; the narrow table stays empty, which stands for no
    // glyphs.
    c.utf8 = false;
    return c;
}

using P = CapabilityParameters;
using T = TerminalDescription;

// term.h names each standard capability by its place in the loaded entry's
// tables (cursor_address is `CUR Strings[10]`). With CUR standing for tables
// that give back the place they are indexed with, the same names give the
// places, at compile time, from the terminfo library's own header.
struct PlaceOf {
    constexpr std::size_t operator[](std::size_t place) const { return place; }
};
struct Places {
    PlaceOf Booleans, Numbers, Strings;
};
constexpr Places kPlaces{};
#undef CUR
// The names expand where they are used, so this has to stand after term.h and before the tables:
// cursor_address below becomes kPlaces.Strings[10], which is 10. From here on these names no
// longer read the loaded entry.
#define CUR kPlaces.

// kExtended stands where term.h has no name for the capability, as with XT here and setrgbf below.
const std::array<FlagCapability, 4> kFlagCapabilities = {{
    {"am", &T::automaticMargins, true, auto_right_margin},
    {"bce", &T::backColourErase, false, back_color_erase},
    {"XT", &T::xtermLike, false, kExtended},
    {"msgr", &T::movesInAttributes, true, move_standout_mode},
}};

const std::array<NumberCapability, 2> kNumberCapabilities = {{
    {"colors", &T::colours, 8, max_colors},
    {"ncv", &T::noColourVideo, 0, no_color_video},
}};

// The count must match the rows: a larger one still compiles and leaves empty rows, whose member
// plainAnsiTerminal would follow. The ANSI colour forms put the number right after a 3 or 4, so
// colour 4 gives ESC[34m; they hold for 0 to 7, in step with the 8 colours above.
const std::array<StringCapability, 42> kStringCapabilities = {{
    {"cup", &T::cursorAddress, P::RowAndColumn, "\x1b[%i%p1%d;%p2%dH", cursor_address},
    {"hpa", &T::columnAddress, P::Count, "", column_address},
    {"vpa", &T::rowAddress, P::Count, "", row_address},
    {"home", &T::cursorHome, P::None, "\x1b[H", cursor_home},
    {"cr", &T::carriageReturn, P::None, "\r", carriage_return},
    {"cuf1", &T::cursorRight, P::None, "\x1b[C", cursor_right},
    {"cuf", &T::parmRight, P::Count, "\x1b[%p1%dC", parm_right_cursor},
    {"cub1", &T::cursorLeft, P::None, "\x1b[D", cursor_left},
    {"cub", &T::parmLeft, P::Count, "\x1b[%p1%dD", parm_left_cursor},
    {"cud1", &T::cursorDown, P::None, "\x1b[B", cursor_down},
    {"cud", &T::parmDown, P::Count, "\x1b[%p1%dB", parm_down_cursor},
    {"cuu1", &T::cursorUp, P::None, "\x1b[A", cursor_up},
    {"cuu", &T::parmUp, P::Count, "\x1b[%p1%dA", parm_up_cursor},
    {"sc", &T::saveCursor, P::None, "", save_cursor},
    {"rc", &T::restoreCursor, P::None, "", restore_cursor},
    {"civis", &T::hideCursor, P::None, "", cursor_invisible},
    {"cnorm", &T::showCursor, P::None, "", cursor_normal},
    {"rmam", &T::marginsOff, P::None, "", exit_am_mode},
    {"smam", &T::marginsOn, P::None, "", enter_am_mode},
    {"setaf", &T::setForeground, P::Colour, "\x1b[3%p1%dm", set_a_foreground},
    {"setab", &T::setBackground, P::Colour, "\x1b[4%p1%dm", set_a_background},
    {"setrgbf", &T::setRgbForeground, P::RedGreenBlue, "", kExtended},
    {"setrgbb", &T::setRgbBackground, P::RedGreenBlue, "", kExtended},
    {"bold", &T::bold, P::None, "\x1b[1m", enter_bold_mode},
    {"blink", &T::blink, P::None, "\x1b[5m", enter_blink_mode},
    {"rev", &T::reverse, P::None, "\x1b[7m", enter_reverse_mode},
    {"smul", &T::underline, P::None, "\x1b[4m", enter_underline_mode},
    {"sgr0", &T::attributesOff, P::None, "\x1b[0m", exit_attribute_mode},
    {"ech", &T::eraseCharacters, P::Count, "", erase_chars},
    {"el", &T::clearToLineEnd, P::None, "\x1b[K", clr_eol},
    {"ed", &T::clearToScreenEnd, P::None, "\x1b[J", clr_eos},
    {"clear", &T::clearScreen, P::None, "\x1b[H\x1b[J", clear_screen},
    {"rep", &T::repeatCharacter, P::CharacterCount, "", repeat_char},
    {"ich1", &T::insertCharacter, P::None, "", insert_character},
    {"ich", &T::parmInsert, P::Count, "\x1b[%p1%d@", parm_ich},
    {"smir", &T::enterInsert, P::None, "", enter_insert_mode},
    {"rmir", &T::exitInsert, P::None, "", exit_insert_mode},
    {"acsc", &T::lineDrawingPairs, P::NotASequence, "", acs_chars},
    {"smacs", &T::enterLineDrawing, P::None, "", enter_alt_charset_mode},
    {"rmacs", &T::exitLineDrawing, P::None, "", exit_alt_charset_mode},
    {"enacs", &T::enableLineDrawing, P::None, "", ena_acs},
    {"bel", &T::bellSignal, P::None, "\a", bell},
}};

// Fields without a row, such as directColour, keep the defaults of the struct.
TerminalDescription plainAnsiTerminal() {
    TerminalDescription t;
    t.name = "ansi";
    for (const auto& c : kFlagCapabilities) t.*c.member = c.ansi;
    for (const auto& c : kNumberCapabilities) t.*c.member = c.ansi;
    for (const auto& c : kStringCapabilities) t.*c.member = c.ansi;
    return t;
}

// Read as the entry's C string: up to a 0 byte.
std::string expand(const std::string& capability) { return withoutPadding(capability.c_str()); }

std::string expand(const std::string& capability, int p1) { return ParameterisedForm(capability).expansion({p1}); }

// Parameters go in the order the capability numbers them, for cup the row first. Its %i counts
// from one, so 4 and 9 give ESC[5;10H.
std::string expand(const std::string& capability, int p1, int p2) {
    return ParameterisedForm(capability).expansion({p1, p2});
}

std::string expand(const std::string& capability, int p1, int p2, int p3) {
    return ParameterisedForm(capability).expansion({p1, p2, p3});
}

}  // namespace rvt
