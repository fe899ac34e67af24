// The sequences the renderer sends, made from a terminal's description.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "needed_entries.h"
#include "terminal_sequences.h"
#include "terminfo.h"

namespace rvt {
namespace {

using T = TerminalDescription;

// The gaps are as deliberate as the fields: there is no cub, no exact-palette capability, and the
// way down is a bare line feed. The tests below expect empty strings or a fallback for these, so
// filling one in changes what they prove.
TerminalDescription paddedVt100() {
    TerminalDescription t;
    t.name = "vt100";
    // %i adds one to both parameters, so the form is expanded from zero-based values: address(25,
    // 80) passes 24 and 79, and the terminal is sent 25;80.
    t.cursorAddress = "\x1b[%i%p1%d;%p2%dH$<5>";
    t.cursorHome = "\x1b[H$<5>";
    t.clearScreen = "\x1b[H\x1b[J$<50>";
    t.cursorDown = "\n";
    t.parmRight = "\x1b[%p1%dC";
    t.setForeground = "\x1b[3%p1%dm";
    // The character itself counts as the first of the run, so the form subtracts one: a run of 5
    // writes the character and then asks for 4 more.
    t.repeatCharacter = "%p1%c\x1b[%p2%{1}%-%db";
    return t;
}

// Padding marks such as $<5> are delays for the terminfo library to act on, not bytes for the
// terminal, which would show them as text.
TEST(TerminalSequences, SendsTheCapabilitiesWithoutParametersWithoutTheirPadding) {
    const TerminalDescription raw = paddedVt100();
    const TerminalSequences sequences(raw, false);
    EXPECT_EQ(sequences[&T::cursorHome], "\x1b[H");
    EXPECT_EQ(sequences[&T::clearScreen], "\x1b[H\x1b[J");
    // A capability with parameters comes back as the entry has it, %i and $<5> included, so it
    // must go through address() before it is sent.
    EXPECT_EQ(sequences[&T::cursorAddress], raw.cursorAddress) << "expanded only with its parameters";
    EXPECT_EQ(raw.cursorHome, "\x1b[H$<5>") << "the description stays what the entry says";
}

// A line feed is no plain move down: the terminal driver may turn it into a carriage return and
// line feed, which loses the column, and on the last row it scrolls. An empty string therefore
// stands for having no such move.
TEST(TerminalSequences, TakesNoLineFeedForTheWayDown) {
    EXPECT_EQ(TerminalSequences(paddedVt100(), false)[&T::cursorDown], "");
}

TEST(TerminalSequences, ExpandsPositionsCountsColoursAndRepeats) {
    TerminalSequences sequences(paddedVt100(), false);
    EXPECT_EQ(sequences.address(25, 80), "\x1b[25;80H");
    EXPECT_EQ(sequences.address(1, 1), "\x1b[1;1H");
    EXPECT_EQ(sequences.counted(TerminalSequences::Counted::Right, 7), "\x1b[7C");
    // kCounts is the first count out of range; the largest that is expanded is kCounts - 1.
    EXPECT_EQ(sequences.counted(TerminalSequences::Counted::Right, TerminalSequences::kCounts), "") << "beyond a row";
    EXPECT_EQ(sequences.counted(TerminalSequences::Counted::Left, 3), "") << "the entry has no cub";
    // The second argument chooses the foreground when true, here through setForeground, and the
    // background when false.
    EXPECT_EQ(sequences.colour({TerminalColour::Kind::Indexed, 4}, true), "\x1b[34m");
    EXPECT_EQ(sequences.colour({TerminalColour::Kind::Default, 0}, true), "");
    EXPECT_EQ(sequences.repeat('x', 5), "x\x1b[4b");
    // The same run as the line before, for a caller that has already written the glyph: the
    // leading x is left out and the count is still 5 - 1 = 4.
    EXPECT_EQ(sequences.repeatAfterGlyph(5), "\x1b[4b");
    // Asked again after other expansions, so that a result kept from the first call and spoilt by
    // a later one would show.
    EXPECT_EQ(sequences.address(25, 80), "\x1b[25;80H") << "the same the second time";
}

// The constructor's second argument allows the exact palette for an entry that does not describe
// it. The colour 0x0000AA is split into its bytes 0, 0 and 170, and 48 selects the background;
// without the argument the capability stays empty.
TEST(TerminalSequences, SendsTheExactPaletteInEcma48FormWhereTheEntryHasNone) {
    TerminalSequences withRgb(paddedVt100(), true);
    EXPECT_EQ(withRgb.colour({TerminalColour::Kind::Rgb, 0x0000AA}, false), "\x1b[48;2;0;0;170m");
    EXPECT_EQ(TerminalSequences(paddedVt100(), false)[&T::setRgbForeground], "");
}

// The lengths the renderer weighs its moves by are those of the bytes it
// sends: for every entry in use, every position and count on the screen,
// whatever the capability's form.
TEST(TerminalSequences, MeasuresEveryMoveAndEraseAsItsExpansion) {
    using Counted = TerminalSequences::Counted;
    const std::vector<std::string_view> terms = {"xterm-256color", "tmux-256color", "screen-256color", "screen",
                                                 "linux", "vt100", "xterm", "ansi", "vt220", "rxvt", "putty",
                                                 "st-256color", "adm3a", "wy50"};
    if (const auto whyNot = test::missingEntries(terms)) GTEST_SKIP() << *whyNot;
    int measured = 0;
    for (const std::string_view term : terms) {
        const auto entry = terminfoDescription(std::string(term));
        ASSERT_TRUE(entry) << term;
        TerminalSequences sequences(*entry, false);
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                ASSERT_EQ(sequences.addressLength(row, column), sequences.address(row, column).size())
                    << term << " cup " << row << "," << column;
            }
        }
        for (int k = 0; k < static_cast<int>(Counted::Kinds); ++k) {
            const auto kind = static_cast<Counted>(k);
            for (int n = -1; n <= TerminalSequences::kCounts; ++n) {
                ASSERT_EQ(sequences.countedLength(kind, n), sequences.counted(kind, n).size()) << term << " " << k << " " << n;
            }
        }
        measured += entry->addressesCursor();
    }
    EXPECT_GT(measured, 0);
}

