// The text console: one 25 x 80 screen of PC text cells, a cursor, the
// current colours, a text window, the keyboard queue and the speaker (whose
// tunes are the sound library's).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "key.h"
#include "sound/tune.h"

namespace rvt {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::size_t kCellCount = kRows * kColumns;
inline constexpr std::size_t kPageBytes = kCellCount * 2;  // 4000

// A set of the screen's cells, 64 to a word, so that the cells in it or
// outside it are found, and sets compared or copied, a word at a time.
class CellSet {
public:
    static constexpr std::size_t kWordBits = 64;
    static constexpr std::size_t kWords = (kCellCount + kWordBits - 1) / kWordBits;

    // A cell's place in the set, as a bool that can be set.
    class Reference {
    public:
        Reference(CellSet& set, std::size_t i) : set_(set), i_(i) {}
        Reference& operator=(bool in) {
            set_.set(i_, in);
            return *this;
        }
        operator bool() const { return std::as_const(set_)[i_]; }

    private:
        CellSet& set_;
        std::size_t i_;
    };

    bool operator[](std::size_t i) const { return (words_[i / kWordBits] >> (i % kWordBits) & 1) != 0; }
    Reference operator[](std::size_t i) { return Reference(*this, i); }
    // Every cell of the screen.
    CellSet& set() {
        words_.fill(~std::uint64_t{0});
        words_.back() = kLastWordCells;
        return *this;
    }
    CellSet& set(std::size_t i) {
        words_[i / kWordBits] |= std::uint64_t{1} << (i % kWordBits);
        return *this;
    }
    CellSet& set(std::size_t i, bool in) {
        const std::uint64_t bit = std::uint64_t{1} << (i % kWordBits);
        std::uint64_t& word = words_[i / kWordBits];
        word = in ? word | bit : word & ~bit;
        return *this;
    }
    // Cells `first` to `first + count - 1`.
    CellSet& setRange(std::size_t first, std::size_t count) {
        for (std::size_t i = first; i < first + count;) {
            const std::size_t offset = i % kWordBits;
            const std::size_t here = std::min(kWordBits - offset, first + count - i);
            const std::uint64_t bits = here == kWordBits ? ~std::uint64_t{0} : ((std::uint64_t{1} << here) - 1) << offset;
            words_[i / kWordBits] |= bits;
            i += here;
        }
        return *this;
    }
    bool all() const {
        for (std::size_t k = 0; k + 1 < kWords; ++k) {
            if (words_[k] != ~std::uint64_t{0}) return false;
        }
        return words_.back() == kLastWordCells;
    }
    bool any() const {
        return std::any_of(words_.begin(), words_.end(), [](std::uint64_t word) { return word != 0; });
    }
    std::size_t count() const {
        std::size_t n = 0;
        for (const std::uint64_t word : words_) n += static_cast<std::size_t>(std::popcount(word));
        return n;
    }
    // The cells `k * 64` to `k * 64 + 63`, the first in the lowest bit; a
    // word set keeps no bit beyond the last cell.
    std::uint64_t word(std::size_t k) const { return words_[k]; }
    void setWord(std::size_t k, std::uint64_t bits) { words_[k] = k + 1 == kWords ? bits & kLastWordCells : bits; }
    // The first cell of the set from `from` on, or `end` where there is
    // none before it.
    std::size_t nextIn(std::size_t from, std::size_t end) const { return next(from, end, 0); }
    // The first cell from `from` on that is not in the set, or `end`.
    std::size_t nextOutside(std::size_t from, std::size_t end) const { return next(from, end, ~std::uint64_t{0}); }
    bool operator==(const CellSet&) const = default;

private:
    static constexpr std::uint64_t kLastWordCells = ~std::uint64_t{0} >> (kWords * kWordBits - kCellCount);
    // The first cell from `from` whose bit differs from `flip`'s.
    std::size_t next(std::size_t from, std::size_t end, std::uint64_t flip) const {
        while (from < end) {
            const std::size_t offset = from % kWordBits;
            const std::uint64_t bits = (words_[from / kWordBits] ^ flip) >> offset;
            if (bits != 0) return std::min(end, from + static_cast<std::size_t>(std::countr_zero(bits)));
            from += kWordBits - offset;
        }
        return end;
    }
    std::array<std::uint64_t, kWords> words_{};
};

// Everything the console holds besides its device: what the screen shows and
// the settings in force. A console can start from a state another one left.
struct ConsoleState {
    // Page 0: character byte, attribute byte, 160 bytes a row.
    std::array<std::uint8_t, kPageBytes> cells{};
    // Cells written through a console (this one, or one whose state it
    // started from); all others keep whatever the terminal showed before.
    CellSet owned;
    int row = 1;
    int column = 1;
    bool pendingWrap = false;  // the last write filled column 80
    bool cursorVisible = true;
    bool cursorPlaced = false;  // false until the program positions the cursor
    int foreground = 7;
    int background = 0;
    int border = 0;
    int windowTop = 1;
    int windowBottom = kRows;

