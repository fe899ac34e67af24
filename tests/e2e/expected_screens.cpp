/*
 * Builds the screens the tests expect from text files and recognises some live screens by a text
 * at a fixed place. screenFromFile() does the reading: it takes the rows of glyphs, the rows of
 * attribute letters, then the legend and the fields, strictly in that order, and only then fills
 * the 80 by 25 cells. The functions named for one screen choose a file and pass on field values,
 * if it has any. A malformed file ends in an exception that names it, so a broken screen file is
 * not mistaken for a wrong screen.
 */
#include "expected_screens.h"

#include <fstream>
#include <map>
#include <stdexcept>

#include "pty_harness.h"

namespace rvt::test {

namespace {

// The glyph whose UTF-8 form begins `text`, of the glyphs code page 437
// shows; the number of bytes it takes.
std::pair<char32_t, std::size_t> glyphAtTheStart(std::string_view text) {
    // Built on the first call and kept, since one screen asks for 25 x 80 = 2000 glyphs.
    static const std::map<std::string, char32_t> kGlyphs = [] {
        std::map<std::string, char32_t> glyphs;
        for (int code = 1; code < 256; ++code) {
            std::string utf8;
            appendUtf8(utf8, cp437ToUnicode(static_cast<std::uint8_t>(code)));
            glyphs.emplace(utf8, cp437ToUnicode(static_cast<std::uint8_t>(code)));
        }
        return glyphs;
    }();
    // No character's UTF-8 form begins another's, so the first length found is the only one: 'A'
    // matches at 1 byte, '═' at 3.
    for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        const auto found = kGlyphs.find(std::string(text.substr(0, length)));
        if (found != kGlyphs.end()) return {found->second, length};
    }
    // Length 0 means no glyph, and is also the answer for an empty text, which is how a row that
    // is too short shows up.
    return {0, 0};
}

}  // namespace

ExpectedScreen screenFromFile(const std::string& name, const std::map<std::string, std::string>& values) {
    const std::string path = std::string(RVT_SCREENS_DIR) + "/" + name + ".screen";
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    int lineNumber = 0;
    // Reads lineNumber when called, so it names the last line read. Once the whole file is read
    // that is its end, which is why the later messages give the row as well.
    const auto fault = [&](const std::string& what) {
        return std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + what);
    };
    std::string line;
    // Skipped "#" lines still count, so numbers match an editor's. Each call overwrites `line`;
    // what must last is copied out first.
    const auto nextLine = [&] {
        while (std::getline(in, line)) {
            ++lineNumber;
            if (!line.starts_with("#")) return true;
        }
        return false;
    };
    // 25 rows of 80 cells between bars, after the line that names them.
    const auto rows = [&](const char* heading) {
        if (!nextLine() || line != heading) throw fault(std::string("\"") + heading + "\" wanted");
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r) {
            // A single "|" is both first and last character, so without the length test it would
            // pass as a row.
            if (!nextLine() || line.size() < 2 || line.front() != '|' || line.back() != '|') {
                throw fault("a row between bars wanted");
            }
            rows.push_back(line.substr(1, line.size() - 2));
        }
        return rows;
    };
    const std::vector<std::string> text = rows("text");
    const std::vector<std::string> attributes = rows("attributes");
    if (!nextLine() || line != "legend") throw fault("\"legend\" wanted");
    std::map<char, int> legend;
    struct Field {
        std::string name;
        int row, column;
    };
    std::vector<Field> fields;
    while (nextLine()) {
        if (line.starts_with("field ")) {
            Field f;
            char nameText[32] = {};
            // 31 characters and the closing zero fill nameText exactly; a name ends at the first
            // blank.
            if (std::sscanf(line.c_str(), "field %31s %d %d", nameText, &f.row, &f.column) != 3) {
                throw fault("field NAME ROW COLUMN wanted");
            }
            f.name = nameText;
            fields.push_back(f);
        } else if (line.size() >= 3 && line[1] == ' ' && line[0] != '.') {
            // "a 79" gives letter a attribute 79; a letter listed twice keeps its last value. The
            // dot is reserved for cells without a legend attribute, so its line is accepted and
            // not stored.
            legend[line[0]] = std::stoi(line.substr(2));
        } else if (!line.starts_with(". ")) {
            throw fault("a legend line wanted");
        }
    }
    ExpectedScreen screen;
    for (int r = 1; r <= 25; ++r) {
        const std::string& row = attributes[r - 1];
        // Attributes are one byte a cell, so their size can be checked at once. A text row takes
        // more bytes than cells, and is measured by using up its glyphs below.
        if (row.size() != 80) throw fault("row " + std::to_string(r) + " of the attributes is not 80 cells");
        std::string_view glyphs = text[r - 1];
        for (int c = 1; c <= 80; ++c) {
            const auto [glyph, length] = glyphAtTheStart(glyphs);
            if (length == 0) throw fault("row " + std::to_string(r) + " of the text: no glyph at cell " + std::to_string(c));
            glyphs.remove_prefix(length);
            const char letter = row[c - 1];
            if (letter == '.') {
                screen.cell(r, c, glyph, 7, true);
                continue;
            }
            const auto attribute = legend.find(letter);
            if (attribute == legend.end()) throw fault(std::string("no attribute for ") + letter + " in the legend");
            screen.cell(r, c, glyph, static_cast<std::uint8_t>(attribute->second), false);
        }
        if (!glyphs.empty()) throw fault("row " + std::to_string(r) + " of the text is longer than 80 cells");
    }
    // Fields go on after all cells, because each takes the attribute already set at its first cell
    // for its whole text.
    for (const Field& f : fields) {
        const std::uint8_t attribute = screen.at(f.row, f.column).attribute;
        if (f.name == "date") {
            screen.date(f.row, f.column, attribute);
            continue;
        }
        const auto value = values.find(f.name);
        // A field in the file needs a value, but a value without a field is ignored.
        if (value == values.end()) throw std::runtime_error(path + ": no value for the field " + f.name);
        screen.text(f.row, f.column, value->second, attribute);
    }
    return screen;
}

