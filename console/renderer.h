// Turns the console's cells into the bytes that make an xterm-compatible
// terminal show them. No I/O: it keeps a model of what the terminal shows
// and returns only what must change.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "console.h"

namespace rvt {

enum class ColourMode {
    Ansi16,      // the sixteen PC colours on the terminal's ANSI colours
    TrueColour,  // the exact PC palette in 24-bit colour
    Monochrome,  // as a monochrome display shows attributes
};

// How one attribute is shown: the terminal's graphic rendition.
struct Pen {
    std::string foreground;  // SGR parameters, e.g. "94" or "38;2;85;85;255"
    std::string background;
    bool blink = false;
    bool bold = false;
    bool underline = false;
    bool operator==(const Pen&) const = default;
};

Pen penFor(std::uint8_t attribute, ColourMode mode);

class Renderer {
public:
    explicit Renderer(ColourMode mode) : mode_(mode) {}

    // The bytes that bring the terminal from what it shows to the state.
    std::string render(const ConsoleState& state);

    // The terminal's content is no longer known (resize, resume): the next
    // render repaints every cell of the 25 x 80 area.
    void invalidate();

    // The terminal shows the state as a previous program of the chain left it.
    void adopt(const ConsoleState& state);

    // Bytes that hand the terminal back: colours reset, cursor shown at the
    // console's cursor, automatic wrap on again.
    std::string leaveSequence(const ConsoleState& state, bool showCursor);

    ColourMode mode() const { return mode_; }

private:
    void moveTo(std::string& out, int row, int column);
    void setPen(std::string& out, std::uint8_t attribute);

    ColourMode mode_;
    std::array<std::uint16_t, kCellCount> shown_{};
    std::bitset<kCellCount> known_;
    bool repaintAll_ = false;
    bool started_ = false;
    std::optional<Pen> pen_;
    std::optional<std::pair<int, int>> cursor_;  // where the terminal cursor stands
    std::optional<bool> cursorVisible_;
};

}  // namespace rvt
