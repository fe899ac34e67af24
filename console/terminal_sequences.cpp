#include "terminal_sequences.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace rvt {

namespace {

// The 24-bit colour sequences of ECMA-48, which a terminal announces by
// COLORTERM=truecolor where its entry has no such capability.
constexpr char kRgbForeground[] = "\x1b[38;2;%p1%d;%p2%d;%p3%dm";
constexpr char kRgbBackground[] = "\x1b[48;2;%p1%d;%p2%d;%p3%dm";

const std::string kNone;

// Drops the padding specifications ($<5>, $<2*/>) that an expansion carries.
void dropPadding(std::string& expanded) {
    if (expanded.find("$<") == std::string::npos) return;
    std::string out;
    for (std::size_t i = 0; i < expanded.size(); ++i) {
        if (expanded[i] == '$' && i + 1 < expanded.size() && expanded[i + 1] == '<') {
            std::size_t end = i + 2;
            while (end < expanded.size() && (std::isdigit(static_cast<unsigned char>(expanded[end])) ||
                                             expanded[end] == '.' || expanded[end] == '*' || expanded[end] == '/')) {
                ++end;
            }
            if (end < expanded.size() && expanded[end] == '>') {
                i = end;
                continue;
            }
        }
        out.push_back(expanded[i]);
    }
    expanded = std::move(out);
}

// A capability whose parameters are numbers, filled in as the terminfo
// library's interpreter fills it in, without the library: its stack of
// numbers, constants (%{10}, %'c'), arithmetic, comparisons and logic,
// conditionals (%? %t %e %;), %i, and numbers written in decimal (%d) or as
// a character (%c, where the library writes a 0 as 0200). Each call of the
// library costs about as much as painting a row, and a screen asks for a
// few dozen colours and repeats. Nothing for a capability with any other
// part (strings, variables, formatted conversions, no %p at all, where the
// library takes the parameters otherwise), which the library expands.
using Parameters = std::array<int, 3>;
std::optional<std::string> expandNumbers(const std::string& capability, Parameters parameters, int passed) {
    constexpr int kStackSize = 20;  // as deep as the library's: a push beyond is lost, a pop beyond gives 0
    std::array<int, kStackSize> stack{};
    int depth = 0;
    auto push = [&](int value) {
        if (depth < kStackSize) stack[static_cast<std::size_t>(depth++)] = value;
    };
    auto pop = [&]() { return depth > 0 ? stack[static_cast<std::size_t>(--depth)] : 0; };
    // The arithmetic wraps as the library's does.
    auto wrap = [](long long value) { return static_cast<int>(static_cast<std::uint32_t>(value)); };
    std::string out;
    bool readsAParameter = false;
    const char* p = capability.c_str();
    // Past the %e or %; that ends a branch not taken (also at %e for the
    // one after a %t whose condition fails), nested conditionals skipped.
    auto skipBranch = [&p](bool stopAtElse) {
        int level = 0;
        for (++p; *p; ++p) {
            if (*p != '%') continue;
            ++p;
            if (*p == '?') {
                ++level;
            } else if (*p == ';') {
                if (level == 0) return;
                --level;
            } else if (*p == 'e' && stopAtElse && level == 0) {
                return;
            } else if (*p == 0) {
                return;
            }
        }
    };
    while (*p) {
        if (*p != '%') {
            out.push_back(*p++);
            continue;
        }
        ++p;
        switch (*p) {
            case '%': out.push_back('%'); break;
            case 'd': {
                std::array<char, std::numeric_limits<int>::digits10 + 2> digits{};
                const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), pop());
                out.append(digits.data(), written.ptr);
                break;
            }
            case 'c': {
                const int character = pop();
                out.push_back(static_cast<char>(character == 0 ? 0200 : character));
                break;
            }
            case 'p': {
                const int n = p[1] - '0';
                if (n < 1 || n > passed) return std::nullopt;
                push(parameters[static_cast<std::size_t>(n - 1)]);
                readsAParameter = true;
                ++p;
                break;
            }
            case '\'':
                if (p[1] == 0 || p[2] != '\'') return std::nullopt;
                push(static_cast<unsigned char>(p[1]));
                p += 2;
                break;
            case '{': {
                // A constant too large for a number is left to the library,
                // and not read on beyond that.
                long long value = 0;
                for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
                    value = value * 10 + (*p - '0');
                    if (value > std::numeric_limits<int>::max()) return std::nullopt;
                }
                if (*p != '}') return std::nullopt;
                push(static_cast<int>(value));
                break;
            }
            case 'i':
                ++parameters[0];
                ++parameters[1];
                break;
            case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
            case '=': case '<': case '>': case 'A': case 'O': {
                const long long y = pop(), x = pop();
                switch (*p) {
                    case '+': push(wrap(x + y)); break;
                    case '-': push(wrap(x - y)); break;
                    case '*': push(wrap(x * y)); break;
                    case '/': push(y == 0 ? 0 : wrap(x / y)); break;
                    case 'm': push(y == 0 ? 0 : wrap(x % y)); break;
                    case '&': push(wrap(x & y)); break;
                    case '|': push(wrap(x | y)); break;
                    case '^': push(wrap(x ^ y)); break;
                    case '=': push(x == y); break;
                    case '<': push(x < y); break;
                    case '>': push(x > y); break;
                    case 'A': push(x && y); break;
                    case 'O': push(x || y); break;
                }
                break;
            }
            case '!': push(!pop()); break;
            case '~': push(~pop()); break;
            case '?': case ';': break;
            case 't':
                if (!pop()) skipBranch(true);
                break;
            case 'e': skipBranch(false); break;
            default: return std::nullopt;
        }
        if (*p == 0) break;
        ++p;
    }
    if (!readsAParameter) return std::nullopt;
    // The library's expansion is a C string: a character whose byte is 0
    // (256 written by %c, say) ends it.
    if (const std::size_t end = out.find('\0'); end != std::string::npos) out.resize(end);
    dropPadding(out);
    return out;
}