// A wrong length would make no wrong output, only a badly chosen move, so it is compared directly
// with the size of the library's expansion.
TEST(TerminalSequences, MeasuresEachFormOfACapability) {
    struct Case {
        const char* capability;
        int count;
    };
    // The counts sit where a length changes or is easily misjudged. Going from 9 to 10 adds a
    // digit, and %i turns 9 into 10 as well. With 80, the form with %% and padding makes six
    // bytes, because %% is sent as one and $<5> as none. The conditional prints its number for 2
    // but not for 1.
    const Case kCases[] = {
        {"\x1b[%p1%dC", 0},          {"\x1b[%p1%dC", 9},   {"\x1b[%p1%dC", 10},     {"\x1b[%i%p1%dG", 9},
        {"\x1b[%p1%d%%C$<5>", 80},   {"%i%i\x1b[%p1%dX", 8}, {"\x1b[%p1%d;%p1%dX", 7}, {"$<2*/>\x1b[%p1%dX", 3},
        {"\x1b=%p1%' '%+%c", 12},    {"\x1b[%p1%02dX", 5}, {"\x1b[%?%p1%{1}%>%t%p1%dX%;", 1},
        {"\x1b[%?%p1%{1}%>%t%p1%dX%;", 2},
    };
    for (const Case& k : kCases) {
        TerminalDescription t;
        t.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
        t.parmRight = k.capability;
        TerminalSequences sequences(t, false);
        // Each form is put in the place of the move right, whatever its final letter, because only
        // the text of the capability matters to the measuring.
        EXPECT_EQ(sequences.countedLength(TerminalSequences::Counted::Right, k.count),
                  expand(k.capability, k.count).size())
            << k.capability << " " << k.count;
    }
    TerminalDescription none;
    none.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
    EXPECT_EQ(TerminalSequences(none, false).countedLength(TerminalSequences::Counted::Left, 3), 0u) << "no cub";
}

