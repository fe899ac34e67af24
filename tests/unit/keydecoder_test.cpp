// Decoding the bytes a terminal sends into PC keys, with the time injected.

#include <gtest/gtest.h>

#include "keydecoder.h"

namespace rvt {
namespace {

using Clock = KeyDecoder::Clock;
using namespace std::chrono_literals;

std::vector<Key> drain(KeyDecoder& d, Clock::time_point now) {
    std::vector<Key> keys;
    while (auto k = d.next(now)) keys.push_back(*k);
    return keys;
}

Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key named(KeyName name) { return Key::named(name); }
Key fn(int number) { return Key::function(number); }
const Key kOther = Key::other();

TEST(KeyDecoder, PlainKeysArriveAsTyped) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\r aZ9\x7f", t);
    EXPECT_EQ(drain(d, t), (std::vector<Key>{kEnterKey, kSpaceKey, ch('a'), ch('Z'), ch('9'), kBackspaceKey}));
}

TEST(KeyDecoder, ALoneEscWaitsForTheRestOfASequenceThenIsEsc) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b", t);
    EXPECT_FALSE(d.next(t).has_value());
    EXPECT_FALSE(d.next(t + KeyDecoder::kEscapeWait - 1ms).has_value()) << "just inside the wait";
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_EQ(*d.deadline(), t + KeyDecoder::kEscapeWait);
    EXPECT_EQ(d.next(t + KeyDecoder::kEscapeWait), kEscapeKey);
    EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, SequencesAreOneKeyNeverEscNorTheirBytes) {
    struct Case {
        const char* bytes;
        Key key;
    };
    const Case cases[] = {
        {"\x1b[A", named(KeyName::Up)},      {"\x1b[B", named(KeyName::Down)},
        {"\x1b[C", named(KeyName::Right)},   {"\x1b[D", named(KeyName::Left)},
        {"\x1bOA", named(KeyName::Up)},      {"\x1b[H", named(KeyName::Home)},
        {"\x1b[F", named(KeyName::End)},     {"\x1b[1~", named(KeyName::Home)},
        {"\x1b[4~", named(KeyName::End)},    {"\x1b[5~", named(KeyName::PageUp)},
        {"\x1b[6~", named(KeyName::PageDown)}, {"\x1b[2~", named(KeyName::Insert)},
        {"\x1b[3~", named(KeyName::Delete)}, {"\x1bOP", fn(1)},
        {"\x1bOS", fn(4)},                   {"\x1b[15~", fn(5)},
        {"\x1b[21~", fn(10)},                {"\x1b[24~", fn(12)},
        {"\x1b[1;5A", named(KeyName::Up)},   {"\x1b[1;2P", fn(1)},
        {"\x1b[Z", named(KeyName::BackTab)}, {"\x1b[E", named(KeyName::Centre)},
        {"\x1bx", Key::alt('x')},            {"\x1b" "D", Key::alt('d')},
        {"\x1b[200~", kOther},               {"\x1b[97;5u", kOther},
        // The Linux console's F1 to F5, by the grammar alone.
        {"\x1b[[A", fn(1)},                  {"\x1b[[E", fn(5)},
        {"\x1b[[Z", kOther},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        const auto t = Clock::now();
        d.feed(c.bytes, t);
        const auto keys = drain(d, t);
        ASSERT_EQ(keys.size(), 1u) << "bytes " << (c.bytes + 1);
        EXPECT_EQ(keys[0], c.key) << "bytes " << (c.bytes + 1);
        EXPECT_FALSE(keys[0].hasCharacter()) << "bytes " << (c.bytes + 1);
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
        EXPECT_EQ(drain(d, t + 20ms), std::vector<Key>{fn(5)}) << "split at " << split;
    }
}

TEST(KeyDecoder, AnUnfinishedSequenceIsDroppedAfterTheWait) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b[1;", t);
    EXPECT_TRUE(drain(d, t).empty());
    EXPECT_EQ(drain(d, t + KeyDecoder::kEscapeWait), std::vector<Key>{kOther});
}

// An endless run of parameters is not kept pending: what a program leaves
// unread stays small, and the keys after it come through.
TEST(KeyDecoder, AnOverlongSequenceIsDroppedWithoutWaiting) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b[" + std::string(10000, '1'), t);
    const std::vector<Key> keys = drain(d, t);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), kOther);
    EXPECT_LE(d.unread().size(), KeyDecoder::kLongestSequence);
    d.feed("A\rq", t);
    const std::vector<Key> rest = drain(d, t + KeyDecoder::kEscapeWait);
    EXPECT_EQ(std::vector<Key>(rest.end() - 2, rest.end()), (std::vector<Key>{kEnterKey, ch('q')}));
}

TEST(KeyDecoder, EscTwiceAndEscThenAKeyAtTheEndOfInput) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b\x1b", t);
    EXPECT_EQ(d.next(t), kEscapeKey);
    EXPECT_FALSE(d.next(t).has_value());
    d.endOfInput();
    EXPECT_EQ(d.next(t), kEscapeKey) << "a closed input does not wait";
}