// The expansion, by the interpreter above where it can, else by the library.
std::string filledIn(const std::string& capability, int p1) {
    if (auto fast = expandNumbers(capability, {p1, 0, 0}, 1)) return std::move(*fast);
    return expand(capability, p1);
}
std::string filledIn(const std::string& capability, int p1, int p2) {
    if (auto fast = expandNumbers(capability, {p1, p2, 0}, 2)) return std::move(*fast);
    return expand(capability, p1, p2);
}
std::string filledIn(const std::string& capability, int p1, int p2, int p3) {
    if (auto fast = expandNumbers(capability, {p1, p2, p3}, 3)) return std::move(*fast);
    return expand(capability, p1, p2, p3);
}

// Whether the entry's rep is its character written first and then a part
// that never names the character ("%p1%c ESC [ %p2%{1}%-%d b"): what
// follows the character is then the same for every character.
bool characterFirstForm(const std::string& repeat) {
    constexpr std::string_view kCharacterFirst = "%p1%c";
    return repeat.starts_with(kCharacterFirst) && repeat.find("%p1", kCharacterFirst.size()) == std::string::npos;
}

// The text of a plain form at `p` taken: a padding of terminfo ("$<5>",
// "$<2.5*/>"), which writes nothing, or a character as it stands ("%%" one
// '%') added to `text`. Past what it took; `p` itself where a parameter's
// form starts there.
const char* pastText(const char* p, std::string& text) {
    if (p[0] == '$' && p[1] == '<') {
        const char* end = p + 2;
        while ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/') ++end;
        if (*end == '>') return end + 1;
    }
    if (p[0] != '%') {
        text.push_back(p[0]);
        return p + 1;
    }
    if (p[1] == '%') {
        text.push_back('%');
        return p + 2;
    }
    return p;
}

}  // namespace

