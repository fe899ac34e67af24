#include "terminfo.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <wchar.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/cp437.h"

// The terminfo library; last: it defines a macro for every capability name.
#include <term.h>

namespace rvt {

namespace {

// Each capability the renderer sends, with the count of numbers it is
// expanded with; one whose parameters do not fit that count is dropped, so
// that the renderer takes its other way (another cursor path, no colour,
// writing the characters out) and no expansion reads what was not passed.
void dropUnexpandable(TerminalDescription& t) {
    struct Sent {
        std::string TerminalDescription::*capability;
        int numbers;
    };
    using T = TerminalDescription;
    static constexpr Sent kSent[] = {
        {&T::cursorAddress, 2},     {&T::columnAddress, 1},    {&T::rowAddress, 1},      {&T::cursorHome, 0},
        {&T::carriageReturn, 0},    {&T::cursorRight, 0},      {&T::parmRight, 1},       {&T::cursorLeft, 0},
        {&T::parmLeft, 1},          {&T::cursorDown, 0},       {&T::parmDown, 1},        {&T::cursorUp, 0},
        {&T::parmUp, 1},            {&T::saveCursor, 0},       {&T::restoreCursor, 0},   {&T::hideCursor, 0},
        {&T::showCursor, 0},        {&T::marginsOff, 0},       {&T::marginsOn, 0},       {&T::setForeground, 1},
        {&T::setBackground, 1},     {&T::setRgbForeground, 3}, {&T::setRgbBackground, 3}, {&T::bold, 0},
        {&T::blink, 0},             {&T::reverse, 0},          {&T::underline, 0},       {&T::attributesOff, 0},
        {&T::eraseCharacters, 1},   {&T::clearToLineEnd, 0},   {&T::clearToScreenEnd, 0}, {&T::clearScreen, 0},
        {&T::repeatCharacter, 2},   {&T::insertCharacter, 0},  {&T::parmInsert, 1},      {&T::enterInsert, 0},
        {&T::exitInsert, 0},        {&T::enterLineDrawing, 0}, {&T::exitLineDrawing, 0}, {&T::enableLineDrawing, 0},
        {&T::bellSignal, 0},
    };
    for (const Sent& sent : kSent) {
        std::string& capability = t.*sent.capability;
        // One without a '%' takes no parameter at all.
        if (capability.find('%') != std::string::npos && !takesNumbers(capability, sent.numbers)) capability.clear();
    }
    // Colours need both of their capabilities.
    if (t.setForeground.empty() || t.setBackground.empty()) {
        t.setForeground.clear();
        t.setBackground.clear();
    }
    if (t.setRgbForeground.empty() || t.setRgbBackground.empty()) {
        t.setRgbForeground.clear();
        t.setRgbBackground.clear();
    }
}

}  // namespace

ProcessRights processRights() {
    return getauxval(AT_SECURE) != 0 ? ProcessRights::Elevated : ProcessRights::TheUsersOwn;
}

std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed,
                                             ProcessRights rights) {
    // The system's directories, the first of which also stands for an empty
    // directory of TERMINFO_DIRS: Debian's ncurses' compiled-in list, as
    // `infocmp -D` gives it. The list only tells a missing entry from one
    // the library refused (the library itself finds and reads the entry);
    // an ncurses built with another list would make a refused entry in one
    // of its other directories read as missing: the plain ANSI terminal in
    // place of plain lines.
    static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::vector<std::string> directories;
    // A program that acts with rights its user lacks takes no directory
    // from its environment, which its user chose.
    if (rights == ProcessRights::TheUsersOwn) {
        if (terminfo && *terminfo) directories.emplace_back(terminfo);
        if (home) directories.push_back(std::string(home) + "/.terminfo");
        if (listed && *listed) {
            std::string_view rest = listed;
            for (;;) {
                const auto colon = rest.find(':');
                const std::string_view directory = rest.substr(0, colon);
                directories.emplace_back(directory.empty() ? std::string_view(kSystem[0]) : directory);
                if (colon == std::string_view::npos) break;
                rest.remove_prefix(colon + 1);
            }
        }
    }
    directories.insert(directories.end(), std::begin(kSystem), std::end(kSystem));
    // Each directory is looked in once, where it first comes.
    std::vector<std::string> once;
    once.reserve(directories.size());
    for (std::string& directory : directories) {
        if (std::find(once.begin(), once.end(), directory) == once.end()) once.push_back(std::move(directory));
    }
    return once;
}

std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed) {
    return terminfoDirectories(terminfo, home, listed, processRights());
}

