// The record as JSON: lossless both ways, the kept record of version 1
// still read, and every input that cannot become a record refused.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <utility>
#include <charconv>
#include <chrono>

#include "rvtrecord/record_json.h"

namespace rvt {
namespace {

using Json = nlohmann::json;

// Binary mode keeps each byte of the record as stored. The second, empty iterator marks the end,
// so the whole file is read, zero bytes included. EXPECT_TRUE does not stop the test: a missing
// fixture is reported by name and an empty string goes back to the caller.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(RVT_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The record the estimator handed to LOOK, kept as each version wrote it:
// every later version must read it with the same contents.
class RecordCompatibility : public ::testing::TestWithParam<const char*> {};

// Runs once for each file named in the instantiation below. The texts are expected in the record's
// own single-byte characters, so a double line is the byte 0xCD and not its UTF-8 form. The month
// arrays are used with the month's number as index: entry 12 is DEC, entry 2 has 28 days, and
// entry 13 of daysBeforeMonth holds the 365 days of the whole year.
TEST_P(RecordCompatibility, TheKeptRecordIsReadWithItsContents) {
    const std::string bytes = fixture(GetParam());
    const HandOver record = decodeRecord(bytes);
    const SharedState& s = record.state;
    EXPECT_EQ(s.slots[66], "NETBIOS");
    EXPECT_EQ(s.soundSetting, "OFF");
    EXPECT_EQ(s.programDirectory, "store/");
    EXPECT_EQ(s.wrongKeyText, "\xFE wrong key \xCD\xB9");
    EXPECT_EQ(s.reserved1, "\x80\x82\xAB");
    EXPECT_EQ(s.lineStrings[2], std::string(80, '\xCD'));
    EXPECT_EQ(s.blockGlyph, "\xDB");
    EXPECT_EQ(s.formFeedText, "\x0C");
    EXPECT_EQ(s.monthNames[12], "DEC");
    EXPECT_EQ(s.daysBeforeMonth[13], 365.0);
    EXPECT_EQ(s.monthLengths[2], 28);
    EXPECT_EQ(s.estimatorPreset, 4000.0f);
    EXPECT_EQ(s.colourTable[30], 48.0f);
    EXPECT_EQ(s.clearWindowCode[1], -29867);
    EXPECT_EQ(s.displayMode, "GRAPHICS/COLOR");
    // Must be an ASSERT, since the next line dereferences the optional and would be undefined on
    // an empty one.
    ASSERT_TRUE(record.console.has_value());
    const ConsoleState& screen = *record.console;
    EXPECT_EQ(screen.character(3, 12), 'E');  // "ERROR NUMBER:"
    // Row comes first, then column: 26 could not be a row on a screen of 25.
    EXPECT_EQ(screen.character(12, 26), 0xDB);
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(screen.column, 15);
    EXPECT_TRUE(screen.owned[0]);
    EXPECT_TRUE(record.terminalMode.has_value());
    EXPECT_TRUE(record.unreadKeys.empty());
}

// Compares at two levels. JSON made from the re-read record must equal the first JSON, for each
// version; the binary form must equal the file only for the version that encodeRecord writes now.
TEST_P(RecordCompatibility, TheKeptRecordGoesThroughJsonByteForByte) {
    const std::string bytes = fixture(GetParam());
    const HandOver record = decodeRecord(bytes);
    const std::string json = recordToJson(record);
    HandOver back = recordFromJson(json, "record");
    EXPECT_EQ(recordToJson(back), json);
    // The terminal mode is the terminal's and travels beside the JSON.
    back.terminalMode = record.terminalMode;
    // The std::string on the right makes this a comparison of contents, not of two pointers. An
    // older file is left out because encoding it again gives the current layout, which differs
    // from its bytes. The check runs only if a fixture named after kRecordVersion is in the list
    // below, so a new version needs its file added there.
    if (GetParam() == std::string("record-version-" + std::to_string(kRecordVersion) + ".bin")) {
        EXPECT_EQ(encodeRecord(back), bytes);
    }
}

// The list must stay in order of version without gaps, because the test's name comes from the
// position and not from the file name.
INSTANTIATE_TEST_SUITE_P(EveryVersion, RecordCompatibility,
                         ::testing::Values("record-version-1.bin", "record-version-2.bin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The index counts from 0, so record-version-1.bin at index 0 becomes
                             // "Version1".
                             return "Version" + std::to_string(info.index + 1);
                         });

// Version 1 held the terminal mode as the platform's termios; version 2 in
// the console's own form: both give the same mode.
TEST(RecordCompatibility, TheTerminalModeOfVersion1IsTheModeOfVersion2) {
    // A plain TEST without a parameter, as it needs both files at once.
    const auto first = decodeRecord(fixture("record-version-1.bin")).terminalMode;
    const auto second = decodeRecord(fixture("record-version-2.bin")).terminalMode;
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->c_iflag, second->c_iflag);
    EXPECT_EQ(first->c_oflag, second->c_oflag);
    EXPECT_EQ(first->c_cflag, second->c_cflag);
    EXPECT_EQ(first->c_lflag, second->c_lflag);
    EXPECT_EQ(cfgetospeed(&*first), cfgetospeed(&*second));
    // Built from a pair of iterators, the strings hold all NCCS control characters. A zero among
    // them, which marks a disabled one on Linux, does not end the comparison early.
    EXPECT_EQ(std::string(first->c_cc, first->c_cc + NCCS), std::string(second->c_cc, second->c_cc + NCCS));
}

// Array entries keep their index in the JSON, entry 0 included: slots has entries 0 to 100 and so
// 101 in all, colourTable 0 to 60 and so 61. Nothing is shifted or dropped, even where an entry
// was not set.
TEST(RecordJson, NamesEveryMemberAndIndexesArraysAsTheMembers) {
    HandOver record;
    record.state.slots[66] = "NETBIOS";
    record.state.colourTable[3] = 5;
    record.state.lineStrings[1] = std::string(80, '\xCD');
    const Json j = Json::parse(recordToJson(record));
    ASSERT_EQ(j["slots"].size(), 101u);
    EXPECT_EQ(j["slots"][66], "NETBIOS");
    EXPECT_EQ(j["colourTable"].size(), 61u);
    EXPECT_EQ(j["colourTable"][3], 5.0);
    // Eighty bytes of 0xCD become eighty times U+2550, which is 240 bytes of UTF-8. Without a
    // screen in the record the member is still written, as null.
    std::string doubleLine;
    for (int i = 0; i < 80; ++i) doubleLine += "\u2550";
    EXPECT_EQ(j["lineStrings"][1], doubleLine);
    EXPECT_TRUE(j["screen"].is_null());
    EXPECT_EQ(j["unreadKeys"], "");
    // Every member by the name the viewer prints, in the record's order.
    std::vector<std::string> names = {"format"};
    // The expected names are taken from forEachMember, so a member it newly visits is expected
    // here without a change to the test. "format" stands before them, "screen" and "unreadKeys"
    // after.
    forEachMember(record.state, [&](const char* name, const auto&) { names.emplace_back(name); });
    names.insert(names.end(), {"screen", "unreadKeys"});
    std::vector<std::string> written;
    // ordered_json is needed here: the plain json type sorts an object's names, which would hide
    // the order in which they were written.
    const auto inOrder = nlohmann::ordered_json::parse(recordToJson(record));
    for (const auto& [name, value] : inOrder.items()) written.push_back(name);
    EXPECT_EQ(written, names);
}

// Sends all 256 byte values through one text, then looks at the spelling of single ones. Reading
// goes two ways: by recordFromJson, and by a general JSON parser followed by textFromUtf8, so that
// the escapes are shown to be ordinary JSON. As the closing loop allows no byte below 32, the JSON
// also stands on a single line.
TEST(RecordJson, EveryByteIsItsCharacterAndComesBack) {
    Text all;
    for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
    HandOver record;
    record.state.reserved30 = all;
    const std::string json = recordToJson(record);
    EXPECT_EQ(recordFromJson(json, "all").state.reserved30, all);
    const Json j = Json::parse(json);
    const std::string utf8 = j["reserved30"];
    EXPECT_EQ(textFromUtf8(utf8, "all"), all);
    struct Case {
        std::uint8_t code;
        const char* written;  // as it stands in the JSON text
    };
    // The control characters as JSON escapes them, in their short form where
    // it has one; DEL, which JSON leaves alone, as itself.
    const Case cases[] = {
        {205, "\u2550"}, {219, "\u2588"}, {128, "\u00c7"}, {255, "\u00a0"}, {'A', "A"},
        {0, "\\u0000"},  {1, "\\u0001"},  {10, "\\n"},    {13, "\\r"},    {9, "\\t"},
        {12, "\\f"},     {8, "\\b"},      {31, "\\u001f"}, {127, "\x7f"}, {'"', "\\\""},
        {'\\', "\\\\"},
    };
    for (const Case& c : cases) {
        HandOver one;
        // The count and character form gives a text of length one even for code 0, where a C
        // string would be empty.
        one.state.soundSetting = std::string(1, static_cast<char>(c.code));
        // The quotes on both sides pin the whole value, so a character written with anything extra
        // beside it does not match. The pattern also relies on the JSON having no blank after the
        // colon.
        EXPECT_NE(recordToJson(one).find(std::string("\"soundSetting\":\"") + c.written + "\""), std::string::npos)
            << int(c.code);
    }
    // No control character below 32 stands raw in the JSON.
    for (unsigned char c : json) EXPECT_FALSE(c < 32) << int(c);
}

TEST(RecordJson, NumbersReadBackToTheSameValues) {
    // Both ends of the range, the least subnormal and the greatest one, minus zero, and 16777216,
    // which is 2 to the 24th and the point above which a single can no longer hold each whole
    // number.
    const float singles[] = {0.1f, 1.0f / 3.0f, 6.8f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -0.0f, 16777216.0f,
                             4000.0f, 3.4028233e38f, 1.17549421e-38f};
    const double doubles[] = {0.1, 1.0 / 3.0, DBL_MAX, DBL_TRUE_MIN, -0.0, 365.0, 2.2250738585072009e-308};
    for (float f : singles) {
        HandOver record;
        record.state.backupDiskTotal = f;
        const float back = recordFromJson(recordToJson(record), "x").state.backupDiskTotal;
        // Bytes are compared because == takes -0.0 and 0.0 for equal, and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f;
    }
    for (double d : doubles) {
        HandOver record;
        record.state.daysBeforeMonth[5] = d;
        const double back = recordFromJson(recordToJson(record), "x").state.daysBeforeMonth[5];
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
    }
    HandOver record;
    // The two ends of a 16-bit integer, then the three kinds of value that JSON has no number for.
    record.state.colourCodes[1] = -32768;
    record.state.colourCodes[2] = 32767;
    record.state.colourTable[1] = std::numeric_limits<float>::infinity();
    record.state.colourTable[2] = -std::numeric_limits<float>::infinity();
    record.state.colourTable[3] = std::numeric_limits<float>::quiet_NaN();
    const HandOver back = recordFromJson(recordToJson(record), "x");
    EXPECT_EQ(back.state.colourCodes[1], -32768);
    EXPECT_EQ(back.state.colourCodes[2], 32767);
    EXPECT_EQ(back.state.colourTable[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(back.state.colourTable[2], -std::numeric_limits<float>::infinity());
    // A NaN is unequal to itself, so EXPECT_EQ could not succeed here.
    EXPECT_TRUE(std::isnan(back.state.colourTable[3]));
    // A single is written as its shortest decimal, not as the double near it.
    HandOver plain;
    // Widened to a double, 6.8f is about 6.80000019, and that is what would be written if the
    // value went through one. The comma in the pattern makes the number end right after 6.8.
    plain.state.backupDiskTotal = 6.8f;
    EXPECT_NE(recordToJson(plain).find("\"backupDiskTotal\":6.8,"), std::string::npos);
}

// Cells lie in pairs, the character first and its attribute after it. With 25 rows of 80 there are
// 2000 cells and 4000 bytes, so bytes 3998 and 3999 are the last cell, number 1999 in owned.
// Setting the first and the last cell shows up any shift in the rows.
TEST(RecordJson, TheScreenAndTheUnreadKeysTravel) {
    HandOver record;
    ConsoleState screen;
    screen.cells[0] = 0xC9;
    screen.cells[1] = 0x1F;
    screen.cells[3998] = 0x00;
    screen.cells[3999] = 0x8F;
    screen.owned.set(0);
    screen.owned.set(1999);
    screen.row = 25;
    screen.column = 80;
    screen.pendingWrap = true;
    screen.cursorVisible = false;
    screen.cursorPlaced = true;
    screen.foreground = 31;
    screen.background = 7;
    screen.border = 15;
    screen.windowTop = 3;
    screen.windowBottom = 20;
    record.console = screen;
    // The length is given because the keys end in a zero byte, which the constructor from a C
    // string would drop: x, return, escape, [, A and zero make 6.
    record.unreadKeys = std::string("x\r\x1b[A\0", 6);
    const std::string json = recordToJson(record);
    const HandOver back = recordFromJson(json, "x");
    ASSERT_TRUE(back.console.has_value());
    EXPECT_TRUE(*back.console == screen);
    EXPECT_EQ(back.unreadKeys, record.unreadKeys);
    const Json j = Json::parse(json);
    EXPECT_EQ(j["screen"]["text"].size(), 25u);
    // substr counts bytes, and U+2554, which stands for 0xC9, takes three of them in UTF-8.
    EXPECT_EQ(j["screen"]["text"][0].get<std::string>().substr(0, 3), "\u2554");
    // Each attribute is two lower-case hexadecimal digits, so a row has 160. The first row starts
    // with the 1f set above and the 07 of an untouched cell. The last row ends with such a 07 at
    // offset 156 and the 8f set in the final cell.
    const std::string firstRow = j["screen"]["attributes"][0], lastRow = j["screen"]["attributes"][24];
    EXPECT_EQ(firstRow.size(), 160u);
    EXPECT_EQ(firstRow.substr(0, 4), "1f07");
    EXPECT_EQ(lastRow.substr(156), "078f");
    // One digit for each cell, 1 where it is owned: the first cell was set and its neighbour was
    // not.
    EXPECT_EQ(j["screen"]["drawn"][0].get<std::string>().substr(0, 2), "10");
    EXPECT_EQ(j["screen"]["cursor"]["row"], 25);
}

// A part left out is no error at any depth. An empty object gives a fresh state and no console. A
// screen with only a cursor row does create a console, whose other parts, such as column 1, stay
// as a fresh one has them.
TEST(RecordJson, AbsentMembersKeepTheirFreshValues) {
    const HandOver empty = recordFromJson("{}", "x");
    EXPECT_TRUE(empty.state == SharedState{});
    EXPECT_FALSE(empty.console.has_value());
    const HandOver some = recordFromJson(R"({"soundSetting": "OFF", "screen": {"cursor": {"row": 5}}})", "x");
    EXPECT_EQ(some.state.soundSetting, "OFF");
    EXPECT_TRUE(some.state.slots[66].empty());
    ASSERT_TRUE(some.console.has_value());
    EXPECT_EQ(some.console->row, 5);
    EXPECT_EQ(some.console->column, 1);
    EXPECT_FALSE(some.console->owned.any());
}

// One refused input and words its message must contain, shared by the JSON tests and the settings
// tests. The words are searched for anywhere in the message, so an empty report would match
// whatever was thrown.
struct BadInput {
    std::string input;
    std::string report;  // a part of the one-line report
};

// A member setting the record refuses, with a report in one line that
// holds the case's part.
void expectSettingRefused(const BadInput& c) {
    // A fresh state for each case, so no setting can influence the next one. An exception of
    // another type is not caught here and fails the whole test that called.
    SharedState state;
    try {
        setMember(state, c.input);
        ADD_FAILURE() << "set: " << c.input;
    } catch (const RecordInputError& e) {
        EXPECT_NE(std::string(e.what()).find(c.report), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
}

TEST(RecordJson, InputThatCannotBeARecordIsRefusedInOneLine) {
    // Members are named by their path with indexes from 0, after the name given for the document,
    // here "f". An entry is judged as it is read, before the array's length: colourCodes with the
    // single entry 1e999 is reported for that entry and not for its count. Numbers are quoted as
    // the input spells them, and 31.0 is refused for an integer although its value is whole. Parse
    // errors count lines and columns from 1.
    const BadInput cases[] = {
        {R"({"slotz": []})", "f: slotz: no member of that name"},
        {R"({"slots": ["a"]})", "f: slots: an array of 101 entries is wanted, not one of 1"},
        {R"({"slots": 5})", "slots: an array of 101 entries is wanted, not a number"},
        {R"({"soundSetting": 5})", "soundSetting: a text is wanted, not a number"},
        {R"({"estimatorPreset": "5"})", "estimatorPreset: a number is wanted, not the text 5"},
        {R"({"estimatorPreset": 1e39})", "estimatorPreset: 1e39 does not round to a finite single-precision number"},
        {R"({"estimatorPreset": true})", "a number is wanted, not true or false"},
        {R"({"daysBeforeMonth": [0,0,0,0,0,0,0,0,0,0,0,0,0,1e400]})",
         "daysBeforeMonth[13]: 1e400 does not round to a finite double-precision number"},
        {R"({"monthLengths": [0,0,0,0,0,0,0,0,0,0,0,0,32768]})", "monthLengths[12]: 32768 does not fit a 16-bit"},
        {R"({"monthLengths": [0,0,0,0,0,0,0,0,0,0,0,0,1.5]})", "monthLengths[12]: 1.5 is no whole number"},
        {R"({"monthLengths": [0,0,0,0,0,0,0,0,0,0,0,0,1e2]})", "monthLengths[12]: 1e2 is no whole number written as digits"},
        {R"({"monthLengths": [0,0,0,0,0,0,0,0,0,0,0,0,31.0]})", "monthLengths[12]: 31.0 is no whole number"},
        {R"({"colourCodes": [1e999]})", "colourCodes[0]: 1e999 is no whole number"},
        {R"({"wrongKeyText": "€"})", "wrongKeyText: code page 437 has no character \"€\" (U+20AC)"},
        {R"({"wrongKeyText": "☺"})", "code page 437 has no character"},
        {R"({"unreadKeys": 1})", "unreadKeys: a text is wanted"},
        {R"({"screen": 1})", "screen: an object or null is wanted, not a number"},
        {R"({"screen": {"cursor": {"row": 26}}})", "screen.cursor.row: 26 is out of range (1 to 25)"},
        {R"({"screen": {"cursor": {"visible": 1}}})", "screen.cursor.visible: true or false is wanted"},
        {R"({"screen": {"colours": {"background": 8}}})", "screen.colours.background: 8 is out of range (0 to 7)"},
        {R"({"screen": {"window": {"top": 9, "bottom": 3}}})", "screen.window: the top row 9 lies below"},
        {R"({"screen": {"text": ["x"]}})", "screen.text[0]: a row of 80 characters is wanted, not 1"},
        {R"({"screen": {"text": 5}})", "screen.text: an array of 25 rows is wanted, not a number"},
        {R"({"screen": {"shape": 1}})", "screen.shape: no such part"},
        {R"({"screen": {"attributes": ["0g"]}})", "screen.attributes[0]: a row of 80 attributes, each two hexadecimal"},
        {R"({"screen": {"drawn": []}})", "screen.drawn: an array of 25 rows is wanted, not one of 0"},
        {"{\"screen\": {\"attributes\": [" + [] {
             // The first row has the right length, 158 zeros and two letters, and the other 24 are
             // valid. The bad digits are thus the only fault, whereas the short "0g" above also
             // fails by its length.
             std::string rows = "\"" + std::string(158, '0') + "zz\"";
             for (int i = 1; i < 25; ++i) rows += ",\"" + std::string(160, '0') + "\"";
             return rows;
         }() + "]}}",
         "screen.attributes[0]: a row of 80 attributes, each two hexadecimal digits, is wanted"},
        {"[]", "f: the JSON is an array, not an object"},
        {"{\"slots\": [\n  \"a\",\n  x]}", "f: the JSON does not parse at line 3, column 3"},
        {"", "the JSON does not parse at line 1, column 1"},
        {"{\"soundSetting\": \"\xff\"}", "the JSON does not parse"},
        {"{} {}", "the JSON does not parse"},
    };
    // Each input must throw RecordInputError; returning normally counts as a failure. The report
    // must stay on one line even for the case whose input itself has three lines.
    for (const BadInput& c : cases) {
        try {
            recordFromJson(c.input, "f");
            ADD_FAILURE() << "read: " << c.input;
        } catch (const RecordInputError& e) {
            const std::string report = e.what();
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
            EXPECT_EQ(report.find('\n'), std::string::npos) << report;
        }
    }
}

// The limit counts the record's characters and not the bytes of the input: 32767 double lines take
// 98301 bytes of UTF-8 and are accepted, while a single x more is refused. setMember keeps the
// same limit.
TEST(RecordJson, TheLongestTextAndNoLonger) {
    const std::string longest(kLongestText, '\xCD');
    std::string utf8;
    for (std::size_t i = 0; i < kLongestText; ++i) utf8 += "\u2550";
    EXPECT_EQ(recordFromJson("{\"reserved1\": \"" + utf8 + "\"}", "f").state.reserved1, longest);
    EXPECT_THROW(recordFromJson("{\"reserved1\": \"" + utf8 + "x\"}", "f"), RecordInputError);
    SharedState state;
    setMember(state, "wrongKeyText=" + std::string(kLongestText, 'w'));
    EXPECT_EQ(state.wrongKeyText.size(), kLongestText);
    try {
        setMember(state, "wrongKeyText=" + std::string(kLongestText + 1, 'w'));
        ADD_FAILURE();
    } catch (const RecordInputError& e) {
        EXPECT_NE(std::string(e.what()).find("the text is 32768 characters long; it may hold at most 32767"),
                  std::string::npos);
    }
}

TEST(SetMember, SetsTextsNumbersAndEntries) {
    SharedState state;
    // All calls work on the same state, which setMember changes in place, so each setting must
    // leave the earlier ones as they were.
    setMember(state, "soundSetting=OFF");
    setMember(state, "slots[66]=NETBIOS");
    setMember(state, "colourTable[3]=5");
    setMember(state, "programDirectory=/srv/store/");
    setMember(state, "colourCodes[60]=-32768");
    // Read straight as a double. Going through a single would give about 0.100000001 and fail the
    // comparison with 0.1 below.
    setMember(state, "daysBeforeMonth[0]=0.1");
    // The first equals sign divides name from value and later ones belong to the text. The double
    // line arrives as three bytes of UTF-8 and is kept as the single byte 0xCD.
    setMember(state, "wrongKeyText=press ═ = not");
    setMember(state, "slots[4]=");
    EXPECT_EQ(state.soundSetting, "OFF");
    EXPECT_EQ(state.slots[66], "NETBIOS");
    EXPECT_EQ(state.colourTable[3], 5.0f);
    EXPECT_EQ(state.programDirectory, "/srv/store/");
    EXPECT_EQ(state.colourCodes[60], -32768);
    EXPECT_EQ(state.daysBeforeMonth[0], 0.1);
    EXPECT_EQ(state.wrongKeyText, "press \xCD = not");
    EXPECT_TRUE(state.slots[4].empty());
    // Later settings of the same member win.
    setMember(state, "soundSetting=ON");
    EXPECT_EQ(state.soundSetting, "ON");
}

TEST(SetMember, RefusesWhatDoesNotFitInOneLine) {
    // An array is set one entry at a time, and a member without entries takes no index. A letter,
    // a minus sign or a missing bracket in the index gets the same answer. Blanks around a number
    // are not skipped, and infinity cannot be given as inf. The last case has a line break in the
    // name, which the report shows as \x0A so that it stays on one line.
    const BadInput cases[] = {
        {"soundSetting", "soundSetting: MEMBER=VALUE or MEMBER[INDEX]=VALUE is wanted"},
        {"slotz[1]=x", "slotz[1]=x: no member slotz"},
        {"slots[101]=x", "entry 101 is out of range: slots has entries 0 to 100"},
        {"slots=x", "slots has entries 0 to 100; set one as slots[1]=VALUE"},
        {"slots[x]=1", "the index in digits"},
        {"slots[-1]=1", "the index in digits"},
        {"slots[66=1", "the index in digits"},
        {"estimatorPreset[2]=1", "estimatorPreset has no entries"},
        {"colourTable[3]=abc", "a number is wanted, not \"abc\""},
        {"colourTable[3]=", "a number is wanted"},
        {"colourTable[3]=inf", "a number is wanted"},
        {"colourTable[3]= 5", "a number is wanted"},
        {"colourTable[3]=5x", "a number is wanted"},
        {"colourTable[3]=1e39", "1e39 does not round to a finite single-precision number"},
        {"colourCodes[3]=40000", "40000 does not fit a 16-bit integer (-32768 to 32767)"},
        {"colourCodes[3]=2.5", "2.5 is no whole number"},
        {"wrongKeyText=€", "code page 437 has no character \"€\" (U+20AC)"},
        {"wrongKeyText=\xff", "the text is no UTF-8"},
        {"line\nbreak=1", "line\\x0Abreak=1: no member"},
    };
    // Passes through the helper above, which also insists on a report without a line break.
    for (const BadInput& c : cases) expectSettingRefused(c);
}

// Each number as the JSON writes it, and back bit for bit: directly, and
// through a double as most JSON readers take a number.
TEST(RecordJson, NumbersAreWrittenInTheirShortestFormAndReadBackBitForBit) {
    struct SingleCase {
        float value;
        const char* written;
    };
    // Near 123456792 singles lie 8 apart, so the eight digits 1.2345679e+08 already identify the
    // value and the ninth is left out. At 16777216 all eight digits are needed, and the number is
    // written whole.
    const SingleCase singles[] = {
        {123456792.0f, "1.2345679e+08"},  // whole, its exact digits longer than the shortest
        {16777216.0f, "16777216.0"},      // whole, its digits the shortest
        {4000.0f, "4000.0"},
        {6.8f, "6.8"},
        {0.1f, "0.1"},
        {1e-5f, "1e-05"},
        {-0.0f, "-0.0"},
        {0.0f, "0.0"},
        {FLT_MAX, "3.4028235e+38"},
        {-FLT_MAX, "-3.4028235e+38"},
        {FLT_MIN, "1.1754944e-38"},
        {FLT_TRUE_MIN, "1e-45"},        // the least subnormal
        {1.17549421e-38f, "1.1754942e-38"},  // the greatest subnormal
        // The one single whose shortest decimal, 7.038531e-26, rounds to its
        // neighbour through a double: a digit more.
        {7.038531e-26f, "7.0385307e-26"},
    };
    for (const SingleCase& c : singles) {
        HandOver record;
        record.state.backupDiskTotal = c.value;
        const std::string json = recordToJson(record);
        EXPECT_NE(json.find(std::string("\"backupDiskTotal\":") + c.written + ","), std::string::npos) << c.written;
        const float back = recordFromJson(json, "x").state.backupDiskTotal;
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << c.written;
        // Takes the way of a general reader: decimal to double, then double to single. Rounding
        // twice can end on a neighbouring value, so this is a stricter demand than the direct
        // reading above.
        const float throughDouble = static_cast<float>(Json::parse(json)["backupDiskTotal"].get<double>());
        EXPECT_EQ(std::memcmp(&throughDouble, &c.value, sizeof back), 0) << c.written;
    }
    struct DoubleCase {
        double value;
        const char* written;
    };
    // The same 123456792 needs all nine digits as a double, because doubles lie far closer
    // together there, and so it is written whole where the single was not. The last case, the
    // greatest subnormal, is written with one digit fewer than the literal in the source and still
    // reads back the same.
    const DoubleCase doubles[] = {
        {123456792.0, "123456792.0"}, {365.0, "365.0"},   {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"}, {1e23, "1e+23"}, {-0.0, "-0.0"},
        {DBL_MAX, "1.7976931348623157e+308"}, {DBL_MIN, "2.2250738585072014e-308"},
        {DBL_TRUE_MIN, "5e-324"}, {2.2250738585072009e-308, "2.225073858507201e-308"},
    };
    for (const DoubleCase& c : doubles) {
        HandOver record;
        record.state.daysBeforeMonth[5] = c.value;
        const std::string json = recordToJson(record);
        // Entry 5 lies inside the array, so its number has a comma on both sides. The first or the
        // last entry would have a bracket on one side and not match.
        EXPECT_NE(json.find(std::string(",") + c.written + ","), std::string::npos) << c.written;
        const double back = recordFromJson(json, "x").state.daysBeforeMonth[5];
        EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0) << c.written;
    }
}

// The significant digits of a number as written: its mantissa's digits
// without leading and trailing zeros.
std::size_t digitsOf(std::string text) {
    // Without an exponent, find gives npos and substr keeps the whole text. For example
    // "1.2345679e+08" leaves the digits 12345679 and counts 8, while "4000.0" leaves 40000 and
    // counts 1.
    text = text.substr(0, text.find('e'));
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    // Zero has no digit other than 0 and counts as one, so "0.0" from the JSON and "0e+00" from
    // to_chars come out equal.
    return first == std::string::npos ? 1 : digits.find_last_not_of('0') - first + 1;
}

// Without a precision, to_chars writes the fewest digits that read back to the same value of that
// type, so a float must be passed as a float. It adds no terminating zero, hence the end taken
// from ptr. The 64 characters are ample: the longest double in this form takes 24.
template <typename Number>
std::size_t shortestDigits(Number v) {
    char text[64];
    return digitsOf(std::string(text, std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr));
}

// The entries of an array of numbers as the JSON text writes them.
std::vector<std::string> writtenEntries(const std::string& json, const std::string& name) {
    // Skips the two quotes, the colon and the bracket, four characters beside the name. The array
    // must be in the JSON, written without blanks, and hold numbers only, since a comma or bracket
    // inside a text would be taken for a separator.
    const auto start = json.find("\"" + name + "\":[") + name.size() + 4;
    std::vector<std::string> entries;
    std::string entry;
    for (std::size_t i = start; json[i] != ']'; ++i) {
        // exchange hands the finished entry over and leaves an empty one for the next.
        if (json[i] == ',') entries.push_back(std::exchange(entry, ""));
        else entry += json[i];
    }
    // The last entry ends at the bracket and not at a comma, so it is added after the loop.
    entries.push_back(entry);
    return entries;
}

// Records of random bits, seeded: every value comes back the same, bit for
// bit, and every number is written in no more digits than its shortest.
TEST(RecordJson, RandomRecordsComeBackBitForBit) {
    // The seed is fixed, so a round that fails does so again on the next run.
    std::mt19937_64 random(20261227);
    // The two arguments serve only to name the types; their values are not read. Filling the bits
    // directly reaches subnormal numbers and the whole range of exponents. Infinities and NaNs are
    // drawn again: a NaN would lose its payload on the way, and neither has digits to count.
    const auto bitsOf = [&]<typename Number, typename Bits>(Number&, Bits) {
        Number v;
        do {
            const auto bits = static_cast<Bits>(random());
            std::memcpy(&v, &bits, sizeof v);
        } while (!std::isfinite(v));
        return v;
    };
    const auto text = [&] {
        // From 0 to 39 characters of any value, so empty texts, zero bytes and quotes all can
        // occur.
        Text t(random() % 40, '\0');
        for (char& c : t) c = static_cast<char>(random() % 256);
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        HandOver record;
        // Filling by way of forEachMember covers each member it visits without naming one here.
        forEachMember(record.state, [&](const char*, auto& member) {
            const auto fill = [&](auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Chosen by type at compile time. The last branch assigns a text, so a member of a
                // new numeric type that has no branch stops the build instead of going untested.
                if constexpr (std::is_same_v<T, float>) v = bitsOf(v, std::uint32_t{});
                else if constexpr (std::is_same_v<T, double>) v = bitsOf(v, std::uint64_t{});
                else if constexpr (std::is_same_v<T, std::int16_t>) v = static_cast<std::int16_t>(random());
                else v = text();
            };
            // Whatever has a size and an index is filled entry by entry. Text has both as well and
            // must be excluded, or its single characters would be passed to fill.
            if constexpr (requires { member.size(); member[0]; } && !std::is_same_v<std::decay_t<decltype(member)>, Text>) {
                for (auto& entry : member) fill(entry);
            } else {
                fill(member);
            }
        });
        // Even rounds carry a screen and odd ones do not, so both the object and null are written
        // and read back.
        if (round % 2 == 0) {
            ConsoleState screen;
            for (auto& cell : screen.cells) cell = static_cast<std::uint8_t>(random());
            for (std::size_t i = 0; i < static_cast<std::size_t>(kRows * kColumns); ++i) screen.owned.set(i, random() % 2);
            record.console = screen;
        }
        record.unreadKeys = text();
        const std::string json = recordToJson(record);
        const HandOver back = recordFromJson(json, "random");
        // The binary forms are compared because == on the members would let -0.0 pass for 0.0.
        // Neither record has a terminal mode, which the JSON would not carry. ASSERT ends the test
        // at the first round that differs.
        ASSERT_EQ(encodeRecord(back), encodeRecord(record)) << "round " << round;
        const auto singles = writtenEntries(json, "colourTable");
        for (std::size_t i = 0; i < record.state.colourTable.size(); ++i) {
            // Entry i of the text belongs to entry i of the member, since both count from 0. The
            // shortest length is taken for a single here and for a double below, each by the
            // member's own type.
            EXPECT_LE(digitsOf(singles[i]), shortestDigits(record.state.colourTable[i])) << singles[i];
        }
        const auto doubles = writtenEntries(json, "daysBeforeMonth");
        for (std::size_t i = 0; i < record.state.daysBeforeMonth.size(); ++i) {
            EXPECT_LE(digitsOf(doubles[i]), shortestDigits(record.state.daysBeforeMonth[i])) << doubles[i];
        }
    }
}

TEST(RecordJson, NonFiniteNumbersAndZerosKeepWhatTheDocumentSays) {
    HandOver record;
    record.state.colourTable[1] = std::numeric_limits<float>::infinity();
    record.state.colourTable[2] = -std::numeric_limits<float>::infinity();
    // A NaN with a payload and its sign: written "NaN", read back as the quiet
    // NaN without them.
    const std::uint32_t payload = 0xFFC01234u;
    // memcpy sets the exact bits, with the sign and a payload that an ordinary NaN constant would
    // not have.
    std::memcpy(&record.state.colourTable[3], &payload, sizeof payload);
    const std::string json = recordToJson(record);
    EXPECT_NE(json.find(R"("colourTable":[0.0,"Infinity","-Infinity","NaN",)"), std::string::npos);
    const HandOver back = recordFromJson(json, "x");
    EXPECT_EQ(back.state.colourTable[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(back.state.colourTable[2], -std::numeric_limits<float>::infinity());
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    // Compares the bits, so a sign or payload that survived the journey would be noticed; isnan
    // would accept either.
    EXPECT_EQ(std::memcmp(&back.state.colourTable[3], &quiet, sizeof quiet), 0);
    // Minus zero kept however it is written: "-0" (as jq writes it), "-0.0",
    // "-0e5"; and through --set alike.
    for (const char* zero : {"-0", "-0.0", "-0e5"}) {
        // daysBeforeMonth must have its 14 entries, so the zero under test is followed by 13 plain
        // ones. signbit is used because -0.0 equals 0.0, and "-0" read as an integer would lose
        // its sign.
        const HandOver read = recordFromJson(std::string(R"({"estimatorPreset": )") + zero + R"(, "daysBeforeMonth": [)" +
                                                 zero + ",0,0,0,0,0,0,0,0,0,0,0,0,0]}",
                                             "x");
        EXPECT_TRUE(std::signbit(read.state.estimatorPreset)) << zero;
        EXPECT_TRUE(std::signbit(read.state.daysBeforeMonth[0])) << zero;
        SharedState state;
        setMember(state, std::string("estimatorPreset=") + zero);
        EXPECT_TRUE(std::signbit(state.estimatorPreset)) << zero;
    }
    EXPECT_FALSE(std::signbit(recordFromJson(R"({"estimatorPreset": 0})", "x").state.estimatorPreset));
    // Subnormal numbers are values like any other; zero is zero however written.
    EXPECT_EQ(recordFromJson(R"({"estimatorPreset": 1e-45})", "x").state.estimatorPreset, FLT_TRUE_MIN);
    // The digits before the exponent are all zero, so this is a true zero. It differs from 1e-46,
    // which the next test refuses because a value that is not zero would become one.
    EXPECT_EQ(recordFromJson(R"({"estimatorPreset": 0e-999})", "x").state.estimatorPreset, 0.0f);
    SharedState state;
    // The least double is about 4.94e-324, and 4.9e-324 rounds to it.
    setMember(state, "daysBeforeMonth[1]=4.9e-324");
    EXPECT_EQ(state.daysBeforeMonth[1], DBL_TRUE_MIN);
}

// The rules of the JSON form where it could be lenient: a number's syntax
// (JSON's, in the JSON and in --set alike), a name given twice, a text or
// a name too long to echo, the version, the byte-order mark.
TEST(RecordJson, TheReaderIsStrictWhereItMatters) {
    const std::string longName(100, 'n');
    // The bounds follow rounding and not the digits: 3.4028235e38 still rounds to the greatest
    // single, while 3.4028236e38 lies past the halfway point above it and is refused. Likewise
    // 1e-46 is under half of the least single, about 1.4e-45, and would become 0. A repeated name
    // is refused even when both values are null.
    const BadInput json[] = {
        {R"({"estimatorPreset": .5})", "the JSON does not parse"},
        {R"({"estimatorPreset": 007})", "the JSON does not parse"},
        {R"({"estimatorPreset": +5})", "the JSON does not parse"},
        {R"({"estimatorPreset": 1e-46})", "estimatorPreset: 1e-46 is not zero but rounds to 0 as a single-precision"},
        {R"({"daysBeforeMonth": [1e-400]})", "daysBeforeMonth[0]: 1e-400 is not zero but rounds to 0 as a double-precision"},
        {R"({"daysBeforeMonth": [0.)" + std::string(330, '0') + "1]}",
         "daysBeforeMonth[0]: 0.00000000000000000000000000000000000000... is not zero but rounds to 0"},
        {R"({"estimatorPreset": 3.4028236e38})", "estimatorPreset: 3.4028236e38 does not round to a finite single"},
        {R"({"soundSetting": "a", "soundSetting": "b"})", "f: soundSetting: the name is given twice"},
        {R"({"screen": {"cursor": {"row": 2, "row": 3}}})", "screen.cursor.row: the name is given twice"},
        {R"({"screen": null, "screen": null})", "screen: the name is given twice"},
        {R"({"slots": [)" + std::string(101 * 3, ' ').replace(0, 0, [] {
             // Makes 102 entries, one more than slots has. The replace call around it inserts them
             // before 303 blanks, which JSON ignores. The report says "more" without a number, as
             // reading stops at the surplus entry.
             std::string entries;
             for (int i = 0; i < 102; ++i) entries += std::string(i ? "," : "") + "\"\"";
             return entries;
         }()) + "]}",
         "slots: an array of 101 entries is wanted, not one of more"},
        {"{\"" + longName + "\": 1}", "f: " + std::string(40, 'n') + "...: no member of that name"},
        {R"({"format": 3})", "format: the JSON has format 3, newer than this program's format 2"},
        {R"({"format": 0})", "format: 0 is no format of the record's JSON (1 to 2)"},
        {R"({"format": 2.0})", "format: 2.0 is no whole number"},
        {R"({"format": "2"})", "format: a whole number is wanted, not a text"},
    };
    for (const BadInput& c : json) {
        try {
            recordFromJson(c.input, "f");
            ADD_FAILURE() << "read: " << c.input;
        } catch (const RecordInputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.report), std::string::npos) << e.what();
        }
    }
    // The same number syntax as in the JSON. Quotes are not stripped from a value, so "5" in
    // quotes is no number. The report opens with the setting as it was given.
    const BadInput settings[] = {
        {"estimatorPreset=.5", "a number is wanted, not \".5\""},
        {"estimatorPreset=007", "a number is wanted, not \"007\""},
        {"estimatorPreset=+5", "a number is wanted, not \"+5\""},
        {"estimatorPreset=5.", "a number is wanted, not \"5.\""},
        {"estimatorPreset=\"5\"", "a number is wanted"},
        {"estimatorPreset=1e-46", "1e-46 is not zero but rounds to 0 as a single-precision number"},
        {"daysBeforeMonth[1]=1e400", "daysBeforeMonth[1]=1e400: 1e400 does not round to a finite double-precision number"},
        {"colourCodes[1]=1e2", "1e2 is no whole number written as digits"},
        {"colourCodes[1]=1.0", "1.0 is no whole number written as digits"},
        {"colourCodes[1]=-0x1", "a number is wanted"},
    };
    for (const BadInput& c : settings) expectSettingRefused(c);
    // A too-long value is named, not echoed whole.
    SharedState state;
    try {
        setMember(state, "wrongKeyText=" + std::string(kLongestText + 1, 'w'));
        ADD_FAILURE();
    } catch (const RecordInputError& e) {
        const std::string report = e.what();
        EXPECT_LT(report.size(), 160u) << report;
        // rfind with position 0 can only match at the start, so this asks whether the report
        // begins with the member's name and the start of its value.
        EXPECT_EQ(report.rfind("wrongKeyText=www", 0), 0u) << report;
        EXPECT_NE(report.find("...: the text is 32768 characters long"), std::string::npos) << report;
    }
    // Nor is a long text that does not parse.
    try {
        // The byte 1 at the end may not stand raw in a JSON text. The opening up to the text's
        // first quote takes 15 characters and the text 32767, which puts the bad byte at column
        // 32783.
        recordFromJson("{\"reserved1\": \"" + std::string(kLongestText, 'w') + "\x01\"}", "f");
        ADD_FAILURE();
    } catch (const RecordInputError& e) {
        const std::string report = e.what();
        EXPECT_LT(report.size(), 300u) << report;
        EXPECT_NE(report.find("f: the JSON does not parse at line 1, column 32783"), std::string::npos) << report;
        EXPECT_NE(report.find("last read: '\"wwwwwwwww"), std::string::npos) << report;
    }
    // Read alike: the version given or left out, a byte-order mark in front.
    for (const char* input : {R"({"format": 2})", R"({"format": 1})", "{}", "\xEF\xBB\xBF{}"}) {
        EXPECT_TRUE(recordFromJson(input, "f").state == SharedState{}) << input;
    }
}

// Nesting that the record does not have is refused at its first bracket,
// before anything is built: a document of 36 MB of brackets costs no tree.
TEST(RecordJson, NestingBeyondTheRecordsIsRefusedAtOnce) {
    // The brackets are never closed, so a reader that went through them all would report a parse
    // error at the end. Getting the report on the type instead shows that reading stopped at the
    // first bracket out of place.
    const std::string brackets(36'000'000, '[');
    const BadInput cases[] = {
        {brackets, "f: the JSON is an array, not an object of the record's members"},
        {R"({"screen": {"text": )" + brackets, "f: screen.text[0]: a row of 80 characters is wanted, not an array"},
        {R"({"slots": )" + brackets, "f: slots[0]: a text is wanted, not an array"},
        {R"({"screen": {"cursor": {"row": {"row": 1}}}})", "screen.cursor.row: a whole number is wanted, not an object"},
    };
    for (const BadInput& c : cases) {
        // The clock starts after the large inputs are built, so their construction does not count.
        // It is checked after the catch and covers the whole of the refusal; a steady clock is not
        // moved by changes to the system's time.
        const auto started = std::chrono::steady_clock::now();
        try {
            recordFromJson(c.input, "f");
            ADD_FAILURE();
        } catch (const RecordInputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.report), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    }
}

}  // namespace
}  // namespace rvt
