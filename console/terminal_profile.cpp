#include "terminal_profile.h"

#include <algorithm>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "text/cp437.h"
#include "text/utf8.h"
#include "pc_colours.h"

namespace rvt {

namespace {

// The bits of ncv: attributes that the terminal cannot show together with
// colours.
constexpr int kNoColourUnderline = 2;
constexpr int kNoColourReverse = 4;
constexpr int kNoColourBlink = 8;
constexpr int kNoColourBold = 32;

constexpr std::uint8_t kFullBlock = 219;  // █

bool lighter(int pcColour, int than) {
    auto luminance = [](int colour) {
        const std::uint32_t v = kPcPalette[static_cast<std::size_t>(colour)];
        return 299 * ((v >> 16) & 0xFF) + 587 * ((v >> 8) & 0xFF) + 114 * (v & 0xFF);
    };
    return luminance(pcColour) > luminance(than);
}

// The bytes that show a code page 437 glyph in the locale's character set,

bool isAsciiGraphic(std::optional<char> c) { return c && *c > ' ' && *c < 0x7F; }

}  // namespace

Cell cellOf(const ConsoleState& state, std::size_t index) {
    return Cell{state.cells[2 * index], state.cells[2 * index + 1]};
}

ColourDepth colourDepthOf(const TerminalDescription& terminal, ColourMode mode) {
    if (!terminal.hasColours()) return ColourDepth::None;
    if (terminal.directColour) return ColourDepth::Rgb;
    if (terminal.colours < 16) return ColourDepth::Eight;
    return mode == ColourMode::TrueColour ? ColourDepth::Rgb : ColourDepth::Sixteen;
}

TerminalProfile::PenAbilities TerminalProfile::penAbilitiesOf(const TerminalDescription& terminal, ColourMode mode) {
    // Only what the terminal has, and what it can turn off again.
    const bool canTurnOff = !terminal.attributesOff.empty();
    PenAbilities abilities;
    abilities.depth = colourDepthOf(terminal, mode);
    abilities.bold = canTurnOff && !terminal.bold.empty();
    abilities.blink = canTurnOff && !terminal.blink.empty();
    abilities.reverse = canTurnOff && !terminal.reverse.empty();
    abilities.underline = canTurnOff && !terminal.underline.empty();
    abilities.noColourVideo = terminal.noColourVideo;
    return abilities;
}

Pen TerminalProfile::penIn(std::uint8_t attribute, ColourMode mode, const PenAbilities& abilities) {
    int foreground = attribute & 15;
    int background = (attribute >> 4) & 7;
    Pen pen;
    pen.blink = (attribute & 0x80) != 0;
    if (mode == ColourMode::Monochrome) {
        // A monochrome display knows normal, bright, underlined, reverse and
        // invisible, each optionally blinking, in white and black.
        const bool bright = (foreground & 8) != 0;
        if ((foreground & 7) == 0 && (background == 7 || background == 0)) {
            foreground = bright ? 8 : 0;
        } else {
            pen.bold = bright;
            pen.underline = (foreground & 7) == 1;
            foreground = bright ? 15 : 7;
            background = 0;
        }
    }
    switch (abilities.depth) {
        case ColourDepth::None:
            // The monochrome look from attributes alone: a light background
            // shows as reverse, a high intensity as bold.
            pen.reverse = lighter(background, foreground);
            if (mode != ColourMode::Monochrome) pen.bold = (foreground & 8) != 0 && !pen.reverse;
            break;
        case ColourDepth::Eight:
            pen.foreground = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(foreground & 7))};
            pen.background = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(background))};
            pen.bold = pen.bold || (foreground & 8) != 0;
            break;
        case ColourDepth::Sixteen:
            pen.foreground = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(foreground))};
            pen.background = {TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(terminalColourOfPc(background))};
            break;
        case ColourDepth::Rgb:
            pen.foreground = {TerminalColour::Kind::Rgb, kPcPalette[static_cast<std::size_t>(foreground)]};
            pen.background = {TerminalColour::Kind::Rgb, kPcPalette[static_cast<std::size_t>(background)]};
            break;
    }
    pen.bold = pen.bold && abilities.bold;
    pen.blink = pen.blink && abilities.blink;
    pen.reverse = pen.reverse && abilities.reverse;
    pen.underline = pen.underline && abilities.underline;
    if (abilities.depth != ColourDepth::None) {
        const int ncv = abilities.noColourVideo;
        if (ncv & kNoColourUnderline) pen.underline = false;
        if (ncv & kNoColourReverse) pen.reverse = false;
        if (ncv & kNoColourBlink) pen.blink = false;
        if (ncv & kNoColourBold) pen.bold = false;
    }
    return pen;
}

Pen penFor(std::uint8_t attribute, ColourMode mode, const TerminalDescription& terminal) {
    return TerminalProfile::penIn(attribute, mode, TerminalProfile::penAbilitiesOf(terminal, mode));
}

PenKey PenKey::of(const Pen& pen) {
    auto colour = [](const TerminalColour& c, int at) {
        return (static_cast<std::uint64_t>(c.kind) << kValueBits | (c.value & kValueMask)) << at;
    };
    return PenKey(colour(pen.foreground, kForegroundAt) | colour(pen.background, kBackgroundAt) |
                  (pen.bold ? kBold : 0) | (pen.blink ? kBlink : 0) | (pen.reverse ? kReverse : 0) |
                  (pen.underline ? kUnderline : 0));
}

