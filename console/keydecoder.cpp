#include "keydecoder.h"

#include <algorithm>

#include "text/cp437.h"
#include "text/utf8.h"

namespace rvt {

namespace {

using Decoded = KeyDecoder::Decoded;

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;  // what most terminals send for Backspace

// ECMA-48's byte classes of a control sequence: parameters, then
// intermediates, then one final byte.
bool isParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// The keys of the sequences "CSI number ~" that VT220-style terminals send.
Key numberedKey(int number) {
    struct Numbered {
        int number;
        Key key;
    };
    static constexpr Numbered kNumbered[] = {
        {1, Key::named(KeyName::Home)},      {2, Key::named(KeyName::Insert)},  {3, Key::named(KeyName::Delete)},
        {4, Key::named(KeyName::End)},       {5, Key::named(KeyName::PageUp)},  {6, Key::named(KeyName::PageDown)},
        {7, Key::named(KeyName::Home)},      {8, Key::named(KeyName::End)},     {11, Key::function(1)},
        {12, Key::function(2)},              {13, Key::function(3)},            {14, Key::function(4)},
        {15, Key::function(5)},              {17, Key::function(6)},            {18, Key::function(7)},
        {19, Key::function(8)},              {20, Key::function(9)},            {21, Key::function(10)},
        {23, Key::function(11)},             {24, Key::function(12)},           {25, Key::function(13)},
        {26, Key::function(14)},             {28, Key::function(15)},           {29, Key::function(16)},
        {31, Key::function(17)},             {32, Key::function(18)},           {33, Key::function(19)},
        {34, Key::function(20)},
    };
    for (const Numbered& n : kNumbered) {
        if (n.number == number) return n.key;
    }
    return Key::other();
}

// The key of a control sequence by its final byte (its modifiers, the
// second parameter, make no other key).
Key finalKey(unsigned char final, int firstParameter) {
    switch (final) {
        case 'A': return Key::named(KeyName::Up);
        case 'B': return Key::named(KeyName::Down);
        case 'C': return Key::named(KeyName::Right);
        case 'D': return Key::named(KeyName::Left);
        case 'E': return Key::named(KeyName::Centre);
        case 'F': return Key::named(KeyName::End);
        case 'H': return Key::named(KeyName::Home);
        case 'Z': return Key::named(KeyName::BackTab);
        case 'P': case 'Q': case 'R': case 'S': return Key::function(final - 'P' + 1);
        case '~': return numberedKey(firstParameter);
        default: return Key::other();
    }
}

// The Linux console's F1 to F5: "ESC [ [" and a letter A to E, which
// ECMA-48's grammar would end at the second "[".
std::optional<Decoded> linuxFunctionKey(std::string_view in, bool timedOut) {
    if (in.size() < 4) {
        if (timedOut) return Decoded{in.size(), Key::other()};
        return std::nullopt;
    }
    const unsigned char letter = static_cast<unsigned char>(in[3]);
    if (!isFinalByte(letter)) return Decoded{3, Key::other()};
    if (letter >= 'A' && letter <= 'E') return Decoded{4, Key::function(letter - 'A' + 1)};
    return Decoded{4, Key::other()};
}

// A CSI ("ESC [") or SS3 ("ESC O") sequence by ECMA-48's grammar; a
// sequence broken off by a byte outside it is one unknown key up to there.
std::optional<Decoded> controlSequence(std::string_view in, bool timedOut) {
    if (in[1] == '[' && in.size() > 2 && in[2] == '[') return linuxFunctionKey(in, timedOut);
    int firstParameter = 0;
    bool inFirstParameter = true;
    bool intermediates = false;
    for (std::size_t i = 2; i < in.size(); ++i) {
        // No key a terminal sends is this long: an endless run of
        // parameters is dropped rather than kept waiting.
        if (i >= KeyDecoder::kLongestSequence) return Decoded{i, Key::other()};
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (isFinalByte(b)) {
            // The keypad's Enter in the terminal's application mode, where
            // the entry does not list it: Enter, as on the PC's keyboard.
            if (in[1] == 'O' && i == 2 && b == 'M') return Decoded{3, kEnterKey};
            return Decoded{i + 1, intermediates ? Key::other() : finalKey(b, firstParameter)};
        }
        if (isIntermediateByte(b)) {
            intermediates = true;
        } else if (!isParameterByte(b) || intermediates) {
            return Decoded{i, Key::other()};
        } else if (b == ';') {
            inFirstParameter = false;
        } else if (inFirstParameter && b >= '0' && b <= '9') {
            firstParameter = std::min(9999, firstParameter * 10 + (b - '0'));
        }
    }
    if (timedOut) return Decoded{in.size(), Key::other()};
    return std::nullopt;
}

// A character outside ASCII: its code page 437 code when it has one.
std::optional<Decoded> utf8Key(std::string_view in, bool timedOut) {
    const Utf8Character c = firstUtf8Character(in);
    switch (c.kind) {
        case Utf8Character::Kind::NoLead:
            return Decoded{1, Key::character(static_cast<unsigned char>(in[0]))};  // a raw byte
        case Utf8Character::Kind::Incomplete:
            if (timedOut) return Decoded{in.size(), Key::other()};
            return std::nullopt;
        case Utf8Character::Kind::Broken:
            return Decoded{c.length, Key::other()};
        case Utf8Character::Kind::Complete:
            break;
    }
    const auto code = unicodeToCp437(c.codePoint);
    if (code && *code >= 0x80) return Decoded{c.length, Key::character(*code)};
    return Decoded{c.length, Key::other()};
}

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

namespace {

// Whether the decoder takes a sequence of the terminal's: one led by ESC,
// two bytes or more, no longer than the longest key.
bool takesSequence(std::string_view bytes) {
    if (bytes.size() < 2 || bytes.size() > KeyDecoder::kLongestSequence) return false;
    if (static_cast<unsigned char>(bytes[0]) != kEscape) return false;
    // A control sequence's introducer alone would cut every sequence after
    // it short: no key sends only that.
    const bool introducerAlone = bytes.size() == 2 && (bytes[1] == '[' || bytes[1] == 'O');
    return !introducerAlone;
}

}  // namespace

KeyDecoder::KeyDecoder(KeySequences terminalKeys) : terminalKeys_(std::move(terminalKeys)) {
    // Sorted by length, longest first, by counting: the count of each
    // length, then the place where each length's sequences start.
    std::array<std::uint32_t, kLongestSequence + 1> ofLength{};
    const std::size_t listed = terminalKeys_.size();
    for (std::size_t i = 0; i < listed; ++i) {
        const std::string_view bytes = terminalKeys_.bytes(i);
        if (takesSequence(bytes)) ++ofLength[bytes.size()];
    }
    std::uint32_t longer = 0;
    for (std::size_t length = kLongestSequence + 1; length-- > 0;) {
        longerThan_[length] = longer;
        longer += ofLength[length];
    }
    longestFirst_.resize(longer);
    std::array<std::uint32_t, kLongestSequence + 1> next = longerThan_;
    for (std::size_t i = 0; i < listed; ++i) {
        const std::string_view bytes = terminalKeys_.bytes(i);
        if (takesSequence(bytes)) longestFirst_[next[bytes.size()]++] = static_cast<std::uint32_t>(i);
    }
}

KeyDecoder::KeyDecoder(const std::vector<KeySequence>& terminalKeys) : KeyDecoder(KeySequences(terminalKeys)) {}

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
    std::optional<Decoded> decoded;
    if (first == kEscape) {
        decoded = escapeKey(in, timedOut);
    } else if (first == kDelete) {
        decoded = Decoded{1, kBackspaceKey};
    } else if (first < 0x80) {
        decoded = Decoded{1, Key::character(first)};
    } else {
        decoded = utf8Key(in, timedOut);
    }
    if (!decoded) return std::nullopt;
    return take(*decoded);
}

std::optional<Decoded> KeyDecoder::escapeKey(std::string_view in, bool timedOut) const {
    if (in.size() == 1) {
        if (timedOut) return Decoded{1, kEscapeKey};
        return std::nullopt;
    }
    // A sequence of the terminal's that may still grow waits for its rest,
    // so that the longest of them is taken.
    if (!timedOut && startsTerminalKey(in)) return std::nullopt;
    if (auto key = terminalKey(in)) return key;
    const unsigned char second = static_cast<unsigned char>(in[1]);
    if (second == '[' || second == 'O') return controlSequence(in, timedOut);
    if (second == kEscape) return Decoded{1, kEscapeKey};  // ESC pressed twice
    if (isAsciiLetter(second)) return Decoded{2, Key::alt(static_cast<char>(second | 0x20))};
    return Decoded{2, Key::other()};  // Alt with another key
}

std::optional<Decoded> KeyDecoder::terminalKey(std::string_view in) const {
    // The sequences no longer than `in`, the longest first.
    const std::size_t first = in.size() > kLongestSequence ? 0 : longerThan_[in.size()];
    for (std::size_t i = first; i < longestFirst_.size(); ++i) {
        const std::size_t listed = longestFirst_[i];
        const std::string_view bytes = terminalKeys_.bytes(listed);
        if (in.starts_with(bytes)) return Decoded{bytes.size(), terminalKeys_.key(listed)};
    }
    return std::nullopt;
}

bool KeyDecoder::startsTerminalKey(std::string_view in) const {
    // The sequences longer than `in`.
    const std::size_t longer = in.size() > kLongestSequence ? 0 : longerThan_[in.size()];
    for (std::size_t i = 0; i < longer; ++i) {
        if (terminalKeys_.bytes(longestFirst_[i]).starts_with(in)) return true;
    }
    return false;
}

Key KeyDecoder::take(Decoded decoded) {
    taken_ += decoded.length;
    if (taken_ == buffer_.size()) {
        buffer_.clear();
        taken_ = 0;
    }
    return decoded.key;
}

}  // namespace rvt