// The parameters filled in by the renderer's own interpreter of the entry's
// forms, parsed once and kept, must be what expanding the capability
// afresh gives (expand(), itself held to the terminfo library's tiparm in
// terminfo_parameters_test.cpp): every distinct
// capability with parameters of every installed entry, with each value the
// renderer passes.
TEST(TerminalSequences, ExpandsEveryInstalledEntrysCapabilitiesAsTheyExpandAfresh) {
    // The entries the tests need are among them, whatever else is installed.
    if (const auto whyNot = test::missingEntries(test::neededEntryNames())) GTEST_SKIP() << *whyNot;
    std::set<std::string> names;
    for (const std::string& directory : terminfoDirectories(nullptr, nullptr, nullptr)) {
        std::error_code error;
        for (const auto& file : std::filesystem::recursive_directory_iterator(directory, error)) {
            if (file.is_regular_file(error)) names.insert(file.path().filename().string());
        }
    }
    std::set<std::string> addresses, counts, colours, rgbs, repeats;
    for (const std::string& name : names) {
        const auto entry = terminfoDescription(name);
        if (!entry) continue;  // a file the library refuses to read: no description to hold
        addresses.insert(entry->cursorAddress);
        for (const std::string* count : {&entry->columnAddress, &entry->rowAddress, &entry->parmRight, &entry->parmLeft,
                                         &entry->parmDown, &entry->parmUp, &entry->eraseCharacters}) {
            counts.insert(*count);
        }
        colours.insert(entry->setForeground);
        colours.insert(entry->setBackground);
        rgbs.insert(entry->setRgbForeground);
        rgbs.insert(entry->setRgbBackground);
        repeats.insert(entry->repeatCharacter);
    }
    ASSERT_GT(addresses.size(), 10u) << "the installed entries";
    for (const std::string& capability : addresses) {
        TerminalDescription t;
        t.cursorAddress = capability;
        TerminalSequences sequences(t, false);
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                ASSERT_EQ(sequences.address(row, column), expand(capability, row - 1, column - 1))
                    << capability << " " << row << "," << column;
            }
        }
    }
    for (const std::string& capability : counts) {
        TerminalDescription t;
        t.parmRight = capability;
        TerminalSequences sequences(t, false);
        for (int n = 0; n < TerminalSequences::kCounts; ++n) {
            ASSERT_EQ(sequences.counted(TerminalSequences::Counted::Right, n), capability.empty() ? "" : expand(capability, n))
                << capability << " " << n;
        }
    }
    const std::uint32_t kRgbValues[] = {0x000000, 0x0000AA, 0x55FF55, 0xAA5500, 0xFFFFFF, 0x123456};
    for (const std::string& capability : colours) {
        if (capability.empty()) continue;
        TerminalDescription t;
        t.setForeground = capability;
        t.setBackground = capability;
        TerminalSequences sequences(t, false);
        for (std::uint32_t value = 0; value < 256; ++value) {
            ASSERT_EQ(sequences.colour({TerminalColour::Kind::Indexed, value}, true),
                      expand(capability, static_cast<int>(value)))
                << capability << " " << value;
        }
        t.directColour = true;
        TerminalSequences direct(t, false);
        for (const std::uint32_t value : kRgbValues) {
            ASSERT_EQ(direct.colour({TerminalColour::Kind::Rgb, value}, false), expand(capability, static_cast<int>(value)))
                << capability << " " << value;
        }
    }
    for (const std::string& capability : rgbs) {
        if (capability.empty()) continue;
        TerminalDescription t;
        t.setRgbForeground = capability;
        TerminalSequences sequences(t, false);
        for (const std::uint32_t value : kRgbValues) {
            const int red = static_cast<int>(value >> 16), green = static_cast<int>((value >> 8) & 0xFF),
                      blue = static_cast<int>(value & 0xFF);
            ASSERT_EQ(sequences.colour({TerminalColour::Kind::Rgb, value}, true), expand(capability, red, green, blue))
                << capability << " " << value;
        }
    }
    for (const std::string& capability : repeats) {
        if (capability.empty()) continue;
        TerminalDescription t;
        t.repeatCharacter = capability;
        TerminalSequences sequences(t, false);
        for (const unsigned char character : {'a', ' ', 'q', '\x80', '\xC4', '\xFF'}) {
            for (int n = 0; n < TerminalSequences::kCounts; ++n) {
                ASSERT_EQ(sequences.repeat(character, n), expand(capability, character, n)) << capability << " " << n;
            }
        }
        for (int n = 0; n < TerminalSequences::kCounts; ++n) {
            const std::string one = expand(capability, 'a', n), other = expand(capability, 'Z', n);
            const bool characterFirst = one.size() > 1 && one[0] == 'a' && other[0] == 'Z' && one.substr(1) == other.substr(1);
            ASSERT_EQ(sequences.repeatAfterGlyph(n), characterFirst ? one.substr(1) : "") << capability << " " << n;
        }
    }
}

// What follows a glyph in a repeat, measured and made from the rest of the
// form, is what the whole rep expands to after its
// character, for two characters alike; else nothing.
TEST(TerminalSequences, RepeatsAGlyphAsTheEntrysRepDoes) {
    const char* kForms[] = {
        "%p1%c\x1b[%p2%{1}%-%db",       // xterm's, tmux's
        "%p1%c\x1b[%p2%{12}%+%d;%p2%db", // a constant added, the count twice
        "%p1%c\x1b[%p2%db$<2>%%",        // the count itself, padding, a percent sign
        "%p1%c",                          // the character alone
        "%p1%c\x1b[%p2%02db",            // formatted
        "\x1b[%p2%d;%p1%db",              // the count first: no such part
    };
    for (const char* form : kForms) {
        TerminalDescription t;
        t.cursorAddress = "\x1b[%i%p1%d;%p2%dH";
        t.repeatCharacter = form;
        TerminalSequences sequences(t, false);
        for (int n = 0; n < TerminalSequences::kCounts; ++n) {
            const std::string one = expand(form, 'a', n), other = expand(form, 'Z', n);
            const bool characterFirst = one.size() > 1 && one[0] == 'a' && other[0] == 'Z' && one.substr(1) == other.substr(1);
            const std::string expected = characterFirst ? one.substr(1) : "";
            ASSERT_EQ(sequences.repeatAfterGlyph(n), expected) << form << " " << n;
            ASSERT_EQ(sequences.repeatAfterGlyphLength(n), expected.size()) << form << " " << n;
        }
    }
}

