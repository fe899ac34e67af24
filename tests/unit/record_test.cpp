// The hand-over record: every member travels, damage is refused.

#include <gtest/gtest.h>

#include "shared/record_codec.h"

namespace rvt {
namespace {

HandOver filledRecord() {
    HandOver h;
    SharedState& s = h.state;
    s.reserved1 = "store's own";
    for (int i = 0; i <= 60; ++i) {
        s.colourTable[i] = static_cast<float>(i) + 0.25f;
        s.colourCodes[i] = static_cast<std::int16_t>(-i * 300);
    }
    s.reserved4 = std::string("\0\x01\xFF", 3);
    s.lineStrings[2] = std::string(80, '\xCD');
    s.clearWindowCode[1] = static_cast<std::int16_t>(0x8B55);
    s.monthNames[12] = "DEC";
    s.monthLengthTexts[2] = "28";
    s.daysBeforeMonth[13] = 365.0;
    s.daysBeforeMonth[0] = 1.0 / 3.0;
    s.monthLengths[2] = 28;
    s.monthLengthValues[2] = 28.0f;
    s.dayNames[8] = "SPECIAL DAY";
    s.hourLabels[23] = "11";
    for (int i = 0; i <= 100; ++i) s.slots[i] = "slot" + std::to_string(i);
    s.reserved15 = "r15";
    s.blockGlyph = "\xDB";
    s.estimatorPreset = 4000;
    s.reserved18 = "r18";
    s.programDirectory = "/opt/shop/";
    s.reserved20 = "r20";
    s.displayMode = "GRAPHICS/COLOR";
    s.soundSetting = "OFF";
    s.formFeedText = "\x0C";
    s.wrongKeyText = std::string(kLongestText, 'w');  // the longest text
    s.reserved25 = "r25";
    s.blankField1 = std::string(32, ' ');
    s.blankField2 = s.blankField3 = s.blankField4 = s.blankField5 = std::string(11, ' ');
    s.reserved28 = "r28";
    s.backupDiskTotal = 6.8f;
    s.reserved30 = "r30";
    ConsoleState console;
    console.cells[0] = 0xC9;
    console.cells[3999] = 0x8F;
    console.owned.set(0);
    console.owned.set(1999);
    console.row = 12;
    console.column = 40;
    console.cursorVisible = false;
    console.foreground = 31;
    console.background = 7;
    console.border = 15;
    console.windowTop = 3;
    console.windowBottom = 20;
    h.console = console;
    termios mode{};
    mode.c_lflag = ICANON | ECHO;
    h.terminalMode = mode;
    return h;
}

TEST(Record, EveryMemberAndTheScreenTravelUnchanged) {
    const HandOver sent = filledRecord();
    const HandOver got = decodeRecord(encodeRecord(sent));
    EXPECT_TRUE(got.state == sent.state);
    ASSERT_TRUE(got.console.has_value());
    EXPECT_TRUE(*got.console == *sent.console);
    ASSERT_TRUE(got.terminalMode.has_value());
    EXPECT_EQ(got.terminalMode->c_lflag, sent.terminalMode->c_lflag);
    // Handed on again, the bytes are the same: reserved members travel untouched.
    EXPECT_EQ(encodeRecord(got), encodeRecord(sent));
}

TEST(Record, AFreshRecordHoldsZerosAndEmptyTexts) {
    const HandOver got = decodeRecord(encodeRecord(HandOver{}));
    EXPECT_TRUE(got.state == SharedState{});
    EXPECT_FALSE(got.console.has_value());
    EXPECT_FALSE(got.terminalMode.has_value());
    EXPECT_TRUE(got.state.slots[63].empty());
    EXPECT_EQ(got.state.backupDiskTotal, 0.0f);
}

TEST(Record, DamagedRecordsAreRefusedWhole) {
    const std::string good = encodeRecord(filledRecord());
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"header only", good.substr(0, 12)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"one byte more", good + "x"},
        {"foreign", "#!/bin/sh\necho this is not a record\n"},
    };
    for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{20}, good.size() / 2, good.size() - 1}) {
        std::string flipped = good;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        cases.push_back({"bit flipped", flipped});
    }
    std::string otherVersion = good;
    otherVersion[6] = static_cast<char>(kRecordVersion + 1);
    cases.push_back({"another version", otherVersion});
    for (const auto& c : cases) {
        EXPECT_THROW(decodeRecord(c.bytes), RecordError) << c.what;
    }
    try {
        decodeRecord(otherVersion);
    } catch (const RecordError& e) {
        EXPECT_NE(std::string(e.what()).find("version " + std::to_string(kRecordVersion + 1)), std::string::npos)
            << e.what();
    }
}

