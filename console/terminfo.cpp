#include "terminfo.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <climits>
#include <limits>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "console/cp437.h"

#include <term.h>  // last: it defines a macro for every capability name

namespace rvt {

namespace {

int numberCapability(const char* name) {
    const int value = tigetnum(name);
    return value < 0 ? 0 : value;
}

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
        if (!takesNumbers(capability, sent.numbers)) capability.clear();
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

// The loaded entry's capabilities are read at their places in its tables,
// as term.h's own names (cursor_address, ...) read them: the first look-up
// by name would build the terminfo library's table of every name, which
// costs more than reading the whole description.
const TERMTYPE& loadedEntry() { return *reinterpret_cast<const TERMTYPE*>(cur_term); }

// An extended capability's place in the loaded entry's table of its kind:
// the entry lists the names of its extended flags, then numbers, then
// strings, and keeps their values after the standard ones of each kind.
std::optional<std::size_t> extendedPlace(const char* name, unsigned namesBefore, unsigned count, unsigned total) {
    const TERMTYPE& entry = loadedEntry();
    for (unsigned j = 0; j < count; ++j) {
        if (std::strcmp(entry.ext_Names[namesBefore + j], name) == 0) return total - count + j;
    }
    return std::nullopt;
}

bool loadedFlag(const char* name, std::size_t place) {
    const TERMTYPE& entry = loadedEntry();
    if (place == kExtended) {
        const auto found = extendedPlace(name, 0, entry.ext_Booleans, entry.num_Booleans);
        if (!found) return false;
        place = *found;
    }
    return entry.Booleans[place] > 0;
}

int loadedNumber(const char* name, std::size_t place) {
    const int value = loadedEntry().Numbers[place];
    // This table holds a number as a short, and one beyond it (the 2^24
    // colours of a direct-colour entry) as the largest short: that one is
    // asked for by its name, from the library's full table.
    if (value == std::numeric_limits<short>::max()) return numberCapability(name);
    return value < 0 ? 0 : value;
}

std::string loadedString(const char* name, std::size_t place) {
    const TERMTYPE& entry = loadedEntry();
    if (place == kExtended) {
        const auto found =
            extendedPlace(name, entry.ext_Booleans + entry.ext_Numbers, entry.ext_Strings, entry.num_Strings);
        if (!found) return {};
        place = *found;
    }
    const char* value = entry.Strings[place];
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// The capabilities of the terminal that setupterm has just loaded.
TerminalDescription loadedDescription(const std::string& term) {
    TerminalDescription t;
    t.name = term;
    for (const auto& c : kFlagCapabilities) t.*c.member = loadedFlag(c.name, c.place);
    for (const auto& c : kNumberCapabilities) t.*c.member = loadedNumber(c.name, c.place);
    for (const auto& c : kStringCapabilities) t.*c.member = loadedString(c.name, c.place);
    // 24-bit colour: the entry says so (RGB), or counts 2^24 colours.
    t.directColour = loadedFlag("RGB", kExtended) || t.colours >= (1 << 24);
    // A hard-copy or generic entry cannot address a screen.
    if (hard_copy > 0 || generic_type > 0) t.cursorAddress.clear();
    dropUnexpandable(t);
    return t;
}

// Loads the entry as the current terminal. The terminfo library refuses a
// hard-copy entry after it has read it, and leaves it loaded: it is let go
// again, so that a refused entry costs no memory.
bool loadEntry(const std::string& term) {
    TERMINAL* const before = cur_term;
    int status = 0;
    // No descriptor: the entry alone is wanted, not the size of a terminal.
    if (setupterm(term.c_str(), -1, &status) == 0 && status == 1) return true;
    if (cur_term != nullptr && cur_term != before) del_curterm(cur_term);
    return false;
}

}  // namespace

std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed) {
    static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::vector<std::string> directories;
    if (terminfo && *terminfo) directories.emplace_back(terminfo);
    if (home && *home) directories.push_back(std::string(home) + "/.terminfo");
    if (listed) {
        std::string_view rest = listed;
        for (;;) {
            const auto colon = rest.find(':');
            if (colon != 0 && !rest.empty()) directories.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    directories.insert(directories.end(), std::begin(kSystem), std::end(kSystem));
    return directories;
}

namespace {

// Whether an entry of that name is installed in one of the directories,
// whatever the terminfo library makes of it: it refuses a generic entry
// without cursor addressing (TERM=unknown) as it refuses a name it does not
// know.
bool entryInstalled(const std::string& term, const std::vector<std::string>& directories) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (const std::string& directory : directories) {
        for (const std::string& first : {std::string(1, term[0]), std::string(hex)}) {
            if (access((directory + "/" + first + "/" + term).c_str(), R_OK) == 0) return true;
        }
    }
    return false;
}

// The description of a terminal that cannot address its cursor: plain lines.
TerminalDescription plainLines(const std::string& name, std::string bellCapability) {
    TerminalDescription t;
    t.name = name;
    t.bellSignal = std::move(bellCapability);
    return t;
}

// term.h names each standard capability by its place (key_up is
// `CUR Strings[87]`); with CUR standing for tables that give back the place
// they are indexed with, the same names give the places at compile time.
struct KeyPlaceOf {
    constexpr std::size_t operator[](std::size_t place) const { return place; }
};
struct KeyPlaces {
    KeyPlaceOf Strings;
};
constexpr KeyPlaces kKeyPlaces{};
#pragma push_macro("CUR")
#undef CUR
#define CUR kKeyPlaces.

// The key each standard key capability stands for, by its place in the
// loaded entry's table of strings (key_mouse is the last of them); not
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

// A capability name of up to eight characters as one number, so that the
// table of xterm's modified keys is searched by comparing numbers.
constexpr std::uint64_t packedName(std::string_view name) {
    std::uint64_t packed = 0;
    for (const char c : name) packed = packed << 8 | static_cast<unsigned char>(c);
    return packed;
}

// xterm's modified cursor and editing keys, in the order they are taken
// from an entry: each of these with the modifiers 3 to 7 (kUP3 ... kUP7,
// kDN3, ...), then kUP and kDN alone.
struct ModifiedKey {
    std::uint64_t capability;
    KeyName key;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {packedName("kUP"), KeyName::Up},      {packedName("kDN"), KeyName::Down},
    {packedName("kLFT"), KeyName::Left},   {packedName("kRIT"), KeyName::Right},
    {packedName("kHOM"), KeyName::Home},   {packedName("kEND"), KeyName::End},
    {packedName("kPRV"), KeyName::PageUp}, {packedName("kNXT"), KeyName::PageDown},
    {packedName("kIC"), KeyName::Insert},  {packedName("kDC"), KeyName::Delete},
};
constexpr char kLowestModifier = '3';
constexpr char kHighestModifier = '7';
constexpr std::size_t kModifiers = kHighestModifier - kLowestModifier + 1;
constexpr std::size_t kAlone = std::size(kModifiedKeys) * kModifiers;  // the rank of kUP alone
constexpr std::size_t kModifiedRanks = kAlone + 2;                      // and of kDN alone after it
// The longest of the names, kHOM7.
constexpr std::size_t kLongestModifiedName = 5;

// Where an extended capability comes among xterm's modified keys; none for
// any other name.
std::optional<std::size_t> modifiedKeyRank(const char* name) {
    if (name[0] != 'k') return std::nullopt;
    // The name as one number, read up to its end, or given up on where it
    // is longer than any of these.
    std::uint64_t packed = 0;
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        if (length == kLongestModifiedName) return std::nullopt;
        packed = packed << 8 | static_cast<unsigned char>(name[length]);
    }
    if (packed == packedName("kUP")) return kAlone;
    if (packed == packedName("kDN")) return kAlone + 1;
    const char modifier = name[length - 1];
    if (modifier < kLowestModifier || modifier > kHighestModifier) return std::nullopt;
    const std::uint64_t base = packed >> 8;
    for (std::size_t i = 0; i < std::size(kModifiedKeys); ++i) {
        if (kModifiedKeys[i].capability == base) {
            return i * kModifiers + static_cast<std::size_t>(modifier - kLowestModifier);
        }
    }
    return std::nullopt;
}

// The key of a modified key by its rank.
Key modifiedKey(std::size_t rank) {
    if (rank >= kAlone) return Key::named(kModifiedKeys[rank - kAlone].key);
    return Key::named(kModifiedKeys[rank / kModifiers].key);
}

bool present(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != 0;
}

// The places that hold a key that is taken, in their order, each with its
// key: what the loader reads, without going past the places that hold none.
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

// The key capabilities of the entry that setupterm has just loaded: the
// standard ones in the order of their places, then xterm's modified keys
// in the order of their ranks. The sequences are seen where they lie in the
// entry, which `holder` keeps loaded.
KeySequences loadedKeys(std::shared_ptr<const void> holder) {
    const TERMTYPE& entry = loadedEntry();
    KeySequences keys(std::move(holder));
    keys.reserve(kStandardKeyCount + kModifiedRanks);
    // The standard ones by their place, the way term.h's own names (key_up,
    // ...) reach the loaded entry, without a look-up by name.
    const std::size_t standardStrings = entry.num_Strings - entry.ext_Strings;
    for (const PlacedKey& k : kPlacedKeys) {
        if (k.place < standardStrings && present(entry.Strings[k.place])) keys.add(entry.Strings[k.place], k.key);
    }
    // xterm's modified keys, among the extended strings (whose names follow
    // those of the extended flags and numbers), each at its rank.
    const char* modified[kModifiedRanks] = {};
    const unsigned firstName = entry.ext_Booleans + entry.ext_Numbers;
    for (unsigned j = 0; j < entry.ext_Strings; ++j) {
        const char* value = entry.Strings[standardStrings + j];
        if (!present(value)) continue;
        if (const auto rank = modifiedKeyRank(entry.ext_Names[firstName + j])) modified[*rank] = value;
    }
    for (std::size_t rank = 0; rank < kModifiedRanks; ++rank) {
        if (modified[rank] != nullptr) keys.add(modified[rank], modifiedKey(rank));
    }
    return keys;
}

// A terminal's entry as loaded, kept for its keys, which are seen where
// they lie in it.
struct LoadedEntry {
    TERMINAL* entry = nullptr;
    explicit LoadedEntry(TERMINAL* loaded) : entry(loaded) {}
    LoadedEntry(const LoadedEntry&) = delete;
    LoadedEntry& operator=(const LoadedEntry&) = delete;
    ~LoadedEntry() {
        if (entry != nullptr) del_curterm(entry);
    }
};

// The keys of a loaded entry, which the list keeps loaded.
KeySequences keysOf(const std::shared_ptr<const LoadedEntry>& loaded) {
    if (loaded->entry == nullptr) return {};
    TERMINAL* before = set_curterm(loaded->entry);
    KeySequences keys = loadedKeys(loaded);
    set_curterm(before);
    return keys;
}

}  // namespace

std::vector<KeySequence> terminfoKeys(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return {};
    if (!loadEntry(term)) return {};
    auto loaded = std::make_shared<const LoadedEntry>(cur_term);
    set_curterm(nullptr);
    const KeySequences seen = keysOf(loaded);
    std::vector<KeySequence> keys;
    for (std::size_t i = 0; i < seen.size(); ++i) keys.push_back({std::string(seen.bytes(i)), seen.key(i)});
    return keys;
}

std::optional<TerminalDescription> terminfoDescription(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return std::nullopt;
    if (!loadEntry(term)) return std::nullopt;
    TerminalDescription description = loadedDescription(term);
    del_curterm(cur_term);
    return description;
}

namespace {

// The description for a TERM value, from its entry where it has one.
TerminalDescription describedBy(const char* term, std::optional<TerminalDescription> entry,
                                const std::vector<std::string>& entryDirectories) {
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        return plainLines(term && *term ? term : "", entry ? entry->bellSignal : "\a");
    }
    if (entry) return std::move(*entry);
    // An entry the terminfo library refuses as unusable (hard-copy, or
    // generic without cursor addressing) describes no screen: plain lines,
    // not the plain ANSI terminal taken for a name without an entry.
    if (std::strchr(term, '/') == nullptr && entryInstalled(term, entryDirectories)) {
        return plainLines(term, "\a");
    }
    TerminalDescription ansi = plainAnsiTerminal();
    ansi.name = term;
    return ansi;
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

TerminalDescription describeTerminal(const char* term, const std::vector<std::string>& entryDirectories) {
    return describedBy(term, term && *term ? terminfoDescription(term) : std::nullopt, entryDirectories);
}

TerminalEntry readTerminalEntry(const char* term, const std::vector<std::string>& entryDirectories) {
    const std::string name = term ? term : "";
    std::optional<TerminalDescription> entry;
    TERMINAL* loadedEntry = nullptr;
    if (!name.empty() && name.find('/') == std::string::npos && loadEntry(name)) {
        entry = loadedDescription(name);
        loadedEntry = cur_term;
        set_curterm(nullptr);
    }
    auto loaded = std::make_shared<const LoadedEntry>(loadedEntry);
    return {describedBy(term, std::move(entry), entryDirectories), [loaded] { return keysOf(loaded); }};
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