ExpectedScreen titleScreen(const TitleAttributes& a) { return screenFromFile(a.screen); }

bool showsTitlePrompt(const VtermScreen& s) { return s.rowText(25, 1, 5) == "Press"; }

ExpectedScreen waitBarScreen() { return screenFromFile("wait-bar"); }

ExpectedScreen warningScreen(char digit) { return screenFromFile("warning", {{"digit", std::string(1, digit)}}); }

bool showsWarning(const VtermScreen& s) { return s.rowText(12, 1, 38) == "Press [ENTER] when ready to proceed..."; }

// The two numbers only select a file: true, 14 and 79 read "menu-backup-colour". Other pairs
// throw.
ExpectedScreen menuScreen(bool backUp, std::uint8_t text, std::uint8_t frame) {
    const std::string menu = backUp ? "menu-backup" : "menu-systems";
    if (text == 14 && frame == 79) return screenFromFile(menu + "-colour");
    if (text == 15 && frame == 112) return screenFromFile(menu + "-mono");
    throw std::invalid_argument("no menu screen kept in text " + std::to_string(text) + " and frame " +
                                std::to_string(frame));
}

// Works on its own copy; glyphs not listed, mixed single and double corners among them, stay as
// they are.
ExpectedScreen inSingleLines(ExpectedScreen screen) {
    return screen.glyphsShownAs([](char32_t glyph) -> char32_t {
        switch (glyph) {
            case U'═': return U'─';
            case U'║': return U'│';
            case U'╔': return U'┌';
            case U'╗': return U'┐';
            case U'╚': return U'└';
            case U'╝': return U'┘';
            case U'╠': return U'├';
            case U'╣': return U'┤';
            case U'╦': return U'┬';
            case U'╩': return U'┴';
            case U'╬': return U'┼';
            default: return glyph;
        }
    });
}

// The header's extern declaration gives this constant external linkage; without it, a const here
// would be private to this source.
const std::string kSampleTotals = "    2,462 K          6.8";

ExpectedScreen estimateScreen(const EstimateScheme& s) { return screenFromFile(s.screen); }

bool showsClosingPrompt(const VtermScreen& s) { return s.rowText(24, 1, 5) == "Press"; }

ExpectedScreen missingFileScreen() { return screenFromFile("missing-keys-file"); }

// The numbers are row, first and last column: 9 to 22 are the 14 cells of the text.
bool showsErrorScreen(const VtermScreen& s) { return s.rowText(1, 9, 22) == "ERROR DETECTED"; }

}  // namespace rvt::test