namespace {

// The description of a terminal that cannot address its cursor: plain lines.
TerminalDescription plainLines(const std::string& name, std::string bellCapability) {
    TerminalDescription t;
    t.name = name;
    t.bellSignal = std::move(bellCapability);
    return t;
}

// term.h names each standard capability by its place in the loaded entry's
// table (key_up is `CUR Strings[87]`); with CUR standing for tables that
// give back the place they are indexed with, the same names give the places
// at compile time, and the library's list of names (strnames) the name at
// each place.
struct PlaceOf {
    constexpr std::size_t operator[](std::size_t place) const { return place; }
};
struct Places {
    PlaceOf Strings;
};
constexpr Places kPlaces{};
#pragma push_macro("CUR")
#undef CUR
#define CUR kPlaces.

// The key each standard key capability stands for, by its place in the
// entry's table of strings (key_mouse is the last of them); not
// taken for a place that holds no key capability, nor for one whose
// sequence is no key press.
struct KeyAtPlace {
    bool taken = false;
    Key key = Key::other();
};
using StandardKeys = std::array<KeyAtPlace, key_mouse + 1>;

constexpr StandardKeys standardKeys() {
    StandardKeys keys{};
    // The standard key capabilities lie in these runs of places
    // (key_backspace ... key_up, key_a1 ... key_c3, ...); a key that none
    // of the ones below names is another key.
    struct Run {
        std::size_t first, last;
    };
    constexpr Run kRuns[] = {{key_backspace, key_up}, {key_a1, key_c3},   {key_btab, key_btab},
                             {key_beg, key_sundo},    {key_f11, key_f63}, {key_mouse, key_mouse}};
    for (const Run& run : kRuns) {
        for (std::size_t place = run.first; place <= run.last; ++place) keys[place] = {true, Key::other()};
    }
    struct Named {
        std::size_t place;
        KeyName key;
    };
    // The plain keys and their shifted forms.
    constexpr Named kNamed[] = {
        {key_up, KeyName::Up},           {key_down, KeyName::Down},       {key_left, KeyName::Left},
        {key_right, KeyName::Right},     {key_home, KeyName::Home},       {key_end, KeyName::End},
        {key_ppage, KeyName::PageUp},    {key_npage, KeyName::PageDown},  {key_ic, KeyName::Insert},
        {key_dc, KeyName::Delete},       {key_btab, KeyName::BackTab},    {key_b2, KeyName::Centre},
        {key_sr, KeyName::Up},           {key_sf, KeyName::Down},         {key_sleft, KeyName::Left},
        {key_sright, KeyName::Right},    {key_shome, KeyName::Home},      {key_send, KeyName::End},
        {key_sprevious, KeyName::PageUp}, {key_snext, KeyName::PageDown}, {key_sic, KeyName::Insert},
        {key_sdc, KeyName::Delete},
    };
    for (const Named& n : kNamed) keys[n.place].key = Key::named(n.key);
    // F1 to F10 lie apart (key_f10 comes before key_f2), F11 to F63 in order.
    constexpr std::size_t kFirstTen[] = {key_f1, key_f2, key_f3, key_f4, key_f5,
                                         key_f6, key_f7, key_f8, key_f9, key_f10};
    for (std::size_t i = 0; i < std::size(kFirstTen); ++i) keys[kFirstTen[i]].key = Key::function(static_cast<int>(i) + 1);
    for (std::size_t place = key_f11; place <= key_f63; ++place) {
        keys[place].key = Key::function(static_cast<int>(place - key_f11) + 11);
    }
    // The keypad's Enter is Enter, as on the PC's keyboard.
    keys[key_enter].key = kEnterKey;
    // Mouse reports are never asked for; their lead-in is no key.
    keys[key_mouse].taken = false;
    return keys;
}

#pragma pop_macro("CUR")

constexpr StandardKeys kStandardKeys = standardKeys();

// The places that hold a key that is taken, in their order, each with its
// key.
struct PlacedKey {
    std::uint16_t place = 0;
    Key key = Key::other();
};
constexpr std::size_t kStandardKeyCount = [] {
    std::size_t count = 0;
    for (const KeyAtPlace& k : kStandardKeys) count += k.taken ? 1 : 0;
    return count;
}();
constexpr std::array<PlacedKey, kStandardKeyCount> kPlacedKeys = [] {
    std::array<PlacedKey, kStandardKeyCount> placed{};
    std::size_t count = 0;
    for (std::size_t place = 0; place < kStandardKeys.size(); ++place) {
        if (kStandardKeys[place].taken) placed[count++] = {static_cast<std::uint16_t>(place), kStandardKeys[place].key};
    }
    return placed;
}();

// xterm's modified cursor and editing keys, extended capabilities named by
// the key and the modifier: each of these with the modifiers 3 to 7 (kUP3
// ... kUP7, kDN3, ...), taken in that order, then kUP and kDN alone.
struct ModifiedKey {
    const char* capability;
    KeyName key;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {"kUP", KeyName::Up},      {"kDN", KeyName::Down},     {"kLFT", KeyName::Left},  {"kRIT", KeyName::Right},
    {"kHOM", KeyName::Home},   {"kEND", KeyName::End},     {"kPRV", KeyName::PageUp}, {"kNXT", KeyName::PageDown},
    {"kIC", KeyName::Insert},  {"kDC", KeyName::Delete},
};
constexpr char kLowestModifier = '3';
constexpr char kHighestModifier = '7';
constexpr ModifiedKey kModifiedAlone[] = {{"kUP", KeyName::Up}, {"kDN", KeyName::Down}};

// A string the library gives: null where the entry lacks the capability,
// cancels it, or has it as another kind (the pointer -1).
const char* given(const char* value) { return value == reinterpret_cast<const char*>(-1) ? nullptr : value; }
bool present(const char* value) { return value != nullptr && *value != 0; }

// The key sequences of the loaded entry, copied out of the library: the
// bytes of all of them in one string, each key with where its bytes lie.
struct CopiedKeys {
    struct Copied {
        std::size_t at, length;
        Key key;
    };
    std::string bytes;
    std::vector<Copied> keys;

