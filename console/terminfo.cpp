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

// A capability name of up to eight characters as one number, so that the
// key table is searched by comparing numbers, not texts.
constexpr std::uint64_t packedName(std::string_view name) {
    std::uint64_t packed = 0;
    for (const char c : name) packed = packed << 8 | static_cast<unsigned char>(c);
    return packed;
}
constexpr std::size_t kLongestPackedName = sizeof(std::uint64_t);

// The key a key capability stands for; none for a capability whose
// sequence is no key press.
std::optional<Key> keyOfCapability(std::string_view name) {
    struct Named {
        std::uint64_t capability;
        KeyName key;
    };
    // The plain keys, their shifted forms, and xterm's modified forms (their
    // names end in the modifier's number, 3 to 7).
    static constexpr Named kNamed[] = {
        {packedName("kcuu1"), KeyName::Up},     {packedName("kcud1"), KeyName::Down},
        {packedName("kcub1"), KeyName::Left},   {packedName("kcuf1"), KeyName::Right},
        {packedName("khome"), KeyName::Home},   {packedName("kend"), KeyName::End},
        {packedName("kpp"), KeyName::PageUp},   {packedName("knp"), KeyName::PageDown},
        {packedName("kich1"), KeyName::Insert}, {packedName("kdch1"), KeyName::Delete},
        {packedName("kcbt"), KeyName::BackTab}, {packedName("kb2"), KeyName::Centre},
        {packedName("kri"), KeyName::Up},       {packedName("kind"), KeyName::Down},
        {packedName("kLFT"), KeyName::Left},    {packedName("kRIT"), KeyName::Right},
        {packedName("kHOM"), KeyName::Home},    {packedName("kEND"), KeyName::End},
        {packedName("kPRV"), KeyName::PageUp},  {packedName("kNXT"), KeyName::PageDown},
        {packedName("kIC"), KeyName::Insert},   {packedName("kDC"), KeyName::Delete},
        {packedName("kUP"), KeyName::Up},       {packedName("kDN"), KeyName::Down},
    };
    // Mouse reports are never asked for; their lead-in is no key.
    if (name == "kmous") return std::nullopt;
    // The keypad's Enter is Enter, as on the PC's keyboard.
    if (name == "kent") return kEnterKey;
    std::string_view base = name;
    if (base.size() > 3 && base.back() >= '3' && base.back() <= '7' && base[1] >= 'A' && base[1] <= 'Z') {
        base.remove_suffix(1);
    }
    if (base.size() <= kLongestPackedName) {
        const std::uint64_t packed = packedName(base);
        for (const Named& n : kNamed) {
            if (n.capability == packed) return Key::named(n.key);
        }
    }
    if (name.size() > 2 && name.substr(0, 2) == "kf") {
        int number = 0;
        for (const char c : name.substr(2)) {
            if (c < '0' || c > '9') return Key::other();
            number = number * 10 + (c - '0');
        }
        if (number >= 1 && number <= 63) return Key::function(number);
    }
    return Key::other();
}

// Where a key capability of xterm's entries comes among the modified cursor
// and editing keys taken from an entry: each of these with the modifiers 3
// to 7 (kUP3 ... kUP7, kDN3, ...), then kUP and kDN alone. None for any
// other name.
std::optional<std::size_t> modifiedKeyRank(std::string_view name) {
    static constexpr std::string_view kModified[] = {"kUP", "kDN",  "kLFT", "kRIT", "kHOM",
                                                     "kEND", "kPRV", "kNXT", "kIC",  "kDC"};
    constexpr std::size_t kModifiers = 5;
    constexpr std::size_t kAlone = std::size(kModified) * kModifiers;
    if (name == "kUP") return kAlone;
    if (name == "kDN") return kAlone + 1;
    if (name.size() < 2 || name.back() < '3' || name.back() > '7') return std::nullopt;
    const std::string_view base = name.substr(0, name.size() - 1);
    for (std::size_t i = 0; i < std::size(kModified); ++i) {
        if (kModified[i] == base) return i * kModifiers + static_cast<std::size_t>(name.back() - '3');
    }
    return std::nullopt;
}

// The key capabilities of the entry that setupterm has just loaded.
std::vector<KeySequence> loadedKeys() {
    std::vector<KeySequence> keys;
    const TERMTYPE& entry = loadedEntry();
    auto present = [](const char* value) {
        return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != 0;
    };
    // The standard key capabilities by their place, the way term.h's own
    // names (key_up, ...) reach the loaded entry, without a look-up by name.
    for (int i = 0; strnames[i] != nullptr; ++i) {
        if (strnames[i][0] != 'k') continue;
        const char* value = entry.Strings[i];
        if (!present(value)) continue;
        if (auto key = keyOfCapability(strnames[i])) keys.push_back({value, *key});
    }
    // xterm's modified keys, among the extended strings (whose names follow
    // those of the extended flags and numbers), in their rank's order.
    struct Modified {
        std::size_t rank;
        const char* name;
        const char* value;
    };
    std::vector<Modified> modified;
    const unsigned firstName = entry.ext_Booleans + entry.ext_Numbers;
    const unsigned firstValue = entry.num_Strings - entry.ext_Strings;
    for (unsigned j = 0; j < entry.ext_Strings; ++j) {
        const char* name = entry.ext_Names[firstName + j];
        const char* value = entry.Strings[firstValue + j];
        if (!present(value)) continue;
        if (const auto rank = modifiedKeyRank(name)) modified.push_back({*rank, name, value});
    }
    std::sort(modified.begin(), modified.end(), [](const Modified& a, const Modified& b) { return a.rank < b.rank; });
    for (const Modified& m : modified) {
        if (auto key = keyOfCapability(m.name)) keys.push_back({m.value, *key});
    }
    return keys;
}

}  // namespace

std::vector<KeySequence> terminfoKeys(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return {};
    if (!loadEntry(term)) return {};
    std::vector<KeySequence> keys = loadedKeys();
    del_curterm(cur_term);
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

// A terminal's entry as loaded, until its keys are taken from it.
struct LoadedEntry {
    TERMINAL* entry = nullptr;
    std::optional<std::vector<KeySequence>> keys;
    LoadedEntry() = default;
    LoadedEntry(const LoadedEntry&) = delete;
    LoadedEntry& operator=(const LoadedEntry&) = delete;
    ~LoadedEntry() {
        if (entry != nullptr) del_curterm(entry);
    }
    const std::vector<KeySequence>& takeKeys() {
        if (!keys) {
            keys.emplace();
            if (entry != nullptr) {
                TERMINAL* before = set_curterm(entry);
                *keys = loadedKeys();
                set_curterm(before);
                del_curterm(entry);
                entry = nullptr;
            }
        }
        return *keys;
    }
};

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
    auto loaded = std::make_shared<LoadedEntry>();
    std::optional<TerminalDescription> entry;
    if (!name.empty() && name.find('/') == std::string::npos && loadEntry(name)) {
        entry = loadedDescription(name);
        loaded->entry = cur_term;
        set_curterm(nullptr);
    }
    return {describedBy(term, std::move(entry), entryDirectories), [loaded] { return loaded->takeKeys(); }};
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
            if (n != static_cast<std::size_t>(-1) && n > 0) c.narrow[static_cast<std::size_t>(code)].assign(bytes, n);
        }
    }
    setlocale(LC_CTYPE, saved.c_str());
    return c;
}

}  // namespace rvt
