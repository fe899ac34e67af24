#include "rvtrecord/record_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "text/cp437.h"
#include "text/report_text.h"
#include "text/utf8.h"
#include "record_schema.h"

namespace rvt {

namespace {

using Json = nlohmann::json;

// Codes below this one, and kDeleteCode, are control characters: in JSON
// they are the characters of the same codes.
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint8_t kDeleteCode = 127;
// The non-finite numbers, which JSON has no literal for.
constexpr std::string_view kNotANumber = "NaN";
constexpr std::string_view kInfinity = "Infinity";
constexpr std::string_view kMinusInfinity = "-Infinity";

// The names of the record's parts beside the shared state's members.
constexpr const char* kFormatName = "format";
// The names of the record's parts beside the shared state's members.
constexpr const char* kScreenName = "screen";
// recordFromJson tests for the two part names before it looks at the state's members, so a state
// member of the same name could not be set from JSON.
constexpr const char* kUnreadKeysName = "unreadKeys";

// The longest piece of the input that a report quotes: a value of 32,767
// characters echoed whole would bury the report.
constexpr std::size_t kLongestQuoted = 40;

// Control codes stay themselves here instead of turning into the graphic characters that code page
// 437 also gives them. codeOf relies on the same choice, which is what makes a text survive the
// way out and back.
char32_t characterOf(std::uint8_t code) {
    if (code < kFirstPrintable || code == kDeleteCode) return code;
    return cp437ToUnicode(code);
}

std::optional<std::uint8_t> codeOf(char32_t character) {
    if (character < 128) return static_cast<std::uint8_t>(character);
    // Codes 1 to 31 and 127 are written as the control characters.
    const auto code = unicodeToCp437(character);
    if (!code || *code < 128) return std::nullopt;
    return code;
}

// At least four digits, more where needed: U+0041, U+10FFFF. The longest form of a Unicode code
// point is eight characters, well within the buffer.
std::string hexCodePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// A character as a report shows it: itself, or its code point where it is
// a control character.
std::string shownCharacter(char32_t c) {
    // Covers both control ranges, 0 to 0x1F and 0x7F to 0x9F, so that a report never sends a raw
    // control character to a terminal. A euro sign is shown as itself in quotes followed by
    // (U+20AC).
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return hexCodePoint(c);
    std::string out = "\"";
    appendUtf8(out, c);
    return out + "\" (" + hexCodePoint(c) + ")";
}

// A piece of the input as a one-line report quotes it: control characters
// escaped, and cut after kLongestQuoted characters with "..." after it.
std::string shownInput(std::string_view text) { return printable(text, kLongestQuoted); }

[[noreturn]] void refuse(const std::string& where, const std::string& problem) {
    throw RecordInputError(where + ": " + problem);
}

// The next code point of a UTF-8 text from `i` on, moving `i` past it;
// none for bytes that are no UTF-8.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
    const Utf8Character c = firstUtf8Character(s.substr(i));
    if (c.kind != Utf8Character::Kind::Complete) return std::nullopt;
    i += c.length;
    return c.codePoint;
}

// The record text of a UTF-8 text; refuses bytes that are no UTF-8 and a
// character that code page 437 lacks.
Text textOf(std::string_view utf8, const std::string& what) {
    // Written in place: a text has at most as many characters as bytes.
    Text out(utf8.size(), '\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 128) {
            out[length++] = utf8[i++];
            continue;
        }
        const auto c = nextCodePoint(utf8, i);
        if (!c) refuse(what, "the text is no UTF-8");
        const auto code = codeOf(*c);
        if (!code) refuse(what, "code page 437 has no character " + shownCharacter(*c));
        out[length++] = static_cast<char>(*code);
    }
    out.resize(length);
    return out;
}

// A text of at most `longest` characters, counted before the text is
// converted, so that an overlong one costs no copy.
Text checkedText(std::string_view utf8, const std::string& what, std::size_t longest) {
    const std::size_t characters = utf8CharacterCount(utf8);
    if (characters > longest) {
        refuse(what, "the text is " + std::to_string(characters) + " characters long; it may hold at most " +
                         std::to_string(longest));
    }
    return textOf(utf8, what);
}

// --- numbers ---------------------------------------------------------------

