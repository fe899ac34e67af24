// The compiled terminfo entries as the console reads them from their files,
// held to what the terminfo library loads from the same files, and the
// files it passes over.

#include <gtest/gtest.h>

#include "terminfo.h"
#include "terminfo_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

#include <term.h>  // last: it defines a macro for every capability name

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

// What the terminfo library would change in a loaded entry from the
// environment: LINES and COLUMNS the screen's size, CC a command character.
std::map<std::string, std::optional<std::string>> plainEnvironment() {
    return {{"TERMINFO", std::nullopt}, {"TERMINFO_DIRS", std::nullopt}, {"HOME", std::nullopt},
            {"CC", std::nullopt},       {"LINES", std::nullopt},         {"COLUMNS", std::nullopt}};
}

// The entry that setupterm loaded, seen as the console sees an entry: the
// standard capabilities at their places in its tables, the extended ones
// after them, with the names the entry lists. The numbers are asked for by
// name, since the tables hold them as shorts.
class LibraryEntry final : public EntryCapabilities {
public:
    LibraryEntry() : type_(*reinterpret_cast<const TERMTYPE*>(cur_term)) {}

    bool flag(std::size_t place) const override { return place < BOOLCOUNT && type_.Booleans[place] > 0; }
    int number(std::size_t place) const override { return place < NUMCOUNT ? tigetnum(numnames[place]) : -1; }
    const char* string(std::size_t place) const override { return place < STRCOUNT ? given(type_.Strings[place]) : nullptr; }

    std::size_t extendedCount(CapabilityKind kind) const override {
        switch (kind) {
            case CapabilityKind::Flag: return type_.ext_Booleans;
            case CapabilityKind::Number: return type_.ext_Numbers;
            case CapabilityKind::String: return type_.ext_Strings;
        }
        return 0;
    }
    const char* extendedName(CapabilityKind kind, std::size_t rank) const override {
        std::size_t before = 0;
        if (kind != CapabilityKind::Flag) before += type_.ext_Booleans;
        if (kind == CapabilityKind::String) before += type_.ext_Numbers;
        return type_.ext_Names[before + rank];
    }
    void extendedRanks(CapabilityKind kind, std::span<const char* const> names,
                       std::span<std::optional<std::size_t>> ranks) const override {
        for (std::size_t rank = 0; rank < extendedCount(kind); ++rank) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!ranks[i] && std::strcmp(extendedName(kind, rank), names[i]) == 0) ranks[i] = rank;
            }
        }
    }
    bool extendedFlag(std::size_t rank) const override {
        return type_.Booleans[type_.num_Booleans - type_.ext_Booleans + rank] > 0;
    }
    int extendedNumber(std::size_t rank) const override {
        return tigetnum(extendedName(CapabilityKind::Number, rank));
    }
    const char* extendedString(std::size_t rank) const override {
        return given(type_.Strings[type_.num_Strings - type_.ext_Strings + rank]);
    }

private:
    // An absent string is a null pointer, a cancelled one the pointer -1.
    static const char* given(const char* value) {
        return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
    }
    const TERMTYPE& type_;
};

std::string shown(const char* value) { return value ? "\"" + std::string(value) + "\"" : "absent"; }

void expectSameDescriptions(const TerminalDescription& read, const TerminalDescription& loaded) {
    EXPECT_EQ(read.name, loaded.name);
    for (const auto& c : kFlagCapabilities) EXPECT_EQ(read.*c.member, loaded.*c.member) << c.name;
    for (const auto& c : kNumberCapabilities) EXPECT_EQ(read.*c.member, loaded.*c.member) << c.name;
    for (const auto& c : kStringCapabilities) EXPECT_EQ(read.*c.member, loaded.*c.member) << c.name;
    EXPECT_EQ(read.directColour, loaded.directColour);
}

void expectSameKeys(const KeySequences& read, const KeySequences& loaded) {
    ASSERT_EQ(read.size(), loaded.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read.bytes(i), loaded.bytes(i)) << i;
        EXPECT_EQ(read.key(i), loaded.key(i)) << i;
    }
}

