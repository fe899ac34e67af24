#include "console/terminal_description.h"

#include <string_view>

#include <term.h>

namespace rvt {

namespace {

// Drops the padding specifications ($<5>, $<2*/>) that a capability may
// carry.
std::size_t paddingAt(const char* p);

std::string withoutPadding(const char* expanded) {
    std::string out;
    if (!expanded) return out;
    for (const char* p = expanded; *p; ++p) {
        if (const std::size_t padding = paddingAt(p)) {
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
    int parameters[2] = {p1, p2};
    const char* p = capability.c_str();
    while (*p) {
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
            out += std::to_string(parameters[p[2] - '1']);
            p += 5;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> expandPlainForm(const std::string& capability, int p1) {
    return plainFormWith(capability, p1, 0, 1);
}

std::optional<std::string> expandPlainForm(const std::string& capability, int p1, int p2) {
    return plainFormWith(capability, p1, p2, 2);
}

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
            ++i;  // a variable's name
        } else if (c == '\'') {
            i += 2;  // a character constant: %'c'
        } else if (c == '{') {
            while (i < n && capability[i] != '}') ++i;
        } else if (c == 'l' || c == 's') {
            return false;
        } else if (c == ':' || c == '#' || c == ' ' || c == '.' || (c >= '0' && c <= '9')) {
            // A formatted conversion: flags, width and precision, then its kind.
            if (c == ':') ++i;
            while (i < n && std::string_view("-+# .0123456789").find(capability[i]) != std::string_view::npos) ++i;
            if (i >= n || capability[i] == 's') return false;
        }
    }
    return true;
}

std::optional<char> TerminalDescription::lineDrawingCharacter(char key) const {
    if (enterLineDrawing.empty() || exitLineDrawing.empty()) return std::nullopt;
    for (std::size_t i = 0; i + 1 < lineDrawingPairs.size(); i += 2) {
        if (lineDrawingPairs[i] == key) return lineDrawingPairs[i + 1];
    }
    return std::nullopt;
}

LocaleCharacters asciiCharacters() {
    LocaleCharacters c;
    c.utf8 = false;
    return c;
}

using P = CapabilityParameters;
using T = TerminalDescription;

const std::array<FlagCapability, 4> kFlagCapabilities = {{
    {"am", &T::automaticMargins, true},
    {"bce", &T::backColourErase, false},
    {"XT", &T::xtermLike, false},
    {"msgr", &T::movesInAttributes, true},
}};

const std::array<NumberCapability, 2> kNumberCapabilities = {{
    {"colors", &T::colours, 8},
    {"ncv", &T::noColourVideo, 0},
}};

const std::array<StringCapability, 42> kStringCapabilities = {{
    {"cup", &T::cursorAddress, P::RowAndColumn, "\x1b[%i%p1%d;%p2%dH"},
    {"hpa", &T::columnAddress, P::Count, ""},
    {"vpa", &T::rowAddress, P::Count, ""},
    {"home", &T::cursorHome, P::None, "\x1b[H"},
    {"cr", &T::carriageReturn, P::None, "\r"},
    {"cuf1", &T::cursorRight, P::None, "\x1b[C"},
    {"cuf", &T::parmRight, P::Count, "\x1b[%p1%dC"},
    {"cub1", &T::cursorLeft, P::None, "\x1b[D"},
    {"cub", &T::parmLeft, P::Count, "\x1b[%p1%dD"},
    {"cud1", &T::cursorDown, P::None, "\x1b[B"},
    {"cud", &T::parmDown, P::Count, "\x1b[%p1%dB"},
    {"cuu1", &T::cursorUp, P::None, "\x1b[A"},
    {"cuu", &T::parmUp, P::Count, "\x1b[%p1%dA"},
    {"sc", &T::saveCursor, P::None, ""},
    {"rc", &T::restoreCursor, P::None, ""},
    {"civis", &T::hideCursor, P::None, ""},
    {"cnorm", &T::showCursor, P::None, ""},
    {"rmam", &T::marginsOff, P::None, ""},
    {"smam", &T::marginsOn, P::None, ""},
    {"setaf", &T::setForeground, P::Colour, "\x1b[3%p1%dm"},
    {"setab", &T::setBackground, P::Colour, "\x1b[4%p1%dm"},
    {"setrgbf", &T::setRgbForeground, P::RedGreenBlue, ""},
    {"setrgbb", &T::setRgbBackground, P::RedGreenBlue, ""},
    {"bold", &T::bold, P::None, "\x1b[1m"},
    {"blink", &T::blink, P::None, "\x1b[5m"},
    {"rev", &T::reverse, P::None, "\x1b[7m"},
    {"smul", &T::underline, P::None, "\x1b[4m"},
    {"sgr0", &T::attributesOff, P::None, "\x1b[0m"},
    {"ech", &T::eraseCharacters, P::Count, ""},
    {"el", &T::clearToLineEnd, P::None, "\x1b[K"},
    {"ed", &T::clearToScreenEnd, P::None, "\x1b[J"},
    {"clear", &T::clearScreen, P::None, "\x1b[H\x1b[J"},
    {"rep", &T::repeatCharacter, P::CharacterCount, ""},
    {"ich1", &T::insertCharacter, P::None, ""},
    {"ich", &T::parmInsert, P::Count, "\x1b[%p1%d@"},
    {"smir", &T::enterInsert, P::None, ""},
    {"rmir", &T::exitInsert, P::None, ""},
    {"acsc", &T::lineDrawingPairs, P::NotASequence, ""},
    {"smacs", &T::enterLineDrawing, P::None, ""},
    {"rmacs", &T::exitLineDrawing, P::None, ""},
    {"enacs", &T::enableLineDrawing, P::None, ""},
    {"bel", &T::bellSignal, P::None, "\a"},
}};

TerminalDescription plainAnsiTerminal() {
    TerminalDescription t;
    t.name = "ansi";
    for (const auto& c : kFlagCapabilities) t.*c.member = c.ansi;
    for (const auto& c : kNumberCapabilities) t.*c.member = c.ansi;
    for (const auto& c : kStringCapabilities) t.*c.member = c.ansi;
    return t;
}

std::string expand(const std::string& capability) { return withoutPadding(capability.c_str()); }

std::string expand(const std::string& capability, int p1) {
    if (auto plain = expandPlainForm(capability, p1)) return std::move(*plain);
    return withoutPadding(tiparm(capability.c_str(), p1));
}

std::string expand(const std::string& capability, int p1, int p2) {
    if (auto plain = expandPlainForm(capability, p1, p2)) return std::move(*plain);
    return withoutPadding(tiparm(capability.c_str(), p1, p2));
}

std::string expand(const std::string& capability, int p1, int p2, int p3) {
    return withoutPadding(tiparm(capability.c_str(), p1, p2, p3));
}

}  // namespace rvt