TerminalSequences::TerminalSequences(const TerminalDescription& terminal, bool rgbWithoutEntry) : ready_(terminal) {
    // The capabilities without parameters are sent as they are: their
    // padding goes now.
    for (const StringCapability& c : kStringCapabilities) {
        std::string& capability = ready_.*c.member;
        // Without padding (and without a byte 0, where a C string would
        // end) the capability already is what expand() makes of it.
        const bool changes = capability.find("$<") != std::string::npos || capability.find('\0') != std::string::npos;
        if (c.parameters == CapabilityParameters::None && changes) {
            capability = expand(capability);
        }
    }
    // A line feed as the way down would also return the carriage where the
    // terminal's line discipline adds one.
    if (ready_.cursorDown == "\n") ready_.cursorDown.clear();
    if (rgbWithoutEntry && !ready_.directColour && ready_.setRgbForeground.empty()) {
        ready_.setRgbForeground = kRgbForeground;
        ready_.setRgbBackground = kRgbBackground;
    }
    addressForm_ = plainFormOf(ready_.cursorAddress, 2);
    for (std::size_t k = 0; k < countedForms_.size(); ++k) {
        countedForms_[k] = plainFormOf(countedCapability(static_cast<Counted>(k)), 1);
    }
    repeatCharacterFirst_ = characterFirstForm(ready_.repeatCharacter);
    if (repeatCharacterFirst_) repeatTailForm_ = repeatTailFormOf(ready_.repeatCharacter.substr(std::string_view("%p1%c").size()));
}

void TerminalSequences::appendAddress(std::string& out, int row, int column) {
    // A plain form is filled in each time, with less work than looking it
    // up; another form is expanded once for each cell, since weighing a
    // move by its length also expands it.
    if (addressForm_.plain && addressForm_.numbers > 0) {
        addressForm_.fillIn(out, row - 1, column - 1);
        return;
    }
    out += expandedAddress(row, column);
}

const std::string& TerminalSequences::expandedAddress(int row, int column) {
    std::string& expanded = addresses_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
    if (expanded.empty()) expanded = filledIn(ready_.cursorAddress, row - 1, column - 1);
    return expanded;
}

std::string TerminalSequences::address(int row, int column) {
    std::string out;
    appendAddress(out, row, column);
    return out;
}

void TerminalSequences::appendCounted(std::string& out, Counted kind, int count) {
    if (count < 0 || count >= kCounts) return;  // no move or erase on the screen counts more
    const auto k = static_cast<std::size_t>(kind);
    const std::string& capability = countedCapability(kind);
    if (capability.empty()) return;
    if (countedForms_[k].plain && countedForms_[k].numbers > 0) {
        countedForms_[k].fillIn(out, count, 0);
        return;
    }
    const std::size_t key = k * kCounts + static_cast<std::size_t>(count);
    auto found = counted_.find(key);
    if (found == counted_.end()) found = counted_.emplace(key, filledIn(capability, count)).first;
    out += found->second;
}

std::string TerminalSequences::counted(Counted kind, int count) {
    std::string out;
    appendCounted(out, kind, count);
    return out;
}

const std::string& TerminalSequences::countedCapability(Counted kind) const {
    switch (kind) {
        case Counted::ColumnAddress: return ready_.columnAddress;
        case Counted::RowAddress: return ready_.rowAddress;
        case Counted::Right: return ready_.parmRight;
        case Counted::Left: return ready_.parmLeft;
        case Counted::Down: return ready_.parmDown;
        case Counted::Up: return ready_.parmUp;
        case Counted::EraseCharacters: return ready_.eraseCharacters;
        case Counted::Kinds: break;
    }
    return kNone;
}

const std::string& TerminalSequences::colour(const TerminalColour& colour, bool foreground) {
    const std::uint64_t key = (static_cast<std::uint64_t>(foreground) << 40) |
                              (static_cast<std::uint64_t>(colour.kind) << 32) | colour.value;
    const auto found = colours_.find(key);
    if (found != colours_.end()) return found->second;
    const std::string& indexed = foreground ? ready_.setForeground : ready_.setBackground;
    std::string sequence;
    switch (colour.kind) {
        case TerminalColour::Kind::Default:
            break;
        case TerminalColour::Kind::Indexed:
            sequence = filledIn(indexed, static_cast<int>(colour.value));
            break;
        case TerminalColour::Kind::Rgb:
            if (ready_.directColour && ready_.setRgbForeground.empty()) {
                sequence = filledIn(indexed, static_cast<int>(colour.value));
            } else {
                sequence = filledIn(foreground ? ready_.setRgbForeground : ready_.setRgbBackground,
                                  static_cast<int>((colour.value >> 16) & 0xFF),
                                  static_cast<int>((colour.value >> 8) & 0xFF), static_cast<int>(colour.value & 0xFF));
            }
            break;
    }
    return colours_.emplace(key, std::move(sequence)).first->second;
}

