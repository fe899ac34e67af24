// The text console: one 25 x 80 screen of PC text cells, a cursor, the
// current colours, a text window, the keyboard queue and the speaker.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "key.h"
#include "runtime_error.h"

namespace rvt {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::size_t kCellCount = kRows * kColumns;
inline constexpr std::size_t kPageBytes = kCellCount * 2;  // 4000

// Everything the console holds besides its device: what the screen shows and
// the settings in force. A console can start from a state another one left.
struct ConsoleState {
    // Page 0: character byte, attribute byte, 160 bytes a row.
    std::array<std::uint8_t, kPageBytes> cells{};
    // Cells written through a console (this one, or one whose state it
    // started from); all others keep whatever the terminal showed before.
    std::bitset<kCellCount> owned;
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

// A parsed tune: what the speaker would sound.
struct Note {
    int octave;
    int semitone;        // 0 = C ... 11 = B
    double frequencyHz;  // equal temperament: A of octave 3 is 440 Hz
    double seconds;
};
struct Tune {
    bool background = false;
    std::vector<Note> notes;
};

// Parses the music notation; any command outside it is refused (error 5).
Tune parseTune(std::string_view music);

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

class Console {
public:
    // `shown` is what the screen shows at the start where it is known (a
    // blank screen where not: the state is made in place, not copied);
    // `videoModeField` is the display kind the PC's equipment list gives (2
    // colour, 3 monochrome).
    explicit Console(ConsoleDevice& device, const ConsoleState* shown = nullptr, int videoModeField = 2)
        : state_(shown ? *shown : ConsoleState{}), device_(device), videoModeField_(videoModeField) {}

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
    // Hands every change so far to the device.
    void flush();
    std::uint8_t currentAttribute() const { return attributeOf(state_.foreground, state_.background); }
    void lineEnd();
    void scrollWindow();

    ConsoleState state_;
    ConsoleDevice& device_;
    int videoModeField_;
};

// The standard text form of a number: sign or blank, digits, one blank.
std::string numberText(float value);

// A whole number in at least `width` characters, zeros after its sign
// filling the rest (as printf's "%0*lld" writes it): the date's fields.
std::string zeroPaddedNumber(long long value, std::size_t width);

}  // namespace rvt
