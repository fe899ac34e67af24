#include "text/report_text.h"

#include "text/utf8.h"

namespace rvt {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const char escaped[4] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    out.append(escaped, sizeof escaped);
}

// C0 controls and DEL.
bool isAsciiControl(char32_t c) { return c < 0x20 || c == 0x7F; }
// U+0080 to U+009F: the C1 controls, which terminals may obey.
bool isC1Control(char32_t c) { return c >= 0x80 && c < 0xA0; }

}  // namespace

std::string printable(std::string_view text, std::size_t longest) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (characters++ == longest) return out + "...";
        const Utf8Character c = firstUtf8Character(text.substr(i));
        const bool shown = c.kind == Utf8Character::Kind::Complete && !isAsciiControl(c.codePoint) &&
                           !isC1Control(c.codePoint);
        if (shown) {
            out.append(text.substr(i, c.length));
            i += c.length;
        } else if (c.kind == Utf8Character::Kind::Complete) {
            // A control character: each of its bytes escaped, one character.
            for (std::size_t k = 0; k < c.length; ++k) appendEscaped(out, static_cast<unsigned char>(text[i + k]));
            i += c.length;
        } else {
            // A byte that is no UTF-8, escaped alone: what follows it is
            // read afresh.
            appendEscaped(out, static_cast<unsigned char>(text[i]));
            ++i;
        }
    }
    return out;
}

std::string printable(std::string_view text) { return printable(text, std::string_view::npos); }

void appendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            appendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

}  // namespace rvt