// The significant digits of a decimal as std::to_chars writes it: its
// digits without the exponent, the leading and the trailing zeros.
std::size_t significantDigits(std::string_view decimal) {
    decimal = decimal.substr(0, decimal.find('e'));
    std::string digits;
    for (char c : decimal) {
        if (c >= '0' && c <= '9') digits += c;
    }
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return digits.find_last_not_of('0') - first + 1;
}

// The one writer of singles and doubles: the shortest decimal that reads
// back as the same value, in the type's own precision. std::to_chars
// gives the fewest characters, but writes a large whole number with all
// of its exact digits (123456792 for the single 1.2345679e+08); where its
// plain form carries more digits than the shortest, the exponent form is
// taken. A whole number in plain form gets ".0", so that a reader keeps it
// a floating-point number and the sign of a zero ("-0.0").
//
// Most JSON readers make a double of every number. Of all the singles only
// two, 7.038531e-26 and its negative, have a shortest decimal that a double
// in between rounds to the neighbouring single: those get one digit more.
template <typename Number>
std::string decimalOf(Number v) {
    char plain[64];
    char exponent[64];
    const auto plainEnd = std::to_chars(plain, plain + sizeof plain, v).ptr;
    auto exponentEnd = std::to_chars(exponent, exponent + sizeof exponent, v, std::chars_format::scientific).ptr;
    if constexpr (std::is_same_v<Number, float>) {
        const auto throughDouble = [&] {
            double d = 0;
            std::from_chars(exponent, exponentEnd, d);
            return static_cast<float>(d) == v;
        };
        for (int digits = 1; !throughDouble() && digits <= std::numeric_limits<float>::max_digits10; ++digits) {
            exponentEnd = std::to_chars(exponent, exponent + sizeof exponent, v, std::chars_format::scientific,
                                        digits - 1).ptr;
        }
    }
    std::string text(plain, plainEnd);
    const std::string_view shortest(exponent, static_cast<std::size_t>(exponentEnd - exponent));
    if (significantDigits(text) != significantDigits(shortest)) text = shortest;
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

template <typename Number>
std::string numberText(Number v) {
    if (std::isnan(v)) return std::string(1, '"') + std::string(kNotANumber) + '"';
    if (std::isinf(v)) return std::string(1, '"') + std::string(v > 0 ? kInfinity : kMinusInfinity) + '"';
    return decimalOf(v);
}

template <typename Number>
const char* precisionName() {
    return std::is_same_v<Number, float> ? "single" : "double";
}

// Whether a decimal's magnitude is below 1 (so that a value out of range
// underflows rather than overflows): the place of its first nonzero digit
// moved by its exponent.
bool isBelowOne(std::string_view decimal) {
    const auto e = decimal.find_first_of("eE");
    const std::string_view mantissa = decimal.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = decimal.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) exponent = -exponent;
    }
    // The place of the first nonzero digit: 1 for "5", 0 for "0.5", -2 for "0.005".
    long long place = 0;
    bool beforePoint = true, seen = false;
    for (char c : mantissa) {
        if (c == '.') {
            beforePoint = false;
        } else if (c >= '0' && c <= '9') {
            if (c != '0' && !seen) seen = true;
            if (beforePoint && seen) ++place;
            if (!beforePoint && !seen) --place;
        }
    }
    return place + exponent <= 0;
}

bool hasNonzeroDigit(std::string_view decimal) {
    const std::string_view mantissa = decimal.substr(0, decimal.find_first_of("eE"));
    return mantissa.find_first_of("123456789") != std::string_view::npos;
}

// A JSON decimal as a single or a double, rounded once, to the nearest:
// one that rounds beyond the finite numbers, or a nonzero one that rounds
// to zero, is refused; the subnormal numbers are values like any other.
template <typename Number>
Number roundedDecimal(std::string_view decimal, const std::string& what) {
    Number v{};
    const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), v);
    if (error == std::errc::result_out_of_range) {
        if (isBelowOne(decimal)) {
            refuse(what, shownInput(decimal) + " is not zero but rounds to 0 as a " + precisionName<Number>() +
                             "-precision number; zero is written 0");
        }
        refuse(what, shownInput(decimal) + " does not round to a finite " + precisionName<Number>() +
                         "-precision number");
    }
    if (error != std::errc() || end != decimal.data() + decimal.size()) {
        refuse(what, "a number is wanted, not " + shownInput(decimal));
    }
    if (v == 0 && hasNonzeroDigit(decimal)) {
        refuse(what, shownInput(decimal) + " is not zero but rounds to 0 as a " + precisionName<Number>() +
                         "-precision number; zero is written 0");
    }
    return v;
}

