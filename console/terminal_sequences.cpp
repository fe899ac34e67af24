#include "terminal_sequences.h"

namespace rvt {

namespace {

// The 24-bit colour sequences of ECMA-48, which a terminal announces by
// COLORTERM=truecolor where its entry has no such capability.
constexpr char kRgbForeground[] = "\x1b[38;2;%p1%d;%p2%d;%p3%dm";
constexpr char kRgbBackground[] = "\x1b[48;2;%p1%d;%p2%d;%p3%dm";

const std::string kNone;

}  // namespace

TerminalSequences::TerminalSequences(const TerminalDescription& terminal, bool rgbWithoutEntry) : ready_(terminal) {
    // The capabilities without parameters are sent as they are: their
    // padding goes now.
    for (const StringCapability& c : kStringCapabilities) {
        if (c.parameters == CapabilityParameters::None) ready_.*c.member = expand(ready_.*c.member);
    }
    // A line feed as the way down would also return the carriage where the
    // terminal's line discipline adds one.
    if (ready_.cursorDown == "\n") ready_.cursorDown.clear();
    if (rgbWithoutEntry && !ready_.directColour && ready_.setRgbForeground.empty()) {
        ready_.setRgbForeground = kRgbForeground;
        ready_.setRgbBackground = kRgbBackground;
    }
}

const std::string& TerminalSequences::address(int row, int column) {
    std::string& expanded = addresses_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
    if (expanded.empty()) expanded = expand(ready_.cursorAddress, row - 1, column - 1);
    return expanded;
}

const std::string& TerminalSequences::counted(Counted kind, int count) {
    if (count < 0 || count >= kCounts) return kNone;  // no move or erase on the screen counts more
    const auto k = static_cast<std::size_t>(kind);
    const auto n = static_cast<std::size_t>(count);
    std::string& expanded = counted_[k][n];
    if (!countedDone_[k][n]) {
        countedDone_[k].set(n);
        const std::string* capability = nullptr;
        switch (kind) {
            case Counted::ColumnAddress: capability = &ready_.columnAddress; break;
            case Counted::RowAddress: capability = &ready_.rowAddress; break;
            case Counted::Right: capability = &ready_.parmRight; break;
            case Counted::Left: capability = &ready_.parmLeft; break;
            case Counted::Down: capability = &ready_.parmDown; break;
            case Counted::Up: capability = &ready_.parmUp; break;
            case Counted::EraseCharacters: capability = &ready_.eraseCharacters; break;
            case Counted::Kinds: break;
        }
        if (capability && !capability->empty()) expanded = expand(*capability, count);
    }
    return expanded;
}

const std::string& TerminalSequences::colour(const TerminalColour& colour, bool foreground) {
    const std::uint64_t key = (static_cast<std::uint64_t>(foreground) << 40) |
                              (static_cast<std::uint64_t>(colour.kind) << 32) | colour.value;
    const auto found = colours_.find(key);
    if (found != colours_.end()) return found->second;
    const std::string& indexed = foreground ? ready_.setForeground : ready_.setBackground;
    std::string sequence;
    switch (colour.kind) {
        case TerminalColour::Kind::Default:
            break;
        case TerminalColour::Kind::Indexed:
            sequence = expand(indexed, static_cast<int>(colour.value));
            break;
        case TerminalColour::Kind::Rgb:
            if (ready_.directColour && ready_.setRgbForeground.empty()) {
                sequence = expand(indexed, static_cast<int>(colour.value));
            } else {
                sequence = expand(foreground ? ready_.setRgbForeground : ready_.setRgbBackground,
                                  static_cast<int>((colour.value >> 16) & 0xFF),
                                  static_cast<int>((colour.value >> 8) & 0xFF), static_cast<int>(colour.value & 0xFF));
            }
            break;
    }
    return colours_.emplace(key, std::move(sequence)).first->second;
}

const std::string& TerminalSequences::repeat(unsigned char character, int count) {
    const int key = character << 8 | count;
    auto found = repeats_.find(key);
    if (found == repeats_.end()) found = repeats_.emplace(key, expand(ready_.repeatCharacter, character, count)).first;
    return found->second;
}

const std::string& TerminalSequences::repeatAfterGlyph(int count) {
    if (count < 0 || count >= kCounts) return kNone;
    const auto n = static_cast<std::size_t>(count);
    std::string& rest = repeatTails_[n];
    if (!repeatTailsDone_[n] && !ready_.repeatCharacter.empty()) {
        repeatTailsDone_.set(n);
        // The entry's rep for two different characters: each must begin with
        // its character, and the rest must be the same.
        constexpr char kOne = 'a', kOther = 'Z';
        const std::string one = expand(ready_.repeatCharacter, kOne, count);
        const std::string other = expand(ready_.repeatCharacter, kOther, count);
        const bool characterFirst = one.size() > 1 && one.size() == other.size() && one[0] == kOne &&
                                    other[0] == kOther && one.compare(1, std::string::npos, other, 1) == 0;
        if (characterFirst) rest = one.substr(1);
    }
    return rest;
}

}  // namespace rvt
