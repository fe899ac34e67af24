// What the renderer sends to a terminal, made once from its description:
// the capabilities without parameters as the bytes that go out, and those
// with parameters expanded as they are first asked for, each once. The
// description (terminal_description.h) stays what the entry says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "console/console.h"
#include "console/terminal_description.h"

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
    // counted capability, appended to what goes out or made apart. A
    // capability of the plain form is filled in where it goes, and none of
    // it is kept; one of another form is expanded once and kept.
    void appendAddress(std::string& out, int row, int column);
    std::string address(int row, int column);
    void appendCounted(std::string& out, Counted kind, int count);
    std::string counted(Counted kind, int count);
    const std::string& colour(const TerminalColour& colour, bool foreground);
    // The entry's rep for a one-byte character.
    const std::string& repeat(unsigned char character, int count);
    // What follows a glyph in the entry's rep to repeat it `count` times in
    // all, where the entry's rep is the character itself and then a part
    // that does not depend on it (as "%p1%c ESC [ %p2%{1}%-%d b" is): then
    // any glyph, in however many bytes, is repeated by its bytes and that
    // part. Empty where the entry's rep has no such form. Its length is
    // worked out without making it where that part has the plain form
    // (with "%p2%{k}%-%d" or "%p2%{k}%+%d" for a number too).
    std::string repeatAfterGlyph(int count);
    void appendRepeatAfterGlyph(std::string& out, int count);
    std::size_t repeatAfterGlyphLength(int count);

    // How long address(row, column) and counted(kind, count) are, worked
    // out without making them where the capability has the plain form
    // (text, padding, "%%", "%i", "%p1%d", "%p2%d": what expandPlainForm
    // fills in); a capability of another form is expanded to be measured.
    // The renderer weighs every way of moving by its length and makes only
    // the bytes of the way it takes. 0 where there is no such sequence.
    std::size_t addressLength(int row, int column);
    // Each length is worked out once: the renderer weighs the same few
    // counts many times over.
    std::size_t countedLength(Counted kind, int count) {
        if (count < 0 || count >= kCounts) return 0;
        std::uint16_t& known = countedLengths_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(count)];
        if (known == kNotMeasured) known = static_cast<std::uint16_t>(measuredLength(kind, count) + 1);
        return known - 1u;
    }

private:
    // A capability's plain form (text, padding, "%%", "%i", "%p1%d",
    // "%p2%d"): the bytes it writes apart from its numbers, and for each
    // number where in them it stands, its parameter and the ones that %i
    // added to it before. A form with no number is none: the library
    // expands what reads no parameter.
    struct PlainForm {
        static constexpr int kMostNumbers = 4;
        bool plain = false;
        std::string text;
        int numbers = 0;
        std::array<std::uint8_t, kMostNumbers> at{};
        std::array<std::uint8_t, kMostNumbers> parameter{};  // 0 for %p1, 1 for %p2
        std::array<std::int16_t, kMostNumbers> added{};
        std::size_t length(int p1, int p2) const;
        void fillIn(std::string& out, int p1, int p2) const;
    };
    static PlainForm plainFormOf(const std::string& capability, int passed);
    // The plain form of what follows "%p1%c" in a rep, whose numbers are
    // the count, less or more a constant.
    static PlainForm repeatTailFormOf(const std::string& rest);
    // The part after a glyph in a rep of another form, made once.
    std::string_view expandedRepeatTail(int count);
    std::size_t measuredLength(Counted kind, int count);
    // A cursor address in no plain form, expanded once for each cell.
    const std::string& expandedAddress(int row, int column);
    const std::string& countedCapability(Counted kind) const;

    TerminalDescription ready_;
    // The expansions of a cursor address and of counted capabilities in no
    // plain form, by cell or by kind and count, made as they are asked for.
    std::unordered_map<std::size_t, std::string> addresses_;
    std::unordered_map<std::size_t, std::string> counted_;
    std::unordered_map<std::uint64_t, std::string> colours_;  // by direction, kind and value
    std::unordered_map<int, std::string> repeats_;            // by character and count
    // 1 + the length of each counted sequence, by kind and count, once measured.
    static constexpr std::uint16_t kNotMeasured = 0;
    std::array<std::array<std::uint16_t, kCounts>, static_cast<std::size_t>(Counted::Kinds)> countedLengths_{};
    // The parts that follow a glyph in a repeat, by count, made when first
    // used: each is its length in a byte and its bytes in repeatTails_, and
    // 1 + where it starts there in repeatTailAt_ (0: not made yet). A
    // screen uses a few counts, each a few bytes.
    std::string repeatTails_;
    std::array<std::uint16_t, kCounts> repeatTailAt_{};
    bool repeatCharacterFirst_ = false;  // the entry's rep writes its character first (see repeatAfterGlyph)
    PlainForm repeatTailForm_;
    PlainForm addressForm_;
    std::array<PlainForm, static_cast<std::size_t>(Counted::Kinds)> countedForms_;
};

}  // namespace rvt