// A number of the JSON as the parser delivers it: a whole one as its value
// (and the sign of "-0"), any other as its text.
struct NumberToken {
    std::optional<long long> whole;           // fits 64 bits signed
    std::optional<unsigned long long> large;  // a whole number above them
    bool minusZero = false;
    std::string_view decimal;  // the text of one with a fraction or an exponent

    static NumberToken wholeNumber(long long v, bool minus) { return {v, std::nullopt, minus && v == 0, {}}; }
    static NumberToken largeNumber(unsigned long long v) { return {std::nullopt, v, false, {}}; }
    static NumberToken decimalNumber(std::string_view text) { return {std::nullopt, std::nullopt, false, text}; }

    std::string text() const {
        if (minusZero) return "-0";
        if (whole) return std::to_string(*whole);
        if (large) return std::to_string(*large);
        return std::string(decimal);
    }
};

// --- the description of the record's JSON form ------------------------------

// One place of the record's JSON form: what kind of value stands there,
// where that value lives in a record, and for an object or an array the
// places inside. describeRecord() builds it over one record; the writer
// and the reader both walk it, so that what is written is what is read.
struct Part {
    enum class Kind {
        Object,      // named parts
        Array,       // entries, each its part
        Screen,      // an object of the screen's parts, or null for none
        Text,        // a record text, code page 437
        Single,      // float
        Double,      // double
        Int16,       // std::int16_t
        Integer,     // int, from `lowest` to `highest`
        Flag,        // bool
        RowText,     // a screen row's characters
        RowColours,  // a screen row's attributes, two hexadecimal digits each
        RowMarks,    // a screen row's drawn marks
        Format,      // the version of the JSON form
    };

    Part(Kind k, std::string_view n = {}, void* v = nullptr) : kind(k), name(n), value(v) {}

    Kind kind;
    std::string_view name;  // within its object
    void* value;
    std::size_t longest = 0;      // Text: its most characters
    int lowest = 0, highest = 0;  // Integer: its range; rows: the row
    std::vector<Part> parts;
    const char* entryNoun = "entries";  // Array: what its entries are
};

Part leaf(std::string_view name, Text& t) {
    Part p{Part::Kind::Text, name, &t};
    p.longest = kLongestText;
    return p;
}
Part leaf(std::string_view name, float& v) { return {Part::Kind::Single, name, &v}; }
Part leaf(std::string_view name, double& v) { return {Part::Kind::Double, name, &v}; }
Part leaf(std::string_view name, std::int16_t& v) { return {Part::Kind::Int16, name, &v}; }
template <typename T, std::size_t N>
Part leaf(std::string_view name, std::array<T, N>& a) {
    Part array{Part::Kind::Array, name};
    array.parts.reserve(N);
    for (T& entry : a) array.parts.push_back(leaf({}, entry));
    return array;
}
Part integer(std::string_view name, int& v, int lowest, int highest) {
    Part p{Part::Kind::Integer, name, &v};
    p.lowest = lowest;
    p.highest = highest;
    return p;
}
Part flag(std::string_view name, bool& v) { return {Part::Kind::Flag, name, &v}; }

Part screenParts(ConsoleState& c) {
    const auto rows = [&](std::string_view name, Part::Kind kind) {
        Part layer{Part::Kind::Array, name};
        layer.entryNoun = "rows";
        for (int row = 1; row <= kRows; ++row) {
            Part p{kind, {}, &c};
            p.lowest = row;
            layer.parts.push_back(std::move(p));
        }
        return layer;
    };
    Part cursor{Part::Kind::Object, "cursor"};
    cursor.parts = {integer("row", c.row, 1, kRows), integer("column", c.column, 1, kColumns),
                    flag("visible", c.cursorVisible), flag("placed", c.cursorPlaced), flag("pendingWrap", c.pendingWrap)};
    Part colours{Part::Kind::Object, "colours"};
    colours.parts = {integer("foreground", c.foreground, 0, 31), integer("background", c.background, 0, 7),
                     integer("border", c.border, 0, 15)};
    Part window{Part::Kind::Object, "window"};
    window.parts = {integer("top", c.windowTop, 1, kRows), integer("bottom", c.windowBottom, 1, kRows)};
    Part screen{Part::Kind::Object};
    screen.parts.push_back(rows("text", Part::Kind::RowText));
    screen.parts.push_back(rows("attributes", Part::Kind::RowColours));
    screen.parts.push_back(rows("drawn", Part::Kind::RowMarks));
    screen.parts.push_back(std::move(cursor));
    screen.parts.push_back(std::move(colours));
    screen.parts.push_back(std::move(window));
    return screen;
}