    void add(const char* sequence, Key key) {
        const std::size_t length = std::strlen(sequence);
        keys.push_back({bytes.size(), length, key});
        bytes.append(sequence, length);
    }
};

// The key sequences of the loaded entry (cur_term), the standard ones in
// the order of their places, then xterm's modified keys.
CopiedKeys copiedKeys() {
    CopiedKeys copied;
    copied.keys.reserve(kStandardKeyCount + std::size(kModifiedKeys) * (kHighestModifier - kLowestModifier + 1) +
                        std::size(kModifiedAlone));
    for (const PlacedKey& k : kPlacedKeys) {
        const char* value = given(tigetstr(strnames[k.place]));
        if (present(value)) copied.add(value, k.key);
    }
    for (const ModifiedKey& modified : kModifiedKeys) {
        for (char modifier = kLowestModifier; modifier <= kHighestModifier; ++modifier) {
            const std::string name = modified.capability + std::string(1, modifier);
            const char* value = given(tigetstr(name.c_str()));
            if (present(value)) copied.add(value, Key::named(modified.key));
        }
    }
    for (const ModifiedKey& alone : kModifiedAlone) {
        const char* value = given(tigetstr(alone.capability));
        if (present(value)) copied.add(value, Key::named(alone.key));
    }
    return copied;
}

// The key list made from copied sequences, which it keeps.
KeySequences keySequencesOf(std::shared_ptr<const CopiedKeys> copied) {
    if (!copied) return KeySequences{};
    KeySequences keys(copied);
    keys.reserve(copied->keys.size());
    for (const CopiedKeys::Copied& k : copied->keys) keys.add(std::string_view(copied->bytes).substr(k.at, k.length), k.key);
    return keys;
}

// The description of the loaded entry (cur_term), every capability asked
// for by its name, the standard and the extended ones alike.
TerminalDescription copiedDescription(const std::string& term) {
    TerminalDescription t;
    t.name = term;
    for (const auto& c : kFlagCapabilities) t.*c.member = tigetflag(c.name) > 0;
    for (const auto& c : kNumberCapabilities) {
        // -1 for a number the entry lacks, -2 for a name of another kind.
        const int value = tigetnum(c.name);
        t.*c.member = value < 0 ? 0 : value;
    }
    for (const auto& c : kStringCapabilities) {
        if (const char* value = given(tigetstr(c.name))) t.*c.member = value;
    }
    // 24-bit colour: the entry says so (the extended flag RGB), or counts
    // 2^24 colours.
    t.directColour = tigetflag("RGB") > 0 || t.colours >= (1 << 24);
    dropUnexpandable(t);
    return t;
}

// The variables through which the environment chooses the entry the
// terminfo library reads: where it is looked for (TERMINFO, which may also
// hold an entry itself, ~/.terminfo from HOME, TERMINFO_DIRS) and a termcap
// entry or file (TERMCAP).
constexpr const char* kEntryChoosingVariables[] = {"TERMINFO", "HOME", "TERMINFO_DIRS", "TERMCAP"};

// Hides those variables from the library while it loads an entry for a
// program with elevated rights, and puts them back after: the library
// ignores them for a set-user-id program by itself, but not for one
// started with capabilities its user lacks. Such a program reads the
// entries the system's administrator installed alone, which matters all
// the more as the library is not safe on every file a user can write
// (ncurses 6.4 writes past its buffer reading an entry with more strings
// than it knows). (The environment is changed for that while: the
// entry is read before the program's screen, where no tune plays yet, or
// by the record viewer, which plays none.)
class EntryChoosingVariablesHidden {
public:
    explicit EntryChoosingVariablesHidden(ProcessRights rights) {
        if (rights != ProcessRights::Elevated) return;
        for (const char* name : kEntryChoosingVariables) {
            if (const char* value = std::getenv(name)) {
                hidden_.emplace_back(name, value);
                unsetenv(name);
            }
        }
    }
    ~EntryChoosingVariablesHidden() {
        for (const auto& [name, value] : hidden_) setenv(name, value.c_str(), 1);
    }
    EntryChoosingVariablesHidden(const EntryChoosingVariablesHidden&) = delete;
    EntryChoosingVariablesHidden& operator=(const EntryChoosingVariablesHidden&) = delete;

private:
    std::vector<std::pair<const char*, std::string>> hidden_;
};

// What setupterm returns where it has loaded a usable entry (curses.h's OK,
// whose other macros are not wanted here), and the statuses it answers
// with where it has not: an entry found and refused, and no entry found or
// a generic one (ncurses' TGETENT_YES and TGETENT_NO; TGETENT_ERR, no
// terminfo database at all, is no entry either).
constexpr int kLoaded = 0;
constexpr int kFoundAndRefused = 1;
constexpr int kNoneOrGeneric = 0;

// What the library made of a TERM value.
enum class EntryFound {
    None,     // no entry of that name
    Usable,
    Refused,  // an entry the library refuses as unusable
};

// Whether a TERM value can name an entry's file in a directory's
// subdirectory (the library refuses the others as names).
bool canNameAFile(std::string_view term) {
    return !term.empty() && term != "." && term != ".." && term.find('/') == std::string_view::npos;
}

// Whether one of the directories holds an entry file of that name, in the
// subdirectory named by its first character, where the library looks: not
// read, only looked at (an ncurses built for a file system that ignores
// case looks in one named by the character's two hexadecimal digits
// instead; the one built for Linux never does).
bool entryFileExists(const std::string& term, const std::vector<std::string>& directories) {
    if (!canNameAFile(term)) return false;
    for (const std::string& directory : directories) {
        const std::string path = directory + "/" + term.front() + "/" + term;
        struct stat status {};
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return true;
    }
    return false;
}

// A TERM value's entry loaded by the library, for as long as this lives:
// the current terminal (cur_term) meanwhile, the one before it current
// again after, and nothing of the loaded one kept.
class LoadedEntry {
public:
    LoadedEntry(const char* term, int terminalDescriptor, ProcessRights rights) : before_(set_curterm(nullptr)) {
        int status = 0;
        bool loaded = false;
        {
            const EntryChoosingVariablesHidden hidden(rights);
            // With a status to answer in, setupterm neither writes nor
            // ends the program; none current beforehand, so that it loads
            // the entry anew rather than taking up the terminal before.
            loaded = setupterm(term, terminalDescriptor, &status) == kLoaded;
            loaded_ = cur_term;
        }
        if (loaded) {
            found_ = EntryFound::Usable;
        } else if (status == kFoundAndRefused) {
            // Found and loaded, and refused: hard-copy, or generic with
            // cursor addressing.
            found_ = EntryFound::Refused;
        } else if (status == kNoneOrGeneric) {
            // Not found, or generic without cursor addressing: an entry
            // file of that name tells the second. The library reads the
            // directories from this process's environment.
            const bool exists = entryFileExists(
                term, terminfoDirectories(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"),
                                          rights));
            found_ = exists ? EntryFound::Refused : EntryFound::None;
        }
    }
    ~LoadedEntry() {
        if (loaded_ != nullptr) del_curterm(loaded_);
        set_curterm(before_);
    }
    LoadedEntry(const LoadedEntry&) = delete;
    LoadedEntry& operator=(const LoadedEntry&) = delete;