TEST(KeyDecoder, Utf8LettersBecomeTheirCodePage437Codes) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\xC3\xA9\xC3\xBC\xE2\x82\xAC", t);  // é ü €
    EXPECT_EQ(drain(d, t), (std::vector<Key>{Key::character(0x82), Key::character(0x81), kOther}));
}

TEST(KeyDecoder, BrokenUtf8IsOneUnknownKeyAndKeepsTheKeysAfterIt) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"a lead byte broken by a letter", "\xE2" "a", {kOther, ch('a')}},
        {"broken after a continuation", "\xE2\x82" "a", {kOther, ch('a')}},
        {"overlong", "\xE0\x82\xA9" "a", {kOther, ch('a')}},
        {"a surrogate", "\xED\xA0\x80" "a", {kOther, ch('a')}},
        {"no code page 437 character", "\xE2\x82\xAC" "a", {kOther, ch('a')}},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        const auto t = Clock::now();
        d.feed(c.bytes, t);
        EXPECT_EQ(drain(d, t), c.keys) << c.what << ": at once, without waiting";
        EXPECT_FALSE(d.pending()) << c.what;
    }
    // A character still coming waits for its rest, then is one key.
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\xC3", t);
    EXPECT_FALSE(d.next(t).has_value());
    d.feed("\xA9", t);
    EXPECT_EQ(drain(d, t), std::vector<Key>{ch('\x82')});  // é
}

TEST(KeyDecoder, CtrlCIsTheBreakKey) {
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x03", t);
    EXPECT_EQ(d.next(t), kBreakKey);
}

// ECMA-48: parameter bytes, then intermediates, then one final byte. A
// final byte alone ends a sequence; a parameter after an intermediate
// breaks it off, and the bytes after the break are keys of their own.
TEST(KeyDecoder, AControlSequenceEndsOnlyAtItsFinalByte) {
    struct Case {
        std::string bytes;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"\x1b[2$~", {kOther}},                  // an intermediate, then the final byte
        {"\x1b[2$5~", {kOther, ch('5'), ch('~')}},  // a parameter after an intermediate
        {"\x1b[1\r", {kOther, kEnterKey}},        // a control byte breaks it off
        {"\x1b[[\r", {kOther, kEnterKey}},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        const auto t = Clock::now();
        d.feed(c.bytes, t);
        EXPECT_EQ(drain(d, t), c.keys) << "bytes " << c.bytes.substr(1);
    }
    KeyDecoder d;
    const auto t = Clock::now();
    d.feed("\x1b[2$", t);
    EXPECT_TRUE(drain(d, t).empty()) << "an intermediate waits for the final byte";
    d.feed("~", t + 5ms);
    EXPECT_EQ(drain(d, t + 5ms), std::vector<Key>{kOther});
}

// The terminal's own sequences come first, the longest of them first; the
// grammar decodes what they do not list.
TEST(KeyDecoder, TheTerminalsOwnSequencesComeFirstLongestFirst) {
    const std::vector<KeySequence> terminal = {
        {"\x1b[1", fn(30)},  // a sequence that starts a longer one
        {"\x1b[1~", fn(31)},
        {"\x1b[a", named(KeyName::Up)},  // rxvt's Shift+Up: lower case, no key by the grammar
        {"\x1b[2$", named(KeyName::Insert)},  // rxvt's Shift+Insert: ends in an intermediate
        {"x", fn(40)},              // not led by ESC: left out, x stays a letter
        {"\x1b", fn(41)},           // one byte: left out, ESC stays ESC
        {"\x1b[", fn(42)},          // an introducer alone: left out, the grammar reads on
    };
    KeyDecoder d(terminal);
    const auto t = Clock::now();
    d.feed("\x1b[1~\x1b[a\x1b[2$x\x1b[A", t);
    EXPECT_EQ(drain(d, t),
              (std::vector<Key>{fn(31), named(KeyName::Up), named(KeyName::Insert), ch('x'), named(KeyName::Up)}));
    d.feed("\x1b[1", t);
    EXPECT_TRUE(drain(d, t).empty()) << "the start of a longer sequence waits for its rest";
    EXPECT_EQ(drain(d, t + KeyDecoder::kEscapeWait), std::vector<Key>{fn(30)});
    d.feed("\x1b", t);
    EXPECT_EQ(drain(d, t + KeyDecoder::kEscapeWait), std::vector<Key>{kEscapeKey});
}

TEST(Key, ALetterIsTestedInEitherCaseAndNothingElseIsThatLetter) {
    EXPECT_TRUE(ch('d').isLetter('D'));
    EXPECT_TRUE(ch('D').isLetter('d'));
    EXPECT_TRUE(ch('x').isLetter('x'));
    EXPECT_FALSE(ch('e').isLetter('d'));
    EXPECT_FALSE(Key::alt('d').isLetter('d'));
    EXPECT_FALSE(fn(4).isLetter('d'));
    EXPECT_FALSE(Key::character('D' - 0x40).isLetter('d')) << "Ctrl+D";
    EXPECT_NE(ch('d'), ch('D')) << "as typed, the cases stay apart";
    EXPECT_EQ(keyText(fn(4)), "F4");
    EXPECT_EQ(keyText(ch('d')), "'d'");
    EXPECT_EQ(keyText(kEscapeKey), "0x1b");
}

}  // namespace
}  // namespace rvt