// Every capability of the entry read from a file against the entry that
// setupterm has just loaded from the same file, and what the console makes
// of each.
void expectWhatTheLibraryLoaded(const std::string& term, const CompiledEntry& read) {
    for (std::size_t place = 0; place < BOOLCOUNT; ++place) {
        EXPECT_EQ(read.flag(place), tigetflag(boolnames[place]) > 0) << boolnames[place];
    }
    for (std::size_t place = 0; place < NUMCOUNT; ++place) {
        const int loaded = tigetnum(numnames[place]);
        // setupterm writes the screen's size into these: the entry's, or
        // where it has none (and LINES, COLUMNS and the terminal give
        // none), 24 by 80.
        if (std::strcmp(numnames[place], "lines") == 0 || std::strcmp(numnames[place], "cols") == 0) {
            const int fallback = std::strcmp(numnames[place], "lines") == 0 ? 24 : 80;
            EXPECT_EQ(loaded, read.number(place) > 0 ? read.number(place) : fallback) << numnames[place];
            continue;
        }
        EXPECT_EQ(read.number(place), loaded) << numnames[place];
    }
    for (std::size_t place = 0; place < STRCOUNT; ++place) {
        const char* loaded = tigetstr(strnames[place]);
        if (loaded == reinterpret_cast<const char*>(-1)) loaded = nullptr;
        EXPECT_EQ(shown(read.string(place)), shown(loaded)) << strnames[place];
    }
    const LibraryEntry library;
    for (const CapabilityKind kind : {CapabilityKind::Flag, CapabilityKind::Number, CapabilityKind::String}) {
        ASSERT_EQ(read.extendedCount(kind), library.extendedCount(kind));
        for (std::size_t rank = 0; rank < read.extendedCount(kind); ++rank) {
            const std::string name = library.extendedName(kind, rank);
            ASSERT_EQ(std::string(read.extendedName(kind, rank)), name);
            if (kind == CapabilityKind::Flag) {
                EXPECT_EQ(read.extendedFlag(rank), library.extendedFlag(rank)) << name;
            } else if (kind == CapabilityKind::Number) {
                EXPECT_EQ(read.extendedNumber(rank), library.extendedNumber(rank)) << name;
            } else {
                EXPECT_EQ(shown(read.extendedString(rank)), shown(library.extendedString(rank))) << name;
            }
        }
    }
    expectSameDescriptions(entryDescription(term, read), entryDescription(term, library));
    expectSameKeys(entryKeys(read, nullptr), entryKeys(library, nullptr));
}

// Loads the entry with setupterm; true where it takes it, false where it
// refuses it (and nothing of it stays loaded).
bool libraryLoads(const std::string& term) {
    int status = 0;
    if (setupterm(term.c_str(), -1, &status) == 0) return true;
    if (cur_term != nullptr) del_curterm(cur_term);
    return false;
}

// Every file of the system's terminfo directories, read from the directory
// it lies in (named in TERMINFO for the library, which looks there first):
// the same values as the library's, the same description and the same keys,
// and refused where the library refuses it.
TEST(TerminfoFile, ReadsEveryInstalledEntryAsTheTerminfoLibraryLoadsIt) {
    EnvironmentFor environment(plainEnvironment());
    std::size_t usable = 0, refused = 0;
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code missing;
        for (const auto& file : std::filesystem::recursive_directory_iterator(directory, missing)) {
            if (!file.is_regular_file()) continue;  // following links; a subdirectory or a README at the top
            if (file.path().parent_path() == directory) continue;
            const std::string term = file.path().filename();
            SCOPED_TRACE(file.path().string());
            setenv("TERMINFO", directory, 1);
            const std::optional<CompiledEntry> read = findCompiledEntry(term, terminfoDirectories(directory, nullptr, nullptr));
            ASSERT_TRUE(read) << "no entry read";
            const bool loads = libraryLoads(term);
            EXPECT_EQ(!refusedAsUnusable(*read), loads);
            if (!loads) {
                ++refused;
                continue;
            }
            ++usable;
            expectWhatTheLibraryLoaded(term, *read);
            del_curterm(cur_term);
            if (testing::Test::HasFailure()) return;
        }
    }
    std::printf("entry files read as the terminfo library loads them: %zu, refused as it refuses them: %zu\n", usable,
                refused);
    EXPECT_GT(usable, 0u) << "no terminfo entry installed";
}

