// The terminal's description as the terminfo library gives it.

#include <gtest/gtest.h>

#include "terminfo.h"

#include <clocale>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>

#include "console/cp437.h"
#include "temp_dir.h"

#include <term.h>  // last: it defines a macro for every capability name

namespace rvt {
namespace {

TEST(Terminfo, EntriesGiveWhatTheRendererDecidesBy) {
    struct Case {
        const char* term;
        int colours;
        bool backColourErase, eraseCharacters, marginsOff, lineDrawing, xtermLike;
    };
    const Case cases[] = {
        {"xterm-256color", 256, true, true, true, true, true},
        {"screen-256color", 256, false, false, false, true, false},
        {"tmux-256color", 256, false, false, false, true, false},
        {"linux", 8, true, true, true, true, false},
        {"vt100", 0, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        const auto entry = terminfoDescription(c.term);
        ASSERT_TRUE(entry) << c.term;
        EXPECT_TRUE(entry->addressesCursor()) << c.term;
        EXPECT_EQ(entry->colours, c.colours) << c.term;
        EXPECT_EQ(entry->backColourErase, c.backColourErase) << c.term;
        EXPECT_EQ(!entry->eraseCharacters.empty(), c.eraseCharacters) << c.term;
        EXPECT_EQ(!entry->marginsOff.empty(), c.marginsOff) << c.term;
        EXPECT_EQ(entry->lineDrawingCharacter('q').has_value(), c.lineDrawing) << c.term;
        EXPECT_EQ(entry->xtermLike, c.xtermLike) << c.term;
        EXPECT_TRUE(entry->automaticMargins) << c.term;
    }
}

// The description is read at the capabilities' places in the loaded entry's
// tables: the place term.h gives each one is its name's in the library's
// own list of names.
TEST(Terminfo, EachCapabilityIsReadAtThePlaceOfItsName) {
    for (const auto& c : kFlagCapabilities) {
        if (c.place == kExtended) continue;
        EXPECT_STREQ(boolnames[c.place], c.name);
    }
    for (const auto& c : kNumberCapabilities) {
        if (c.place == kExtended) continue;
        EXPECT_STREQ(numnames[c.place], c.name);
    }
    for (const auto& c : kStringCapabilities) {
        if (c.place == kExtended) continue;
        EXPECT_STREQ(strnames[c.place], c.name);
    }
}

// An entry with the extended capabilities the description takes (RGB,
// setrgbf, setrgbb beside xterm's XT) and a colour count beyond a short.
constexpr char kExtendedEntry[] =
    "rvt-extended|extended capabilities,\n"
    "\tRGB, colors#0x1000000, setrgbf=\\E[38;2;%p1%d;%p2%d;%p3%dm, setrgbb=\\E[48;2;%p1%d;%p2%d;%p3%dm,\n"
    "\tuse=xterm-256color,\n";

TEST(Terminfo, TheDescriptionHoldsWhatTheLibraryGivesByName) {
    test::TempDir entries;
    entries.write("extended.src", kExtendedEntry);
    const std::string compile = "tic -x -o '" + entries.path() + "' '" + entries.file("extended.src") + "' 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    const char* before = std::getenv("TERMINFO");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TERMINFO", entries.path().c_str(), 1);
    for (const char* term : {"xterm-256color", "xterm-direct", "tmux-256color", "screen", "linux", "vt100",
                             "rvt-extended"}) {
        SCOPED_TRACE(term);
        const auto description = terminfoDescription(term);
        ASSERT_TRUE(description);
        int status = 0;
        ASSERT_EQ(setupterm(term, -1, &status), 0);
        for (const auto& c : kFlagCapabilities) EXPECT_EQ((*description).*c.member, tigetflag(c.name) > 0) << c.name;
        for (const auto& c : kNumberCapabilities) {
            EXPECT_EQ((*description).*c.member, std::max(tigetnum(c.name), 0)) << c.name;
        }
        for (const auto& c : kStringCapabilities) {
            const char* value = tigetstr(c.name);
            const bool absent = value == nullptr || value == reinterpret_cast<const char*>(-1);
            EXPECT_EQ((*description).*c.member, absent ? "" : value) << c.name;
        }
        EXPECT_EQ(description->directColour, tigetflag("RGB") > 0 || tigetnum("colors") >= (1 << 24));
        del_curterm(cur_term);
    }
    const auto extended = terminfoDescription("rvt-extended");
    ASSERT_TRUE(extended);
    EXPECT_TRUE(extended->directColour);
    EXPECT_EQ(extended->colours, 1 << 24);
    EXPECT_EQ(extended->setRgbForeground, "\x1b[38;2;%p1%d;%p2%d;%p3%dm");
    if (saved) {
        setenv("TERMINFO", saved->c_str(), 1);
    } else {
        unsetenv("TERMINFO");
    }
}

TEST(Terminfo, DumbUnsetAndUnknownTerminals) {
    EXPECT_FALSE(describeTerminal(nullptr).addressesCursor());
    EXPECT_FALSE(describeTerminal("").addressesCursor());
    const TerminalDescription dumb = describeTerminal("dumb");
    EXPECT_FALSE(dumb.addressesCursor());
    EXPECT_EQ(dumb.bellSignal, "\a");

    const TerminalDescription unknown = describeTerminal("no-such-terminal-type");
    EXPECT_TRUE(unknown.addressesCursor());
    EXPECT_EQ(unknown.colours, 8);
    EXPECT_FALSE(unknown.backColourErase);
    EXPECT_TRUE(unknown.eraseCharacters.empty());
    EXPECT_EQ(unknown.name, "no-such-terminal-type");
    EXPECT_FALSE(terminfoDescription("../../etc/passwd")) << "a path is no terminal name";
    // Entries the terminfo library refuses: hard-copy (lpr) and generic
    // without cursor addressing (unknown).
    for (const char* refused : {"lpr", "unknown"}) {
        const TerminalDescription plain = describeTerminal(refused);
        EXPECT_FALSE(plain.addressesCursor()) << refused;
        EXPECT_EQ(plain.name, refused);
    }
}

TEST(Terminfo, ParametersAreFilledInAndPaddingDropped) {
    const auto vt100 = terminfoDescription("vt100");
    ASSERT_TRUE(vt100);
    EXPECT_EQ(expand(vt100->cursorAddress, 4, 9), "\x1b[5;10H");
    EXPECT_EQ(expand(vt100->clearScreen), "\x1b[H\x1b[J");
    const auto xterm = terminfoDescription("xterm-256color");
    ASSERT_TRUE(xterm);
    EXPECT_EQ(expand(xterm->setForeground, 9), "\x1b[91m");
    EXPECT_EQ(expand(xterm->setBackground, 4), "\x1b[44m");
    EXPECT_EQ(expand(xterm->repeatCharacter, 'x', 5), "x\x1b[4b");
}

TEST(Terminfo, OnlyCapabilitiesThatTakeTheNumbersPassedAreExpanded) {
    struct Case {
        const char* capability;
        int passed;
        bool fits;
    };
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", 2, true},
        {"\x1b[%i%p1%d;%p2%dH", 1, false},  // a parameter beyond those passed
        {"\x1b[3%p1%dm", 1, true},
        {"\x1b[3%p1%sm", 1, false},  // a string parameter
        {"\x1b[3%p1%:-4sm", 1, false},
        {"\x1b[3%p1%l%dm", 1, false},  // a string's length
        {"\x1b[38;5;%p9%dm", 1, false},
        {"\x1b[%p0%dm", 1, false},
        {"%?%p1%{8}%<%t\x1b[3%p1%dm%e\x1b[38;5;%p1%dm%;", 1, true},
        {"%p1%c\x1b[%p2%{1}%-%db", 2, true},
        {"\x1b[%p1%03d;%p1%:+d;%p1%#xm", 1, true},
        {"%'s'%Pa%ga%c%{115}%c", 0, true},  // an s inside a constant is no string parameter
        {"100%%", 0, true},
        {"\x1b[1m", 0, true},
        {"\x1b[%p1%dm", 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(takesNumbers(c.capability, c.passed), c.fits) << c.capability;
}

// The C library's own locale (no name set, C, POSIX) is known without
// loading it: ASCII alone, as loading it would give.
TEST(Terminfo, TheCLocaleShowsWhatLoadingItGives) {
    LocaleCharacters loaded = asciiCharacters();
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (glyph < 0x80) continue;
        if (wcwidth(static_cast<wchar_t>(glyph)) > 1) loaded.wide.set(static_cast<std::size_t>(code));
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
        if (n == static_cast<std::size_t>(-1) || n == 0) continue;
        loaded.narrow.resize(256);
        loaded.narrow[static_cast<std::size_t>(code)].assign(bytes, n);
    }
    std::setlocale(LC_CTYPE, before.c_str());
    struct Case {
        const char *lcAll, *lcCtype, *lang;
    };
    for (const Case& c : {Case{nullptr, nullptr, nullptr}, Case{"C", "en_US.UTF-8", nullptr},
                          Case{"", "POSIX", "C.UTF-8"}, Case{nullptr, nullptr, "C"}}) {
        const LocaleCharacters got = userLocaleCharacters(c.lcAll, c.lcCtype, c.lang);
        EXPECT_FALSE(got.utf8);
        for (int code = 0; code < 256; ++code) {
            EXPECT_EQ(got.narrowBytes(static_cast<std::uint8_t>(code)), loaded.narrowBytes(static_cast<std::uint8_t>(code)))
                << code;
        }
        EXPECT_EQ(got.wide, loaded.wide);
    }
    EXPECT_TRUE(userLocaleCharacters("", "", "C.UTF-8").utf8) << "an empty name is no name";
}

}  // namespace
}  // namespace rvt
