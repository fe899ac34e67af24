// The terminal profile: what a terminal is, apart from what it shows. Its
// sequences (terminal_sequences.h), and the glyph and pen tables: how each
// code page 437 glyph goes out in the locale's character set or the
// terminal's line-drawing set, and which graphic rendition shows each PC
// attribute. Made once from the description, the colour mode and the
// locale; reads nothing and throws nothing but the allocator's bad_alloc.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/terminal_description.h"
#include "terminal_sequences.h"

namespace rvt {

// One cell of the PC screen: a code page 437 glyph in a text attribute.
struct Cell {
    std::uint8_t glyph = ' ';
    std::uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
};

Cell cellOf(const ConsoleState& state, std::size_t index);

// The index of a cell of the screen (rows and columns from 1) in the page.
constexpr std::size_t cellIndex(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + column - 1);
}

// How one attribute is shown: the terminal's graphic rendition.
struct Pen {
    TerminalColour foreground;
    TerminalColour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const Pen&) const = default;
};

// A pen in one word, so that two pens, or what blanks in two pens show,
// are compared in one step: each colour as its kind and a value of 24 bits
// (a colour number, or red, green and blue), then the four attributes.
class PenKey {
public:
    constexpr PenKey() = default;  // the terminal's own colours, no attribute
    static PenKey of(const Pen& pen);
    // What the terminal is in is not known: unlike every pen.
    static constexpr PenKey unknown() { return PenKey(~std::uint64_t{0}); }
    bool known() const { return *this != unknown(); }

    TerminalColour foreground() const { return colourAt(kForegroundAt); }
    TerminalColour background() const { return colourAt(kBackgroundAt); }
    bool defaultColours() const { return (bits_ & kColourKinds) == 0; }
    bool bold() const { return (bits_ & kBold) != 0; }
    bool blink() const { return (bits_ & kBlink) != 0; }
    bool reverse() const { return (bits_ & kReverse) != 0; }
    bool underline() const { return (bits_ & kUnderline) != 0; }
    // The pen with reverse video the other way round.
    PenKey reversed() const { return PenKey(bits_ ^ kReverse); }
    // Whether going to `to` loses an attribute or a colour (back to the
    // terminal's own): only turning all attributes off does that.
    bool losesAnyIn(PenKey to) const {
        const std::uint64_t lost = bits_ & ~to.bits_;
        return (lost & kAttributes) != 0 || ((bits_ & kForegroundKind) != 0 && (to.bits_ & kForegroundKind) == 0) ||
               ((bits_ & kBackgroundKind) != 0 && (to.bits_ & kBackgroundKind) == 0);
    }
    // What a blank in the pen shows (see blanksLookAlike): the same for two
    // pens exactly where their blanks look alike.
    std::uint64_t blankLook() const {
        return (bits_ & (kReverse | kUnderline)) != 0 ? bits_ | kWholePen : bits_ & kBackgroundBits;
    }
    bool operator==(const PenKey&) const = default;
    // A few bits that tell most pens apart, for a small table.
    std::size_t hash() const { return static_cast<std::size_t>(bits_ ^ (bits_ >> kColourBits) ^ (bits_ >> kAttributesAt)); }

private:
    explicit constexpr PenKey(std::uint64_t bits) : bits_(bits) {}
    static constexpr int kValueBits = 24;
    static constexpr int kColourBits = kValueBits + 2;
    static constexpr int kForegroundAt = 0;
    static constexpr int kBackgroundAt = kColourBits;
    static constexpr std::uint64_t kValueMask = (std::uint64_t{1} << kValueBits) - 1;
    static constexpr std::uint64_t kForegroundKind = std::uint64_t{3} << (kForegroundAt + kValueBits);
    static constexpr std::uint64_t kBackgroundKind = std::uint64_t{3} << (kBackgroundAt + kValueBits);
    static constexpr std::uint64_t kColourKinds = kForegroundKind | kBackgroundKind;
    static constexpr std::uint64_t kBackgroundBits = ((std::uint64_t{1} << kColourBits) - 1) << kBackgroundAt;
    static constexpr int kAttributesAt = 2 * kColourBits;
    static constexpr std::uint64_t kBold = std::uint64_t{1} << kAttributesAt;
    static constexpr std::uint64_t kBlink = kBold << 1;
    static constexpr std::uint64_t kReverse = kBold << 2;
    static constexpr std::uint64_t kUnderline = kBold << 3;
    static constexpr std::uint64_t kAttributes = kBold | kBlink | kReverse | kUnderline;
    // Marks a blank that shows its whole pen, apart from one that shows
    // only its background.
    static constexpr std::uint64_t kWholePen = std::uint64_t{1} << 63;
    TerminalColour colourAt(int at) const {
        return {static_cast<TerminalColour::Kind>(bits_ >> (at + kValueBits) & 3),
                static_cast<std::uint32_t>(bits_ >> at & kValueMask)};
    }
    std::uint64_t bits_ = 0;
};

// How many of the PC colours the terminal can show.
enum class ColourDepth {
    None,     // no colours: the monochrome look from attributes alone
    Eight,    // eight colours: a bright foreground is bold with the base colour
    Sixteen,  // the sixteen PC colours
    Rgb,      // the exact palette
};