// The interpreter's parts, each against a fresh expansion, in forms that the
// installed entries may not have.
TEST(TerminalSequences, ExpandsEachPartOfTheParameterLanguageAsAFreshExpansion) {
    const char* kForms[] = {
        "\x1b[%p1%d;%p2%dH$<5>",                          // plain, with padding
        "\x1b[%i%p1%d;%p2%dH",                             // %i
        "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",  // else-if chain
        "%p1%c\x1b[%p2%{1}%-%db",                          // a character and a count
        "\x1b=%p1%' '%+%c%p2%' '%+%c",                     // character constants
        "%p1%{3}%*%p2%{2}%/%+%p1%{5}%m%-%d",               // arithmetic
        "%p1%{0}%/%d;%p1%{0}%m%d",                         // division by 0
        "%p1%p2%&%d,%p1%p2%|%d,%p1%p2%^%d,%p1%~%d,%p1%!%d", // bits and logic
        "%?%p1%p2%=%t=%;%?%p1%p2%>%tgt%e%p1%p2%<%tlt%;%;",  // comparisons, nested
        "%?%p1%p2%A%tand%;%?%p1%p2%O%tor%;",               // logical and, or
        "%p2%{0}%c|%%|%d%d%d",                             // a 0 written, pops beyond the stack
        "%?%p1%t%?%p2%tboth%eone%;%eneither%;",            // a conditional inside a branch
        "\x1b[%p1%02dX",                                   // formatted
        // Forms a damaged or hostile entry may hold.
        "%{2147483647}%{1}%+%d;%p1%d",                     // arithmetic that wraps
        "%{99999999999999999999999999}%d%p1%d",            // a constant too large for a number
        "%p1%d%",                                          // a lone % at the end
        "%p1%d%?%p2%t",                                    // a conditional never closed
        "%p1%d%'x",                                        // a character constant never closed
    };
    const int kValues[][2] = {{0, 0}, {1, 0}, {0, 1}, {7, 7}, {9, 3}, {15, 80}, {255, 24}, {-3, 2}};
    for (const char* form : kForms) {
        for (const auto& values : kValues) {
            TerminalDescription t;
            t.cursorAddress = form;
            TerminalSequences sequences(t, false);
            EXPECT_EQ(sequences.address(values[0] + 1, values[1] + 1), expand(form, values[0], values[1]))
                << form << " " << values[0] << "," << values[1];
        }
    }
}

// A paint only turns cells into bytes: whatever forms a user's entry
// holds, making the sequences neither traps nor throws nor loads anything,
// and no sequence grows beyond the interpreter's bound.
TEST(TerminalSequences, AnyFormIsFilledInWithoutATrapOrAThrow) {
    const char* kForms[] = {
        "%p1%{2147483647}%{1}%+%Pa%ga%{0}%{1}%-%/%d",  // the least integer by -1
        "\x1b[3%d;%dm",                                 // termcap's
        "%p1%9999d%p2%9999d",                           // wide
        "%?%p1%t%?%p2%t%e%;%;%;%e%e",                   // conditions out of place
        "%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%p1%+%+%c%s%l%d",
    };
    for (const char* form : kForms) {
        TerminalDescription t;
        t.cursorAddress = form;
        t.parmRight = form;
        t.setForeground = form;
        t.setBackground = form;
        t.repeatCharacter = std::string("%p1%c") + form;
        EXPECT_NO_THROW({
            TerminalSequences sequences(t, true);
            for (int n = 0; n < TerminalSequences::kCounts; ++n) {
                EXPECT_LE(sequences.address(1 + n % kRows, 1 + n % kColumns).size(), ParameterisedForm::kLongestExpansion);
                EXPECT_EQ(sequences.countedLength(TerminalSequences::Counted::Right, n),
                          sequences.counted(TerminalSequences::Counted::Right, n).size());
                EXPECT_LE(sequences.colour({TerminalColour::Kind::Indexed, static_cast<std::uint32_t>(n)}, true).size(),
                          ParameterisedForm::kLongestExpansion);
                EXPECT_EQ(sequences.repeatAfterGlyphLength(n), sequences.repeatAfterGlyph(n).size());
            }
        }) << form;
    }
}

}  // namespace
}  // namespace rvt