    EntryFound found() const { return found_; }

private:
    TERMINAL* before_;
    TERMINAL* loaded_ = nullptr;
    EntryFound found_ = EntryFound::None;  // also where the library finds no database at all
};

// A TERM value's entry as the library found it, copied out of it.
struct CopiedEntry {
    EntryFound found = EntryFound::None;
    TerminalDescription description;  // where usable
    std::shared_ptr<const CopiedKeys> keys;
};

CopiedEntry copiedEntry(const char* term, int terminalDescriptor, ProcessRights rights) {
    CopiedEntry copied;
    const LoadedEntry loaded(term, terminalDescriptor, rights);
    copied.found = loaded.found();
    if (copied.found == EntryFound::Usable) {
        copied.description = copiedDescription(term);
        copied.keys = std::make_shared<const CopiedKeys>(copiedKeys());
    }
    return copied;
}

// Whether a locale's name says its character set is UTF-8 ("en_US.UTF-8",
// "C.utf8", "de_DE.UTF-8@euro").
bool namesUtf8(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    std::string codeset;
    for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
        if (c != '-') codeset.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return codeset == "utf8";
}

}  // namespace

TerminalEntry readTerminalEntry(const char* term, int terminalDescriptor, ProcessRights rights) {
    const auto none = [] { return KeySequences{}; };
    if (term == nullptr || *term == '\0') return {plainLines("", "\a"), none};
    CopiedEntry entry = copiedEntry(term, terminalDescriptor, rights);
    KeySource keys = [copied = std::move(entry.keys)] { return keySequencesOf(copied); };
    if (std::string_view(term) == "dumb") {
        return {plainLines(term, entry.found == EntryFound::Usable ? entry.description.bellSignal : "\a"),
                std::move(keys)};
    }
    switch (entry.found) {
        case EntryFound::Usable: return {std::move(entry.description), std::move(keys)};
        // An entry the library refuses as unusable (hard-copy, or generic
        // without cursor addressing) describes no screen: plain lines, not
        // the plain ANSI terminal taken for a name without an entry.
        case EntryFound::Refused: return {plainLines(term, "\a"), none};
        case EntryFound::None: break;
    }
    TerminalDescription ansi = plainAnsiTerminal();
    ansi.name = term;
    return {std::move(ansi), none};
}

