/*
 * Converts a hand-over record to one JSON object and back, and sets single members from
 * MEMBER=VALUE texts. Writing appends straight to one string through JsonWriter; reading parses
 * the input with nlohmann::json, then walks the tree and fills a default record, so absent parts
 * keep their defaults. Both directions reach the shared state through forEachMember, and overloads
 * on the member's type choose how it is written, read or set. Texts are code page 437 inside and
 * UTF-8 outside. Input that is refused ends in a RecordInputError naming the place, which a chain
 * of Where objects spells out.
 */
#include "rvtrecord/record_json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/cp437.h"

namespace rvt {

namespace {

// The parsed input. The record is written without it, straight into text:
// a document of the library would cost more than the writing itself.
using Json = nlohmann::json;

// Codes below this one, and kDeleteCode, are control characters: in JSON
// they are the characters of the same codes, written as \u00XX escapes.
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint8_t kDeleteCode = 127;
// The non-finite numbers, which JSON has no literal for.
constexpr const char* kNotANumber = "NaN";
// Writer and readers share these spellings, case included: a non-finite number goes out as one of
// these three strings, and numberFromText recognises exactly them.
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

// The names of the record's parts beside the shared state's members.
constexpr const char* kScreenName = "screen";
// recordFromJson tests for the two part names before it looks at the state's members, so a state
// member of the same name could not be set from JSON.
constexpr const char* kUnreadKeysName = "unreadKeys";

// Control codes stay themselves here instead of turning into the graphic characters that code page
// 437 also gives them. codeOf relies on the same choice, which is what makes a text survive the
// way out and back.
char32_t characterOf(std::uint8_t code) {
    if (code < kFirstPrintable || code == kDeleteCode) return code;
    return cp437ToUnicode(code);
}

// The code page 437 code of each character of Unicode's first plane, where
// it has one above ASCII; 0 where it has none (all of them lie in that plane).
const std::array<std::uint8_t, 0x10000>& upperHalf() {
    // Built once, at the first call, and shared from then on. Zero can stand for "none" because
    // code 0 is ASCII, which codeOf answers before it looks here.
    static const auto table = [] {
        std::array<std::uint8_t, 0x10000> t{};
        for (int code = 128; code < 256; ++code) {
            t[cp437ToUnicode(static_cast<std::uint8_t>(code))] = static_cast<std::uint8_t>(code);
        }
        return t;
    }();
    return table;
}

// The inverse of characterOf. ASCII, control characters included, maps to itself; anything else
// needs a code from 128 up. U+00E9 gives 0x82, while the euro sign U+20AC has no code and gives
// none.
std::optional<std::uint8_t> codeOf(char32_t character) {
    if (character < 128) return static_cast<std::uint8_t>(character);
    // The range test has to come first: the table has 0x10000 entries, and a UTF-8 text can hold
    // code points up to 0x10FFFF.
    if (character >= 0x10000 || upperHalf()[character] == 0) return std::nullopt;
    return upperHalf()[character];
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

// Where in the input a value stands ("slots[66]", "screen.cursor.row"),
// spelled out only for a report: reading a record names thousands of values.
class Where {
public:
    // The constructors convert implicitly, so a plain name can be passed wherever a Where is
    // expected. Only a view is kept: the string has to outlive the Where and every Where built on
    // it.
    Where(const std::string& name) : name_(name) {}
    Where(const char* name) : name_(name) {}
    // A child points to its parent rather than copying it, so the parent must still exist when
    // text() is called. Building children on the stack during the descent into the JSON keeps to
    // that.
    Where(const Where& parent, std::size_t index) : parent_(&parent), index_(index) {}
    Where(const Where& parent, std::string_view part) : parent_(&parent), name_(part) {}

    // Recurses to the root and adds one step on the way back. A root "screen", a part "text" and
    // the index 3 give "screen.text[3]".
    std::string text() const {
        if (!parent_) return std::string(name_);
        if (index_) return parent_->text() + "[" + std::to_string(*index_) + "]";
        return parent_->text() + "." + std::string(name_);
    }

private:
    // Null marks the root. With a parent, a set index_ makes this an array entry; otherwise name_
    // is the part's name.
    const Where* parent_ = nullptr;
    std::optional<std::size_t> index_;
    std::string_view name_;
};

// The one way out for a value that cannot be accepted. The path is put together only here, and the
// shared exception type lets recordFromJson put the source's name in front of every such report.
[[noreturn]] void refuse(const Where& what, const std::string& problem) {
    throw RecordInputError(what.text() + ": " + problem);
}

// The next code point of a UTF-8 text from `i` on, moving `i` past it;
// none for bytes that are no UTF-8.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
    // Needs `i` to be inside the text. On failure `i` stays where it was.
    const auto lead = static_cast<unsigned char>(s[i]);
    int length = 0;
    char32_t c = 0;
    // The lead byte's high bits tell the length, its low bits start the value. For C3 A9 that is
    // length 2 and c = 3; the second byte then gives (3 << 6) | 0x29 = 0xE9.
    if (lead < 0x80) length = 1, c = lead;
    else if ((lead & 0xE0) == 0xC0) length = 2, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0) length = 3, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07;
    else return std::nullopt;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + static_cast<std::size_t>(length) > s.size()) return std::nullopt;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kShortest is indexed by the length and holds the smallest value that needs it. C0 80 decodes
    // to 0, which is below 0x80 for length 2, and is therefore refused.
    if (c < kShortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    i += static_cast<std::size_t>(length);
    return c;
}

// The record text of a UTF-8 text; refuses bytes that are no UTF-8 and a
// character that code page 437 lacks.
Text textOf(std::string_view utf8, const Where& what) {
    // Written in place: a text has at most as many characters as bytes.
    Text out(utf8.size(), '\0');
    std::size_t length = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // ASCII is its own code, so it skips both the decoder and the table. This also takes
        // control characters over unchanged.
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
    // Characters beyond ASCII took two or more bytes of input but one of output, so the unused end
    // is cut off.
    out.resize(length);
    return out;
}

// The limit counts characters after the conversion, not bytes of UTF-8: a two-byte letter counts
// once.
Text checkedText(std::string_view utf8, const Where& what, std::size_t longest) {
    Text t = textOf(utf8, what);
    if (t.size() > longest) {
        refuse(what, "the text is " + std::to_string(t.size()) + " characters long; it may hold at most " +
                         std::to_string(longest));
    }
    return t;
}

// --- numbers ---------------------------------------------------------------

// Writes the UTF-8 form of a character of the first plane at `p`; returns
// the end.
char* utf8Of(char32_t c, char* p) {
    // Each branch covers one length: one byte below 0x80, two below 0x800, three above. U+2588
    // becomes E2 96 88. There is no four-byte form, and the caller has to provide the room.
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return p;
}

// Writes the record's values as JSON text.
class JsonWriter {
public:
    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    // Nothing is checked or separated here: commas, brackets and braces are the caller's business.
    void raw(std::string_view text) { out_ += text; }
    // The key is not escaped, so it must not contain a quote, a backslash or a control character.
    void name(std::string_view key) {
        out_ += '"';
        out_ += key;
        out_ += "\":";
    }