// Compiles entries from their source with tic (the extended capabilities
// kept) into a directory tree, and gives the compiled files' bytes.
class CompiledEntries {
public:
    explicit CompiledEntries(const std::string& source) {
        dir_.write("entries.src", source);
        const std::string compile = "tic -x -o '" + dir_.file("tree") + "' '" + dir_.file("entries.src") + "' 2>&1";
        compiled_ = std::system(compile.c_str()) == 0;
    }
    bool compiled() const { return compiled_; }
    std::string bytes(const std::string& term) const { return dir_.read("tree/" + term.substr(0, 1) + "/" + term); }

private:
    test::TempDir dir_;
    bool compiled_ = false;
};

// A small entry with a flag, a number and strings of each kind, standard and
// extended (the flag XT, a modified key, a colour count beyond 16 bits for
// the extended-number format).
constexpr char kSmallEntries[] =
    "rvt-small|a small entry,\n"
    "\tam, bce, XT, colors#8, ncv#3, bel=^G, cup=\\E[%i%p1%d;%p2%dH, setaf=\\E[3%p1%dm, setab=\\E[4%p1%dm,\n"
    "\tkcuu1=\\EOA, kUP5=\\E[1;5A, Zz=\\E[9z,\n"
    "rvt-wide|a small entry with a number beyond 16 bits,\n"
    "\tcolors#0x1000000, RGB, use=rvt-small,\n"
    "rvt-paper|a hard-copy terminal,\n"
    "\thc, bel=^G,\n";

std::optional<CompiledEntry> entryOf(const std::string& bytes) {
    auto copy = std::make_unique<char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return CompiledEntry::fromBytes(std::move(copy), bytes.size());
}

// The file's layout, as term(5) gives it: where each section begins.
struct Layout {
    explicit Layout(const std::string& bytes) : file(bytes) {
        numberBytes = field(0) == 01036 ? 4 : 2;
        flagsAt = 12 + field(1);
        numbersAt = flagsAt + field(2) + (field(1) + field(2)) % 2;
        stringsAt = numbersAt + numberBytes * field(3);
        tableAt = stringsAt + 2 * field(4);
        extendedAt = tableAt + field(5) + field(5) % 2;
    }
    int field(std::size_t i) const {
        return static_cast<std::int16_t>(static_cast<unsigned char>(file[2 * i]) |
                                         static_cast<unsigned char>(file[2 * i + 1]) << 8);
    }
    int extendedField(std::size_t i) const {
        return static_cast<unsigned char>(file[extendedAt + 2 * i]) |
               static_cast<unsigned char>(file[extendedAt + 2 * i + 1]) << 8;
    }
    // The offsets of the extended names: after the extended header, flags,
    // numbers and string offsets.
    std::size_t extendedNamesAt() const {
        const int flags = extendedField(0), numbers = extendedField(1), strings = extendedField(2);
        return extendedAt + 10 + static_cast<std::size_t>(flags + flags % 2 + numberBytes * numbers + 2 * strings);
    }
    const std::string& file;
    std::size_t numberBytes, flagsAt, numbersAt, stringsAt, tableAt, extendedAt;
};

void putShort(std::string& bytes, std::size_t at, int value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

TEST(TerminfoFile, TheValuesOfBothFormatsAtTheirPlacesAndByName) {
    const CompiledEntries entries(kSmallEntries);
    ASSERT_TRUE(entries.compiled());
    struct Case {
        const char* term;
        int colours;
        int magic;
    };
    for (const Case& c : {Case{"rvt-small", 8, 0432}, Case{"rvt-wide", 1 << 24, 01036}}) {
        SCOPED_TRACE(c.term);
        const std::string bytes = entries.bytes(c.term);
        EXPECT_EQ(Layout(bytes).field(0), c.magic);
        const auto entry = entryOf(bytes);
        ASSERT_TRUE(entry);
        const TerminalDescription d = entryDescription(c.term, *entry);
        EXPECT_TRUE(d.automaticMargins);
        EXPECT_TRUE(d.backColourErase);
        EXPECT_TRUE(d.xtermLike);
        EXPECT_EQ(d.colours, c.colours);
        EXPECT_EQ(d.directColour, c.colours == 1 << 24);
        EXPECT_EQ(d.noColourVideo, 3);
        EXPECT_EQ(d.cursorAddress, "\x1b[%i%p1%d;%p2%dH");
        EXPECT_EQ(d.bellSignal, "\a");
        EXPECT_TRUE(d.clearScreen.empty());
        const KeySequences keys = entryKeys(*entry, nullptr);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys.bytes(0), "\x1bOA");
        EXPECT_EQ(keys.bytes(1), "\x1b[1;5A");
        EXPECT_EQ(keys.key(1), Key::named(KeyName::Up));
        std::optional<std::size_t> rank[1];
        const char* const name[] = {"Zz"};
        entry->extendedRanks(CapabilityKind::String, name, rank);
        ASSERT_TRUE(rank[0]);
        EXPECT_STREQ(entry->extendedString(*rank[0]), "\x1b[9z");
        EXPECT_FALSE(refusedAsUnusable(*entry));
    }
    const auto paper = entryOf(entries.bytes("rvt-paper"));
    ASSERT_TRUE(paper);
    EXPECT_TRUE(refusedAsUnusable(*paper));
}

