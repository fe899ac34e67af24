#include "terminfo.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/auxv.h>
#include <wchar.h>

#include <unistd.h>

#include <cctype>
#include <algorithm>
#include <climits>
#include <optional>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include "console/cp437.h"

// Only for the places it gives the capabilities (no function of the terminfo
// library reads the entry); last: it defines a macro for every capability name.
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

// The extended capabilities a description takes of one kind, by name, and
// their ranks in an entry, found in one pass over its names of that kind.
template <std::size_t Most>
struct ExtendedLookup {
    std::array<const char*, Most> names{};
    std::array<std::optional<std::size_t>, Most> ranks{};
    std::size_t count = 0;

    // The index of the name among those looked for.
    std::size_t add(const char* name) {
        names[count] = name;
        return count++;
    }
    template <typename Entry>
    void find(const Entry& entry, CapabilityKind kind) {
        if (count > 0) entry.extendedRanks(kind, {names.data(), count}, {ranks.data(), count});
    }
};

// One for each row of a capability table that is an extended capability,
// with room for `more` besides.
template <typename Table, std::size_t More = 0>
using ExtendedLookupFor = ExtendedLookup<std::tuple_size_v<Table> + More>;

}  // namespace

ProcessRights processRights() {
    return getauxval(AT_SECURE) != 0 ? ProcessRights::Elevated : ProcessRights::TheUsersOwn;
}

std::vector<std::string> terminfoDirectories(const char* terminfo, const char* home, const char* listed,
                                             ProcessRights rights) {
    // The system's directories, the first of which also stands for an empty
    // directory of TERMINFO_DIRS (the terminfo library's compiled-in list).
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

// term.h names each standard capability by its place (key_up is
// `CUR Strings[87]`); with CUR standing for tables that give back the place
// they are indexed with, the same names give the places at compile time.
struct PlaceOf {
    constexpr std::size_t operator[](std::size_t place) const { return place; }
};
struct Places {
    PlaceOf Booleans, Strings;
};
constexpr Places kPlaces{};
#pragma push_macro("CUR")
#undef CUR
#define CUR kPlaces.

// The flags of an entry that the terminfo library refuses.
constexpr std::size_t kHardCopyPlace = hard_copy;
constexpr std::size_t kGenericTypePlace = generic_type;

// The reader knows the standard capabilities that the library knows.
static_assert(kStandardFlags == BOOLCOUNT && kStandardNumbers == NUMCOUNT && kStandardStrings == STRCOUNT);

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

bool present(const char* value) { return value != nullptr && *value != 0; }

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

// The key list and the description from an entry of any kind: made the same
// way from a compiled entry, read directly, and from any other entry.
template <typename Entry>
KeySequences keysFrom(const Entry& entry, std::shared_ptr<const void> holder) {
    KeySequences keys(std::move(holder));
    keys.reserve(kStandardKeyCount + kModifiedRanks);
    // The standard ones in the order of their places.
    for (const PlacedKey& k : kPlacedKeys) {
        const char* value = entry.string(k.place);
        if (present(value)) keys.add(value, k.key);
    }
    // xterm's modified keys, among the extended strings, in the order of
    // their ranks.
    const char* modified[kModifiedRanks] = {};
    const std::size_t extended = entry.extendedCount(CapabilityKind::String);
    for (std::size_t j = 0; j < extended; ++j) {
        const char* value = entry.extendedString(j);
        if (!present(value)) continue;
        if (const auto rank = modifiedKeyRank(entry.extendedName(CapabilityKind::String, j))) modified[*rank] = value;
    }
    for (std::size_t rank = 0; rank < kModifiedRanks; ++rank) {
        if (modified[rank] != nullptr) keys.add(modified[rank], modifiedKey(rank));
    }
    return keys;
}

template <typename Entry>
TerminalDescription descriptionFrom(const std::string& term, const Entry& entry) {
    TerminalDescription t;
    t.name = term;
    // The standard capabilities by their places; the extended ones by their
    // ranks, looked up kind by kind (RGB, read for the direct colour below,
    // with the flags).
    ExtendedLookupFor<decltype(kFlagCapabilities), 1> flags;
    ExtendedLookupFor<decltype(kNumberCapabilities)> numbers;
    ExtendedLookupFor<decltype(kStringCapabilities)> strings;
    for (const auto& c : kFlagCapabilities) {
        if (c.place == kExtended) flags.add(c.name);
    }
    const std::size_t rgb = flags.add("RGB");
    for (const auto& c : kNumberCapabilities) {
        if (c.place == kExtended) numbers.add(c.name);
    }
    for (const auto& c : kStringCapabilities) {
        if (c.place == kExtended) strings.add(c.name);
    }
    flags.find(entry, CapabilityKind::Flag);
    numbers.find(entry, CapabilityKind::Number);
    strings.find(entry, CapabilityKind::String);

    std::size_t extended = 0;
    for (const auto& c : kFlagCapabilities) {
        if (c.place != kExtended) {
            t.*c.member = entry.flag(c.place);
        } else {
            const std::optional<std::size_t> rank = flags.ranks[extended++];
            t.*c.member = rank && entry.extendedFlag(*rank);
        }
    }
    extended = 0;
    for (const auto& c : kNumberCapabilities) {
        int value = -1;
        if (c.place != kExtended) {
            value = entry.number(c.place);
        } else if (const std::optional<std::size_t> rank = numbers.ranks[extended++]) {
            value = entry.extendedNumber(*rank);
        }
        t.*c.member = value < 0 ? 0 : value;
    }
    extended = 0;
    for (const auto& c : kStringCapabilities) {
        const char* value = nullptr;
        if (c.place != kExtended) {
            value = entry.string(c.place);
        } else if (const std::optional<std::size_t> rank = strings.ranks[extended++]) {
            value = entry.extendedString(*rank);
        }
        if (value != nullptr) t.*c.member = value;
    }
    // 24-bit colour: the entry says so (RGB), or counts 2^24 colours.
    t.directColour = (flags.ranks[rgb] && entry.extendedFlag(*flags.ranks[rgb])) || t.colours >= (1 << 24);
    dropUnexpandable(t);
    return t;
}

}  // namespace