// The record's JSON form over `record`: "format", every member of the
// shared state, "screen" (its parts over the record's screen where it has
// one) and "unreadKeys".
Part describeRecord(HandOver& record) {
    Part root{Part::Kind::Object};
    root.parts.reserve(40);
    root.parts.push_back({Part::Kind::Format, kFormatName});
    forEachMember(record.state, [&](const char* name, auto& member) { root.parts.push_back(leaf(name, member)); });
    Part screen{Part::Kind::Screen, kScreenName, &record.console};
    if (record.console) screen.parts = std::move(screenParts(*record.console).parts);
    root.parts.push_back(std::move(screen));
    Part keys = leaf(kUnreadKeysName, record.unreadKeys);
    keys.longest = kLongestUnreadKeys;
    root.parts.push_back(std::move(keys));
    return root;
}

constexpr char kHexDigits[] = "0123456789abcdef";
// The reader checks a row of marks against the literal "01", so changing either mark means
// changing that check as well.
constexpr char kDrawnMark = '1';
constexpr char kUnknownMark = '0';

// Cells run row by row from 0: row 1, column 1 is 0 and row 2, column 1 is kColumns. In `cells`
// each takes two bytes, the character at twice this index and the attribute right after it;
// `owned` has one entry per cell.
std::size_t cellIndex(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + column - 1); }

// --- the writer --------------------------------------------------------------

// A string as nlohmann's serializer writes it: the characters themselves,
// '"', '\\' and the control characters escaped.
void appendString(std::string& out, std::string_view utf8) {
    out += Json(utf8).dump(-1, ' ', false, Json::error_handler_t::strict);
}

void write(const Part& p, std::string& out) {
    const auto* c = static_cast<const ConsoleState*>(p.value);
    switch (p.kind) {
        case Part::Kind::Object:
        case Part::Kind::Screen:
            if (p.kind == Part::Kind::Screen && !static_cast<const std::optional<ConsoleState>*>(p.value)->has_value()) {
                out += "null";
                return;
            }
            out += '{';
            for (const Part& part : p.parts) {
                if (&part != &p.parts.front()) out += ',';
                appendString(out, part.name);
                out += ':';
                write(part, out);
            }
            out += '}';
            return;
        case Part::Kind::Array:
            out += '[';
            for (const Part& part : p.parts) {
                if (&part != &p.parts.front()) out += ',';
                write(part, out);
            }
            out += ']';
            return;
        case Part::Kind::Text: return appendString(out, textToUtf8(*static_cast<const Text*>(p.value)));
        case Part::Kind::Single: out += numberText(*static_cast<const float*>(p.value)); return;
        case Part::Kind::Double: out += numberText(*static_cast<const double*>(p.value)); return;
        case Part::Kind::Int16: out += std::to_string(*static_cast<const std::int16_t*>(p.value)); return;
        case Part::Kind::Integer: out += std::to_string(*static_cast<const int*>(p.value)); return;
        case Part::Kind::Flag: out += *static_cast<const bool*>(p.value) ? "true" : "false"; return;
        case Part::Kind::Format: out += std::to_string(kRecordJsonFormat); return;
        case Part::Kind::RowText: {
            Text characters;
            for (int column = 1; column <= kColumns; ++column) characters += static_cast<char>(c->character(p.lowest, column));
            return appendString(out, textToUtf8(characters));
        }
        case Part::Kind::RowColours: {
            std::string digits;
            for (int column = 1; column <= kColumns; ++column) {
                const std::uint8_t attribute = c->attribute(p.lowest, column);
                digits += kHexDigits[attribute >> 4];
                digits += kHexDigits[attribute & 15];
            }
            return appendString(out, digits);
        }
        case Part::Kind::RowMarks: {
            std::string marks;
            for (int column = 1; column <= kColumns; ++column) {
                marks += c->owned[cellIndex(p.lowest, column)] ? kDrawnMark : kUnknownMark;
            }
            return appendString(out, marks);
        }
    }
}

// --- the reader --------------------------------------------------------------

