// Turns the bytes a terminal sends into PC keys. No I/O: the time is given
// by the caller, so that a lone ESC can be told from the start of a sequence.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace rvt {

// A key as a program takes it: one character for the keys that have one; for
// the others (cursor and function keys, Alt+letter) two characters, a zero
// byte and the PC scan code, as the PC keyboard reports extended keys.
using Key = std::string;

inline const Key kBreakKey = "\x03";  // Ctrl+C

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;
    // How long a lone ESC waits for the rest of a sequence.
    static constexpr std::chrono::milliseconds kEscapeWait{40};
    // The longest sequence taken as one key; the keys of terminals take
    // fewer than a dozen bytes.
    static constexpr std::size_t kLongestSequence = 32;

    void feed(std::string_view bytes, Clock::time_point now);
    // The input has ended: whatever is pending resolves at once.
    void endOfInput() { ended_ = true; }

    std::optional<Key> next(Clock::time_point now);
    // When a pending ESC resolves, if bytes are pending.
    std::optional<Clock::time_point> deadline() const;
    bool pending() const { return taken_ < buffer_.size(); }
    // The bytes fed and not yet taken as keys.
    std::string_view unread() const { return std::string_view(buffer_).substr(taken_); }

private:
    // Bytes fed; the first `taken_` of them are taken, so that a long run of
    // keys is taken without moving the rest each time.
    std::string buffer_;
    std::size_t taken_ = 0;
    Clock::time_point lastByte_{};
    bool ended_ = false;
};

}  // namespace rvt