// A capability marked absent (-1) or cancelled (-2) in the file is absent,
// as is one beyond the counts the file gives.
TEST(TerminfoFile, AbsentAndCancelledCapabilitiesAreAbsent) {
    const CompiledEntries entries(kSmallEntries);
    ASSERT_TRUE(entries.compiled());
    for (const char* term : {"rvt-small", "rvt-wide"}) {
        SCOPED_TRACE(term);
        for (const int mark : {-1, -2}) {
            std::string bytes = entries.bytes(term);
            const Layout layout(bytes);
            constexpr std::size_t kColours = 13, kCursorAddress = 10, kBackColourErase = 28;
            bytes[layout.flagsAt + kBackColourErase] = static_cast<char>(mark);
            for (std::size_t i = 0; i < layout.numberBytes; ++i) {
                bytes[layout.numbersAt + layout.numberBytes * kColours + i] = static_cast<char>(i == 0 ? mark : -1);
            }
            putShort(bytes, layout.stringsAt + 2 * kCursorAddress, mark);
            const auto entry = entryOf(bytes);
            ASSERT_TRUE(entry);
            EXPECT_FALSE(entry->flag(kBackColourErase)) << mark;
            EXPECT_EQ(entry->number(kColours), -1) << mark;
            EXPECT_EQ(entry->string(kCursorAddress), nullptr) << mark;
        }
        const auto entry = entryOf(entries.bytes(term));
        EXPECT_FALSE(entry->flag(kStandardFlags));
        EXPECT_EQ(entry->number(kStandardNumbers), -1);
        EXPECT_EQ(entry->string(kStandardStrings), nullptr);
    }
}

// What makes a file hold no entry: it is cut short, counts more than it
// holds or than the library knows, points outside its tables or leaves a
// string without its NUL.
TEST(TerminfoFile, AMalformedFileHoldsNoEntry) {
    const CompiledEntries entries(kSmallEntries);
    ASSERT_TRUE(entries.compiled());
    struct Fault {
        const char* what;
        std::function<void(std::string&, const Layout&)> make;
    };
    const Fault faults[] = {
        {"empty", [](std::string& b, const Layout&) { b.clear(); }},
        {"cut inside the header", [](std::string& b, const Layout&) { b.resize(11); }},
        {"cut inside the flags", [](std::string& b, const Layout& l) { b.resize(l.flagsAt + 1); }},
        {"cut inside the string table", [](std::string& b, const Layout& l) { b.resize(l.extendedAt - 2); }},
        {"cut inside the extended names", [](std::string& b, const Layout&) { b.resize(b.size() - 1); }},
        {"a magic number of neither format", [](std::string& b, const Layout&) { putShort(b, 0, 0433); }},
        {"more flags than the library knows", [](std::string& b, const Layout&) { putShort(b, 4, BOOLCOUNT + 1); }},
        {"more strings than the library knows", [](std::string& b, const Layout&) { putShort(b, 8, STRCOUNT + 1); }},
        {"a negative count", [](std::string& b, const Layout&) { putShort(b, 6, -1); }},
        {"a string table larger than the file", [](std::string& b, const Layout& l) { putShort(b, 10, l.field(5) + 600); }},
        {"a string at the table's end", [](std::string& b, const Layout& l) { putShort(b, l.stringsAt + 20, l.field(5)); }},
        {"a string past the table", [](std::string& b, const Layout& l) { putShort(b, l.stringsAt + 20, 0x7000); }},
        {"a string at a negative offset", [](std::string& b, const Layout& l) { putShort(b, l.stringsAt + 20, -3); }},
        {"the last string without its NUL", [](std::string& b, const Layout& l) { b[l.extendedAt - 1 - l.field(5) % 2] = 'x'; }},
        {"an extended count larger than the file",
         [](std::string& b, const Layout& l) { putShort(b, l.extendedAt + 4, 300); }},
        {"an extended name past the table",
         [](std::string& b, const Layout& l) { putShort(b, l.extendedNamesAt(), 0x7000); }},
        {"an extended name marked absent", [](std::string& b, const Layout& l) { putShort(b, l.extendedNamesAt(), -1); }},
        {"the last extended name without its NUL", [](std::string& b, const Layout&) { b.back() = 'x'; }},
    };
    for (const char* term : {"rvt-small", "rvt-wide"}) {
        const std::string whole = entries.bytes(term);
        ASSERT_TRUE(entryOf(whole)) << term;
        for (const Fault& fault : faults) {
            std::string bytes = whole;
            const Layout layout(whole);
            fault.make(bytes, layout);
            EXPECT_FALSE(entryOf(bytes)) << term << ": " << fault.what;
        }
    }
}