// Found by fuzzing: a presence mark other than 0 or 1 was taken as 1, so the
// record did not travel byte for byte.
TEST(Record, PresenceMarksOtherThanZeroOrOneAreRefused) {
    HandOver h;
    h.console = ConsoleState{};
    std::string bytes = encodeRecord(h);
    const std::string fresh = encodeRecord(HandOver{});
    // The screen's mark is the first byte after the shared state's members.
    const std::size_t mark = fresh.size() - 4 - 2;
    ASSERT_EQ(bytes[mark], 1);
    bytes[mark] = 0x21;
    // A valid checksum over the damaged mark.
    const std::string body = bytes.substr(0, bytes.size() - 4);
    const std::uint32_t crc = crc32(body);
    bytes = body;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
    EXPECT_THROW(decodeRecord(bytes), RecordError);
}

// The keys a program read and did not take go to the next one; a record
// without them (an older sender's) holds none, and no part is written for none.
TEST(Record, UnreadKeysTravelAndNoneTakeNoRoom) {
    HandOver h;
    h.unreadKeys = std::string("x\r\x1b[A", 5) + std::string(1, '\0');
    EXPECT_EQ(decodeRecord(encodeRecord(h)).unreadKeys, h.unreadKeys);
    const std::string none = encodeRecord(HandOver{});
    EXPECT_EQ(encodeRecord(h).size(), none.size() + 4 + h.unreadKeys.size());
    EXPECT_TRUE(decodeRecord(none).unreadKeys.empty());
    // An empty part, or more than the most a program leaves unread, is damage.
    for (const std::uint32_t count : {std::uint32_t{0}, std::uint32_t{kLongestUnreadKeys + 1}}) {
        std::string payload = none.substr(12, none.size() - 16);
        for (int i = 0; i < 4; ++i) payload.push_back(static_cast<char>(count >> (8 * i)));
        payload.append(count == 0 ? 0 : count, 'k');
        std::string bytes = none.substr(0, 8);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(payload.size() >> (8 * i)));
        bytes += payload;
        const std::uint32_t crc = crc32(bytes);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
        EXPECT_THROW(decodeRecord(bytes), RecordError) << count;
    }
    // The longest record leaves room for the most unread keys.
    EXPECT_GE(longestRecordSize(), none.size() + kLongestUnreadKeys);
}

// Re-seals a record's payload with its header and checksum, as a sender of
// the given version would.
std::string sealed(std::uint16_t version, const std::string& payload) {
    std::string bytes = "RVTREC";
    bytes.push_back(static_cast<char>(version));
    bytes.push_back(static_cast<char>(version >> 8));
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(payload.size() >> (8 * i)));
    bytes += payload;
    const std::uint32_t crc = crc32(bytes);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
    return bytes;
}