const std::string& TerminalSequences::repeat(unsigned char character, int count) {
    const int key = character << 8 | count;
    auto found = repeats_.find(key);
    if (found == repeats_.end()) found = repeats_.emplace(key, filledIn(ready_.repeatCharacter, character, count)).first;
    return found->second;
}

std::string TerminalSequences::repeatAfterGlyph(int count) {
    std::string out;
    appendRepeatAfterGlyph(out, count);
    return out;
}

void TerminalSequences::appendRepeatAfterGlyph(std::string& out, int count) {
    if (count < 0 || count >= kCounts || ready_.repeatCharacter.empty()) return;
    if (repeatTailForm_.plain) {
        repeatTailForm_.fillIn(out, 0, count);
        return;
    }
    out += expandedRepeatTail(count);
}

std::size_t TerminalSequences::repeatAfterGlyphLength(int count) {
    if (count < 0 || count >= kCounts || ready_.repeatCharacter.empty()) return 0;
    if (repeatTailForm_.plain) return repeatTailForm_.length(0, count);
    return expandedRepeatTail(count).size();
}

std::string_view TerminalSequences::expandedRepeatTail(int count) {
    std::uint16_t& at = repeatTailAt_[static_cast<std::size_t>(count)];
    if (at == 0) {
        std::string rest;
        // The entry's rep for two different characters: each must begin with
        // its character, and the rest must be the same.
        constexpr char kOne = 'a', kOther = 'Z';
        std::optional<std::string> one;
        // What follows the character cannot depend on it: one expansion
        // shows the rest, where the interpreter fills it in.
        if (repeatCharacterFirst_) one = expandNumbers(ready_.repeatCharacter, {kOne, count, 0}, 2);
        if (one) {
            if (one->size() > 1) rest = one->substr(1);
        } else {
            const std::string first = filledIn(ready_.repeatCharacter, kOne, count);
            const std::string other = filledIn(ready_.repeatCharacter, kOther, count);
            const bool characterFirst = first.size() > 1 && first.size() == other.size() && first[0] == kOne &&
                                        other[0] == kOther && first.compare(1, std::string::npos, other, 1) == 0;
            if (characterFirst) rest = first.substr(1);
        }
        // A part too long for its length's byte, or past what the places
        // can hold, is no repeat worth sending.
        constexpr std::size_t kLongest = std::numeric_limits<std::uint8_t>::max();
        if (rest.size() > kLongest) rest.clear();
        at = static_cast<std::uint16_t>(repeatTails_.size() + 1);
        repeatTails_.push_back(static_cast<char>(rest.size()));
        repeatTails_ += rest;
    }
    const std::size_t start = at - 1u;
    return std::string_view(repeatTails_).substr(start + 1, static_cast<unsigned char>(repeatTails_[start]));
}

TerminalSequences::PlainForm TerminalSequences::plainFormOf(const std::string& capability, int passed) {
    // One pass in the order in which the library's interpreter fills the
    // form in: %i adds one to both parameters from where it stands; padding
    // writes nothing.
    PlainForm form;
    int added = 0;
    const char* p = capability.c_str();
    constexpr std::size_t kLongestText = std::numeric_limits<std::uint8_t>::max();
    while (*p) {
        if (const char* after = pastText(p, form.text); after != p) {
            p = after;
        } else if (p[1] == 'i') {
            ++added;
            p += 2;
        } else if (p[1] == 'p' && (p[2] == '1' || p[2] == '2') && p[2] - '0' <= passed && p[3] == '%' && p[4] == 'd' &&
                   form.numbers < PlainForm::kMostNumbers && added <= std::numeric_limits<std::uint8_t>::max() &&
                   form.text.size() <= kLongestText) {
            const auto n = static_cast<std::size_t>(form.numbers++);
            form.at[n] = static_cast<std::uint8_t>(form.text.size());
            form.parameter[n] = static_cast<std::uint8_t>(p[2] - '1');
            form.added[n] = static_cast<std::int16_t>(added);
            p += 5;
        } else {
            return PlainForm{};  // another form, which only its expansion measures
        }
    }
    // A text longer than a byte's count is left to the expansion too.
    if (form.text.size() > kLongestText) return PlainForm{};
    form.plain = true;
    return form;
}