// The largest files the library reads: 4096 bytes in the legacy format,
// 32768 in the extended-number one (an entry's file may run on past its
// end).
TEST(TerminfoFile, AFileLargerThanItsFormatAllowsHoldsNoEntry) {
    const CompiledEntries entries(kSmallEntries);
    ASSERT_TRUE(entries.compiled());
    test::TempDir files;
    struct Case {
        const char* term;
        std::size_t largest;
    };
    for (const Case& c : {Case{"rvt-small", kLargestLegacyEntry}, Case{"rvt-wide", kLargestExtendedNumberEntry}}) {
        for (const std::size_t size : {c.largest, c.largest + 1}) {
            std::string bytes = entries.bytes(c.term);
            bytes.resize(size, '\0');
            files.write("entry", bytes);
            EXPECT_EQ(readCompiledEntry(files.file("entry")).has_value(), size == c.largest) << c.term << " " << size;
        }
    }
}

// A tree of entry directories for the search, each a directory of its own.
class EntryTree {
public:
    // Puts the file at directory/subdirectory/term.
    void put(const std::string& directory, const std::string& subdirectory, const std::string& term,
             const std::string& bytes) const {
        std::filesystem::create_directories(tree_.file(directory + "/" + subdirectory));
        tree_.write(directory + "/" + subdirectory + "/" + term, bytes);
    }
    std::string path(const std::string& directory) const { return tree_.file(directory); }

private:
    test::TempDir tree_;
};

// The colour count of the entry found for a term, or -1 for none: the
// entries below tell where they were found by it.
int coloursFound(const std::string& term, const std::vector<std::string>& directories) {
    const auto entry = findCompiledEntry(term, directories);
    return entry ? entry->number(13) : -1;
}

std::string entryWithColours(int colours) {
    const CompiledEntries entries("rvt-found|an entry found,\n\tcolors#" + std::to_string(colours) + ", bel=^G,\n");
    return entries.compiled() ? entries.bytes("rvt-found") : std::string();
}

