#include "terminfo.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cctype>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cp437.h"

#include <term.h>  // last: it defines a macro for every capability name

namespace rvt {

namespace {

std::string stringCapability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

bool flagCapability(const char* name) { return tigetflag(name) > 0; }

int numberCapability(const char* name) {
    const int value = tigetnum(name);
    return value < 0 ? 0 : value;
}

// The capabilities of the terminal that setupterm has just loaded.
TerminalDescription loadedDescription(const std::string& term) {
    TerminalDescription t;
    t.name = term;
    t.automaticMargins = flagCapability("am");
    t.backColourErase = flagCapability("bce");
    t.xtermLike = flagCapability("XT");
    t.colours = numberCapability("colors");
    t.directColour = flagCapability("RGB") || t.colours >= (1 << 24);
    t.noColourVideo = numberCapability("ncv");
    t.movesInAttributes = flagCapability("msgr");
    t.cursorAddress = stringCapability("cup");
    t.columnAddress = stringCapability("hpa");
    t.rowAddress = stringCapability("vpa");
    t.cursorHome = stringCapability("home");
    t.carriageReturn = stringCapability("cr");
    t.cursorRight = stringCapability("cuf1");
    t.parmRight = stringCapability("cuf");
    t.cursorLeft = stringCapability("cub1");
    t.parmLeft = stringCapability("cub");
    t.cursorDown = stringCapability("cud1");
    t.parmDown = stringCapability("cud");
    t.cursorUp = stringCapability("cuu1");
    t.parmUp = stringCapability("cuu");
    t.saveCursor = stringCapability("sc");
    t.restoreCursor = stringCapability("rc");
    t.hideCursor = stringCapability("civis");
    t.showCursor = stringCapability("cnorm");
    t.marginsOff = stringCapability("rmam");
    t.marginsOn = stringCapability("smam");
    t.setForeground = stringCapability("setaf");
    t.setBackground = stringCapability("setab");
    t.setRgbForeground = stringCapability("setrgbf");
    t.setRgbBackground = stringCapability("setrgbb");
    t.bold = stringCapability("bold");
    t.blink = stringCapability("blink");
    t.reverse = stringCapability("rev");
    t.underline = stringCapability("smul");
    t.attributesOff = stringCapability("sgr0");
    t.eraseCharacters = stringCapability("ech");
    t.clearToLineEnd = stringCapability("el");
    t.clearToScreenEnd = stringCapability("ed");
    t.clearScreen = stringCapability("clear");
    t.repeatCharacter = stringCapability("rep");
    t.insertCharacter = stringCapability("ich1");
    t.parmInsert = stringCapability("ich");
    t.enterInsert = stringCapability("smir");
    t.exitInsert = stringCapability("rmir");
    t.lineDrawingPairs = stringCapability("acsc");
    t.enterLineDrawing = stringCapability("smacs");
    t.exitLineDrawing = stringCapability("rmacs");
    t.enableLineDrawing = stringCapability("enacs");
    t.bellSignal = stringCapability("bel");
    // A hard-copy or generic entry cannot address a screen.
    if (flagCapability("hc") || flagCapability("gn")) t.cursorAddress.clear();
    return t;
}

// The key a key capability stands for; none for a capability whose
// sequence is no key press.
std::optional<Key> keyOfCapability(std::string_view name) {
    struct Named {
        std::string_view capability;
        KeyName key;
    };
    // The plain keys, their shifted forms, and xterm's modified forms (their
    // names end in the modifier's number, 3 to 7).
    static constexpr Named kNamed[] = {
        {"kcuu1", KeyName::Up},     {"kcud1", KeyName::Down},   {"kcub1", KeyName::Left},
        {"kcuf1", KeyName::Right},  {"khome", KeyName::Home},   {"kend", KeyName::End},
        {"kpp", KeyName::PageUp},   {"knp", KeyName::PageDown}, {"kich1", KeyName::Insert},
        {"kdch1", KeyName::Delete}, {"kcbt", KeyName::BackTab}, {"kb2", KeyName::Centre},
        {"kri", KeyName::Up},       {"kind", KeyName::Down},    {"kLFT", KeyName::Left},
        {"kRIT", KeyName::Right},   {"kHOM", KeyName::Home},    {"kEND", KeyName::End},
        {"kPRV", KeyName::PageUp},  {"kNXT", KeyName::PageDown}, {"kIC", KeyName::Insert},
        {"kDC", KeyName::Delete},   {"kUP", KeyName::Up},       {"kDN", KeyName::Down},
    };
    // Mouse reports are never asked for; their lead-in is no key.
    if (name == "kmous") return std::nullopt;
    std::string_view base = name;
    if (base.size() > 3 && base.back() >= '3' && base.back() <= '7' && std::isupper(static_cast<unsigned char>(base[1]))) {
        base.remove_suffix(1);
    }
    for (const Named& n : kNamed) {
        if (n.capability == base) return Key::named(n.key);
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

// The names of xterm's modified cursor and editing keys, which its entries
// add beside the standard capabilities.
std::vector<std::string> modifiedKeyNames() {
    std::vector<std::string> names;
    for (const char* base : {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"}) {
        for (char modifier = '3'; modifier <= '7'; ++modifier) names.push_back(std::string(base) + modifier);
    }
    names.push_back("kUP");
    names.push_back("kDN");
    return names;
}

// The key capabilities of the entry that setupterm has just loaded.
std::vector<KeySequence> loadedKeys() {
    std::vector<KeySequence> keys;
    auto add = [&keys](const char* name) {
        std::string bytes = stringCapability(name);
        if (bytes.empty()) return;
        if (auto key = keyOfCapability(name)) keys.push_back({std::move(bytes), *key});
    };
    // The standard key capabilities by their index, the way term.h's own
    // names (key_up, ...) reach the loaded entry, without a look-up by name.
    for (int i = 0; strnames[i] != nullptr; ++i) {
        if (strnames[i][0] != 'k') continue;
        const char* value = CUR Strings[i];
        if (value == nullptr || value == reinterpret_cast<const char*>(-1) || *value == 0) continue;
        if (auto key = keyOfCapability(strnames[i])) keys.push_back({value, *key});
    }
    for (const std::string& name : modifiedKeyNames()) add(name.c_str());
    return keys;
}

}  // namespace

std::vector<KeySequence> terminfoKeys(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return {};
    int status = 0;
    if (setupterm(term.c_str(), -1, &status) != 0 || status != 1) return {};
    std::vector<KeySequence> keys = loadedKeys();
    del_curterm(cur_term);
    return keys;
}


std::optional<TerminalDescription> terminfoDescription(const std::string& term) {
    if (term.empty() || term.find('/') != std::string::npos) return std::nullopt;
    int status = 0;
    // No descriptor: the entry alone is wanted, not the size of a terminal.
    if (setupterm(term.c_str(), -1, &status) != 0 || status != 1) return std::nullopt;
    TerminalDescription description = loadedDescription(term);
    del_curterm(cur_term);
    return description;
}

namespace {

// The description for a TERM value, from its entry where it has one.
TerminalDescription describedBy(const char* term, std::optional<TerminalDescription> entry) {
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        TerminalDescription dumb;
        dumb.name = term && *term ? term : "";
        dumb.bellSignal = entry ? entry->bellSignal : "\a";
        return dumb;
    }
    if (entry) return std::move(*entry);
    TerminalDescription ansi = plainAnsiTerminal();
    ansi.name = term;
    return ansi;
}

// This program's terminal: its description, and the entry it came from,
// kept until the keys are taken from it, so that the entry is read once.
struct ThisTerminal {
    TerminalDescription description;
    TERMINAL* entry = nullptr;  // the loaded entry, until the keys are taken
};

ThisTerminal& thisTerminalEntry() {
    static ThisTerminal loaded = [] {
        const char* term = std::getenv("TERM");
        const std::string name = term ? term : "";
        ThisTerminal t;
        std::optional<TerminalDescription> entry;
        int status = 0;
        if (!name.empty() && name.find('/') == std::string::npos && setupterm(name.c_str(), -1, &status) == 0 &&
            status == 1) {
            entry = loadedDescription(name);
            t.entry = cur_term;
            set_curterm(nullptr);
        }
        t.description = describedBy(term, std::move(entry));
        return t;
    }();
    return loaded;
}

}  // namespace

TerminalDescription describeTerminal(const char* term) {
    return describedBy(term, term && *term ? terminfoDescription(term) : std::nullopt);
}

const TerminalDescription& thisTerminal() { return thisTerminalEntry().description; }

const std::vector<KeySequence>& thisTerminalKeys() {
    static const std::vector<KeySequence> keys = [] {
        ThisTerminal& t = thisTerminalEntry();
        if (t.entry == nullptr) return std::vector<KeySequence>{};
        TERMINAL* before = set_curterm(t.entry);
        std::vector<KeySequence> found = loadedKeys();
        set_curterm(before);
        del_curterm(t.entry);
        t.entry = nullptr;
        return found;
    }();
    return keys;
}

namespace {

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

const LocaleCharacters& localeCharacters() {
    static const LocaleCharacters characters = [] {
        LocaleCharacters c = asciiCharacters();
        // The locale in force is named by the first of these that is set;
        // where its name says UTF-8, nothing of it needs loading.
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* name = std::getenv(variable);
            if (name == nullptr || *name == '\0') continue;
            if (namesUtf8(name)) {
                c.utf8 = true;
                return c;
            }
            break;
        }
        // The user's character set is looked at, then the program goes on in
        // the C locale, so that nothing else changes with it.
        const char* before = setlocale(LC_CTYPE, nullptr);
        const std::string saved = before ? before : "C";
        if (setlocale(LC_CTYPE, "") == nullptr) return c;
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
            c.utf8 = true;
        } else {
            for (int code = 0; code < 256; ++code) {
                const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
                if (glyph < 0x80) continue;
                char bytes[MB_LEN_MAX];
                mbstate_t state{};
                const std::size_t n = wcrtomb(bytes, static_cast<wchar_t>(glyph), &state);
                if (n != static_cast<std::size_t>(-1) && n > 0) c.narrow[static_cast<std::size_t>(code)].assign(bytes, n);
            }
        }
        setlocale(LC_CTYPE, saved.c_str());
        return c;
    }();
    return characters;
}

}  // namespace rvt