TerminalSequences::PlainForm TerminalSequences::repeatTailFormOf(const std::string& rest) {
    // Text, padding and "%%" as in plainFormOf; each number the count (%p2)
    // written in decimal, less or more a constant first.
    PlainForm form;
    const char* p = rest.c_str();
    // Short enough that the part, numbers and all, is never too long to
    // keep (see expandedRepeatTail).
    constexpr std::size_t kDigits = std::numeric_limits<int>::digits10 + 2;
    constexpr std::size_t kLongestText = std::numeric_limits<std::uint8_t>::max() - PlainForm::kMostNumbers * kDigits;
    constexpr int kLargestConstant = 1000;
    while (*p) {
        if (const char* after = pastText(p, form.text); after != p) {
            p = after;
            continue;
        }
        if (std::string_view(p).substr(0, 3) != "%p2" || form.numbers == PlainForm::kMostNumbers ||
            form.text.size() > kLongestText) {
            return PlainForm{};
        }
        p += 3;
        int offset = 0;
        if (std::string_view(p).substr(0, 2) == "%{") {
            // %{k}%- or %{k}%+: the constant taken from or added to the count.
            int constant = 0;
            for (p += 2; *p >= '0' && *p <= '9' && constant <= kLargestConstant; ++p) constant = constant * 10 + (*p - '0');
            if (constant > kLargestConstant || p[0] != '}' || p[1] != '%' || (p[2] != '-' && p[2] != '+')) return PlainForm{};
            offset = p[2] == '-' ? -constant : constant;
            p += 3;
        }
        if (std::string_view(p).substr(0, 2) != "%d") return PlainForm{};
        p += 2;
        const auto n = static_cast<std::size_t>(form.numbers++);
        form.at[n] = static_cast<std::uint8_t>(form.text.size());
        form.parameter[n] = 1;
        form.added[n] = static_cast<std::int16_t>(offset);
    }
    if (form.text.size() > kLongestText) return PlainForm{};
    form.plain = true;
    return form;
}

std::size_t TerminalSequences::PlainForm::length(int p1, int p2) const {
    auto digits = [](long value) {
        std::size_t n = value < 0 ? 2 : 1;  // a minus sign
        for (unsigned long rest = static_cast<unsigned long>(value < 0 ? -value : value); rest >= 10; rest /= 10) ++n;
        return n;
    };
    const int parameters[2] = {p1, p2};
    std::size_t total = text.size();
    for (std::size_t n = 0; n < static_cast<std::size_t>(numbers); ++n) {
        total += digits(static_cast<long>(parameters[parameter[n]]) + added[n]);
    }
    return total;
}

void TerminalSequences::PlainForm::fillIn(std::string& out, int p1, int p2) const {
    // Made in place and sent in one piece: the text is at most a byte's
    // count long (plainFormOf), each number at most an int's digits.
    constexpr std::size_t kDigits = std::numeric_limits<int>::digits10 + 2;
    std::array<char, std::numeric_limits<std::uint8_t>::max() + kMostNumbers * kDigits + 1> filled;
    const int parameters[2] = {p1, p2};
    std::size_t from = 0, size = 0;
    for (std::size_t n = 0; n < static_cast<std::size_t>(numbers); ++n) {
        // A few bytes each: copied one by one rather than by a call.
        for (; from < at[n]; ++from) filled[size++] = text[from];
        // The number as the library's %d writes it: an int, wrapping.
        const int value = static_cast<int>(static_cast<unsigned>(parameters[parameter[n]]) + added[n]);
        size = static_cast<std::size_t>(std::to_chars(filled.data() + size, filled.data() + size + kDigits, value).ptr -
                                        filled.data());
    }
    for (; from < text.size(); ++from) filled[size++] = text[from];
    out.append(filled.data(), size);
}

std::size_t TerminalSequences::addressLength(int row, int column) {
    if (!addressForm_.plain) return expandedAddress(row, column).size();
    return addressForm_.length(row - 1, column - 1);
}

std::size_t TerminalSequences::measuredLength(Counted kind, int count) {
    const PlainForm& form = countedForms_[static_cast<std::size_t>(kind)];
    if (!form.plain) return counted(kind, count).size();
    return countedCapability(kind).empty() ? 0 : form.length(count, 0);
}

}  // namespace rvt