ColourDepth colourDepthOf(const TerminalDescription& terminal, ColourMode mode);

// The pen that shows a PC attribute on the terminal.
Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal);

// Whether a blank looks the same in both pens. A blank shows its background
// (its foreground where the pen reverses them), and an underline in the
// foreground's colour; its foreground, boldness and blinking show nothing
// else.
bool blanksLookAlike(const Pen& a, const Pen& b);

// How a glyph goes out: its bytes, at most a few (UTF-8 takes up to three
// for code page 437, a narrow locale's multibyte set up to four).
struct Glyph {
    static constexpr std::size_t kMostBytes = 6;
    std::array<char, kMostBytes> bytes{};
    std::uint8_t size = 0;  // 0: not made yet; every glyph has a byte
    bool lineDrawing : 1 = false;  // a character of the line-drawing set
    // A blank in reverse video, which shows as the full block where no
    // character of the terminal does.
    bool reversed : 1 = false;
    // The bytes are one space, the same in either character set: writing
    // it needs no switch of the set.
    bool writtenAsSpace : 1 = false;
    // A space not reversed: it shows only its pen's blank look.
    bool blank : 1 = false;
    std::string_view text() const { return {bytes.data(), size}; }
};

// What the terminal is, apart from what it shows: its sequences, the glyph
// and pen tables. Made once, and never changed: only the sequences'
// expansions grow, and a glyph or pen is made the first time it is asked
// for (a screen uses few of the 256 of each), as it would have been made at
// the start.
class TerminalProfile {
public:
    TerminalProfile(const TerminalDescription& terminal, ColourMode mode,
                    const LocaleCharacters& characters = LocaleCharacters{});
    // A copy would not have the room reserved (see the tables below).
    TerminalProfile(const TerminalProfile&) = delete;
    TerminalProfile& operator=(const TerminalProfile&) = delete;

    // The sequences, whose lengths and expansions are worked out as they
    // are first asked for.
    TerminalSequences sequences;
    ColourDepth depth = ColourDepth::None;
    // Some glyph goes through the line-drawing set: the painter then
    // enables the set and keeps track of it.
    bool usesLineDrawing = false;

    // A capability of the terminal, as the sequences have it.
    template <class Field>
    const Field& operator[](Field TerminalDescription::*capability) const {
        return sequences[capability];
    }

    const Glyph& glyph(std::uint8_t code) const {
        const Glyph& made = glyphs_[code];
        return made.size != 0 ? made : newGlyph(code);
    }
    PenKey pen(std::uint8_t attribute) const {
        const PenKey made = pens_[attribute];
        return made.known() ? made : newPen(attribute);
    }
    // The pen a cell is drawn in: its attribute's, reversed for a glyph
    // drawn in reverse video.
    PenKey penOf(Cell cell) const {
        const PenKey own = pen(cell.attribute);
        return glyph(cell.glyph).reversed ? own.reversed() : own;
    }
    // A blank shows only what blanksLookAlike compares: two cells look
    // alike where they are blanks that look alike or are the same cell. A
    // glyph shown as a reversed blank shows its foreground: no blank.
    bool isBlank(Cell cell) const { return glyph(cell.glyph).blank; }
    bool looksAlike(Cell a, Cell b) const {
        return a == b || (isBlank(a) && isBlank(b) && pen(a.attribute).blankLook() == pen(b.attribute).blankLook());
    }

private:
    // What of a pen the terminal can show, read from its description once.
    struct PenAbilities {
        ColourDepth depth = ColourDepth::None;
        bool bold = false, blink = false, reverse = false, underline = false;  // has it and can turn it off
        int noColourVideo = 0;
    };
    static PenAbilities penAbilitiesOf(const TerminalDescription& terminal, ColourMode mode);
    static Pen penIn(std::uint8_t attribute, ColourMode mode, const PenAbilities& abilities);
    friend Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal);

    // The glyph or pen made and kept, the first time it is asked for: out
    // of the way of the look-ups, which are most of the steps.
    [[gnu::cold]] const Glyph& newGlyph(std::uint8_t code) const;
    [[gnu::cold]] PenKey newPen(std::uint8_t attribute) const;
    // Whether the locale's character set shows the glyph.
    bool localeShows(std::uint8_t code) const;
    Glyph make(std::uint8_t code) const;

    ColourMode mode_;
    PenAbilities abilities_;
    bool reverseShows_ = false;  // reverse video shown in the colours in force, and turned off
    bool utf8_ = true;
    std::bitset<256> wide_;
    // Outside UTF-8, the glyphs whose bytes the locale's character set has
    // (their glyphs are made at the start, from the locale's bytes).
    std::bitset<256> narrow_;
    std::array<char, 128> lineDrawingCharacters_{};  // by VT100 key; 0: none that is ASCII
    // Each glyph and pen by its code or attribute, made the first time it
    // is asked for; one not made yet has no bytes, or no pen known.
    mutable std::array<Glyph, 256> glyphs_{};
    mutable std::array<PenKey, 256> pens_;
};

}  // namespace rvt
