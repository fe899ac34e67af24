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

#include "rvtrecord/record_json.h"

namespace rvt {
namespace {

using Json = nlohmann::json;

// Reads a kept file whole, in binary mode so that no byte is translated. A function that returns a
// value cannot use ASSERT_TRUE, so a missing file is recorded as a failure and the caller goes on
// with an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(RVT_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The record the estimator handed to LOOK, kept as each version wrote it:
// every later version must read it with the same contents.
class RecordCompatibility : public ::testing::TestWithParam<const char*> {};

// The members checked are of different kinds: texts with bytes above 127, control characters,
// 16-bit integers, singles, doubles and the screen. A slip in the order or width of what is read
// would shift the members behind it and show up in one of these.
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
    // Asserted, not expected, because the next line dereferences the optional.
    ASSERT_TRUE(record.console.has_value());
    const ConsoleState& screen = *record.console;
    EXPECT_EQ(screen.character(3, 12), 'E');  // "ERROR NUMBER:"
    EXPECT_EQ(screen.character(12, 26), 0xDB);
    EXPECT_EQ(screen.row, 4);
    EXPECT_EQ(screen.column, 15);
    // The owned cells are numbered from 0, while character() takes row and column from 1: this is
    // row 1, column 1.
    EXPECT_TRUE(screen.owned[0]);
    EXPECT_TRUE(record.terminalMode.has_value());
    EXPECT_TRUE(record.unreadKeys.empty());
}

// Goes from bytes to record to JSON and back again. Comparing the two JSON texts finds what the
// reading side loses; comparing the bytes also finds what the JSON leaves out, since a member
// missing from both texts would go unnoticed in the first check.
TEST_P(RecordCompatibility, TheKeptRecordGoesThroughJsonByteForByte) {
    const std::string bytes = fixture(GetParam());
    const HandOver record = decodeRecord(bytes);
    const std::string json = recordToJson(record);
    HandOver back = recordFromJson(json, "record");
    EXPECT_EQ(recordToJson(back), json);
    // The terminal mode is the terminal's and travels beside the JSON.
    back.terminalMode = record.terminalMode;
    // Bytes are compared just for the file of the current version, as an older layout is not what
    // encodeRecord writes. When kRecordVersion goes up, its file must join the list of values
    // below, or this branch runs for no parameter and the test still passes.
    if (GetParam() == std::string("record-version-" + std::to_string(kRecordVersion) + ".bin")) {
        EXPECT_EQ(encodeRecord(back), bytes);
    }
}

// The files stand in the order of their versions, without gaps, because the test names are made
// from the position in this list.
INSTANTIATE_TEST_SUITE_P(EveryVersion, RecordCompatibility,
                         ::testing::Values("record-version-1.bin", "record-version-2.bin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Index 0 gives "Version1". The file name cannot serve, since a test
                             // name may not hold hyphens or dots.
                             return "Version" + std::to_string(info.index + 1);
                         });

// Version 1 held the terminal mode as the platform's termios; version 2 in
// the console's own form: both give the same mode.
TEST(RecordCompatibility, TheTerminalModeOfVersion1IsTheModeOfVersion2) {
    // The comparison holds because both files were kept from the same mode; a file made anew on
    // another terminal could differ here with nothing wrong in the decoder. termios has no
    // comparison of its own, so its fields are compared one by one.
    const auto first = decodeRecord(fixture("record-version-1.bin")).terminalMode;
    const auto second = decodeRecord(fixture("record-version-2.bin")).terminalMode;
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->c_iflag, second->c_iflag);
    EXPECT_EQ(first->c_oflag, second->c_oflag);
    EXPECT_EQ(first->c_cflag, second->c_cflag);
    EXPECT_EQ(first->c_lflag, second->c_lflag);
    EXPECT_EQ(cfgetospeed(&*first), cfgetospeed(&*second));
    EXPECT_EQ(std::string(first->c_cc, first->c_cc + NCCS), std::string(second->c_cc, second->c_cc + NCCS));
}