    ConsoleState();
    std::uint8_t character(int row, int column) const;
    std::uint8_t attribute(int row, int column) const;
    bool operator==(const ConsoleState&) const = default;
};

// Attribute of text written in the given current colours.
std::uint8_t attributeOf(int foreground, int background);

// What the console drives: the terminal, or a stand-in for it.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;
    // The state the screen is to show. Called before every wait for a key;
    // the screen shows it by the time the program would wait for a key that
    // has not come (keys already waiting may be taken before it is drawn).
    virtual void present(const ConsoleState& state) = 0;
    // Waits for the next key.
    virtual Key readKey() = 0;
    // The next key, or none when none waits.
    virtual std::optional<Key> pollKey() = 0;
    // Sounds a tune (or its stand-in, the terminal bell).
    virtual void sound(const Tune& tune) = 0;
};

// A value out of the console's range (a colour, a position, a window, a
// tune outside the notation), refused before anything changed.
class ValueRefused : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// How a program refuses a value the console cannot take: it raises its own
// error there and then, so that the error carries what the program knows of
// the place it arose in (the program frame raises its run-time error 5).
// It does not return; a console given none, or one that returns, throws
// ValueRefused.
using RaiseRefusal = void (*)(const std::string& what);

class Console {
public:
    // `shown` is what the screen shows at the start where it is known (a
    // blank screen where not: the state is made in place, not copied);
    // `videoModeField` is the display kind the PC's equipment list gives (2
    // colour, 3 monochrome).
    explicit Console(ConsoleDevice& device, const ConsoleState* shown = nullptr, int videoModeField = 2)
        : Console(device, nullptr, shown, videoModeField) {}
    // The same, with the program's way of refusing a value.
    Console(ConsoleDevice& device, RaiseRefusal raise, const ConsoleState* shown = nullptr, int videoModeField = 2)
        : state_(shown ? *shown : ConsoleState{}), device_(device), videoModeField_(videoModeField), raise_(raise) {}

    void clearScreen();
    void setColours(int foreground, std::optional<int> background = std::nullopt,
                    std::optional<int> border = std::nullopt);
    void setCursor(int row, int column, std::optional<int> visible = std::nullopt);
    // Writes the text at the cursor; the cursor stays right of its last character.
    void writeText(std::string_view text);
    // Writes the text at the cursor, then ends the line.
    void writeLine(std::string_view text = {});
    // Writes a number in its standard text form at the cursor.
    void writeNumber(float value);
    // Waits for the next key; every change so far is on the device by the
    // time the program waits.
    Key readKey();
    // Shows every change so far on the device; the next key, or none when
    // none waits.
    std::optional<Key> pollKey();
    void setTextWindow(int top, int bottom);
    void selectTextMode(int mode, int colourSwitch);
    void setScreenWidth(int columns);
    void playTune(std::string_view music);
    std::string readDateText() const;
    // The video-mode field of the PC's equipment list: 2 for a colour text
    // display, 3 for a monochrome one.
    int videoModeField() const { return videoModeField_; }

    // Stores the characters in the cells from a byte offset of page 0 on,
    // in one attribute, as far as the page goes (the direct video writer).
    void storeCells(std::size_t offset, std::string_view characters, std::uint8_t attribute);

    const ConsoleState& state() const { return state_; }

private:
    // Refuses a value: the program's error, or ValueRefused.
    [[noreturn]] void refuse(const std::string& what) const;
    void checkRange(int value, int low, int high, const char* what) const {
        if (value < low || value > high) refuse(what);
    }
    // Hands every change so far to the device.
    void flush();
    std::uint8_t currentAttribute() const { return attributeOf(state_.foreground, state_.background); }
    void lineEnd();
    void scrollWindow();

    ConsoleState state_;
    ConsoleDevice& device_;
    int videoModeField_;
    RaiseRefusal raise_ = nullptr;
};

// The standard text form of a number: sign or blank, digits, one blank.
std::string numberText(float value);

// A whole number in at least `width` characters, zeros after its sign
// filling the rest (as printf's "%0*lld" writes it): the date's fields.
std::string zeroPaddedNumber(long long value, std::size_t width);

}  // namespace rvt