// In each directory, the subdirectory named by the first character (never
// the one named by its hexadecimal digits, where Linux's terminfo library
// does not look either); the first directory that holds a good entry gives
// it, passing over files that hold none, or that are no regular files (a
// FIFO is not waited on).
TEST(TerminfoSearch, TheFirstGoodEntryInTheDirectoriesOrderIsTaken) {
    const EntryTree tree;
    const std::vector<std::string> directories = {tree.path("one"), tree.path("two"), tree.path("three")};
    tree.put("one", "72", "rvt-found", entryWithColours(1));
    tree.put("two", "r", "rvt-found", entryWithColours(2));
    EXPECT_EQ(coloursFound("rvt-found", directories), 2) << "not the hexadecimal directory of the first";
    tree.put("one", "r", "rvt-found", entryWithColours(3));
    EXPECT_EQ(coloursFound("rvt-found", directories), 3) << "the first directory's before the second's";

    tree.put("one", "r", "rvt-bad", "not an entry");
    tree.put("two", "r", "rvt-bad", entryWithColours(4));
    EXPECT_EQ(coloursFound("rvt-bad", directories), 4) << "a file holding no entry is passed over";

    std::filesystem::create_directories(tree.path("one") + "/r/rvt-odd");
    ASSERT_EQ(mkfifo((tree.path("two") + "/r/rvt-odd").c_str(), 0600), 0);
    tree.put("three", "r", "rvt-odd", entryWithColours(5));
    EXPECT_EQ(coloursFound("rvt-odd", directories), 5) << "a directory and a FIFO are passed over";

    EXPECT_EQ(coloursFound("rvt-none", directories), -1);
    // Names that cannot be an entry's file name, whatever lies there.
    tree.put("one", "r", "rvt:colon", entryWithColours(6));
    for (const char* name : {"", ".", "..", "r/rvt-found", "rvt:colon", "../one/r/rvt-found"}) {
        EXPECT_EQ(coloursFound(name, directories), -1) << '"' << name << '"';
    }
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

// TERMINFO, then ~/.terminfo, then TERMINFO_DIRS (an empty directory there
// the system's /etc/terminfo), then the system's: the entry the console
// finds is the one setupterm loads.
TEST(TerminfoSearch, FindsTheEntryTheLibraryFinds) {
    const EntryTree tree;
    struct Case {
        std::map<std::string, int> placed;  // directory: the colours of the entry put there
        std::optional<std::string> terminfo, listed;
    };
    const Case cases[] = {
        {{{"t", 1}, {"h/.terminfo", 2}, {"a", 3}}, "t", "a"},
        {{{"h/.terminfo", 2}, {"a", 3}}, "t", "a"},
        {{{"a", 3}, {"b", 4}}, std::nullopt, "a:b"},
        {{{"b", 4}}, std::nullopt, "a::b"},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        const std::string term = "rvt-order" + std::to_string(++caseNumber);
        for (const auto& [directory, colours] : c.placed) {
            const CompiledEntries entries(term + "|an entry placed,\n\tcolors#" + std::to_string(colours) + ", bel=^G,\n");
            ASSERT_TRUE(entries.compiled());
            tree.put(directory, "r", term, entries.bytes(term));
        }
        std::string listed;
        if (c.listed) {
            for (const char ch : *c.listed) listed += ch == ':' ? std::string(":") : tree.path(std::string(1, ch));
        }
        auto values = plainEnvironment();
        values["TERMINFO"] = c.terminfo ? std::optional<std::string>(tree.path(*c.terminfo)) : std::nullopt;
        values["HOME"] = tree.path("h");
        values["TERMINFO_DIRS"] = c.listed ? std::optional<std::string>(listed) : std::nullopt;
        EnvironmentFor environment(values);
        const auto directories = terminfoDirectories(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"));
        ASSERT_TRUE(libraryLoads(term)) << term;
        EXPECT_EQ(coloursFound(term, directories), tigetnum("colors")) << term;
        del_curterm(cur_term);
    }
}

// What a TERM gets for each kind of file: the entry; plain lines for an
// entry the library refuses; the plain ANSI terminal where no file holds
// an entry.
TEST(TerminfoSearch, ARefusedEntryIsPlainLinesAndAMalformedOneNoEntry) {
    const CompiledEntries entries(kSmallEntries);
    ASSERT_TRUE(entries.compiled());
    const EntryTree tree;
    tree.put("d", "r", "rvt-small", entries.bytes("rvt-small"));
    tree.put("d", "r", "rvt-paper", entries.bytes("rvt-paper"));
    tree.put("d", "r", "rvt-broken", entries.bytes("rvt-small").substr(0, 40));
    const std::vector<std::string> directories = {tree.path("d")};
    EXPECT_EQ(describeTerminal("rvt-small", directories).cursorAddress, "\x1b[%i%p1%d;%p2%dH");
    const TerminalDescription paper = describeTerminal("rvt-paper", directories);
    EXPECT_FALSE(paper.addressesCursor());
    EXPECT_EQ(paper.name, "rvt-paper");
    const TerminalDescription broken = describeTerminal("rvt-broken", directories);
    EXPECT_EQ(broken.cursorAddress, plainAnsiTerminal().cursorAddress);
    EXPECT_EQ(broken.name, "rvt-broken");
    EXPECT_TRUE(readTerminalEntry("rvt-paper", directories).keys().empty());
    EXPECT_EQ(readTerminalEntry("rvt-small", directories).keys().size(), 2u);
}

}  // namespace
}  // namespace rvt