    // A text as a string: each byte its character, the control characters
    // as \u00XX escapes, '"' and '\\' escaped.
    void value(const Text& t) {
        // Written in place: a byte takes at most six characters (\u00XX).
        const std::size_t start = out_.size();
        // Makes room for the worst case, six bytes for each character and two for the quotes. `p`
        // stays valid only because nothing else touches out_ until the final resize cuts it to
        // what was written.
        out_.resize(start + 6 * t.size() + 2);
        char* p = out_.data() + start;
        *p++ = '"';
        for (unsigned char code : t) {
            if (code < kFirstPrintable || code == kDeleteCode) {
                static constexpr char kHex[] = "0123456789abcdef";
                *p++ = '\\';
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = kHex[code >> 4];
                *p++ = kHex[code & 15];
            } else if (code == '"' || code == '\\') {
                *p++ = '\\';
                *p++ = static_cast<char>(code);
            } else if (code < 128) {
                *p++ = static_cast<char>(code);
            } else {
                // Codes from 128 up are written as plain UTF-8 of two or three bytes, which fits
                // the six reserved for each.
                p = utf8Of(cp437ToUnicode(code), p);
            }
        }
        *p++ = '"';
        out_.resize(static_cast<std::size_t>(p - out_.data()));
    }
    // A single as the shortest decimal that reads back as it. A decimal that
    // would round differently through a double (which every JSON reader
    // makes of it) is written as the single's exact double instead.
    void value(float f) {
        // JSON has no literal for these, so they become strings; the numeric fromJson accepts the
        // same strings back.
        if (!std::isfinite(f)) return nonFinite(f);
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, f);
        // Tries out what a reader will do: parse the decimal as a double, then narrow it. For 0.1f
        // the text "0.1" comes back as the same single and is kept.
        double read = 0;
        std::from_chars(text, written.ptr, read);
        if (static_cast<float>(read) != f) return value(static_cast<double>(f));
        decimal(std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
    }
    void value(double d) {
        if (!std::isfinite(d)) return nonFinite(d);
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, d);
        decimal(std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
    }
    // Without this overload a 16-bit integer would fit the int, float, double and bool overloads
    // by conversion; widening it here makes the choice explicit.
    void value(std::int16_t v) { value(static_cast<int>(v)); }
    void value(int v) {
        char text[16];
        const auto written = std::to_chars(text, text + sizeof text, v);
        out_.append(text, written.ptr);
    }
    // A bare const char* would convert to bool in preference to Text and be written as true, so
    // literal strings must be passed as a Text or through raw().
    void value(bool b) { out_ += b ? "true" : "false"; }
    // Entries go back through the overloads of value, so an array may hold texts or numbers alike.
    template <typename T, std::size_t N>
    void value(const std::array<T, N>& a) {
        out_ += '[';
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0) out_ += ',';
            value(a[i]);
        }
        out_ += ']';
    }

    // Moves the string out, so this is the last call on a writer.
    std::string take() { return std::move(out_); }

