// Turns the bytes a terminal sends into keys. No I/O: the time is given by
// the caller, so that a lone ESC can be told from the start of a sequence.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace rvt {

// Keys from the bytes a terminal sends: the sequences its description lists,
// the control-sequence grammar for others, characters as they come.
class KeyDecoder {
public:
    using Clock = KeyTime;
    // How long a lone ESC waits for the rest of a sequence.
    static constexpr std::chrono::milliseconds kEscapeWait{40};
    // The longest sequence taken as one key; the keys of terminals take
    // fewer than a dozen bytes.
    static constexpr std::size_t kLongestSequence = 32;

    // Knows the control-sequence grammar alone (ECMA-48's CSI and SS3, as
    // xterm and its kind send cursor and function keys).
    KeyDecoder() = default;
    // Knows the terminal's own key sequences first, longest first, and the
    // grammar for the sequences the terminal's description does not list.
    // Sequences not led by ESC, shorter than two bytes, longer than
    // kLongestSequence, or a control sequence's introducer alone ("ESC [",
    // "ESC O") are left out: single bytes are characters.
    explicit KeyDecoder(KeySequences terminalKeys);
    explicit KeyDecoder(const std::vector<KeySequence>& terminalKeys);

    void feed(std::string_view bytes, Clock::time_point now);
    // The input has ended: whatever is pending resolves at once.
    void endOfInput() { ended_ = true; }

    std::optional<Key> next(Clock::time_point now);
    // When a pending ESC resolves, if bytes are pending.
    std::optional<Clock::time_point> deadline() const;
    bool pending() const { return taken_ < buffer_.size(); }
    // The bytes fed and not yet taken as keys.
    std::string_view unread() const { return std::string_view(buffer_).substr(taken_); }

    // A key and the number of bytes it took.
    struct Decoded {
        std::size_t length;
        Key key;
    };

private:
    // The key at the start of `in`, led by ESC; none while it may still grow.
    std::optional<Decoded> escapeKey(std::string_view in, bool timedOut) const;
    // The terminal's own sequence at the start of `in`, if one is complete.
    std::optional<Decoded> terminalKey(std::string_view in) const;
    // True when `in` is the start of a longer sequence of the terminal's.
    bool startsTerminalKey(std::string_view in) const;
    Key take(Decoded decoded);

    // The terminal's sequences as listed, and the places in that list of
    // those kept, the longest first (in the list's order among sequences of
    // one length).
    KeySequences terminalKeys_;
    std::vector<std::uint32_t> longestFirst_;
    // How many of the kept sequences are longer than each length: those
    // lead longestFirst_, so that a search looks at the lengths that can
    // match alone.
    std::array<std::uint32_t, kLongestSequence + 1> longerThan_{};
    // Bytes fed; the first `taken_` of them are taken, so that a long run of
    // keys is taken without moving the rest each time.
    std::string buffer_;
    std::size_t taken_ = 0;
    Clock::time_point lastByte_{};
    bool ended_ = false;
};

}  // namespace rvt
