/*
 * Cuts captured terminal output into control sequences and picks out those that a terminal
 * description cannot account for. The description becomes a set of strings: its capabilities are
 * expanded over a range of parameters, and the results go through the same cutter as the output.
 * Both sides are thus split alike and compare as whole strings. Printed text plays no part, and
 * neither does the order in which sequences arrive.
 */
#include "sequence_audit.h"

namespace rvt::test {

std::vector<std::string> controlSequences(std::string_view bytes) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // An ESC that is the very last byte has no kind to read; it falls to the next branch and
        // counts as a single control character.
        if (c == 0x1b && i + 1 < bytes.size()) {
            std::size_t end = i + 1;
            const char kind = bytes[end];
            if (kind == '[') {
                ++end;
                while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[end]) <= 0x3F) {
                    ++end;
                }
                ++end;  // the final byte
            } else if (kind == '(' || kind == ')') {
                // The designator and the one byte naming the set: ESC ( 0 is three bytes.
                end += 2;
            } else {
                ++end;
            }
            // Input that stops inside a sequence leaves end too far: a lone ESC [ 3 gives 4,
            // brought back to 3, and the fragment is kept as a sequence.
            end = std::min(end, bytes.size());
            out.emplace_back(bytes.substr(i, end - i));
            i = end;
        } else if (c < 0x20 || c == 0x7f) {
            out.emplace_back(1, static_cast<char>(c));
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::set<std::string> sequencesOfEntry(const TerminalDescription& t) {
    std::set<std::string> all;
    auto add = [&all](const std::string& expanded) {
        // One capability may expand to several sequences; each is entered on its own.
        for (auto& s : controlSequences(expanded)) all.insert(s);
    };
    for (const std::string* plain :
         {&t.cursorHome, &t.carriageReturn, &t.cursorRight, &t.cursorLeft, &t.cursorDown, &t.cursorUp,
          &t.saveCursor, &t.restoreCursor, &t.hideCursor, &t.showCursor, &t.marginsOff, &t.marginsOn, &t.bold,
          &t.blink, &t.reverse, &t.underline, &t.attributesOff, &t.clearToLineEnd, &t.clearToScreenEnd,
          &t.clearScreen, &t.insertCharacter, &t.enterInsert, &t.exitInsert, &t.enterLineDrawing,
          &t.exitLineDrawing, &t.enableLineDrawing, &t.bellSignal}) {
        if (!plain->empty()) add(expand(*plain));
    }
    if (!t.cursorAddress.empty()) {
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) add(expand(t.cursorAddress, row, column));
        }
    }
    // One loop serves addresses and counts, so it runs up to 80, a full row's count.
    for (int n = 0; n <= 80; ++n) {
        for (const std::string* counted : {&t.columnAddress, &t.rowAddress, &t.parmRight, &t.parmLeft, &t.parmDown,
                                           &t.parmUp, &t.eraseCharacters, &t.parmInsert}) {
            if (!counted->empty()) add(expand(*counted, n));
        }
        if (!t.repeatCharacter.empty()) add(expand(t.repeatCharacter, 'x', n));
    }
    if (t.colours > 0) {
        for (int colour = 0; colour < std::min(t.colours, 256); ++colour) {
            if (!t.setForeground.empty()) add(expand(t.setForeground, colour));
            if (!t.setBackground.empty()) add(expand(t.setBackground, colour));
        }
    }
    return all;
}

std::set<std::string> foreignSequences(std::string_view bytes, const TerminalDescription& terminal) {
    const std::set<std::string> known = sequencesOfEntry(terminal);
    std::set<std::string> foreign;
    // A foreground and a background merged into one rendition (ESC [ a ; b m)
    // come from the entry where "ESC [ a m" and "ESC [ b m" both do.
    auto mergedFromEntry = [&known](const std::string& s) {
        if (s.size() < 4 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm') return false;
        // Either half may hold semicolons itself, so each one is tried as the seam: ESC [
        // 38;5;1;44 m matches only at the third, as ESC [ 38;5;1 m and ESC [ 44 m.
        for (std::size_t split = s.find(';'); split != std::string::npos; split = s.find(';', split + 1)) {
            if (known.count(s.substr(0, split) + "m") && known.count("\x1b[" + s.substr(split + 1))) return true;
        }
        return false;
    };
    for (const auto& s : controlSequences(bytes)) {
        if (!known.count(s) && !mergedFromEntry(s)) foreign.insert(s);
    }
    return foreign;
}

std::string readable(const std::string& sequence) {
    std::string out;
    for (char c : sequence) {
        if (c == 0x1b) {
            out += "\\E";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += '^';
            // BEL, 7, becomes 71, the letter G, and reads ^G.
            out += static_cast<char>(c + 64);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace rvt::test