private:
    // A floating-point number stays one in JSON ("4000.0", "-0.0"), so that
    // a reader keeps its type and the sign of a zero.
    void decimal(std::string_view text) {
        out_ += text;
        // An exponent already marks a floating-point number. 4000 is given as "4000" and gets ".0"
        // added, while 100000 is given as "1e+05" and stays as it is.
        if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
    }
    void nonFinite(double v) {
        out_ += '"';
        out_ += std::isnan(v) ? kNotANumber : v > 0 ? kInfinity : kMinusInfinity;
        out_ += '"';
    }

    std::string out_;
};

// A number as a text gives it: the decimal form of JSON (an optional minus
// sign, digits, a fraction, an exponent) or one of the names of the
// non-finite numbers. None for anything else.
std::optional<double> numberFromText(std::string_view s, const Where& what) {
    // The names are compared exactly, before the decimal path, whose digit check would turn them
    // away.
    if (s == kNotANumber) return std::numeric_limits<double>::quiet_NaN();
    if (s == kInfinity) return std::numeric_limits<double>::infinity();
    if (s == kMinusInfinity) return -std::numeric_limits<double>::infinity();
    // The minus sign is set aside only to look at the character after it; the conversion below
    // reads the whole text, sign included.
    const std::string_view digits = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    // from_chars also reads "inf" and "nan", which are no decimals.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.')) {
        return std::nullopt;
    }
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to be used up: "12abc" stops at the "a" and gives none. This comes before
    // the range check, so a too large number with trailing characters counts as no number.
    if (end != s.data() + s.size()) return std::nullopt;
    // from_chars leaves `v` untouched when the value is out of range, so returning it would turn
    // 1e999 into 0. It is refused with a report of its own instead, since the text is a number in
    // form.
    if (error == std::errc::result_out_of_range) refuse(what, std::string(s) + " does not fit a double-precision number");
    if (error != std::errc()) return std::nullopt;
    return v;
}

std::string shownNumber(double v) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v);
    return std::string(text, written.ptr);
}

// Sets a member from a number, checked against the member's type.
// `shown` gives the number as the input wrote it, for a report.
template <typename Shown>
void assignNumber(float& out, double v, const Where& what, const Shown& shown) {
    // Finite input that becomes infinite by narrowing is refused, such as 1e39. Infinity and NaN
    // given as such pass through, and digits beyond a single's precision are rounded away
    // silently.
    const auto f = static_cast<float>(v);
    if (std::isfinite(v) && !std::isfinite(f)) {
        refuse(what, shown() + " does not fit a single-precision number (at most 3.4028235E+38)");
    }
    out = f;
}
// A double takes every value, the non-finite ones included, so nothing can be refused here.
template <typename Shown>
void assignNumber(double& out, double v, const Where&, const Shown&) {
    out = v;
}
template <typename Shown>
void assignNumber(std::int16_t& out, double v, const Where& what, const Shown& shown) {
    // Infinity equals its own trunc, so the finiteness test is needed beside the comparison. 2.0
    // passes as a whole number, 2.5 does not.
    if (!std::isfinite(v) || v != std::trunc(v)) refuse(what, shown() + " is no whole number");
    // Has to precede the cast, whose result is undefined for a double outside the target's range.
    // -32768 and 32767 themselves are accepted.
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
        refuse(what, shown() + " does not fit a 16-bit integer (-32768 to 32767)");
    }
    out = static_cast<std::int16_t>(v);
}

