/*
 * Keeps a 25 by 80 page of character and attribute bytes, with its cursor, colours and text
 * window, in one ConsoleState that the writing methods change in memory alone. The device gets
 * that state when readKey or pollKey flushes it before turning to the keyboard, while a tune goes
 * to the device at once. Text passes through writeText, which splits it into rows and leaves line
 * ends and scrolling to lineEnd and scrollWindow. A value out of range ends in refuse, which does
 * not return, so the setters check their arguments before they assign.
 */
#include "console/console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace rvt {

namespace {

// Rows and columns count from 1 and are not checked here. Row 2, column 3 gives (80 + 2) * 2 =
// 164, the character byte; the attribute is at 165, and half the offset, 82, is the cell's index
// in `owned`.
std::size_t offsetOf(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)) * 2;
}

}  // namespace

// Attribute 7 is what attributeOf gives for the default colours, 7 on 0. `owned` stays empty, so
// these blanks do not count as written.
ConsoleState::ConsoleState() {
    for (std::size_t i = 0; i < kPageBytes; i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 7;
    }
}

std::uint8_t ConsoleState::character(int r, int c) const { return cells[offsetOf(r, c)]; }
std::uint8_t ConsoleState::attribute(int r, int c) const { return cells[offsetOf(r, c) + 1]; }

std::uint8_t attributeOf(int foreground, int background) {
    // Foregrounds 16 to 31 are colours 0 to 15 with the top bit set: 20 on background 1 gives 4 +
    // 16 + 128 = 148.
    int attribute = (foreground & 15) + 16 * background + (foreground >= 16 ? 128 : 0);
    return static_cast<std::uint8_t>(attribute & 0xFF);
}

void Console::refuse(const std::string& what) const {
    // A raise_ that returns falls through to the throw, so callers can rely on nothing after
    // refuse being run.
    if (raise_) raise_(what);
    throw ValueRefused(what);
}

// Clears the whole page whatever the text window is, and marks the blanks as written. The colours,
// the window and the cursor's visibility stay as they are.
void Console::clearScreen() {
    const std::uint8_t attribute = currentAttribute();
    for (std::size_t i = 0; i < kPageBytes; i += 2) {
        state_.cells[i] = ' ';
        state_.cells[i + 1] = attribute;
    }
    state_.owned.set();
    state_.row = 1;
    state_.column = 1;
    state_.pendingWrap = false;
    state_.cursorPlaced = true;
}

void Console::setColours(int foreground, std::optional<int> background, std::optional<int> border) {
    // Foreground 3 with background 9 is refused while the old foreground is still in force,
    // because no assignment comes before the last check.
    checkRange(foreground, 0, 31, "foreground colour");
    if (background) checkRange(*background, 0, 7, "background colour");
    if (border) checkRange(*border, 0, 15, "border colour");
    state_.foreground = foreground;
    if (background) state_.background = *background;
    if (border) state_.border = *border;
}

void Console::setCursor(int row, int column, std::optional<int> visible) {
    checkRange(row, 1, kRows, "cursor row");
    checkRange(column, 1, kColumns, "cursor column");
    if (visible) checkRange(*visible, 0, 1, "cursor visibility");
    state_.row = row;
    state_.column = column;
    // Without this, a cursor set after column 80 was filled would still jump to a new row at the
    // next text.
    state_.pendingWrap = false;
    state_.cursorPlaced = true;
    if (visible) state_.cursorVisible = *visible == 1;
}

void Console::scrollWindow() {
    const int top = state_.windowTop;
    const int bottom = state_.windowBottom;
    // Goes from the top down so that each row is read before it is overwritten. A window of one
    // row skips the loop and is only blanked.
    for (int r = top; r < bottom; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const std::size_t to = offsetOf(r, c);
            const std::size_t from = offsetOf(r + 1, c);
            state_.cells[to] = state_.cells[from];
            state_.cells[to + 1] = state_.cells[from + 1];
        }
    }
    const std::uint8_t attribute = currentAttribute();
    for (int c = 1; c <= kColumns; ++c) {
        state_.cells[offsetOf(bottom, c)] = ' ';
        state_.cells[offsetOf(bottom, c) + 1] = attribute;
    }
    // Rows that moved up may hold cells never written before; their new places now differ from
    // what the terminal showed, so the whole window becomes owned.
    for (int r = top; r <= bottom; ++r) {
        for (int c = 1; c <= kColumns; ++c) state_.owned.set(offsetOf(r, c) / 2);
    }
}

void Console::lineEnd() {
    state_.pendingWrap = false;
    state_.column = 1;
    // Only the window's last row scrolls. A cursor below the window moves down without scrolling
    // and stays on row 25 once there.
    if (state_.row == state_.windowBottom) {
        scrollWindow();
    } else if (state_.row < kRows) {
        ++state_.row;
    }
}

