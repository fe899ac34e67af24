// The terminal's description as the terminfo library gives it.

#include <gtest/gtest.h>

#include "terminfo.h"
#include "needed_entries.h"

#include <algorithm>
#include <clocale>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/cp437.h"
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
        RVT_SKIP_WITHOUT_ENTRIES(c.term);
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

// The description is read by the capabilities' names: each standard one's
// name is the library's own for the place term.h gives it, so that no
// misspelt name is read as a capability the entry lacks.
TEST(Terminfo, EachCapabilityIsReadAtThePlaceOfItsName) {
    for (const auto& c : kFlagCapabilities) {
        // An extended capability has no index in the library's standard name arrays, so its place
        // cannot be looked up there. The same holds for the numbers and strings below.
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
    // Without -x, tic drops names it does not know, and setrgbf and setrgbb would be missing from
    // the compiled entry. The entry builds on xterm-256color through use=, so that one must be
    // installed for the compilation to succeed.
    const std::string compile = "tic -x -o '" + entries.path() + "' '" + entries.file("extended.src") + "' 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    const char* before = std::getenv("TERMINFO");
    // The value is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // The library looks in TERMINFO first and then in its usual directories, so the stock entries
    // in the list are still found beside the compiled one.
    setenv("TERMINFO", entries.path().c_str(), 1);
    for (const char* term : {"xterm-256color", "xterm-direct", "tmux-256color", "screen", "linux", "vt100",
                             "rvt-extended"}) {
        SCOPED_TRACE(term);
        const auto description = terminfoDescription(term);
        ASSERT_TRUE(description);
        // With a status pointer, setupterm returns an error for a bad entry; with a null one it
        // would print a message and exit the test program.
        int status = 0;
        ASSERT_EQ(setupterm(term, -1, &status), 0);
        // tigetflag gives 0 for an absent flag and -1 for a name that is no flag; both count as
        // false here.
        for (const auto& c : kFlagCapabilities) EXPECT_EQ((*description).*c.member, tigetflag(c.name) > 0) << c.name;
        for (const auto& c : kNumberCapabilities) {
            // tigetnum reports an absent number as a negative value, which the description holds
            // as 0: vt100, which has no colours, compares 0 with max(-1, 0).
            EXPECT_EQ((*description).*c.member, std::max(tigetnum(c.name), 0)) << c.name;
        }
        for (const auto& c : kStringCapabilities) {
            const char* value = tigetstr(c.name);
            // tigetstr has two failure values: null for an absent string and -1 cast to a pointer
            // for a name that is no string capability. Neither may be read as text, so both are
            // compared as the empty string.
            const bool absent = value == nullptr || value == reinterpret_cast<const char*>(-1);
            EXPECT_EQ((*description).*c.member, absent ? "" : value) << c.name;
        }
        // Direct colour follows from either the RGB flag or a count of at least 1 << 24, that is
        // 16777216 colours, eight bits for each of red, green and blue.
        EXPECT_EQ(description->directColour, tigetflag("RGB") > 0 || tigetnum("colors") >= (1 << 24));
        // The tigetflag, tigetnum and tigetstr calls above read cur_term, so it is freed only
        // after the last of them; the next round's setupterm loads a new one.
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

    // A name without an entry gets a cautious fallback: cursor addressing and 8 colours are
    // assumed, background erase and character erase are not, and the name is kept as given.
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
    RVT_SKIP_WITHOUT_ENTRIES("vt100", "xterm-256color");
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
        // The number of integers the caller would pass. tiparm takes its argument types from the
        // string, so an integer given for %s or %l would be read as a character pointer.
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
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        // Glyphs in the ASCII range are already covered by asciiCharacters, the starting value of
        // the expected result.
        if (glyph < 0x80) continue;
        if (wcwidth(static_cast<wchar_t>(glyph)) > 1) loaded.wide.set(static_cast<std::size_t>(code));
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
        // wcrtomb returns -1 for a character the locale cannot encode; such a code keeps its
        // starting value.
        if (n == static_cast<std::size_t>(-1) || n == 0) continue;
        loaded.narrow.resize(256);
        loaded.narrow[static_cast<std::size_t>(code)].assign(bytes, n);
    }
    std::setlocale(LC_CTYPE, before.c_str());
    struct Case {
        const char *lcAll, *lcCtype, *lang;
    };
    // LC_ALL outranks LC_CTYPE, which outranks LANG: in the second case C decides although
    // LC_CTYPE names a UTF-8 locale.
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

// The entry as the terminfo library reads it from files of every kind,
// from the directories the environment names, and for a program with
// elevated rights.
namespace rvt {
namespace {

// Environment variables set or unset for one test, and put back after it.
class EnvironmentFor {
public:
    explicit EnvironmentFor(std::map<std::string, std::optional<std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name.c_str());
            saved_[name] = before ? std::optional<std::string>(before) : std::nullopt;
            put(name, value);
        }
    }
    ~EnvironmentFor() {
        for (const auto& [name, value] : saved_) put(name, value);
    }
    EnvironmentFor(const EnvironmentFor&) = delete;
    EnvironmentFor& operator=(const EnvironmentFor&) = delete;

private:
    static void put(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

// The variables through which the environment chooses an entry, none set,
// with TERMINFO (and TERMINFO_DIRS, where given) set as given. (HOME is
// left as it is: the library reads it once a process.)
EnvironmentFor entriesFrom(std::optional<std::string> terminfo, std::optional<std::string> listed = std::nullopt) {
    return EnvironmentFor({{"TERMINFO", std::move(terminfo)}, {"TERMINFO_DIRS", std::move(listed)}, {"TERMCAP", std::nullopt}});
}

// Entries compiled from their source with tic (the extended capabilities
// kept) into a directory tree, where files can be put beside them.
class CompiledEntries {
public:
    explicit CompiledEntries(const std::string& source) {
        dir_.write("entries.src", source);
        const std::string compile = "tic -x -o '" + dir_.file("tree") + "' '" + dir_.file("entries.src") + "' 2>&1";
        compiled_ = std::system(compile.c_str()) == 0;
    }
    bool compiled() const { return compiled_; }
    std::string tree() const { return dir_.file("tree"); }
    std::string bytes(const std::string& term) const { return dir_.read(fileOf(term)); }
    // Puts an entry file of that name into the tree.
    void put(const std::string& term, const std::string& bytes) const {
        std::filesystem::create_directories(dir_.file("tree/" + term.substr(0, 1)));
        dir_.write(fileOf(term), bytes);
    }

private:
    static std::string fileOf(const std::string& term) { return "tree/" + term.substr(0, 1) + "/" + term; }
    test::TempDir dir_;
    bool compiled_ = false;
};

// A small entry with a flag, a number and strings of each kind, standard and
// extended (the flag XT, a modified key); a legacy entry of more than 4,096
// bytes; a hard-copy and a generic entry, which the library refuses.
std::string smallEntries() {
    std::string source =
        "rvt-small|a small entry,\n"
        "\tam, bce, XT, colors#8, ncv#3, bel=^G, cup=\\E[%i%p1%d;%p2%dH, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
        "\tkcuu1=\\EOA, kUP5=\\E[1;5A, Zz=\\E[9z,\n"
        "rvt-paper|a hard-copy terminal,\n"
        "\thc, bel=^G,\n"
        "rvt-generic|a generic terminal without cursor addressing,\n"
        "\tgn, bel=^G,\n"
        "rvt-large|a legacy entry over 4096 bytes,\n"
        "\tcolors#8, bel=^G, cup=\\E[%i%p1%d;%p2%dH,\n";
    for (int key = 1; key <= 63; ++key) source += "\tkf" + std::to_string(key) + "=\\E[" + std::string(70, 'x') + "~,\n";
    return source;
}

// A compiled entry's header, as term(5) gives it: the magic number, then
// the sizes of the names, the counts of flags, numbers and string offsets,
// the size of the string table; each a little-endian short.
int headerField(const std::string& bytes, std::size_t i) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
}
void putShort(std::string& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
constexpr std::size_t kHeaderBytes = 12;
std::size_t flagsAt(const std::string& b) { return kHeaderBytes + static_cast<std::size_t>(headerField(b, 1)); }
// The numbers start on an even byte.
std::size_t numbersAt(const std::string& b) {
    const std::size_t end = flagsAt(b) + static_cast<std::size_t>(headerField(b, 2));
    return end + end % 2;
}
std::size_t stringOffsetsAt(const std::string& b) {
    return numbersAt(b) + 2 * static_cast<std::size_t>(headerField(b, 3));
}

// The places of the capabilities the files below are changed at.
constexpr std::size_t kBackColourErase = 28, kCursorAddress = 10;

// A legacy entry with more flags than the library knows: extra ones set.
std::string withFlags(std::string b, int count) {
    const std::size_t end = flagsAt(b) + static_cast<std::size_t>(headerField(b, 2));
    std::string more = b.substr(0, end) + std::string(static_cast<std::size_t>(count - headerField(b, 2)), '\1');
    if (more.size() % 2) more.push_back('\0');
    more += b.substr(numbersAt(b));
    putShort(more, 4, count);
    return more;
}

// What infocmp shows of an entry in a directory, one capability a line.
std::string infocmpOf(const std::string& directory, const std::string& term) {
    const std::string command = "infocmp -x -1 -A '" + directory + "' '" + term + "' 2>&1";
    std::string shown;
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) shown.append(buffer, n);
        pclose(out);
    }
    return shown;
}

// Entries that the library reads as it reads them, whatever a stricter
// reader would make of them: a legacy file over 4,096 bytes, a flag byte
// of 2 to 127 (unset for the library), more flags than the library knows
// (the extra ones passed over), and a standard string whose offset lies
// past its table (that one string dropped, as infocmp shows). (Not an
// entry with more strings than the library knows: ncurses 6.4 writes past
// its buffer reading one.)
TEST(TerminfoEntry, EntriesAreReadAsTheLibraryReadsThem) {
    const CompiledEntries entries(smallEntries());
    ASSERT_TRUE(entries.compiled());
    const std::string small = entries.bytes("rvt-small");
    ASSERT_EQ(headerField(small, 0), 0432) << "the legacy format";
    const std::string large = entries.bytes("rvt-large");
    ASSERT_EQ(headerField(large, 0), 0432);
    ASSERT_GT(large.size(), 4096u);

    std::string flagFive = small;
    flagFive[flagsAt(flagFive) + kBackColourErase] = 5;
    std::string pastItsTable = small;
    putShort(pastItsTable, stringOffsetsAt(pastItsTable) + 2 * kCursorAddress, 0x7000);
    entries.put("rvt-flag-five", flagFive);
    entries.put("rvt-many-flags", withFlags(small, 50));
    entries.put("rvt-past-table", pastItsTable);

    const auto environment = entriesFrom(entries.tree());
    struct Case {
        const char* term;
        bool backColourErase;
        bool cursorAddress;
        std::size_t keys;
    };
    const Case cases[] = {
        {"rvt-large", false, true, 63},
        {"rvt-flag-five", false, true, 2},
        {"rvt-many-flags", true, true, 2},
        {"rvt-past-table", true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const TerminalEntry entry = readTerminalEntry(c.term, kNoTerminal);
        EXPECT_EQ(entry.description.name, c.term);
        EXPECT_EQ(entry.description.colours, 8);
        EXPECT_EQ(entry.description.backColourErase, c.backColourErase);
        EXPECT_EQ(entry.description.addressesCursor(), c.cursorAddress);
        EXPECT_EQ(entry.description.bellSignal, "\a");
        EXPECT_EQ(entry.keys().size(), c.keys);
    }
    const std::string shown = infocmpOf(entries.tree(), "rvt-past-table");
    EXPECT_EQ(shown.find("\tcup="), std::string::npos) << shown;
    EXPECT_NE(shown.find("\tsetaf="), std::string::npos) << shown;
    const auto past = terminfoDescription("rvt-past-table");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->setForeground, "\x1b[3%p1%dm");
    EXPECT_TRUE(past->xtermLike) << "the extended capabilities after it are read";
}

// TERMINFO may hold an entry itself, its compiled bytes in hexadecimal.
TEST(TerminfoEntry, AnEntryHeldInTerminfoItselfIsRead) {
    const CompiledEntries entries(smallEntries());
    ASSERT_TRUE(entries.compiled());
    std::string hex = "hex:";
    for (const char byte : entries.bytes("rvt-small")) {
        constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[static_cast<unsigned char>(byte) >> 4];
        hex += kDigits[static_cast<unsigned char>(byte) & 15];
    }
    const auto environment = entriesFrom(hex);
    const TerminalEntry entry = readTerminalEntry("rvt-small", kNoTerminal);
    EXPECT_EQ(entry.description.cursorAddress, "\x1b[%i%p1%d;%p2%dH");
    EXPECT_TRUE(entry.description.xtermLike);
    EXPECT_EQ(entry.keys().size(), 2u);
}

// What a TERM gets for each kind of entry, wherever the environment puts
// it: the entry, its keys copied out in order (the standard ones, then
// xterm's modified ones); plain lines for an entry the library refuses, and
// for a file of that name that it cannot read; the plain ANSI terminal
// where no file of that name lies.
TEST(TerminfoEntry, EachKindOfEntryGivesItsDescription) {
    const CompiledEntries entries(smallEntries());
    ASSERT_TRUE(entries.compiled());
    entries.put("rvt-broken", entries.bytes("rvt-small").substr(0, 40));
    struct Placed {
        const char* where;
        std::optional<std::string> terminfo, listed;
    };
    const Placed placements[] = {
        {"TERMINFO", entries.tree(), std::nullopt},
        {"TERMINFO_DIRS", std::nullopt, "/nonexistent:" + entries.tree()},
    };
    for (const Placed& placed : placements) {
        SCOPED_TRACE(placed.where);
        const auto environment = entriesFrom(placed.terminfo, placed.listed);
        const TerminalEntry small = readTerminalEntry("rvt-small", kNoTerminal);
        EXPECT_EQ(small.description.cursorAddress, "\x1b[%i%p1%d;%p2%dH");
        const KeySequences keys = small.keys();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys.bytes(0), "\x1bOA");
        EXPECT_EQ(keys.bytes(1), "\x1b[1;5A");
        EXPECT_EQ(keys.key(0), Key::named(KeyName::Up));
        EXPECT_EQ(keys.key(1), Key::named(KeyName::Up));
        for (const char* refused : {"rvt-paper", "rvt-generic", "rvt-broken"}) {
            const TerminalEntry plain = readTerminalEntry(refused, kNoTerminal);
            EXPECT_FALSE(plain.description.addressesCursor()) << refused;
            EXPECT_EQ(plain.description.name, refused);
            EXPECT_TRUE(plain.keys().empty()) << refused;
            EXPECT_FALSE(terminfoDescription(refused)) << refused;
        }
        const TerminalEntry missing = readTerminalEntry("rvt-missing", kNoTerminal);
        EXPECT_EQ(missing.description.cursorAddress, plainAnsiTerminal().cursorAddress);
        EXPECT_EQ(missing.description.name, "rvt-missing");
        EXPECT_TRUE(missing.keys().empty());
    }
}

// A program with elevated rights reads the system's entries alone: none
// from TERMINFO or TERMINFO_DIRS, not even one the library would refuse,
// and the variables stay as they were for the rest of the program.
TEST(TerminfoEntry, AProgramWithElevatedRightsReadsTheSystemsEntriesAlone) {
    const CompiledEntries entries(smallEntries() + "xterm|an xterm of the user's own,\n\tcolors#77, bel=^G, cup=\\E[H,\n");
    ASSERT_TRUE(entries.compiled());
    const auto environment = entriesFrom(entries.tree(), entries.tree());
    EXPECT_EQ(readTerminalEntry("xterm", kNoTerminal, ProcessRights::TheUsersOwn).description.colours, 77);
    EXPECT_EQ(readTerminalEntry("xterm", kNoTerminal, ProcessRights::Elevated).description.colours, 8)
        << "the system's xterm";
    for (const char* own : {"rvt-small", "rvt-generic"}) {
        const TerminalDescription d = readTerminalEntry(own, kNoTerminal, ProcessRights::Elevated).description;
        EXPECT_EQ(d.cursorAddress, plainAnsiTerminal().cursorAddress) << own << ": no entry for the program";
    }
    ASSERT_NE(std::getenv("TERMINFO"), nullptr);
    EXPECT_EQ(std::string(std::getenv("TERMINFO")), entries.tree());
    ASSERT_NE(std::getenv("TERMINFO_DIRS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("TERMINFO_DIRS")), entries.tree());
}

// Reading an entry leaves the terminal the program has loaded itself
// current and whole, even one of the same name (which the library would
// otherwise take up again and the reader free).
TEST(TerminfoEntry, TheTerminalLoadedBeforeStaysCurrent) {
    int status = 0;
    ASSERT_EQ(setupterm("vt100", -1, &status), 0);
    TERMINAL* const mine = cur_term;
    for (const char* term : {"xterm-256color", "vt100", "no-such-terminal-type", "lpr"}) {
        (void)readTerminalEntry(term, kNoTerminal);
        EXPECT_EQ(cur_term, mine) << term;
        EXPECT_EQ(tigetnum("colors"), -1) << term << ": vt100's own";
        EXPECT_STREQ(tigetstr("cup"), "\x1b[%i%p1%d;%p2%dH$<5>") << term;
    }
    del_curterm(mine);
}

// The directories in the library's order, each once; an empty directory of
// TERMINFO_DIRS is the system's first; a program acting with rights other
// than its user's takes none from the environment.
TEST(TerminfoSearch, TheDirectoriesAreTheLibrarysInItsOrder) {
    const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    const auto with = [&](std::vector<std::string> first) {
        for (const std::string& d : system) {
            if (std::find(first.begin(), first.end(), d) == first.end()) first.push_back(d);
        }
        return first;
    };
    constexpr ProcessRights user = ProcessRights::TheUsersOwn;
    struct Case {
        const char *terminfo, *home, *listed;
        ProcessRights rights;
        std::vector<std::string> directories;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, user, system},
        {"/t", "/h", "/a:/b", user, with({"/t", "/h/.terminfo", "/a", "/b"})},
        {"", "", "", user, with({"/.terminfo"})},
        {nullptr, nullptr, ":/a", user, with({"/etc/terminfo", "/a"})},
        {nullptr, nullptr, "/a::/b:", user, with({"/a", "/etc/terminfo", "/b"})},
        {"/t", nullptr, "/t:/usr/share/terminfo:/a", user, with({"/t", "/usr/share/terminfo", "/a"})},
        {"/t", "/h", "/a", ProcessRights::Elevated, system},
        {nullptr, "/h", nullptr, ProcessRights::Elevated, system},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminfoDirectories(c.terminfo, c.home, c.listed, c.rights), c.directories)
            << (c.terminfo ? c.terminfo : "-") << " " << (c.home ? c.home : "-") << " " << (c.listed ? c.listed : "-")
            << (c.rights == ProcessRights::Elevated ? " elevated" : "");
    }
}

// The tests run with their user's own rights, root's included: the
// environment's directories are searched.
TEST(TerminfoSearch, AProgramStartedPlainlyHasItsUsersOwnRights) {
    EXPECT_EQ(processRights(), ProcessRights::TheUsersOwn);
    EXPECT_EQ(terminfoDirectories("/t", nullptr, nullptr).front(), "/t");
}

}  // namespace
}  // namespace rvt