// The wording fits after "not" in the reports. A value parsed from JSON text that passes all the
// tests above the last return can only be an object.
const char* typeName(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "true or false";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a text";
    if (v.is_array()) return "an array";
    return "an object";
}

// --- members from JSON -----------------------------------------------------

void fromJson(const Json& v, Text& out, const Where& what) {
    if (!v.is_string()) refuse(what, std::string("a text is wanted, not ") + typeName(v));
    out = checkedText(v.get_ref<const std::string&>(), what, kLongestText);
}

template <typename Number>
    requires std::is_arithmetic_v<Number>
void fromJson(const Json& v, Number& out, const Where& what) {
    // A string is accepted only as one of the three non-finite names, so "12" in quotes is
    // refused. An integer member still turns the names down, in assignNumber.
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s != kNotANumber && s != kInfinity && s != kMinusInfinity) {
            refuse(what, "a number is wanted, not the text " + s);
        }
        // The dereference needs no test: the condition above has left only names that
        // numberFromText knows.
        assignNumber(out, *numberFromText(s, what), what, [&] { return s; });
        return;
    }
    // Booleans are not numbers to the library, so true and false are refused here and do not
    // become 1 and 0.
    if (!v.is_number()) refuse(what, std::string("a number is wanted, not ") + typeName(v));
    // The integer branches mainly serve the reports: 100000 is shown with its digits as written,
    // where shownNumber would give "1e+05". Signed and unsigned are fetched apart because neither
    // 64-bit type holds every value of the other.
    if (v.is_number_integer()) {
        // Whole numbers are checked whole, before any rounding to a double.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            assignNumber(out, static_cast<double>(u), what, [u] { return std::to_string(u); });
        } else {
            const auto i = v.get<std::int64_t>();
            assignNumber(out, static_cast<double>(i), what, [i] { return std::to_string(i); });
        }
        return;
    }
    const double d = v.get<double>();
    assignNumber(out, d, what, [d] { return shownNumber(d); });
}

template <typename T, std::size_t N>
void fromJson(const Json& v, std::array<T, N>& out, const Where& what) {
    // The length has to match exactly; a shorter array is not filled up and a longer one not cut.
    // An entry's own refusal then carries its index, counted from 0.
    if (!v.is_array() || v.size() != N) {
        refuse(what, "an array of " + std::to_string(N) + " entries is wanted, not " +
                         (v.is_array() ? "one of " + std::to_string(v.size()) : std::string(typeName(v))));
    }
    for (std::size_t i = 0; i < N; ++i) fromJson(v[i], out[i], Where(what, i));
}

// --- the screen ------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789abcdef";

// The byte that two hexadecimal digits spell, either case.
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

// The reader checks a row of marks against the literal "01", so changing either mark means
// changing that check as well.
constexpr char kDrawnMark = '1';
constexpr char kUnknownMark = '0';