std::optional<std::uint8_t> hexByte(std::string_view two) {
    // Precondition: `two` has at least two characters. "1F" gives 1 * 16 + 15 = 31; a character
    // that is no digit yields -1 and so none.
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int high = digit(two[0]), low = digit(two[1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high * 16 + low);
}

// What stands at a part, for a report of a value of another kind.
std::string wantedAt(const Part& p) {
    switch (p.kind) {
        case Part::Kind::Object: return "an object";
        case Part::Kind::Screen: return "an object or null";
        case Part::Kind::Array: return "an array of " + std::to_string(p.parts.size()) + " " + p.entryNoun;
        case Part::Kind::Text: return "a text";
        case Part::Kind::Flag: return "true or false";
        case Part::Kind::RowText: return "a row of " + std::to_string(kColumns) + " characters";
        case Part::Kind::RowColours:
            return "a row of " + std::to_string(kColumns) + " attributes, each two hexadecimal digits,";
        case Part::Kind::RowMarks:
            return "a row of " + std::to_string(kColumns) + " marks, 1 for a drawn cell and 0 for another,";
        case Part::Kind::Int16:
        case Part::Kind::Integer:
        case Part::Kind::Format: return "a whole number";
        case Part::Kind::Single:
        case Part::Kind::Double: return "a number";
    }
    return "a value";
}

// Builds a record straight from the parser's events, guided by the
// description: no document tree is made, and a value that the record has
// no place for (an unknown name, an array too long, nesting the record
// does not have) is refused at its first character, so that reading costs
// a small multiple of the input whatever the input is.
class Reader final : public nlohmann::json_sax<Json> {
public:
    Reader(const Part& root, std::string topName) : root_(root), topName_(std::move(topName)) {}

    bool screenGiven() const { return screenGiven_; }

    bool null() override {
        const Part& p = expected();
        if (p.kind != Part::Kind::Screen) wrongKind(p, "null");
        screenGiven_ = false;
        return advanced();
    }
    bool boolean(bool b) override {
        const Part& p = expected();
        if (p.kind != Part::Kind::Flag) wrongKind(p, "true or false");
        *static_cast<bool*>(p.value) = b;
        return advanced();
    }
    bool number_integer(number_integer_t v) override {
        // The parser gives a whole number with a minus sign here, one
        // without through number_unsigned: a 0 here was written "-0".
        return number(NumberToken::wholeNumber(v, true));
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<long long>::max())) {
            return number(NumberToken::wholeNumber(static_cast<long long>(v), false));
        }
        return number(NumberToken::largeNumber(v));
    }
    bool number_float(number_float_t, const string_t& text) override { return number(NumberToken::decimalNumber(text)); }
    bool string(string_t& s) override {
        const Part& p = expected();
        const std::string where = path();
        switch (p.kind) {
            case Part::Kind::Text: *static_cast<Text*>(p.value) = checkedText(s, where, p.longest); break;
            case Part::Kind::Single: *static_cast<float*>(p.value) = nonFinite<float>(s, where); break;
            case Part::Kind::Double: *static_cast<double*>(p.value) = nonFinite<double>(s, where); break;
            case Part::Kind::RowText: rowText(p, s, where); break;
            case Part::Kind::RowColours: rowColours(p, s, where); break;
            case Part::Kind::RowMarks: rowMarks(p, s, where); break;
            default: wrongKind(p, "a text");
        }
        return advanced();
    }
    bool binary(binary_t&) override { wrongKind(expected(), "binary data"); }
    bool start_object(std::size_t) override {
        const Part& p = expected();
        if (p.kind == Part::Kind::Screen) screenGiven_ = true;
        else if (p.kind != Part::Kind::Object) wrongKind(p, "an object");
        frames_.push_back({&p, 0, std::vector<bool>(p.parts.size())});
        return true;
    }
    bool key(string_t& name) override {
        Frame& f = frames_.back();
        const auto& parts = f.part->parts;
        const auto at = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.name == name; });
        std::string where = entries(false);
        where += (where.empty() ? "" : ".") + shownInput(name);
        if (at == parts.end()) refuse(where, frames_.size() == 1 ? "no member of that name" : "no such part");
        const auto index = static_cast<std::size_t>(at - parts.begin());
        if (f.given[index]) refuse(where, "the name is given twice");
        f.given[index] = true;
        f.next = index;
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return advanced();
    }
    bool start_array(std::size_t) override {
        const Part& p = expected();
        if (p.kind != Part::Kind::Array) wrongKind(p, "an array");
        frames_.push_back({&p, 0, {}});
        return true;
    }
    bool end_array() override {
        const Frame& f = frames_.back();
        if (f.next != f.part->parts.size()) {
            frames_.pop_back();
            refuse(path(), wantedAt(*f.part) + " is wanted, not one of " + std::to_string(f.next));
        }
        frames_.pop_back();
        return advanced();
    }
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
        // 406: a number beyond a double's range, which the parser refuses
        // before it comes here.
        constexpr int kNumberOverflow = 406;
        if (e.id == kNumberOverflow) {
            const Part& p = expected();
            if (p.kind == Part::Kind::Single || p.kind == Part::Kind::Double) {
                refuse(path(), shownInput(token) + " does not round to a finite " +
                                   (p.kind == Part::Kind::Single ? "single" : "double") + "-precision number");
            }
            number(NumberToken::decimalNumber(token));
        }
        // "[json.exception.parse_error.101] parse error at line 3, column 14:
        // ...; last read: '<the token>'", where the token may be a whole
        // text of the input: cut as every quoted piece of the input is.
        std::string text = e.what();
        if (const auto tokenAt = token.empty() ? std::string::npos : text.find(token); tokenAt != std::string::npos) {
            text.replace(tokenAt, token.size(), shownInput(token));
        }
        const auto at = text.find(" at line ");
        throw RecordInputError("the JSON does not parse " +
                               quotedReport(at == std::string::npos ? text : text.substr(at + 1)));
    }