TerminalDescription describeTerminal(const char* term) {
    return readTerminalEntry(term, kNoTerminal).description;
}

std::optional<TerminalDescription> terminfoDescription(const std::string& term) {
    CopiedEntry entry = copiedEntry(term.c_str(), kNoTerminal, processRights());
    if (entry.found != EntryFound::Usable) return std::nullopt;
    return std::move(entry.description);
}

std::vector<KeySequence> terminfoKeys(const std::string& term) {
    const CopiedEntry entry = copiedEntry(term.c_str(), kNoTerminal, processRights());
    const KeySequences seen = keySequencesOf(entry.keys);
    std::vector<KeySequence> keys;
    for (std::size_t i = 0; i < seen.size(); ++i) keys.push_back({std::string(seen.bytes(i)), seen.key(i)});
    return keys;
}

LocaleCharacters userLocaleCharacters(const char* lcAll, const char* lcCtype, const char* lang) {
    LocaleCharacters c = asciiCharacters();
    // The locale in force is named by the first of these that is set; where
    // its name says UTF-8, nothing of it needs loading, nor where it is the
    // C library's own (none set, C or POSIX), which shows ASCII alone.
    const char* inForce = nullptr;
    for (const char* name : {lcAll, lcCtype, lang}) {
        if (name == nullptr || *name == '\0') continue;
        inForce = name;
        break;
    }
    if (inForce == nullptr || std::strcmp(inForce, "C") == 0 || std::strcmp(inForce, "POSIX") == 0) return c;
    if (namesUtf8(inForce)) {
        c.utf8 = true;
        return c;
    }
    // The user's character set is looked at, then the program goes on in
    // the C locale, so that nothing else changes with it.
    const char* before = setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    if (setlocale(LC_CTYPE, "") == nullptr) return c;
    const char* codeset = nl_langinfo(CODESET);
    c.utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (glyph < 0x80) continue;
        // One cell a glyph: where the locale gives one two (glibc's CJK
        // locales do for the box-drawing characters), the terminal does too.
        if (wcwidth(static_cast<wchar_t>(glyph)) > 1) {
            c.wide.set(static_cast<std::size_t>(code));
            continue;
        }
        if (!c.utf8) {
            char bytes[MB_LEN_MAX];
            mbstate_t state{};
            const std::size_t n = wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
            if (n == static_cast<std::size_t>(-1) || n == 0) continue;
            c.narrow.resize(256);
            c.narrow[static_cast<std::size_t>(code)].assign(bytes, n);
        }
    }
    setlocale(LC_CTYPE, saved.c_str());
    return c;
}

}  // namespace rvt