// Writes the three layers as arrays with one string per row, then the cursor, colours and window
// objects. Rows and columns count from 1 in the console state.
void writeScreen(JsonWriter& w, const ConsoleState& c) {
    const auto rows = [&](const char* key, const auto& writeRow) {
        w.name(key);
        w.raw("[");
        for (int row = 1; row <= kRows; ++row) {
            if (row > 1) w.raw(",");
            writeRow(row);
        }
        // Ends with a comma, which is valid only because the cursor object follows the last layer.
        w.raw("],");
    };
    w.raw("{");
    rows("text", [&](int row) {
        Text characters;
        for (int column = 1; column <= kColumns; ++column) characters.push_back(static_cast<char>(c.character(row, column)));
        w.value(characters);
    });
    rows("attributes", [&](int row) {
        std::string digits;
        for (int column = 1; column <= kColumns; ++column) {
            const std::uint8_t attribute = c.attribute(row, column);
            // High digit first, the order hexByte reads: the attribute 31 is written "1f".
            digits.push_back(kHexDigits[attribute >> 4]);
            digits.push_back(kHexDigits[attribute & 15]);
        }
        w.value(digits);
    });
    rows("drawn", [&](int row) {
        std::string marks;
        for (int column = 1; column <= kColumns; ++column) {
            marks.push_back(c.owned[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] ? kDrawnMark
                                                                                                : kUnknownMark);
        }
        w.value(marks);
    });
    // `after` carries whatever follows the value, be it a comma or the brace that closes one
    // object together with the start of the next. Reordering the fields means moving these pieces
    // too.
    const auto field = [&](const char* key, auto v, const char* after) {
        w.name(key);
        w.value(v);
        w.raw(after);
    };
    w.raw("\"cursor\":{");
    field("row", c.row, ",");
    field("column", c.column, ",");
    field("visible", c.cursorVisible, ",");
    field("placed", c.cursorPlaced, ",");
    field("pendingWrap", c.pendingWrap, "},\"colours\":{");
    field("foreground", c.foreground, ",");
    field("background", c.background, ",");
    field("border", c.border, "},\"window\":{");
    field("top", c.windowTop, ",");
    // The two braces close the window and the whole screen.
    field("bottom", c.windowBottom, "}}");
}

// Reading through a 16-bit integer brings its checks along: no fractions, no non-finite names. The
// limits passed in must therefore lie within 16 bits; both are inclusive.
int integerIn(const Json& v, int lowest, int highest, const Where& what) {
    std::int16_t n = 0;
    fromJson(v, n, what);
    if (n < lowest || n > highest) {
        refuse(what, std::to_string(n) + " is out of range (" + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ")");
    }
    return n;
}

bool flagOf(const Json& v, const Where& what) {
    if (!v.is_boolean()) refuse(what, std::string("true or false is wanted, not ") + typeName(v));
    return v.get<bool>();
}

// Calls take(name, value) for each member of an object, checked against
// the names it may have.
template <typename Take>
void eachPart(const Json& v, const Where& what, std::initializer_list<std::string_view> names, Take&& take) {
    if (!v.is_object()) refuse(what, std::string("an object is wanted, not ") + typeName(v));
    for (const auto& [name, value] : v.items()) {
        const Where at(what, std::string_view(name));
        // A misspelt part is refused rather than ignored, with its full path, such as
        // "screen.cursor.colour".
        if (std::find(names.begin(), names.end(), name) == names.end()) refuse(at, "no such part");
        // Members arrive in the order the JSON object keeps them, sorted by key and not as the
        // input wrote them, so `take` must not rely on one part coming before another.
        take(name, value, at);
    }
}

// Each of the 25 rows of one of the screen's layers.
template <typename TakeRow>
void eachRow(const Json& v, const Where& what, TakeRow&& takeRow) {
    if (!v.is_array() || v.size() != static_cast<std::size_t>(kRows)) {
        refuse(what, "an array of " + std::to_string(kRows) + " rows is wanted");
    }
    // Rows count from 1 for `takeRow`, but from 0 in the array and in reports: a problem in row 4
    // of the text is reported at "screen.text[3]".
    for (int row = 1; row <= kRows; ++row) {
        takeRow(row, v[static_cast<std::size_t>(row - 1)], Where(what, static_cast<std::size_t>(row - 1)));
    }
}

// Cells run row by row from 0: row 1, column 1 is 0 and row 2, column 1 is kColumns. In `cells`
// each takes two bytes, the character at twice this index and the attribute right after it;
// `owned` has one entry per cell.
std::size_t cellIndex(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + column - 1); }

