#include "keydecoder.h"

#include <cctype>

#include "cp437.h"

namespace rvt {

namespace {

Key extended(int scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }
const Key kUnknownKey = extended(0);

// Scan codes of the letter keys, for Alt+letter.
constexpr unsigned char kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

Key finalKey(char final, int firstParameter) {
    switch (final) {
        case 'A': return extended(0x48);  // up
        case 'B': return extended(0x50);  // down
        case 'C': return extended(0x4D);  // right
        case 'D': return extended(0x4B);  // left
        case 'H': return extended(0x47);  // home
        case 'F': return extended(0x4F);  // end
        case 'P': return extended(0x3B);  // F1
        case 'Q': return extended(0x3C);
        case 'R': return extended(0x3D);
        case 'S': return extended(0x3E);  // F4
        case '~':
            switch (firstParameter) {
                case 1: case 7: return extended(0x47);
                case 2: return extended(0x52);  // insert
                case 3: return extended(0x53);  // delete
                case 4: case 8: return extended(0x4F);
                case 5: return extended(0x49);  // page up
                case 6: return extended(0x51);  // page down
                case 11: return extended(0x3B);
                case 12: return extended(0x3C);
                case 13: return extended(0x3D);
                case 14: return extended(0x3E);
                case 15: return extended(0x3F);
                case 17: return extended(0x40);
                case 18: return extended(0x41);
                case 19: return extended(0x42);
                case 20: return extended(0x43);
                case 21: return extended(0x44);
                case 23: return extended(0x85);
                case 24: return extended(0x86);
                default: return kUnknownKey;
            }
        default: return kUnknownKey;
    }
}

// Length of a complete UTF-8 sequence from its first byte; 0 if not a lead byte.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) return;
    buffer_.erase(0, taken_);
    taken_ = 0;
    buffer_.append(bytes);
    lastByte_ = now;
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (!pending()) return std::nullopt;
    return lastByte_ + kEscapeWait;
}

std::optional<Key> KeyDecoder::next(Clock::time_point now) {
    if (!pending()) return std::nullopt;
    const std::string_view in = unread();
    const bool timedOut = ended_ || now - lastByte_ >= kEscapeWait;
    const unsigned char first = static_cast<unsigned char>(in[0]);
    auto take = [this](std::size_t n, Key key) {
        taken_ += n;
        if (taken_ == buffer_.size()) {
            buffer_.clear();
            taken_ = 0;
        }
        return std::optional<Key>(std::move(key));
    };

    if (first == 0x1B) {
        if (in.size() == 1) {
            if (timedOut) return take(1, Key("\x1b"));
            return std::nullopt;
        }
        const char second = in[1];
        if (second == '[' || second == 'O') {
            // CSI or SS3: parameters and intermediates, then one final byte.
            std::size_t i = 2;
            int firstParameter = 0;
            bool inFirst = true;
            while (i < in.size()) {
                // No key a terminal sends is this long: an endless run of
                // parameters is dropped rather than kept waiting.
                if (i >= kLongestSequence) return take(i, kUnknownKey);
                const unsigned char b = static_cast<unsigned char>(in[i]);
                if (b >= 0x40 && b <= 0x7E) {
                    return take(i + 1, finalKey(static_cast<char>(b), firstParameter));
                }
                if (b < 0x20 || b > 0x3F) {
                    // Not a sequence after all: drop the broken part.
                    return take(i, kUnknownKey);
                }
                if (b == ';') inFirst = false;
                if (inFirst && b >= '0' && b <= '9') firstParameter = firstParameter * 10 + (b - '0');
                if (firstParameter > 9999) firstParameter = 9999;
                ++i;
            }
            if (timedOut) return take(in.size(), kUnknownKey);
            return std::nullopt;
        }
        if (second == 0x1B) return take(1, Key("\x1b"));  // ESC pressed twice
        const unsigned char s = static_cast<unsigned char>(second);
        if (std::isalpha(s)) return take(2, extended(kLetterScan[std::tolower(s) - 'a']));
        return take(2, kUnknownKey);  // Alt with another key
    }

    if (first == 0x7F) return take(1, Key("\x08"));
    if (first < 0x80) return take(1, Key(1, static_cast<char>(first)));

    const std::size_t length = utf8Length(first);
    if (length == 0) return take(1, Key(1, static_cast<char>(first)));  // a raw byte
    if (in.size() < length) {
        if (timedOut) return take(in.size(), kUnknownKey);
        return std::nullopt;
    }
    char32_t cp = first & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = static_cast<unsigned char>(in[k]);
        if ((b & 0xC0) != 0x80) return take(k, kUnknownKey);
        cp = (cp << 6) | (b & 0x3F);
    }
    const auto code = unicodeToCp437(cp);
    if (code && *code >= 0x80) return take(length, Key(1, static_cast<char>(*code)));
    return take(length, kUnknownKey);
}

}  // namespace rvt
