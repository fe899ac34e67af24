#include "renderer.h"

#include <algorithm>
#include <utility>

#include "text/cp437.h"
#include "text/utf8.h"
#include "screen_diff.h"

namespace rvt {

namespace {

// The bytes that show a code page 437 glyph in the locale's character set,
// where it has the glyph: all of them in UTF-8, ASCII everywhere.
std::optional<std::string> localeBytes(std::uint8_t code, const LocaleCharacters& characters) {
    const char32_t shown = cp437ToUnicode(code);
    std::string bytes;
    if (characters.wide[code]) return std::nullopt;
    if (characters.utf8) {
        appendUtf8(bytes, shown);
    } else if (shown < 0x80) {
        bytes.push_back(static_cast<char>(shown));
    } else if (!characters.narrowBytes(code).empty()) {
        bytes = characters.narrowBytes(code);
    } else {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

Renderer::Renderer(const TerminalDescription& terminal, ColourMode mode, const LocaleCharacters& characters)
    : profile_(terminal, mode, characters), painter_(profile_) {}

void Renderer::followWindowWidth(std::optional<int> columns) { painter_.followWindowWidth(columns); }

void Renderer::invalidate(Beyond beyond) {
    repaintAll_ = true;
    // Kept until the repaint: a notice between a resize and the repaint
    // leaves what lies beyond the screen as unknown.
    if (beyond == Beyond::Unknown) beyondUnknown_ = true;
    painter_.forgetTheTerminal();
}

void Renderer::adopt(const ConsoleState& state) {
    painter_.adopt(state);
    repaintAll_ = false;
}

std::string Renderer::render(const ConsoleState& state) {
    std::string out;
    if (!started_) {
        if (profile_.usesLineDrawing) out += profile_[&TerminalDescription::enableLineDrawing];
        started_ = true;
    }
    CellSet send;
    if (repaintAll_) {
        send.set();
    } else {
        send = changedCells(state, painter_.shown(), profile_);
    }
    // About a byte a changed cell, once: the screen's bytes are not made
    // again as they grow.
    const std::size_t changed = send.count();
    out.reserve(changed);
    // A program that has not placed the cursor leaves it where the shell had it.
    const std::string& saveCursor = profile_[&TerminalDescription::saveCursor];
    const std::string& restoreCursor = profile_[&TerminalDescription::restoreCursor];
    const bool keepShellCursor = !state.cursorPlaced && send.any() && !saveCursor.empty() && !restoreCursor.empty();
    if (keepShellCursor) out += saveCursor;
    const BeyondTheScreen beyond = std::exchange(beyondUnknown_, false) ? Beyond::Unknown : Beyond::AsItWas;
    painter_.paintChanges(out, state, send, changed, beyond);
    repaintAll_ = false;
    if (keepShellCursor) {
        // Restoring the cursor also restores the rendition it was saved with.
        out += restoreCursor;
        painter_.cursorRestored();
    }
    painter_.placeCursor(out, state);
    return out;
}

std::string Renderer::leaveSequence(const ConsoleState& state, bool showCursor) {
    std::string out;
    painter_.leave(out, state, showCursor ? ShowTheCursor::Always : ShowTheCursor::AsItIs);
    started_ = false;
    return out;
}

std::string Renderer::restoreSequence() const {
    using Entry = TerminalDescription;
    std::string out = profile_[&Entry::attributesOff];
    if (profile_.usesLineDrawing) out += profile_[&Entry::exitLineDrawing];
    out += profile_[&Entry::showCursor];
    if (profile_[&Entry::automaticMargins] && !profile_[&Entry::marginsOff].empty()) out += profile_[&Entry::marginsOn];
    return out;
}

std::string Renderer::notice(const std::string& text, int width) {
    invalidate(Beyond::AsItWas);
    std::string out;
    painter_.notice(out, text, width);
    return out;
}

PlainRenderer::PlainRenderer(const LocaleCharacters& characters) {
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        glyphs_[byte] = localeBytes(byte, characters).value_or(std::string(1, nearestAscii(byte)));
    }
}

std::string PlainRenderer::lines(const ConsoleState& state) const {
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        std::string line;
        std::size_t kept = 0;  // the line's length without its trailing blanks
        for (int column = 1; column <= kColumns; ++column) {
            const std::size_t i = cellIndex(row, column);
            const std::string& glyph = state.owned[i] ? glyphs_[state.cells[2 * i]] : glyphs_[' '];
            line += glyph;
            if (glyph != " ") kept = line.size();
        }
        line.resize(kept);
        out += line;
        out += '\n';
    }
    return out;
}

std::string PlainRenderer::render(const ConsoleState& state) {
    std::string now = lines(state);
    if (now == shown_) return {};
    shown_ = now;
    return now;
}

std::string PlainRenderer::notice(const std::string& text, int) { return text + "\n"; }

}  // namespace rvt