// One limit for a text in every member, on both sides of the hand-over:
// the sender cannot make a record that a receiver refuses.
TEST(Record, ATextHoldsAtMostTheLongestTextOnBothSides) {
    HandOver longest;
    longest.state.slots[66] = std::string(kLongestText, 'x');
    EXPECT_EQ(decodeRecord(encodeRecord(longest)).state.slots[66].size(), kLongestText);

    HandOver tooLong;
    tooLong.state.wrongKeyText = std::string(kLongestText + 1, 'x');
    EXPECT_THROW(encodeRecord(tooLong), RecordError);
    // Made by hand: the first member's text one longer than the limit.
    const std::string fresh = encodeRecord(HandOver{});
    std::string payload = fresh.substr(12, fresh.size() - 16);
    const std::uint32_t length = kLongestText + 1;
    std::string first;
    for (int i = 0; i < 4; ++i) first.push_back(static_cast<char>(length >> (8 * i)));
    payload = first + std::string(length, 'x') + payload.substr(4);
    try {
        decodeRecord(sealed(kRecordVersion, payload));
        ADD_FAILURE() << "a text over the limit was read";
    } catch (const RecordError& e) {
        EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
    }
    // The size bound counts the same limit for every text.
    EXPECT_GE(longestRecordSize(), encodeRecord(longest).size());
}

// A program reads the versions from the oldest to its own, and refuses a
// newer record, naming both versions, rather than misreading its parts.
TEST(Record, VersionsNewerThanTheProgramsOrBeforeTheFirstAreRefused) {
    const std::string fresh = encodeRecord(HandOver{});
    const std::string payload = fresh.substr(12, fresh.size() - 16);
    EXPECT_EQ(sealed(kRecordVersion, payload), fresh);
    EXPECT_NO_THROW(decodeRecord(sealed(kOldestRecordVersion, payload)));
    const struct {
        std::uint16_t version;
        const char* says;
    } cases[] = {
        {0, "version 0, which no program writes"},
        {kRecordVersion + 1, "newer than this program's version"},
        {0xFFFF, "version 65535, newer"},
    };
    for (const auto& c : cases) {
        try {
            decodeRecord(sealed(c.version, payload));
            ADD_FAILURE() << "version " << c.version << " was read";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// Contents sealed with a matching length and checksum that hold bytes too
// many, or too few for a part, are refused with a report that says which.
TEST(Record, ContentsOfTheWrongLengthAreNamedForWhatIsWrong) {
    const std::string fresh = encodeRecord(HandOver{});
    const std::string payload = fresh.substr(12, fresh.size() - 16);
    HandOver withKeys;
    withKeys.unreadKeys = "abc";
    const std::string keyed = encodeRecord(withKeys);
    const std::string keyedPayload = keyed.substr(12, keyed.size() - 16);
    const struct {
        const char* what;
        std::string payload;
        const char* says;
    } cases[] = {
        {"one byte too many", payload + "x", "contents have 1 byte left over at their end"},
        {"three bytes too many", payload + "xyz", "contents have 3 bytes left over at their end"},
        {"a byte after the unread keys", keyedPayload + "x", "contents have 1 byte left over at their end"},
        {"keys counted that do not follow", keyedPayload.substr(0, keyedPayload.size() - 1),
         "it counts 3 keys, and 2 bytes follow"},
        {"members cut off", payload.substr(0, 100), "contents end inside its members"},
        {"no screen's mark", payload.substr(0, payload.size() - 2), "contents end inside the screen"},
    };
    for (const auto& c : cases) {
        try {
            decodeRecord(sealed(kRecordVersion, c.payload));
            ADD_FAILURE() << c.what << " was read";
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
        }
    }
    // Bytes after the checksum, or fewer than the header gives.
    const struct {
        std::string bytes;
        const char* says;
    } framed[] = {
        {fresh + "x", "bytes follow its end"},
        {fresh.substr(0, fresh.size() - 1), "it is cut short"},
    };
    for (const auto& c : framed) {
        try {
            decodeRecord(c.bytes);
            ADD_FAILURE() << c.says;
        } catch (const RecordError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(Record, Crc32IsTheStandardOne) { EXPECT_EQ(crc32("123456789"), 0xCBF43926u); }

}  // namespace
}  // namespace rvt