// Entry 0 of an array is written too, even where the members count from 1, so that an index in the
// JSON is the index in the program: entries 0 to 100 make 101 slots, and entries 0 to 60 make 61
// colours.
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
    std::string doubleLine;
    // Byte 0xCD is the double line U+2550, three bytes in UTF-8, so the 80 bytes of the member
    // become 240 in the JSON.
    for (int i = 0; i < 80; ++i) doubleLine += "\u2550";
    EXPECT_EQ(j["lineStrings"][1], doubleLine);
    EXPECT_TRUE(j["screen"].is_null());
    EXPECT_EQ(j["unreadKeys"], "");
    // Every member by the name the viewer prints, in the record's order.
    std::vector<std::string> names;
    forEachMember(record.state, [&](const char* name, const auto&) { names.emplace_back(name); });
    // These two belong to HandOver and not to SharedState, so forEachMember does not report them.
    // A further part written beside the state has to be added here as well.
    names.insert(names.end(), {"screen", "unreadKeys"});
    std::vector<std::string> written;
    // The plain Json type sorts its keys by name; ordered_json keeps them as they stand in the
    // text, which the comparison of the order needs.
    const auto inOrder = nlohmann::ordered_json::parse(recordToJson(record));
    for (const auto& [name, value] : inOrder.items()) written.push_back(name);
    EXPECT_EQ(written, names);
}

// Runs the 256 byte values through one text member, then looks at how single characters are
// written. The round trip alone would also pass with a wrong character table, if both directions
// used it; the table of cases below pins the characters themselves.
TEST(RecordJson, EveryByteIsItsCharacterAndComesBack) {
    Text all;
    for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
    HandOver record;
    record.state.reserved30 = all;
    const std::string json = recordToJson(record);
    EXPECT_EQ(recordFromJson(json, "all").state.reserved30, all);
    const Json j = Json::parse(json);
    const std::string utf8 = j["reserved30"];
    // The JSON parser has undone the escapes by now, so this checks the way from characters to
    // bytes apart from recordFromJson.
    EXPECT_EQ(textFromUtf8(utf8, "all"), all);
    struct Case {
        std::uint8_t code;
        const char* written;  // as it stands in the JSON text
    };
    // A single backslash gives the character itself, a double one the six characters of an escape
    // in the JSON text. Codes 10, 13 and 9 are expected in the long form too, not as \n, \r and
    // \t.
    const Case cases[] = {
        {205, "\u2550"}, {219, "\u2588"}, {128, "\u00c7"}, {255, "\u00a0"}, {'A', "A"},
        {0, "\\u0000"},  {1, "\\u0001"},  {10, "\\u000a"}, {13, "\\u000d"}, {9, "\\u0009"},
        {127, "\\u007f"}, {'"', "\\\""},   {'\\', "\\\\"},
    };
    for (const Case& c : cases) {
        HandOver one;
        one.state.soundSetting = std::string(1, static_cast<char>(c.code));
        // The quotation marks on both sides make the match cover the whole value, and the pattern
        // also fixes that no space follows the colon.
        EXPECT_NE(recordToJson(one).find(std::string("\"soundSetting\":\"") + c.written + "\""), std::string::npos)
            << int(c.code);
    }
    // No control character stands raw in the JSON.
    for (unsigned char c : json) EXPECT_FALSE(c < 32 || c == 127) << int(c);
}

