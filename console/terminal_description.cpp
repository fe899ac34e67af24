/*
 * Fills in terminfo capability strings with numbers and holds the tables that tie each capability
 * name to a TerminalDescription member, a built-in ANSI value and its place in a loaded entry. The
 * expand overloads with one or two numbers first try a single pass of their own, and go to the
 * terminfo library's interpreter only when that pass meets a form it doesn't handle. What the
 * interpreter returns then has its padding removed. The tables also drive plainAnsiTerminal, which
 * copies their ANSI column into a fresh description. The functions here keep no state between
 * calls.
 */
#include "console/terminal_description.h"

#include <charconv>
#include <limits>
#include <string_view>

#include <term.h>

#include "terminfo_library.h"

namespace rvt {

namespace {

// Drops the padding specifications ($<5>, $<2*/>) that a capability may
// carry.
std::size_t paddingAt(const char* p);

// A null pointer gives an empty string, so a library result can be passed in unchecked.
std::string withoutPadding(const char* expanded) {
    std::string out;
    if (!expanded) return out;
    for (const char* p = expanded; *p; ++p) {
        if (const std::size_t padding = paddingAt(p)) {
            // One less than the length, because the loop's own ++p steps over the closing '>'.
            p += padding - 1;
            continue;
        }
        out.push_back(*p);
    }
    return out;
}

// The length of a padding specification ($<5>, $<2*/>) at `p`, or 0.
std::size_t paddingAt(const char* p) {
    if (p[0] != '$' || p[1] != '<') return 0;
    const char* end = p + 2;
    while (*end && ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/')) ++end;
    return *end == '>' ? static_cast<std::size_t>(end - p) + 1 : 0;
}

// The plain form filled in with the first `passed` of the two parameters;
// a capability that reads one more has no plain form.
std::optional<std::string> plainFormWith(const std::string& capability, int p1, int p2, int passed) {
    // One pass in the order the terminfo library's interpreter takes: %i
    // adds one to both parameters from where it stands.
    std::string out;
    // A local copy, so that %i can change the values: with "%i%p1%d;%p2%d", 4 and 9 come out as
    // "5;10".
    int parameters[2] = {p1, p2};
    const char* p = capability.c_str();
    while (*p) {
        // Tested before the plain-text branch, which would otherwise copy the '$' and what follows
        // it.
        if (const std::size_t padding = paddingAt(p)) {
            p += padding;
            continue;
        }
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        if (p[1] == '%') {
            out.push_back('%');
            p += 2;
        } else if (p[1] == 'i') {
            ++parameters[0];
            ++parameters[1];
            p += 2;
        } else if (p[1] == 'p' && (p[2] == '1' || p[2] == '2') && p[2] - '0' <= passed && p[3] == '%' && p[4] == 'd') {
            // digits10 is 9 for a 32-bit int, so the buffer holds 11 characters: ten digits and a
            // minus sign. to_chars writes no terminator, and append takes the end pointer instead.
            char digits[std::numeric_limits<int>::digits10 + 2];
            out.append(digits, std::to_chars(digits, digits + sizeof digits, parameters[p[2] - '1']).ptr);
            p += 5;
        } else {
            // Whatever has been built so far is discarded, so a caller never gets a half-expanded
            // sequence. A % at the very end lands here too.
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> expandPlainForm(const std::string& capability, int p1) {
    // The 0 only fills the second slot: with one parameter passed, %p2 is refused before it could
    // be printed.
    return plainFormWith(capability, p1, 0, 1);
}

std::optional<std::string> expandPlainForm(const std::string& capability, int p1, int p2) {
    return plainFormWith(capability, p1, p2, 2);
}

// Walks the capability without expanding it, and answers false when it reads a parameter beyond
// `passed` or handles one as a string. With `passed` 2, "%p3%d" is refused; text without
// parameters is accepted.
bool takesNumbers(const std::string& capability, int passed) {
    const std::size_t n = capability.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (capability[i] != '%') continue;
        if (++i >= n) return true;  // a lone % at the end is written as it is
        char c = capability[i];
        if (c == 'p') {
            if (++i >= n) return false;
            const int number = capability[i] - '0';
            if (number < 1 || number > passed) return false;
        } else if (c == 'P' || c == 'g') {
            // Stepping over the name keeps it from being read as anything else; the loop's ++i
            // then moves past it.
            ++i;  // a variable's name
        } else if (c == '\'') {
            // Lands on the closing quote, so a constant such as %'%' doesn't have its character
            // taken for the start of another operation.
            i += 2;  // a character constant: %'c'
        } else if (c == '{') {
            while (i < n && capability[i] != '}') ++i;
        } else if (c == 'l' || c == 's') {
            // %l takes the length of a string and %s prints one, so the parameter would have to be
            // a pointer, not a number.
            return false;
        } else if (c == ':' || c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9')) {
            // A formatted conversion: flags, width and precision, then its kind.
            if (c == ':') ++i;
            while (i < n && std::string_view("-+# .0123456789").find(capability[i]) != std::string_view::npos) ++i;
            // In "%:-5s" the colon, flag and width are skipped and the 's' refuses it; "%02d"
            // stops at 'd' and passes.
            if (i >= n || capability[i] == 's') return false;
        }
    }
    return true;
}

std::optional<char> TerminalDescription::lineDrawingCharacter(char key) const {
    // A character from the set means nothing unless the terminal can be switched into the set and
    // back out.
    if (enterLineDrawing.empty() || exitLineDrawing.empty()) return std::nullopt;
    // The bound i + 1 leaves out an unpaired last character. With "qaxb", the key 'x' matches at
    // index 2 and gives 'b'; the first match wins.
    for (std::size_t i = 0; i + 1 < lineDrawingPairs.size(); i += 2) {
        if (lineDrawingPairs[i] == key) return lineDrawingPairs[i + 1];
    }
    return std::nullopt;
}

LocaleCharacters asciiCharacters() {
    LocaleCharacters c;
    // `narrow` keeps its empty strings, which mark every glyph as one the character set lacks.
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
// From here on, cursor_address reads as kPlaces.Strings[10], which is the constant 10. The tables
// below rely on this, so the definition must stay above them.
#define CUR kPlaces.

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

// The count must equal the number of rows: a missing row would leave a null member pointer for
// plainAnsiTerminal to write through. An empty ANSI value means the built-in terminal lacks that
// capability.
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

// Members without a table row, such as directColour, keep the defaults of the struct.
TerminalDescription plainAnsiTerminal() {
    TerminalDescription t;
    t.name = "ansi";
    for (const auto& c : kFlagCapabilities) t.*c.member = c.ansi;
    for (const auto& c : kNumberCapabilities) t.*c.member = c.ansi;
    for (const auto& c : kStringCapabilities) t.*c.member = c.ansi;
    return t;
}

// Only padding is removed here; % sequences are left as they stand, since there is nothing to fill
// in.
std::string expand(const std::string& capability) { return withoutPadding(capability.c_str()); }

std::string expand(const std::string& capability, int p1) {
    if (auto plain = expandPlainForm(capability, p1)) return std::move(*plain);
    return withoutPadding(terminfoFillIn()(capability.c_str(), p1));
}

std::string expand(const std::string& capability, int p1, int p2) {
    if (auto plain = expandPlainForm(capability, p1, p2)) return std::move(*plain);
    return withoutPadding(terminfoFillIn()(capability.c_str(), p1, p2));
}

// Goes straight to the library, because the plain form knows only the first two parameters.
std::string expand(const std::string& capability, int p1, int p2, int p3) {
    return withoutPadding(terminfoFillIn()(capability.c_str(), p1, p2, p3));
}

}  // namespace rvt