private:
    struct Frame {
        const Part* part;
        std::size_t next;         // the array's next entry, the object's part named last
        std::vector<bool> given;  // the object's parts named so far
    };

    // A report of the parser, control characters escaped but not cut.
    static std::string quotedReport(const std::string& text) { return printable(text); }

    // The part that the next value fills.
    const Part& expected() {
        if (frames_.empty()) return root_;
        const Frame& f = frames_.back();
        if (f.part->kind == Part::Kind::Array && f.next >= f.part->parts.size()) {
            const std::string array = entries(false);
            refuse(array.empty() ? topName_ : array, wantedAt(*f.part) + " is wanted, not one of more");
        }
        return f.part->parts[f.next];
    }

    // Where the next value stands: "slots[66]", "screen.cursor.row"; a lone
    // value by its own name.
    std::string path() const {
        const std::string inner = entries(true);
        return inner.empty() ? topName_ : inner;
    }
    // The names and indexes of the open objects and arrays, with or without
    // the entry that the innermost one fills next.
    std::string entries(bool withLast) const {
        std::string out;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            if (i + 1 == frames_.size() && !withLast) break;
            const Frame& f = frames_[i];
            if (f.part->kind == Part::Kind::Array) {
                out += "[" + std::to_string(f.next) + "]";
            } else {
                if (!out.empty()) out += '.';
                out += f.part->parts[f.next].name;
            }
        }
        return out;
    }

    [[noreturn]] void wrongKind(const Part& p, const std::string& given) const {
        if (&p == &root_ && p.kind == Part::Kind::Object) {
            throw RecordInputError("the JSON is " + given + ", not an object of the record's members");
        }
        refuse(path(), wantedAt(p) + " is wanted, not " + given);
    }

    bool advanced() {
        if (!frames_.empty() && frames_.back().part->kind == Part::Kind::Array) ++frames_.back().next;
        return true;
    }

    template <typename Number>
    Number nonFinite(const std::string& s, const std::string& where) const {
        if (s == kNotANumber) return std::numeric_limits<Number>::quiet_NaN();
        if (s == kInfinity) return std::numeric_limits<Number>::infinity();
        if (s == kMinusInfinity) return -std::numeric_limits<Number>::infinity();
        refuse(where, "a number is wanted, not the text " + shownInput(s));
    }

    bool number(const NumberToken& n) {
        const Part& p = expected();
        const std::string where = path();
        switch (p.kind) {
            case Part::Kind::Single: *static_cast<float*>(p.value) = numberOf<float>(n, where); break;
            case Part::Kind::Double: *static_cast<double*>(p.value) = numberOf<double>(n, where); break;
            case Part::Kind::Int16:
                *static_cast<std::int16_t*>(p.value) = static_cast<std::int16_t>(wholeIn(
                    n, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(), where,
                    "does not fit a 16-bit integer"));
                break;
            case Part::Kind::Integer:
                *static_cast<int*>(p.value) = static_cast<int>(wholeIn(n, p.lowest, p.highest, where, "is out of range"));
                break;
            case Part::Kind::Format: format(n, where); break;
            default: wrongKind(p, "a number");
        }
        return advanced();
    }

    template <typename Number>
    static Number numberOf(const NumberToken& n, const std::string& where) {
        if (n.minusZero) return -Number{0};
        // A whole number converts to the nearest value, as a decimal would.
        if (n.whole) return static_cast<Number>(*n.whole);
        if (n.large) return static_cast<Number>(*n.large);
        return roundedDecimal<Number>(n.decimal, where);
    }

    // A whole number written as one (digits, no fraction or exponent), from
    // `lowest` to `highest`.
    static long long wholeIn(const NumberToken& n, long long lowest, long long highest, const std::string& where,
                             const char* outside) {
        if (!n.whole && !n.large && !n.minusZero) {
            refuse(where, shownInput(n.text()) + " is no whole number written as digits");
        }
        if (n.large || *n.whole < lowest || *n.whole > highest) {
            refuse(where, shownInput(n.text()) + " " + outside + " (" + std::to_string(lowest) + " to " +
                              std::to_string(highest) + ")");
        }
        return *n.whole;
    }

    static void format(const NumberToken& n, const std::string& where) {
        constexpr int kOldestFormat = 1;
        if (n.whole && *n.whole > kRecordJsonFormat) {
            refuse(where, "the JSON has format " + std::to_string(*n.whole) + ", newer than this program's format " +
                              std::to_string(kRecordJsonFormat));
        }
        wholeIn(n, kOldestFormat, kRecordJsonFormat, where, "is no format of the record's JSON");
    }

    static void rowText(const Part& p, const std::string& s, const std::string& where) {
        const Text characters = checkedText(s, where, kLongestText);
        if (characters.size() != static_cast<std::size_t>(kColumns)) {
            refuse(where, wantedAt(p) + " is wanted, not " + std::to_string(characters.size()));
        }
        auto& c = *static_cast<ConsoleState*>(p.value);
        for (int column = 1; column <= kColumns; ++column) {
            c.cells[2 * cellIndex(p.lowest, column)] = static_cast<std::uint8_t>(characters[column - 1]);
        }
    }
    static void rowColours(const Part& p, const std::string& digits, const std::string& where) {
        auto& c = *static_cast<ConsoleState*>(p.value);
        for (int column = 1; column <= kColumns; ++column) {
            const auto attribute = digits.size() == 2 * kColumns
                                       ? hexByte(std::string_view(digits).substr(2 * static_cast<std::size_t>(column - 1), 2))
                                       : std::nullopt;
            if (!attribute) refuse(where, wantedAt(p) + " is wanted");
            c.cells[2 * cellIndex(p.lowest, column) + 1] = *attribute;
        }
    }
    static void rowMarks(const Part& p, const std::string& marks, const std::string& where) {
        if (marks.size() != kColumns || marks.find_first_not_of("01") != std::string::npos) {
            refuse(where, wantedAt(p) + " is wanted");
        }
        auto& c = *static_cast<ConsoleState*>(p.value);
        for (int column = 1; column <= kColumns; ++column) {
            c.owned[cellIndex(p.lowest, column)] = marks[static_cast<std::size_t>(column - 1)] == kDrawnMark;
        }
    }

    const Part& root_;
    std::string topName_;  // the name of a lone value, in a report
    std::vector<Frame> frames_;
    bool screenGiven_ = false;
};

