// The keys of real terminals' entries, as the installed terminfo database
// lists them, through the decoder seeded with them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keydecoder.h"
#include "terminfo.h"

namespace rvt {
namespace {

using Clock = KeyDecoder::Clock;

std::vector<Key> decodeAll(KeyDecoder& d, std::string_view bytes) {
    const auto t = Clock::now();
    d.feed(bytes, t);
    std::vector<Key> keys;
    while (auto k = d.next(t)) keys.push_back(*k);
    return keys;
}

std::string printable(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) text += c == '\x1b' ? std::string("ESC ") : std::string(1, c) + " ";
    return text;
}

// The terminals the suite is used on whose keys are not xterm's (the Linux
// console, rxvt, PuTTY, GNU screen, the VT220) and some of xterm's kind.
// Some come with ncurses-term.
const char* const kTerminals[] = {"linux", "rxvt", "putty", "screen", "vt220",
                                  "konsole", "st-256color", "alacritty", "xterm"};

// xterm's modified keys: Shift, Alt, Ctrl and their combinations (2 to 8)
// on the cursor keys, Home, End, F1 to F4, and the numbered keys.
std::vector<std::string> xtermModifiedKeys() {
    std::vector<std::string> keys;
    for (int modifier = 2; modifier <= 8; ++modifier) {
        const std::string m = std::to_string(modifier);
        for (const char final : std::string("ABCDHFPQRS")) keys.push_back("\x1b[1;" + m + final);
        for (const int number : {2, 3, 5, 6, 15, 17, 18, 19, 20, 21, 23, 24}) {
            keys.push_back("\x1b[" + std::to_string(number) + ";" + m + "~");
        }
    }
    return keys;
}

// Every key the entry lists, and every modified key of xterm's, arrives as
// one key without a character, so that no screen names it; a letter typed
// after it is that letter (F4 on the error screen must not become "D").
TEST(TerminalKeys, EveryKeyOfTheEntriesArrivesAsOneKeyThatNoScreenNames) {
    for (const char* term : kTerminals) {
        const std::vector<KeySequence> listed = terminfoKeys(term);
        ASSERT_FALSE(listed.empty()) << term << ": no entry installed (ncurses-term holds it)";
        std::vector<std::string> sequences = xtermModifiedKeys();
        for (const KeySequence& k : listed) {
            // The keypad's Enter is Enter (below).
            if (k.key == kEnterKey) continue;
            if (k.bytes.size() > 1 && k.bytes[0] == '\x1b') sequences.push_back(k.bytes);
        }
        for (const std::string& bytes : sequences) {
            KeyDecoder d(listed);
            const std::vector<Key> keys = decodeAll(d, bytes + "d");
            ASSERT_EQ(keys.size(), 2u) << term << ": " << printable(bytes);
            EXPECT_FALSE(keys[0].hasCharacter()) << term << ": " << printable(bytes) << "is " << keys[0];
            EXPECT_EQ(keys[1], Key::character('d')) << term << ": " << printable(bytes);
            EXPECT_FALSE(d.pending()) << term << ": " << printable(bytes);
            KeyDecoder alone(listed);
            EXPECT_EQ(decodeAll(alone, bytes).size(), 1u) << term << ": " << printable(bytes) << "waits, typed alone";
        }
    }
}

// The entries name their keys: the function keys by number, the cursor keys
// by name, as the entry says, whatever the bytes.
TEST(TerminalKeys, TheEntriesKeysAreTheKeysTheyName) {
    struct Case {
        const char* term;
        std::string bytes;
        Key key;
    };
    const Case cases[] = {
        {"linux", "\x1b[[A", Key::function(1)},      {"linux", "\x1b[[D", Key::function(4)},
        {"linux", "\x1b[[E", Key::function(5)},      {"linux", "\x1b[G", Key::named(KeyName::Centre)},
        {"rxvt", "\x1b[23$", Key::function(21)}, {"rxvt", "\x1b[a", Key::named(KeyName::Up)},
        {"vt220", "\x1b[25~", Key::function(13)},    {"putty", "\x1b[11~", Key::function(1)},
        {"screen", "\x1bOP", Key::function(1)},      {"xterm", "\x1b[1;5A", Key::named(KeyName::Up)},
        // xterm's modified keys, from the entry's extended capabilities.
        {"xterm", "\x1b[1;7D", Key::named(KeyName::Left)}, {"xterm", "\x1b[3;3~", Key::named(KeyName::Delete)},
        {"xterm", "\x1b[6;5~", Key::named(KeyName::PageDown)}, {"xterm", "\x1b[1;4H", Key::named(KeyName::Home)},
    };
    for (const Case& c : cases) {
        KeyDecoder d(terminfoKeys(c.term));
        EXPECT_EQ(decodeAll(d, c.bytes), std::vector<Key>{c.key}) << c.term << ": " << printable(c.bytes);
    }
}

// The keypad's Enter in the terminal's application mode is Enter, as on
// the PC's keyboard: by the entry's own sequence where it lists one, by
// the VT100's where it does not (the Linux console's entry has none).
TEST(TerminalKeys, TheKeypadsEnterIsEnter) {
    for (const char* term : {"xterm", "rxvt", "vt220", "linux", "screen"}) {
        const std::vector<KeySequence> listed = terminfoKeys(term);
        std::vector<std::string> sequences{"\x1bOM"};
        for (const KeySequence& k : listed) {
            if (k.key == kEnterKey) sequences.push_back(k.bytes);
        }
        for (const std::string& bytes : sequences) {
            KeyDecoder d(listed);
            EXPECT_EQ(decodeAll(d, bytes + "d"), (std::vector<Key>{kEnterKey, Key::character('d')}))
                << term << ": " << printable(bytes);
        }
    }
    // Only the keypad's: a longer sequence ending in M is no Enter.
    KeyDecoder d(terminfoKeys("xterm"));
    EXPECT_FALSE(decodeAll(d, "\x1bO2M").at(0).hasCharacter());
}

// The keys are copied out of the terminfo library: the list keeps its
// copies after the entry they came from is gone, and lists what
// terminfoKeys lists.
TEST(TerminalKeys, TheKeysOfAnEntryOutliveTheEntryTheyCameFrom) {
    KeySequences keys;
    {
        const TerminalEntry entry = readTerminalEntry("xterm", kNoTerminal);
        keys = entry.keys();
    }
    const std::vector<KeySequence> listed = terminfoKeys("xterm");
    ASSERT_EQ(keys.size(), listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(keys.bytes(i), listed[i].bytes) << i;
        EXPECT_EQ(keys.key(i), listed[i].key) << i;
    }
    KeyDecoder d(std::move(keys));
    EXPECT_EQ(decodeAll(d, "\x1b[1;5A\x1bOP"), (std::vector<Key>{Key::named(KeyName::Up), Key::function(1)}));
}

TEST(TerminalKeys, ATypeWithoutAnEntryListsNoKeys) {
    EXPECT_TRUE(terminfoKeys("no-such-terminal").empty());
    EXPECT_TRUE(terminfoKeys("../../tmp/x").empty()) << "a TERM naming a path is no entry";
    EXPECT_TRUE(terminfoKeys("").empty());
}

}  // namespace
}  // namespace rvt
