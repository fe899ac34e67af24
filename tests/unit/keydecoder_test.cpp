// Decoding the bytes a terminal sends into PC keys, with the time injected.

#include <gtest/gtest.h>

#include "console/keydecoder.h"

namespace rvt {
namespace {

using Clock = KeyDecoder::Clock;
using namespace std::chrono_literals;

std::vector<Key> drain(KeyDecoder& d, Clock::time_point now) {
    std::vector<Key> keys;
    while (auto k = d.next(now)) keys.push_back(*k);
    return keys;
}

Key ext(int scan) { return Key{'\0', static_cast<char>(scan)}; }

TEST(KeyDecoder, PlainKeysArriveAsTyped) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\r aZ9\x7f", t);
    EXPECT_EQ(drain(d, t), (std::vector<Key>{"\r", " ", "a", "Z", "9", "\x08"}));
}

TEST(KeyDecoder, ALoneEscWaitsForTheRestOfASequenceThenIsEsc) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b", t);
    EXPECT_FALSE(d.next(t).has_value());
    EXPECT_FALSE(d.next(t + KeyDecoder::kEscapeWait - 1ms).has_value()) << "just inside the wait";
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_EQ(*d.deadline(), t + KeyDecoder::kEscapeWait);
    EXPECT_EQ(d.next(t + KeyDecoder::kEscapeWait), Key("\x1b"));
    EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, SequencesAreOneKeyNeverEscNorTheirBytes) {
    struct Case {
        const char* bytes;
        Key key;
    };
    const Case cases[] = {
        {"\x1b[A", ext(0x48)},   {"\x1b[B", ext(0x50)},    {"\x1b[C", ext(0x4D)},  {"\x1b[D", ext(0x4B)},
        {"\x1bOA", ext(0x48)},   {"\x1b[H", ext(0x47)},    {"\x1b[F", ext(0x4F)},  {"\x1b[1~", ext(0x47)},
        {"\x1b[4~", ext(0x4F)},  {"\x1b[5~", ext(0x49)},   {"\x1b[6~", ext(0x51)}, {"\x1b[2~", ext(0x52)},
        {"\x1b[3~", ext(0x53)},  {"\x1bOP", ext(0x3B)},    {"\x1bOS", ext(0x3E)},  {"\x1b[15~", ext(0x3F)},
        {"\x1b[21~", ext(0x44)}, {"\x1b[24~", ext(0x86)},  {"\x1b[1;5A", ext(0x48)}, {"\x1b[1;2P", ext(0x3B)},
        {"\x1bx", ext(0x2D)},    {"\x1b" "d", ext(0x20)},  {"\x1b[200~", ext(0)},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        const auto t = Clock::now();
        d.feed(c.bytes, t);
        const auto keys = drain(d, t);
        ASSERT_EQ(keys.size(), 1u) << "bytes " << (c.bytes + 1);
        EXPECT_EQ(keys[0], c.key) << "bytes " << (c.bytes + 1);
        EXPECT_NE(keys[0], "\x1b");
    }
}

TEST(KeyDecoder, ASequenceSplitAcrossTwoReadsIsStillOneKey) {
    for (std::size_t split = 1; split < 5; ++split) {
        const std::string bytes = "\x1b[15~";
        KeyDecoder d;
        const auto t = Clock::now();
        d.feed(bytes.substr(0, split), t);
        EXPECT_TRUE(drain(d, t + 10ms).empty()) << "split at " << split;
        d.feed(bytes.substr(split), t + 20ms);
        EXPECT_EQ(drain(d, t + 20ms), std::vector<Key>{ext(0x3F)}) << "split at " << split;
    }
}

TEST(KeyDecoder, AnUnfinishedSequenceIsDroppedAfterTheWait) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b[1;", t);
    EXPECT_TRUE(drain(d, t).empty());
    EXPECT_EQ(drain(d, t + KeyDecoder::kEscapeWait), std::vector<Key>{ext(0)});
}

// An endless run of parameters is not kept pending: what a program leaves
// unread stays small, and the keys after it come through.
TEST(KeyDecoder, AnOverlongSequenceIsDroppedWithoutWaiting) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b[" + std::string(10000, '1'), t);
    const std::vector<Key> keys = drain(d, t);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), ext(0));
    EXPECT_LE(d.unread().size(), KeyDecoder::kLongestSequence);
    d.feed("A\rq", t);
    const std::vector<Key> rest = drain(d, t + KeyDecoder::kEscapeWait);
    EXPECT_EQ(std::vector<Key>(rest.end() - 2, rest.end()), (std::vector<Key>{"\r", "q"}));
}

TEST(KeyDecoder, EscTwiceAndEscThenAKeyAtTheEndOfInput) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b\x1b", t);
    EXPECT_EQ(d.next(t), Key("\x1b"));
    EXPECT_FALSE(d.next(t).has_value());
    d.endOfInput();
    EXPECT_EQ(d.next(t), Key("\x1b")) << "a closed input does not wait";
}

TEST(KeyDecoder, Utf8LettersBecomeTheirCodePage437Codes) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\xC3\xA9\xC3\xBC\xE2\x82\xAC", t);  // é ü €
    EXPECT_EQ(drain(d, t), (std::vector<Key>{"\x82", "\x81", ext(0)}));
}

TEST(KeyDecoder, CtrlCIsTheBreakKey) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x03", t);
    EXPECT_EQ(d.next(t), kBreakKey);
}

}  // namespace
}  // namespace rvt
