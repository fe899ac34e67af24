#include "terminal_description.h"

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

TerminalDescription plainAnsiTerminal() {
    TerminalDescription t;
    t.name = "ansi";
    t.automaticMargins = true;
    t.colours = 8;
    t.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    t.cursorHome = "\x1b[H";
    t.carriageReturn = "\r";
    t.cursorRight = "\x1b[C";
    t.parmRight = "\x1b[%p1%dC";
    t.cursorLeft = "\x1b[D";
    t.parmLeft = "\x1b[%p1%dD";
    t.cursorDown = "\x1b[B";
    t.parmDown = "\x1b[%p1%dB";
    t.cursorUp = "\x1b[A";
    t.parmUp = "\x1b[%p1%dA";
    t.setForeground = "\x1b[3%p1%dm";
    t.setBackground = "\x1b[4%p1%dm";
    t.bold = "\x1b[1m";
    t.blink = "\x1b[5m";
    t.reverse = "\x1b[7m";
    t.underline = "\x1b[4m";
    t.attributesOff = "\x1b[0m";
    t.clearToLineEnd = "\x1b[K";
    t.clearToScreenEnd = "\x1b[J";
    t.clearScreen = "\x1b[H\x1b[J";
    t.parmInsert = "\x1b[%p1%d@";
    t.bellSignal = "\a";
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