// Feeds `json` through nlohmann's parser into `reader`, which refuses, by
// throwing RecordInputError, at the first thing that cannot be a record;
// so does JSON that does not parse, or does not end after its one value.
void parseInto(std::string_view json, Reader& reader) {
    Json::sax_parse(json.begin(), json.end(), &reader, nlohmann::detail::input_format_t::json, true);
}

}  // namespace

// Control codes come out as raw characters, unlike in the JSON, where they are escaped. The
// reserved size is an estimate: a character may take three bytes, and the string then grows.
std::string textToUtf8(const Text& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char code : text) appendUtf8(out, characterOf(code));
    return out;
}

// `what` names the text's origin in a refusal. No length limit applies here, unlike in
// checkedText.
Text textFromUtf8(std::string_view utf8, const std::string& what) { return textOf(utf8, what); }

std::string recordToJson(const HandOver& record) {
    // The description points into the record; the writer only reads it.
    const Part root = describeRecord(const_cast<HandOver&>(record));
    std::string out;
    out.reserve(32768);  // a record as a chain makes it, screen and all, without growing
    write(root, out);
    return out;
}

HandOver recordFromJson(std::string_view json, const std::string& source) {
    try {
        HandOver record;
        record.console.emplace();  // the parts of a screen the JSON leaves out keep their fresh values
        const Part root = describeRecord(record);
        Reader reader(root, source);
        parseInto(json, reader);
        if (!reader.screenGiven()) record.console.reset();
        if (record.console && record.console->windowTop > record.console->windowBottom) {
            refuse("screen.window", "the top row " + std::to_string(record.console->windowTop) +
                                        " lies below the bottom row " + std::to_string(record.console->windowBottom));
        }
        return record;
    } catch (const RecordInputError& e) {
        throw RecordInputError(source + ": " + e.what());
    }
}

