// Turns the console's cells into the bytes that make a terminal show them,
// with the sequences its description gives. No I/O: a renderer keeps a
// model of what the terminal shows and returns only what must change.
//
// A screen update goes along its parts, each in a file of its own: the
// terminal profile (terminal_profile.h: the sequences, the glyph and pen
// tables), the comparison of the state with what the terminal shows into
// runs (screen_diff.h), and the painter (painter.h), which turns the runs
// into bytes with the cursor planner's moves (cursor_planner.h) and keeps
// the model. The Renderer puts them in order.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/terminal_description.h"
#include "painter.h"
#include "terminal_profile.h"

namespace rvt {

// What a renderer of the screen offers the terminal device.
class ScreenRenderer {
public:
    virtual ~ScreenRenderer() = default;
    // The bytes that bring the terminal from what it shows to the state.
    virtual std::string render(const ConsoleState& state) = 0;
    // What a window larger than the screen shows beyond the screen's cells
    // once the terminal's content is no longer known.
    using Beyond = BeyondTheScreen;
    // The terminal's content is no longer known (resize, resume): the next
    // render repaints every cell of the 25 x 80 area, clearing the whole
    // window first where what lies beyond it is unknown.
    virtual void invalidate(Beyond beyond) = 0;
    // The terminal already shows the state (another console left it so, or
    // it has been cleared): only what differs from it is drawn next.
    virtual void adopt(const ConsoleState& state) = 0;
    // The window is `columns` wide (none: its size is not known). Only where
    // its rows are the screen's 80 columns does writing a row's last column
    // go on at the start of the next row by the terminal's own wrap.
    virtual void followWindowWidth(std::optional<int> columns) = 0;
    // Bytes that hand the terminal back: attributes off, the cursor at the
    // console's cursor (shown, when asked), automatic margins on again.
    virtual std::string leaveSequence(const ConsoleState& state, bool showCursor) = 0;
    // Bytes that hand the terminal back whatever it shows (after a crash).
    virtual std::string restoreSequence() const = 0;
    // Bytes that show a one-line notice in place of the screen, on a
    // terminal of the given width; the next render repaints everything.
    virtual std::string notice(const std::string& text, int width) = 0;

protected:
    ScreenRenderer() = default;
    ScreenRenderer(const ScreenRenderer&) = default;
    ScreenRenderer& operator=(const ScreenRenderer&) = default;
};

// The screen on a terminal that addresses its cursor.
class Renderer final : public ScreenRenderer {
public:
    Renderer(const TerminalDescription& terminal, ColourMode mode,
             const LocaleCharacters& characters = LocaleCharacters{});

    std::string render(const ConsoleState& state) override;
    void invalidate(Beyond beyond) override;
    void adopt(const ConsoleState& state) override;
    void followWindowWidth(std::optional<int> columns) override;
    std::string leaveSequence(const ConsoleState& state, bool showCursor) override;
    std::string restoreSequence() const override;
    std::string notice(const std::string& text, int width) override;

    ColourDepth depth() const { return profile_.depth; }

private:
    TerminalProfile profile_;
    Painter painter_;  // reads and grows profile_'s sequences
    // Every cell of the 25 x 80 area is to be painted next.
    bool repaintAll_ = false;
    // The window's cells beyond the screen are unknown: the repaint clears
    // the whole window first. Kept until the repaint: a notice between a
    // resize and the repaint leaves them unknown.
    bool beyondUnknown_ = false;
    // The terminal has been readied for the screen (its line-drawing set
    // enabled) since it was last handed back.
    bool started_ = false;
};

// The screen on a terminal that cannot address its cursor, or on output
// that is no terminal (a file, a pipe): no control sequence at all; each
// screen that differs from the last one shown is written as 25 plain lines,
// trailing blanks dropped.
class PlainRenderer final : public ScreenRenderer {
public:
    explicit PlainRenderer(const LocaleCharacters& characters = LocaleCharacters{});

    std::string render(const ConsoleState& state) override;
    void invalidate(Beyond) override { shown_.clear(); }
    void adopt(const ConsoleState& state) override { shown_ = lines(state); }
    void followWindowWidth(std::optional<int>) override {}
    std::string leaveSequence(const ConsoleState&, bool) override { return {}; }
    std::string restoreSequence() const override { return {}; }
    std::string notice(const std::string& text, int width) override;

private:
    std::string lines(const ConsoleState& state) const;

    std::array<std::string, 256> glyphs_;
    std::string shown_;
};

}  // namespace rvt