ConsoleState screenFromJson(const Json& v) {
    ConsoleState c;
    const std::string rowOfColumns = "a row of " + std::to_string(kColumns) + " ";
    eachPart(v, kScreenName, {"text", "attributes", "drawn", "cursor", "colours", "window"},
             [&](const std::string& name, const Json& part, const Where& what) {
        if (name == "text") {
            eachRow(part, what, [&](int row, const Json& line, const Where& at) {
                Text characters;
                fromJson(line, characters, at);
                // Counted after the conversion to code page 437, so a row of box-drawing
                // characters has kColumns characters although its UTF-8 is longer.
                if (characters.size() != static_cast<std::size_t>(kColumns)) {
                    refuse(at, rowOfColumns + "characters is wanted, not " + std::to_string(characters.size()));
                }
                for (int column = 1; column <= kColumns; ++column) {
                    c.cells[2 * cellIndex(row, column)] = static_cast<std::uint8_t>(characters[column - 1]);
                }
            });
        } else if (name == "attributes") {
            eachRow(part, what, [&](int row, const Json& line, const Where& at) {
                // A value that is no string becomes an empty view, which fails the length test
                // below and so gets the same report as a row of the wrong length.
                const auto digits = line.is_string() ? std::string_view(line.get_ref<const std::string&>())
                                                     : std::string_view();
                for (int column = 1; column <= kColumns; ++column) {
                    const auto attribute = digits.size() == 2 * kColumns
                                               ? hexByte(digits.substr(2 * static_cast<std::size_t>(column - 1), 2))
                                               : std::nullopt;
                    if (!attribute) {
                        refuse(at, rowOfColumns + "attributes, each two hexadecimal digits, is wanted");
                    }
                    c.cells[2 * cellIndex(row, column) + 1] = *attribute;
                }
            });
        } else if (name == "drawn") {
            eachRow(part, what, [&](int row, const Json& line, const Where& at) {
                // All conditions are tested before a cell is set: a string, exactly kColumns
                // bytes, and nothing but the two marks.
                const bool marks = line.is_string() && line.get_ref<const std::string&>().size() == kColumns &&
                                   line.get_ref<const std::string&>().find_first_not_of("01") == std::string::npos;
                if (!marks) refuse(at, rowOfColumns + "marks, 1 for a drawn cell and 0 for another, is wanted");
                for (int column = 1; column <= kColumns; ++column) {
                    c.owned[cellIndex(row, column)] = line.get_ref<const std::string&>()[column - 1] == kDrawnMark;
                }
            });
        } else if (name == "cursor") {
            eachPart(part, what, {"row", "column", "visible", "placed", "pendingWrap"},
                     [&](const std::string& key, const Json& value, const Where& at) {
                if (key == "row") c.row = integerIn(value, 1, kRows, at);
                else if (key == "column") c.column = integerIn(value, 1, kColumns, at);
                else if (key == "visible") c.cursorVisible = flagOf(value, at);
                else if (key == "placed") c.cursorPlaced = flagOf(value, at);
                else c.pendingWrap = flagOf(value, at);
            });
        } else if (name == "colours") {
            eachPart(part, what, {"foreground", "background", "border"},
                     [&](const std::string& key, const Json& value, const Where& at) {
                if (key == "foreground") c.foreground = integerIn(value, 0, 31, at);
                else if (key == "background") c.background = integerIn(value, 0, 7, at);
                else c.border = integerIn(value, 0, 15, at);
            });
        } else {
            eachPart(part, what, {"top", "bottom"}, [&](const std::string& key, const Json& value, const Where& at) {
                if (key == "top") c.windowTop = integerIn(value, 1, kRows, at);
                else c.windowBottom = integerIn(value, 1, kRows, at);
            });
        }
    });
    // Can be checked only after all parts are read, since "bottom" comes before "top" and either
    // may be absent, in which case its default is compared. Equal rows are fine and make a window
    // of one row.
    if (c.windowTop > c.windowBottom) {
        refuse("screen.window", "the top row " + std::to_string(c.windowTop) + " lies below the bottom row " +
                                    std::to_string(c.windowBottom));
    }
    return c;
}

// A text as a one-line report shows it: control characters escaped.
std::string escapedForReport(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < kFirstPrintable || c == kDeleteCode) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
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
    JsonWriter w;
    w.reserve(32768);  // a record as a chain makes it, screen and all, without growing
    w.raw("{");
    // Each member leaves a comma behind it, which is valid because the screen and the unread keys
    // are written in every case.
    forEachMember(record.state, [&](const char* name, const auto& member) {
        w.name(name);
        w.value(member);
        w.raw(",");
    });
    w.name(kScreenName);
    // A record without a screen says so with null, which recordFromJson reads back as no screen.
    // The terminal mode is not written, so a record read from JSON has none until its caller sets
    // it.
    if (record.console) writeScreen(w, *record.console);
    else w.raw("null");
    w.raw(",");
    w.name(kUnreadKeysName);
    w.value(record.unreadKeys);
    w.raw("}");
    return w.take();
}