void Console::writeText(std::string_view text) {
    state_.cursorPlaced = true;
    if (text.empty()) return;
    // A text that does not fit on the rest of the row starts on the next one.
    const int column = state_.pendingWrap ? kColumns + 1 : state_.column;
    // From column 75, six characters end at column 80 and stay, while seven start a new row. A
    // pending wrap counts as column 81, so any text moves on. In column 1 a new row would give no
    // more room, so a longer text is split by the loop instead.
    if (column != 1 && column + static_cast<int>(text.size()) - 1 > kColumns) lineEnd();
    // Row by row: the part of the text that fits on the cursor's row goes
    // into its cells in one step, in the colours of the moment.
    const std::uint8_t attribute = currentAttribute();
    while (!text.empty()) {
        // True only after a pass that filled a row with text still left. Wrapping here rather than
        // at column 80 lets a text that ends exactly in the last cell of the window stay without
        // scrolling.
        if (state_.pendingWrap) lineEnd();
        const std::size_t room = static_cast<std::size_t>(kColumns - state_.column + 1);
        const std::size_t count = std::min(room, text.size());
        const std::size_t first = offsetOf(state_.row, state_.column) / 2;
        for (std::size_t i = 0; i < count; ++i) {
            state_.cells[(first + i) * 2] = static_cast<std::uint8_t>(text[i]);
            state_.cells[(first + i) * 2 + 1] = attribute;
            state_.owned.set(first + i);
        }
        text.remove_prefix(count);
        // The last column written leaves the cursor there until the next
        // character or line end moves it on.
        state_.column += static_cast<int>(count);
        if (state_.column > kColumns) {
            state_.column = kColumns;
            state_.pendingWrap = true;
        }
    }
}

// A line of exactly 80 characters from column 1 moves down one row, not two, because lineEnd
// clears the pending wrap as it moves.
void Console::writeLine(std::string_view text) {
    writeText(text);
    lineEnd();
}

std::string numberText(float value) {
    std::string text;
    const double v = static_cast<double>(value);
    // Below 1e7 a whole number has at most seven digits, which fit the buffer. 10000000 itself
    // takes the other branch and becomes " 1E+07 ".
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e7) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%.0f", std::fabs(v));
        text = (v < 0 ? "-" : " ") + std::string(digits);
    } else {
        // Seven significant digits, the precision of a single.
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.7G", std::fabs(v));
        std::string body = digits;
        const auto exponent = body.find('E');
        std::string mantissa = body.substr(0, exponent);
        if (mantissa.find('.') != std::string::npos) {
            while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
            if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
        }
        // A fraction loses its leading zero: 0.5 becomes " .5 " and -0.5 becomes "-.5 ".
        if (mantissa.rfind("0.", 0) == 0) mantissa.erase(0, 1);
        body = exponent == std::string::npos ? mantissa : mantissa + body.substr(exponent);
        text = (v < 0 ? "-" : " ") + body;
    }
    return text + " ";
}

std::string zeroPaddedNumber(long long value, std::size_t width) {
    char digits[24];
    char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, static_cast<std::size_t>(end - digits));
    // Zeros go in after the minus sign: -5 in width 4 becomes "-005". A number already wider than
    // `width` is not cut.
    const std::size_t sign = value < 0 ? 1 : 0;
    if (text.size() < width) text.insert(sign, width - text.size(), '0');
    return text;
}

void Console::writeNumber(float value) { writeText(numberText(value)); }

Key Console::readKey() {
    flush();
    return device_.readKey();
}

std::optional<Key> Console::pollKey() {
    flush();
    return device_.pollKey();
}

void Console::setTextWindow(int top, int bottom) {
    checkRange(top, 1, kRows, "window top");
    // The lower limit is the top just checked, so the window has at least one row. The cursor is
    // not moved into it.
    checkRange(bottom, top, kRows, "window bottom");
    state_.windowTop = top;
    state_.windowBottom = bottom;
}

void Console::selectTextMode(int mode, int colourSwitch) {
    // The terminal always shows the one text screen with colours: only the
    // values of the PC's text modes are accepted; nothing is cleared.
    checkRange(mode, 0, 0, "screen mode");
    checkRange(colourSwitch, 0, 1, "colour switch");
}

void Console::setScreenWidth(int columns) {
    if (columns != kColumns) refuse("screen width");
}

void Console::playTune(std::string_view music) {
    Tune tune;
    try {
        tune = parseTune(music);
    } catch (const TuneRefused& refusal) {
        // refuse does not return, so a tune that failed to parse cannot reach the device.
        refuse(refusal.what());
    }
    device_.sound(tune);
}

std::string Console::readDateText() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // MM-DD-YYYY, the year in at least four digits.
    std::string text = zeroPaddedNumber(local.tm_mon + 1, 2);
    text += '-';
    text += zeroPaddedNumber(local.tm_mday, 2);
    text += '-';
    text += zeroPaddedNumber(static_cast<long long>(local.tm_year) + 1900, 4);
    return text;
}

void Console::flush() { device_.present(state_); }

void Console::storeCells(std::size_t offset, std::string_view characters, std::uint8_t attribute) {
    // Works on whole cells: offset 161 is halved to cell 80, the start of row 2. Three characters
    // at offset 3998 store one, as 2000 - 1999 cells remain. Cursor and pending wrap are
    // untouched.
    if (offset + 1 >= kPageBytes) return;
    const std::size_t first = offset / 2;
    const std::size_t count = std::min(characters.size(), kPageBytes / 2 - first);
    for (std::size_t i = 0; i < count; ++i) {
        state_.cells[(first + i) * 2] = static_cast<std::uint8_t>(characters[i]);
        state_.cells[(first + i) * 2 + 1] = attribute;
        state_.owned.set(first + i);
    }
}

}  // namespace rvt