KeySequences entryKeys(const EntryCapabilities& entry, std::shared_ptr<const void> holder) {
    return keysFrom(entry, std::move(holder));
}

KeySequences entryKeys(const CompiledEntry& entry, std::shared_ptr<const void> holder) {
    return keysFrom(entry, std::move(holder));
}

TerminalDescription entryDescription(const std::string& term, const EntryCapabilities& entry) {
    return descriptionFrom(term, entry);
}

TerminalDescription entryDescription(const std::string& term, const CompiledEntry& entry) {
    return descriptionFrom(term, entry);
}

bool refusedAsUnusable(const EntryCapabilities& entry) {
    // A hard-copy or generic entry cannot address a screen.
    return entry.flag(kHardCopyPlace) || entry.flag(kGenericTypePlace);
}

namespace {

// The directories this process's environment names.
std::vector<std::string> environmentDirectories() {
    return terminfoDirectories(std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS"));
}

// The usable entry of a terminal type in the directories: none for one
// without an entry or with one the terminfo library refuses.
std::optional<CompiledEntry> usableEntry(const std::string& term, const std::vector<std::string>& directories) {
    std::optional<CompiledEntry> entry = findCompiledEntry(term, directories);
    if (entry && refusedAsUnusable(*entry)) return std::nullopt;
    return entry;
}

}  // namespace

std::vector<KeySequence> terminfoKeys(const std::string& term) {
    const std::optional<CompiledEntry> entry = usableEntry(term, environmentDirectories());
    if (!entry) return {};
    const KeySequences seen = entryKeys(*entry, nullptr);
    std::vector<KeySequence> keys;
    for (std::size_t i = 0; i < seen.size(); ++i) keys.push_back({std::string(seen.bytes(i)), seen.key(i)});
    return keys;
}

std::optional<TerminalDescription> terminfoDescription(const std::string& term) {
    const std::optional<CompiledEntry> entry = usableEntry(term, environmentDirectories());
    if (!entry) return std::nullopt;
    return entryDescription(term, *entry);
}

namespace {

// What the search found for a TERM value.
enum class EntryFound {
    None,     // no file of that name holds an entry
    Usable,
    Refused,  // an entry the terminfo library refuses as unusable
};

// The description for a TERM value, from its entry where it has a usable
// one (made where it is returned, never moved).
TerminalDescription describedBy(const char* term, const CompiledEntry* entry, EntryFound found) {
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") {
        return plainLines(term && *term ? term : "", entry ? entryDescription(term, *entry).bellSignal : "\a");
    }
    if (entry) return entryDescription(term, *entry);
    // An entry the terminfo library refuses as unusable (hard-copy, or
    // generic without cursor addressing) describes no screen: plain lines,
    // not the plain ANSI terminal taken for a name without an entry.
    if (found == EntryFound::Refused) return plainLines(term, "\a");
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
    return readTerminalEntry(term, entryDirectories).description;
}

TerminalEntry readTerminalEntry(const char* term, const std::vector<std::string>& entryDirectories) {
    EntryFound found = EntryFound::None;
    // The entry stays loaded for its keys, which lie in it.
    std::shared_ptr<const CompiledEntry> loaded;
    if (term != nullptr && *term != '\0') {
        if (std::optional<CompiledEntry> entry = findCompiledEntry(term, entryDirectories)) {
            if (refusedAsUnusable(*entry)) {
                found = EntryFound::Refused;
            } else {
                found = EntryFound::Usable;
                loaded = std::make_shared<const CompiledEntry>(std::move(*entry));
            }
        }
    }
    return {describedBy(term, loaded.get(), found),
            [loaded] { return loaded ? entryKeys(*loaded, loaded) : KeySequences{}; }};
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