HandOver recordFromJson(std::string_view json, const std::string& source) {
    Json parsed;
    try {
        // This catch order matters: parse_error derives from the library's general exception and
        // would otherwise be caught by the second handler, which keeps other failures such as a
        // number too large for a double.
        parsed = Json::parse(json.data(), json.data() + json.size());
    } catch (const Json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 14: ..."
        std::string text = e.what();
        const auto at = text.find(" at line ");
        text = at == std::string::npos ? text : text.substr(at + 1);
        throw RecordInputError(source + ": the JSON does not parse " + escapedForReport(text));
    } catch (const Json::exception& e) {
        std::string text = e.what();
        const auto at = text.find("] ");
        throw RecordInputError(source + ": the JSON does not parse: " +
                               escapedForReport(at == std::string::npos ? text : text.substr(at + 2)));
    }
    if (!parsed.is_object()) {
        throw RecordInputError(source + ": the JSON is " + typeName(parsed) + ", not an object of the record's members");
    }
    HandOver record;
    try {
        for (const auto& item : parsed.items()) {
            const std::string& name = item.key();
            const Json& value = item.value();
            if (name == kScreenName) {
                if (!value.is_null()) record.console = screenFromJson(value);
                continue;
            }
            if (name == kUnreadKeysName) {
                // Read apart from the text members because the unread keys have a length limit of
                // their own.
                if (!value.is_string()) refuse(name, std::string("a text is wanted, not ") + typeName(value));
                record.unreadKeys = checkedText(value.get_ref<const std::string&>(), name, kLongestUnreadKeys);
                continue;
            }
            bool known = false;
            forEachMember(record.state, [&](const char* member, auto& field) {
                // forEachMember visits every member, so after a match the remaining calls just
                // return. The comparison happens at run time, while the matching fromJson overload
                // is fixed at compile time by the field's type.
                if (known || name != member) return;
                known = true;
                fromJson(value, field, name);
            });
            if (!known) refuse(escapedForReport(name), "no member of that name");
        }
    } catch (const RecordInputError& e) {
        // Adds the source in front of the path, for refusals from the screen as well. The partly
        // filled record is local and is dropped.
        throw RecordInputError(source + ": " + e.what());
    }
    return record;
}

namespace {

// Sets one member, or one entry of an array member, from a text.
struct MemberSetter {
    // Serves as the place in every report: the whole assignment, already escaped. `value`, by
    // contrast, is a view of the caller's text and must not outlive it.
    std::string what;
    std::optional<std::size_t> index;
    std::string_view value;

    // The value is taken literally, spaces and quotes included; an empty one sets an empty text.
    void set(Text& out) { out = checkedText(value, what, kLongestText); }
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    void set(Number& out) {
        // Unlike a JSON string, the text may be an ordinary decimal here as well as a non-finite
        // name. An empty value is no number and is refused.
        const auto v = numberFromText(value, what);
        if (!v) refuse(what, "a number is wanted, not \"" + escapedForReport(value) + "\"");
        assignNumber(out, *v, what, [this] { return std::string(value); });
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

// Changes at most one member or entry. A refusal leaves the state as it was, because each check
// comes before the assignment it guards.
void setMember(SharedState& state, std::string_view assignment) {
    const std::string what = escapedForReport(assignment);
    // The first equals sign separates, so a value may contain more of them: "slots[66]=A=B" sets
    // entry 66 to "A=B".
    const auto equals = assignment.find('=');
    if (equals == std::string_view::npos) refuse(what, "MEMBER=VALUE or MEMBER[INDEX]=VALUE is wanted");
    std::string_view target = assignment.substr(0, equals);
    MemberSetter setter{what, std::nullopt, assignment.substr(equals + 1)};
    const auto bracket = target.find('[');
    if (bracket != std::string_view::npos) {
        // For "slots[66]", nine characters with the bracket at 5, this takes 9 - 5 - 2 = 2
        // characters from position 6: "66". For "slots[" the count wraps around to a huge value,
        // which substr cuts to the empty rest, and the check below refuses it.
        const std::string_view digits = target.substr(bracket + 1, target.size() - bracket - 2);
        std::size_t index = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        // from_chars takes no sign for an unsigned type and reports overflow, so "-1" and an
        // overlong index are refused. Comparing `end` catches trailing characters, as in "[6x]".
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
    // Also reached for an empty name, as in "=5". The target is named without its index here.
    if (!known) refuse(what, "no member " + escapedForReport(target));
}

}  // namespace rvt
