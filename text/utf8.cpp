/*
 * Turns code points into UTF-8 bytes and reads them back one character at a time. The decoder
 * takes the length of the form from the lead byte, gathers six bits from each continuation byte,
 * and only then checks the value, so a whole but forbidden form is reported with its full length.
 * Counting does no decoding and looks just for bytes that are no continuation. No state is kept
 * between calls.
 */
#include "text/utf8.h"

namespace rvt {

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// The length of the form a lead byte begins; 0 for a byte that begins none
// (C0 and C1 would begin only overlong forms, F5 to FF only ones beyond
// Unicode).
std::size_t formLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Character firstUtf8Character(std::string_view bytes) {
    using Kind = Utf8Character::Kind;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t length = formLength(lead);
    if (length == 0) return {Kind::NoLead, 0, 1};
    if (length == 1) return {Kind::Complete, lead, 1};
    // Keeps the value bits of the lead: for length 3 the mask is 0x0F, so E2 gives 2. With 94 and
    // 80 after it the value grows to 0x94 and then 0x2500.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        // Tested before bytes[k] is read, so a text that ends early is never read past its end.
        if (k == bytes.size()) return {Kind::Incomplete, 0, k};
        const auto byte = static_cast<unsigned char>(bytes[k]);
        if (!isContinuation(byte)) return {Kind::Broken, 0, k};
        cp = (cp << 6) | (byte & 0x3F);
    }
    // The shortest form of each length: a longer one is overlong.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 AF yields 0x2F, below the 0x800 where three bytes begin, so it is overlong.
    const bool overlong = cp < kShortest[length];
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return {Kind::Broken, 0, length};
    return {Kind::Complete, cp, length};
}

std::size_t utf8CharacterCount(std::string_view text) {
    std::size_t characters = 0;
    for (const char byte : text) characters += isContinuation(static_cast<unsigned char>(byte)) ? 0 : 1;
    return characters;
}

}  // namespace rvt
