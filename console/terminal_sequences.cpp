#include "terminal_sequences.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace rvt {

namespace {

// The 24-bit colour sequences of ECMA-48, which a terminal announces by
// COLORTERM=truecolor where its entry has no such capability.
constexpr char kRgbForeground[] = "\x1b[38;2;%p1%d;%p2%d;%p3%dm";
constexpr char kRgbBackground[] = "\x1b[48;2;%p1%d;%p2%d;%p3%dm";

const std::string kNone;

// Whether the entry's rep is its character written first and then a part
// that never reads the character ("%p1%c ESC [ %p2%{1}%-%d b"): what
// follows the character is then the same for every character.
constexpr std::string_view kCharacterFirst = "%p1%c";
bool characterFirstForm(const std::string& repeat) {
    return repeat.starts_with(kCharacterFirst) && repeat.find("%p1", kCharacterFirst.size()) == std::string::npos;
}

}  // namespace

TerminalSequences::TerminalSequences(const TerminalDescription& terminal, bool rgbWithoutEntry) : ready_(terminal) {
    // The capabilities without parameters are sent as they are: their
    // padding goes now.
    for (const StringCapability& c : kStringCapabilities) {
        std::string& capability = ready_.*c.member;
        // Without padding (and without a byte 0, where a C string would
        // end) the capability already is what expand() makes of it.
        const bool changes = capability.find("$<") != std::string::npos || capability.find('\0') != std::string::npos;
        if (c.parameters == CapabilityParameters::None && changes) {
            capability = expand(capability);
        }
    }
    // A line feed as the way down would also return the carriage where the
    // terminal's line discipline adds one.
    if (ready_.cursorDown == "\n") ready_.cursorDown.clear();
    if (rgbWithoutEntry && !ready_.directColour && ready_.setRgbForeground.empty()) {
        ready_.setRgbForeground = kRgbForeground;
        ready_.setRgbBackground = kRgbBackground;
    }
    addressForm_ = ParameterisedForm(ready_.cursorAddress);
    for (std::size_t k = 0; k < countedForms_.size(); ++k) {
        countedForms_[k] = ParameterisedForm(countedCapability(static_cast<Counted>(k)));
    }
    foregroundForm_ = ParameterisedForm(ready_.setForeground);
    backgroundForm_ = ParameterisedForm(ready_.setBackground);
    rgbForegroundForm_ = ParameterisedForm(ready_.setRgbForeground);
    rgbBackgroundForm_ = ParameterisedForm(ready_.setRgbBackground);
    repeatForm_ = ParameterisedForm(ready_.repeatCharacter);
    repeatCharacterFirst_ = characterFirstForm(ready_.repeatCharacter);
    if (repeatCharacterFirst_) {
        repeatTailForm_ = ParameterisedForm(std::string_view(ready_.repeatCharacter).substr(kCharacterFirst.size()));
    }
}

void TerminalSequences::appendAddress(std::string& out, int row, int column) const {
    addressForm_.appendExpansion(out, std::array<FormParameter, 2>{row - 1, column - 1});
}

std::string TerminalSequences::address(int row, int column) const {
    std::string out;
    appendAddress(out, row, column);
    return out;
}

void TerminalSequences::appendCounted(std::string& out, Counted kind, int count) const {
    if (count < 0 || count >= kCounts) return;  // no move or erase on the screen counts more
    countedForms_[static_cast<std::size_t>(kind)].appendExpansion(out, std::array<FormParameter, 1>{count});
}

std::string TerminalSequences::counted(Counted kind, int count) const {
    std::string out;
    appendCounted(out, kind, count);
    return out;
}

const std::string& TerminalSequences::countedCapability(Counted kind) const {
    switch (kind) {
        case Counted::ColumnAddress: return ready_.columnAddress;
        case Counted::RowAddress: return ready_.rowAddress;
        case Counted::Right: return ready_.parmRight;
        case Counted::Left: return ready_.parmLeft;
        case Counted::Down: return ready_.parmDown;
        case Counted::Up: return ready_.parmUp;
        case Counted::EraseCharacters: return ready_.eraseCharacters;
        case Counted::Kinds: break;
    }
    return kNone;
}

const std::string& TerminalSequences::colour(const TerminalColour& colour, bool foreground) {
    const std::uint64_t key = (static_cast<std::uint64_t>(foreground) << 40) |
                              (static_cast<std::uint64_t>(colour.kind) << 32) | colour.value;
    const auto found = colours_.find(key);
    if (found != colours_.end()) return found->second;
    const ParameterisedForm& indexed = foreground ? foregroundForm_ : backgroundForm_;
    std::string sequence;
    switch (colour.kind) {
        case TerminalColour::Kind::Default:
            break;
        case TerminalColour::Kind::Indexed:
            sequence = indexed.expansion({static_cast<int>(colour.value)});
            break;
        case TerminalColour::Kind::Rgb:
            if (ready_.directColour && ready_.setRgbForeground.empty()) {
                sequence = indexed.expansion({static_cast<int>(colour.value)});
            } else {
                sequence = (foreground ? rgbForegroundForm_ : rgbBackgroundForm_)
                               .expansion({static_cast<int>((colour.value >> 16) & 0xFF),
                                           static_cast<int>((colour.value >> 8) & 0xFF),
                                           static_cast<int>(colour.value & 0xFF)});
            }
            break;
    }
    return colours_.emplace(key, std::move(sequence)).first->second;
}

const std::string& TerminalSequences::repeat(unsigned char character, int count) {
    const int key = character << 8 | count;
    auto found = repeats_.find(key);
    if (found == repeats_.end()) found = repeats_.emplace(key, repeatForm_.expansion({character, count})).first;
    return found->second;
}

std::string TerminalSequences::repeatAfterGlyph(int count) {
    std::string out;
    appendRepeatAfterGlyph(out, count);
    return out;
}

void TerminalSequences::appendRepeatAfterGlyph(std::string& out, int count) {
    if (repeatAfterGlyphLength(count) == 0) return;
    repeatTailForm_.appendExpansion(out, std::array<FormParameter, 2>{0, count});
}

std::size_t TerminalSequences::repeatAfterGlyphLength(int count) {
    if (!repeatCharacterFirst_ || count < 0 || count >= kCounts) return 0;
    std::uint16_t& known = repeatTailLengths_[static_cast<std::size_t>(count)];
    if (known == kNotMeasured) {
        std::size_t length = repeatTailForm_.expansionLength(std::array<FormParameter, 2>{0, count});
        if (length > kLongestRepeatTail) length = 0;
        known = static_cast<std::uint16_t>(length + 1);
    }
    return known - 1u;
}

}  // namespace rvt