bool blanksLookAlike(const Pen& a, const Pen& b) {
    // Reversed or underlined, the foreground shows too: such a blank is
    // taken for what its whole pen shows; otherwise it shows its background.
    return PenKey::of(a).blankLook() == PenKey::of(b).blankLook();
}

TerminalProfile::TerminalProfile(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : sequences(terminal, colourDepthOf(terminal, mode) == ColourDepth::Rgb),
      depth(colourDepthOf(terminal, mode)),
      mode_(mode),
      abilities_(penAbilitiesOf(terminal, mode)),
      utf8_(characters.utf8),
      wide_(characters.wide) {
    // Reverse video the terminal can show in the colours in force, and turn off.
    reverseShows_ = !sequences[&TerminalDescription::reverse].empty() && !sequences[&TerminalDescription::attributesOff].empty() &&
                    !(depth != ColourDepth::None && (sequences[&TerminalDescription::noColourVideo] & kNoColourReverse));
    pens_.fill(PenKey::unknown());
    // The locale's own bytes, where it has them and they fit a glyph: none
    // is kept apart from its glyph. Longer ones (no character set has
    // them) leave the glyph to the line-drawing set or the nearest ASCII.
    for (int code = 0; code < 256 && !utf8_ && !characters.narrow.empty(); ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        const std::string_view bytes = characters.narrowBytes(byte);
        if (bytes.empty() || bytes.size() > Glyph::kMostBytes || wide_[byte] || cp437ToUnicode(byte) < 0x80) continue;
        narrow_.set(byte);
        Glyph& glyph = glyphs_[byte];
        std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
        glyph.size = static_cast<std::uint8_t>(bytes.size());
        glyph.writtenAsSpace = glyph.blank = bytes == " ";
    }
    // The line-drawing characters by their VT100 keys, as lineDrawingCharacter
    // finds them (the first pair of a key), where the entry can switch to
    // the set and back. Only characters that are ASCII: no byte goes out
    // that the locale's character set cannot show.
    if (!sequences[&TerminalDescription::enterLineDrawing].empty() && !sequences[&TerminalDescription::exitLineDrawing].empty()) {
        const std::string& pairs = sequences[&TerminalDescription::lineDrawingPairs];
        std::bitset<128> found;
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto key = static_cast<unsigned char>(pairs[i]);
            if (key >= found.size() || found[key]) continue;
            found.set(key);
            if (isAsciiGraphic(pairs[i + 1])) lineDrawingCharacters_[key] = pairs[i + 1];
        }
    }
    // Whether any glyph goes through the line-drawing set: the painter then
    // enables the set and keeps track of it.
    // A glyph the locale shows needs no key: in UTF-8 none does.
    for (int code = 0; code < 256 && !usesLineDrawing; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (localeShows(byte)) continue;
        const auto key = lineDrawingKey(byte);
        usesLineDrawing = key && lineDrawingCharacters_[static_cast<unsigned char>(*key)] != 0 &&
                          !(byte == kFullBlock && reverseShows_);
    }
}

bool TerminalProfile::localeShows(std::uint8_t code) const {
    if (wide_[code]) return false;
    return utf8_ || cp437ToUnicode(code) < 0x80 || narrow_[code];
}

Glyph TerminalProfile::make(std::uint8_t code) const {
    // The locale's own bytes outside UTF-8 were made at the start.
    Glyph glyph;
    auto oneByte = [&glyph](char byte) {
        glyph.bytes[0] = byte;
        glyph.size = 1;
    };
    if (localeShows(code)) {
        // All of them in UTF-8, ASCII everywhere.
        const char32_t shown = cp437ToUnicode(code);
        if (shown < 0x80) {
            oneByte(static_cast<char>(shown));
        } else {
            std::string bytes;
            appendUtf8(bytes, shown);
            std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
            glyph.size = static_cast<std::uint8_t>(bytes.size());
        }
    } else if (code == kFullBlock && reverseShows_) {
        // A VT100-style line-drawing set has no block (GNU screen's "0"
        // for it shows as the digit): a blank in reverse video is one.
        oneByte(' ');
        glyph.reversed = true;
    } else if (const auto key = lineDrawingKey(code); key && lineDrawingCharacters_[static_cast<unsigned char>(*key)] != 0) {
        oneByte(lineDrawingCharacters_[static_cast<unsigned char>(*key)]);
        glyph.lineDrawing = true;
    } else {
        oneByte(nearestAscii(code));
    }
    glyph.writtenAsSpace = glyph.size == 1 && glyph.bytes[0] == ' ';
    glyph.blank = glyph.writtenAsSpace && !glyph.reversed;
    return glyph;
}

const Glyph& TerminalProfile::newGlyph(std::uint8_t code) const {
    glyphs_[code] = make(code);
    return glyphs_[code];
}

PenKey TerminalProfile::newPen(std::uint8_t attribute) const {
    pens_[attribute] = PenKey::of(penIn(attribute, mode_, abilities_));
    return pens_[attribute];
}

}  // namespace rvt
