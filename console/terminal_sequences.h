// What the renderer sends to a terminal, made once from its description:
// the capabilities without parameters as the bytes that go out, and those
// with parameters parsed once and filled in by the console's interpreter
// (terminfo_parameters.h) as they are asked for. Making them reads nothing,
// loads nothing and throws nothing but the allocator's bad_alloc: a paint
// only turns cells into bytes. The description (terminal_description.h)
// stays what the entry says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "console/console.h"
#include "console/terminal_description.h"
#include "terminfo_parameters.h"

namespace rvt {

// A colour as the terminal is told it.
struct TerminalColour {
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };
    Kind kind = Kind::Default;
    std::uint32_t value = 0;  // the colour number (setaf), or red, green, blue
    bool operator==(const TerminalColour&) const = default;
};

class TerminalSequences {
public:
    // `rgbWithoutEntry`: the exact palette is to be sent where the entry
    // has no 24-bit capability (COLORTERM=truecolor), in ECMA-48's form.
    TerminalSequences(const TerminalDescription& terminal, bool rgbWithoutEntry);

    // A capability of the table: a flag or number as the entry has it; a
    // string without parameters ready to send; one with parameters as the
    // entry writes it, for the expansions below.
    template <class Field>
    const Field& operator[](Field TerminalDescription::*capability) const {
        return ready_.*capability;
    }
    std::optional<char> lineDrawingCharacter(char key) const { return ready_.lineDrawingCharacter(key); }

    // The capabilities that take a count or a position; counts run from 0
    // to a row's width, and a count beyond has no expansion (empty).
    enum class Counted { ColumnAddress, RowAddress, Right, Left, Down, Up, EraseCharacters, Kinds };
    static constexpr int kCounts = kColumns + 1;

    // The cursor to a cell of the screen (rows and columns from 1), and a
    // counted capability, appended to what goes out or made apart; each is
    // filled in by the entry's form, parsed once, where it goes.
    void appendAddress(std::string& out, int row, int column) const;
    std::string address(int row, int column) const;
    void appendCounted(std::string& out, Counted kind, int count) const;
    std::string counted(Counted kind, int count) const;
    const std::string& colour(const TerminalColour& colour, bool foreground);
    // The entry's rep for a one-byte character.
    const std::string& repeat(unsigned char character, int count);
    // What follows a glyph in the entry's rep to repeat it `count` times in
    // all, where the entry's rep writes the character first and never reads
    // it again (as "%p1%c ESC [ %p2%{1}%-%d b" does): then any glyph, in
    // however many bytes, is repeated by its bytes and that part, which is
    // the rest of the form filled in with the count. Empty where the
    // entry's rep has no such form, or the part would be longer than
    // kLongestRepeatTail.
    std::string repeatAfterGlyph(int count);
    void appendRepeatAfterGlyph(std::string& out, int count);
    std::size_t repeatAfterGlyphLength(int count);
    static constexpr std::size_t kLongestRepeatTail = 255;  // no repeat this long ever pays

    // How long address(row, column) and counted(kind, count) are: the
    // cursor planner weighs every way of moving by its length, and only the
    // bytes of the way taken are made. 0 where there is no such sequence.
    // Each length is worked out once: the same few cells and counts are
    // weighed many times over.
    std::size_t addressLength(int row, int column) {
        if (row < 1 || row > kRows || column < 1 || column > kColumns) return 0;
        std::uint16_t& known = addressLengths_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
        if (known == kNotMeasured) {
            const std::array<FormParameter, 2> cell{row - 1, column - 1};
            known = static_cast<std::uint16_t>(addressForm_.expansionLength(cell) + 1);
        }
        return known - 1u;
    }
    std::size_t countedLength(Counted kind, int count) {
        if (count < 0 || count >= kCounts) return 0;
        std::uint16_t& known = countedLengths_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(count)];
        if (known == kNotMeasured) {
            known = static_cast<std::uint16_t>(
                countedForms_[static_cast<std::size_t>(kind)].expansionLength(std::array<FormParameter, 1>{count}) + 1);
        }
        return known - 1u;
    }

private:
    const std::string& countedCapability(Counted kind) const;

    TerminalDescription ready_;
    // The forms with parameters, each parsed once.
    ParameterisedForm addressForm_;
    std::array<ParameterisedForm, static_cast<std::size_t>(Counted::Kinds)> countedForms_;
    ParameterisedForm foregroundForm_, backgroundForm_, rgbForegroundForm_, rgbBackgroundForm_;
    ParameterisedForm repeatForm_;
    ParameterisedForm repeatTailForm_;   // the rep after its character (see repeatAfterGlyph)
    bool repeatCharacterFirst_ = false;  // the entry's rep writes its character first
    // The colours and repeats as they are first asked for: a screen asks
    // for a few dozen.
    std::unordered_map<std::uint64_t, std::string> colours_;  // by direction, kind and value
    std::unordered_map<int, std::string> repeats_;            // by character and count
    // 1 + the length of each sequence, by cell, by kind and count, and of
    // each part after a glyph by count, once measured. No expansion is
    // longer than ParameterisedForm::kLongestExpansion, which a count holds.
    static constexpr std::uint16_t kNotMeasured = 0;
    std::array<std::uint16_t, static_cast<std::size_t>(kRows * kColumns)> addressLengths_{};
    std::array<std::array<std::uint16_t, kCounts>, static_cast<std::size_t>(Counted::Kinds)> countedLengths_{};
    std::array<std::uint16_t, kCounts> repeatTailLengths_{};
};

}  // namespace rvt