TEST(RecordJson, NumbersReadBackToTheSameValues) {
    // The values sit where a conversion to decimal goes wrong first: fractions without an exact
    // binary form, the largest and smallest magnitudes, subnormal numbers, and minus zero.
    const float singles[] = {0.1f, 1.0f / 3.0f, 6.8f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -0.0f, 16777216.0f,
                             4000.0f, 3.4028233e38f, 1.17549421e-38f};
    const double doubles[] = {0.1, 1.0 / 3.0, DBL_MAX, DBL_TRUE_MIN, -0.0, 365.0, 2.2250738585072009e-308};
    for (float f : singles) {
        HandOver record;
        record.state.backupDiskTotal = f;
        const float back = recordFromJson(recordToJson(record), "x").state.backupDiskTotal;
        // Compared by bits, because -0.0f == 0.0f holds and would hide a lost sign.
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << f;
    }
    for (double d : doubles) {
        HandOver record;
        record.state.daysBeforeMonth[5] = d;
        const double back = recordFromJson(recordToJson(record), "x").state.daysBeforeMonth[5];
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
    }
    HandOver record;
    record.state.colourCodes[1] = -32768;
    record.state.colourCodes[2] = 32767;
    // JSON has no number for the infinities or for NaN, yet a record may hold them, so they have
    // to survive the way through the text.
    record.state.colourTable[1] = std::numeric_limits<float>::infinity();
    record.state.colourTable[2] = -std::numeric_limits<float>::infinity();
    record.state.colourTable[3] = std::numeric_limits<float>::quiet_NaN();
    const HandOver back = recordFromJson(recordToJson(record), "x");
    EXPECT_EQ(back.state.colourCodes[1], -32768);
    EXPECT_EQ(back.state.colourCodes[2], 32767);
    EXPECT_EQ(back.state.colourTable[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ(back.state.colourTable[2], -std::numeric_limits<float>::infinity());
    // NaN is unequal even to itself, so EXPECT_EQ would fail here on a correct result.
    EXPECT_TRUE(std::isnan(back.state.colourTable[3]));
    // A single is written as its shortest decimal, not as the double near it.
    HandOver plain;
    plain.state.backupDiskTotal = 6.8f;
    // As a double, 6.8f is about 6.80000019; the comma in the pattern rules out those further
    // digits.
    EXPECT_NE(recordToJson(plain).find("\"backupDiskTotal\":6.8,"), std::string::npos);
}

TEST(RecordJson, TheScreenAndTheUnreadKeysTravel) {
    HandOver record;
    ConsoleState screen;
    // A cell is two bytes, the character and then its attribute, so cell n lies at 2n and 2n + 1.
    // Bytes 3998 and 3999 are cell 1999, the last of 25 x 80, and the owned bits below mark the
    // same two corners.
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
    // The length is given because the keys end in a zero byte; without it the string would stop
    // before that byte and hold 5 characters.
    record.unreadKeys = std::string("x\r\x1b[A\0", 6);
    const std::string json = recordToJson(record);
    const HandOver back = recordFromJson(json, "x");
    ASSERT_TRUE(back.console.has_value());
    EXPECT_TRUE(*back.console == screen);
    EXPECT_EQ(back.unreadKeys, record.unreadKeys);
    const Json j = Json::parse(json);
    EXPECT_EQ(j["screen"]["text"].size(), 25u);
    // U+2554, the character of byte 0xC9, takes three bytes in UTF-8, hence the first three.
    EXPECT_EQ(j["screen"]["text"][0].get<std::string>().substr(0, 3), "\u2554");
    // A row of attributes is 80 pairs of hexadecimal digits. The first row starts with 1f as set
    // above, then 07 from a fresh cell; position 156 starts the last two cells of the bottom row,
    // a fresh 07 and the 8f set above.
    const std::string firstRow = j["screen"]["attributes"][0], lastRow = j["screen"]["attributes"][24];
    EXPECT_EQ(firstRow.size(), 160u);
    EXPECT_EQ(firstRow.substr(0, 4), "1f07");
    EXPECT_EQ(lastRow.substr(156), "078f");
    EXPECT_EQ(j["screen"]["drawn"][0].get<std::string>().substr(0, 2), "10");
    EXPECT_EQ(j["screen"]["cursor"]["row"], 25);
}

// An input may name just the members it wants to set. A screen object with a single part still
// creates a console, whose other parts keep the values of a fresh ConsoleState: the cursor is at
// row 5 as given and at column 1 by default.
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

// Shared by the tests of both input ways, recordFromJson and setMember. The report is looked for
// anywhere in the message, so a case may leave out the parts around it.
struct BadInput {
    std::string input;
    const char* report;  // a part of the one-line report
};

TEST(RecordJson, InputThatCannotBeARecordIsRefusedInOneLine) {
    const BadInput cases[] = {
        {R"({"slotz": []})", "f: slotz: no member of that name"},
        {R"({"slots": ["a"]})", "f: slots: an array of 101 entries is wanted, not one of 1"},
        {R"({"slots": 5})", "slots: an array of 101 entries is wanted, not a number"},
        {R"({"soundSetting": 5})", "soundSetting: a text is wanted, not a number"},
        {R"({"estimatorPreset": "5"})", "estimatorPreset: a number is wanted, not the text 5"},
        {R"({"estimatorPreset": 1e39})", "estimatorPreset: 1e+39 does not fit a single-precision number"},
        {R"({"estimatorPreset": true})", "a number is wanted, not true or false"},
        {R"({"daysBeforeMonth": [0,0,0,0,0,0,0,0,0,0,0,0,0,1e400]})", "the JSON does not parse"},
        {R"({"monthLengths": [0,0,0,0,0,0,0,0,0,0,0,0,32768]})", "monthLengths[12]: 32768 does not fit a 16-bit"},
        {R"({"monthLengths": [0,0,0,0,0,0,0,0,0,0,0,0,1.5]})", "monthLengths[12]: 1.5 is no whole number"},
        {R"({"wrongKeyText": "€"})", "wrongKeyText: code page 437 has no character \"€\" (U+20AC)"},
        {R"({"wrongKeyText": "☺"})", "code page 437 has no character"},
        {R"({"unreadKeys": 1})", "unreadKeys: a text is wanted"},
        {R"({"screen": 1})", "screen: an object is wanted"},
        {R"({"screen": {"cursor": {"row": 26}}})", "screen.cursor.row: 26 is out of range (1 to 25)"},
        {R"({"screen": {"cursor": {"visible": 1}}})", "screen.cursor.visible: true or false is wanted"},
        {R"({"screen": {"colours": {"background": 8}}})", "screen.colours.background: 8 is out of range (0 to 7)"},
        {R"({"screen": {"window": {"top": 9, "bottom": 3}}})", "screen.window: the top row 9 lies below"},
        {R"({"screen": {"text": ["x"]}})", "screen.text: an array of 25 rows is wanted"},
        {R"({"screen": {"shape": 1}})", "screen.shape: no such part"},
        {R"({"screen": {"attributes": ["0g"]}})", "screen.attributes: an array of 25 rows is wanted"},
        {"{\"screen\": {\"attributes\": [" + [] {
             // 158 zeros and "zz" make the right 160 characters, and the other 24 rows are valid,
             // so the digits alone can be the reason for the refusal.
             std::string rows = "\"" + std::string(158, '0') + "zz\"";
             for (int i = 1; i < 25; ++i) rows += ",\"" + std::string(160, '0') + "\"";
             return rows;
         }() + "]}}",
         "screen.attributes[0]: a row of 80 attributes, each two hexadecimal digits, is wanted"},
        {"[]", "f: the JSON is an array, not an object"},
        {"{\"slots\": [\n  \"a\",\n  x]}", "f: the JSON does not parse at line 3, column 3"},
        {"", "the JSON does not parse at line 1, column 1"},
        {"{\"a\": \"\xff\"}", "the JSON does not parse"},
    };
    for (const BadInput& c : cases) {
        try {
            // The call must throw: coming back from it is the failure. An exception of another
            // type is not caught below and fails the test as well.
            recordFromJson(c.input, "f");
            ADD_FAILURE() << "read: " << c.input;
        } catch (const RecordInputError& e) {
            const std::string report = e.what();
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
            EXPECT_EQ(report.find('\n'), std::string::npos) << report;
        }
    }
}

// The limit counts the characters of the record, not the bytes of the input: 32767 double lines
// are 98301 bytes of UTF-8 and still fit, while one more character is refused. setMember keeps to
// the same limit.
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
    setMember(state, "soundSetting=OFF");
    setMember(state, "slots[66]=NETBIOS");
    setMember(state, "colourTable[3]=5");
    setMember(state, "programDirectory=/srv/store/");
    setMember(state, "colourCodes[60]=-32768");
    setMember(state, "daysBeforeMonth[0]=0.1");
    // The first equals sign ends the member's name; a later one belongs to the value. The double
    // line typed as UTF-8 is stored as its single byte 0xCD.
    setMember(state, "wrongKeyText=press ═ = not");
    // An empty value is a valid text, whereas a number refuses it, as the next test shows.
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

// A number has to fill the whole value, so a leading blank or a trailing letter is refused, and so
// is "inf", although the JSON can carry an infinity. The last case has a newline in the name,
// which the report shows as \x0A to stay on one line.
TEST(SetMember, RefusesWhatDoesNotFitInOneLine) {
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
        {"colourTable[3]=1e39", "1e39 does not fit a single-precision number"},
        {"colourCodes[3]=40000", "40000 does not fit a 16-bit integer (-32768 to 32767)"},
        {"colourCodes[3]=2.5", "2.5 is no whole number"},
        {"wrongKeyText=€", "code page 437 has no character \"€\" (U+20AC)"},
        {"wrongKeyText=\xff", "the text is no UTF-8"},
        {"line\nbreak=1", "line\\x0Abreak=1: no member"},
    };
    for (const BadInput& c : cases) {
        // Fresh for each case, so that the comparison after the refusal shows whether setMember
        // wrote something before it threw. A value must therefore be checked in full before it is
        // stored.
        SharedState state;
        try {
            setMember(state, c.input);
            ADD_FAILURE() << "set: " << c.input;
        } catch (const RecordInputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.report), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
        EXPECT_TRUE(state == SharedState{}) << c.input << ": nothing is changed";
    }
}

}  // namespace
}  // namespace rvt