namespace {

// Sets one member, or one entry of an array member, from a text.
struct MemberSetter {
    // Serves as the place in every report: the whole assignment, already escaped. `value`, by
    // contrast, is a view of the caller's text and must not outlive it.
    std::string what;
    std::optional<std::size_t> index;
    std::string_view value;

    void set(Text& out) { out = checkedText(value, what, kLongestText); }
    // A number in the syntax of a JSON number, read as the JSON is read; the
    // non-finite ones by their names without quotes.
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    void set(Number& out) {
        const bool named = value == kNotANumber || value == kInfinity || value == kMinusInfinity;
        const std::string json = named ? "\"" + std::string(value) + "\"" : std::string(value);
        const auto isJsonSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        const bool spaced = value.empty() || isJsonSpace(value.front()) || isJsonSpace(value.back());
        if (!spaced && (named || json.find_first_not_of("-+.0123456789eE") == std::string::npos)) {
            Number read{};
            const Part part = leaf(what, read);
            Reader reader(part, what);
            try {
                parseInto(json, reader);
                out = read;
                return;
            } catch (const RecordInputError& e) {
                // A number that does not fit its member: that report. One that
                // does not parse is no number.
                if (std::string_view(e.what()).rfind("the JSON does not parse", 0) != 0) throw;
            }
        }
        refuse(what, "a number is wanted, not \"" + shownInput(value) + "\"");
    }

    // Arrays match the more specialised overload below, so this one sees single members only and
    // has to turn an index away.
    template <typename T>
    void operator()(const std::string& name, T& member) {
        if (index) refuse(what, name + " has no entries; set it as " + name + "=VALUE");
        set(member);
    }
    template <typename T, std::size_t N>
    void operator()(const std::string& name, std::array<T, N>& member) {
        // An array is never set as a whole: without an index the assignment is refused, and the
        // index is checked before the entry is touched.
        if (!index) refuse(what, name + " has entries 0 to " + std::to_string(N - 1) + "; set one as " + name + "[1]=VALUE");
        if (*index >= N) {
            refuse(what, "entry " + std::to_string(*index) + " is out of range: " + name + " has entries 0 to " +
                             std::to_string(N - 1));
        }
        set(member[*index]);
    }
};

}  // namespace

void setMember(SharedState& state, std::string_view assignment) {
    const std::string what = shownInput(assignment);
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos) refuse(what, "MEMBER=VALUE or MEMBER[INDEX]=VALUE is wanted");
    std::string_view target = assignment.substr(0, equals);
    MemberSetter setter{what, std::nullopt, assignment.substr(equals + 1)};
    const auto bracket = target.find('[');
    if (bracket != std::string_view::npos) {
        const std::string_view digits = target.substr(bracket + 1, target.size() - bracket - 2);
        std::size_t index = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (target.back() != ']' || digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            refuse(what, "an entry is given as MEMBER[INDEX], the index in digits");
        }
        setter.index = index;
        target = target.substr(0, bracket);
    }
    bool known = false;
    forEachMember(state, [&](const char* name, auto& member) {
        if (known || target != name) return;
        known = true;
        setter(name, member);
    });
    if (!known) refuse(what, "no member " + shownInput(target));
}

std::string_view recordJsonSchema() { return kRecordJsonSchema; }

}  // namespace rvt
