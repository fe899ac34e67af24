#include "record_json.h"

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

// Object members in the order they are written: the record's own order.
using Json = nlohmann::ordered_json;

// Codes below this one, and kDeleteCode, are control characters: in JSON
// they are the characters of the same codes, written as \u00XX escapes.
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::uint8_t kDeleteCode = 127;
// The non-finite numbers, which JSON has no literal for.
constexpr const char* kNotANumber = "NaN";
constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

// The names of the record's parts beside the shared state's members.
constexpr const char* kScreenName = "screen";
constexpr const char* kUnreadKeysName = "unreadKeys";

char32_t characterOf(std::uint8_t code) {
    if (code < kFirstPrintable || code == kDeleteCode) return code;
    return cp437ToUnicode(code);
}

// The code page 437 code of each character above ASCII, sorted by character.
const std::vector<std::pair<char32_t, std::uint8_t>>& upperHalf() {
    static const auto table = [] {
        std::vector<std::pair<char32_t, std::uint8_t>> t;
        for (int code = 128; code < 256; ++code) {
            t.emplace_back(cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code));
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

std::optional<std::uint8_t> codeOf(char32_t character) {
    if (character < 128) return static_cast<std::uint8_t>(character);
    const auto& table = upperHalf();
    const auto at = std::lower_bound(table.begin(), table.end(), std::make_pair(character, std::uint8_t{0}));
    if (at == table.end() || at->first != character) return std::nullopt;
    return at->second;
}

std::string hexCodePoint(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// A character as a report shows it: itself, or its code point where it is
// a control character.
std::string shownCharacter(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return hexCodePoint(c);
    std::string out = "\"";
    appendUtf8(out, c);
    return out + "\" (" + hexCodePoint(c) + ")";
}

[[noreturn]] void refuse(const std::string& what, const std::string& problem) {
    throw RecordInputError(what + ": " + problem);
}

// The code points of a UTF-8 text; none for bytes that are no UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) length = 1, c = lead;
        else if ((lead & 0xE0) == 0xC0) length = 2, c = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0) length = 3, c = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0) length = 4, c = lead & 0x07;
        else return std::nullopt;
        if (i + static_cast<std::size_t>(length) > s.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond Unicode are no UTF-8.
        static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kShortest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

Text checkedText(std::string_view utf8, const std::string& what, std::size_t longest) {
    Text t = textFromUtf8(utf8, what);
    if (t.size() > longest) {
        refuse(what, "the text is " + std::to_string(t.size()) + " characters long; it may hold at most " +
                         std::to_string(longest));
    }
    return t;
}

// --- numbers ---------------------------------------------------------------

Json nonFinite(double v) {
    if (std::isnan(v)) return kNotANumber;
    return v > 0 ? kInfinity : kMinusInfinity;
}

Json toJson(float f) {
    if (!std::isfinite(f)) return nonFinite(f);
    // The shortest decimal that reads back as this single, held as the
    // double nearest to it, so that it is written as that decimal.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, f);
    double shortest = 0;
    std::from_chars(text, written.ptr, shortest);
    if (static_cast<float>(shortest) != f) shortest = f;  // exact, where the decimal would round twice
    return shortest;
}
Json toJson(double d) { return std::isfinite(d) ? Json(d) : nonFinite(d); }
Json toJson(std::int16_t v) { return v; }
Json toJson(const Text& t) { return textToUtf8(t); }
template <typename T, std::size_t N>
Json toJson(const std::array<T, N>& a) {
    Json out = Json::array();
    for (const auto& item : a) out.push_back(toJson(item));
    return out;
}

// A number as a text gives it: the decimal form of JSON (an optional minus
// sign, digits, a fraction, an exponent) or one of the names of the
// non-finite numbers. None for anything else.
std::optional<double> numberFromText(std::string_view s, const std::string& what) {
    if (s == kNotANumber) return std::numeric_limits<double>::quiet_NaN();
    if (s == kInfinity) return std::numeric_limits<double>::infinity();
    if (s == kMinusInfinity) return -std::numeric_limits<double>::infinity();
    const std::string_view digits = !s.empty() && s[0] == '-' ? s.substr(1) : s;
    // from_chars also reads "inf" and "nan", which are no decimals.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '.')) {
        return std::nullopt;
    }
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (end != s.data() + s.size()) return std::nullopt;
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
void assignNumber(float& out, double v, const std::string& what, const std::string& shown) {
    const auto f = static_cast<float>(v);
    if (std::isfinite(v) && !std::isfinite(f)) {
        refuse(what, shown + " does not fit a single-precision number (at most 3.4028235E+38)");
    }
    out = f;
}
void assignNumber(double& out, double v, const std::string&, const std::string&) { out = v; }
void assignNumber(std::int16_t& out, double v, const std::string& what, const std::string& shown) {
    if (!std::isfinite(v) || v != std::trunc(v)) refuse(what, shown + " is no whole number");
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
        refuse(what, shown + " does not fit a 16-bit integer (-32768 to 32767)");
    }
    out = static_cast<std::int16_t>(v);
}

const char* typeName(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "true or false";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a text";
    if (v.is_array()) return "an array";
    return "an object";
}

// --- members from JSON -----------------------------------------------------

void fromJson(const Json& v, Text& out, const std::string& what) {
    if (!v.is_string()) refuse(what, std::string("a text is wanted, not ") + typeName(v));
    out = checkedText(v.get_ref<const std::string&>(), what, kLongestText);
}

template <typename Number>
    requires std::is_arithmetic_v<Number>
void fromJson(const Json& v, Number& out, const std::string& what) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s != kNotANumber && s != kInfinity && s != kMinusInfinity) {
            refuse(what, "a number is wanted, not the text " + s);
        }
        assignNumber(out, *numberFromText(s, what), what, s);
        return;
    }
    if (!v.is_number()) refuse(what, std::string("a number is wanted, not ") + typeName(v));
    if (v.is_number_integer()) {
        // Whole numbers are checked whole, before any rounding to a double.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            assignNumber(out, static_cast<double>(u), what, std::to_string(u));
        } else {
            const auto i = v.get<std::int64_t>();
            assignNumber(out, static_cast<double>(i), what, std::to_string(i));
        }
        return;
    }
    const double d = v.get<double>();
    assignNumber(out, d, what, shownNumber(d));
}

template <typename T, std::size_t N>
void fromJson(const Json& v, std::array<T, N>& out, const std::string& what) {
    if (!v.is_array() || v.size() != N) {
        refuse(what, "an array of " + std::to_string(N) + " entries is wanted, not " +
                         (v.is_array() ? "one of " + std::to_string(v.size()) : std::string(typeName(v))));
    }
    for (std::size_t i = 0; i < N; ++i) fromJson(v[i], out[i], what + "[" + std::to_string(i) + "]");
}

// --- the screen ------------------------------------------------------------

constexpr char kDrawnMark = '1';
constexpr char kUnknownMark = '0';

Json screenToJson(const ConsoleState& c) {
    Json text = Json::array(), attributes = Json::array(), drawn = Json::array();
    for (int row = 1; row <= kRows; ++row) {
        Text characters;
        Json rowAttributes = Json::array();
        std::string marks;
        for (int column = 1; column <= kColumns; ++column) {
            characters.push_back(static_cast<char>(c.character(row, column)));
            rowAttributes.push_back(c.attribute(row, column));
            marks.push_back(c.owned[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] ? kDrawnMark
                                                                                                  : kUnknownMark);
        }
        text.push_back(textToUtf8(characters));
        attributes.push_back(std::move(rowAttributes));
        drawn.push_back(std::move(marks));
    }
    Json out;
    out["text"] = std::move(text);
    out["attributes"] = std::move(attributes);
    out["drawn"] = std::move(drawn);
    out["cursor"] = {{"row", c.row},
                     {"column", c.column},
                     {"visible", c.cursorVisible},
                     {"placed", c.cursorPlaced},
                     {"pendingWrap", c.pendingWrap}};
    out["colours"] = {{"foreground", c.foreground}, {"background", c.background}, {"border", c.border}};
    out["window"] = {{"top", c.windowTop}, {"bottom", c.windowBottom}};
    return out;
}

int integerIn(const Json& v, int lowest, int highest, const std::string& what) {
    std::int16_t n = 0;
    fromJson(v, n, what);
    if (n < lowest || n > highest) {
        refuse(what, std::to_string(n) + " is out of range (" + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ")");
    }
    return n;
}

bool flagOf(const Json& v, const std::string& what) {
    if (!v.is_boolean()) refuse(what, std::string("true or false is wanted, not ") + typeName(v));
    return v.get<bool>();
}

// Calls take(name, value) for each member of an object, checked against
// the names it may have.
template <typename Take>
void eachPart(const Json& v, const std::string& what, std::initializer_list<std::string_view> names, Take&& take) {
    if (!v.is_object()) refuse(what, std::string("an object is wanted, not ") + typeName(v));
    for (const auto& [name, value] : v.items()) {
        if (std::find(names.begin(), names.end(), name) == names.end()) refuse(what + "." + name, "no such part");
        take(name, value, what + "." + name);
    }
}

// Each of the 25 rows of one of the screen's layers.
template <typename TakeRow>
void eachRow(const Json& v, const std::string& what, TakeRow&& takeRow) {
    if (!v.is_array() || v.size() != static_cast<std::size_t>(kRows)) {
        refuse(what, "an array of " + std::to_string(kRows) + " rows is wanted");
    }
    for (int row = 1; row <= kRows; ++row) {
        takeRow(row, v[static_cast<std::size_t>(row - 1)], what + "[" + std::to_string(row - 1) + "]");
    }
}

std::size_t cellIndex(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + column - 1); }

ConsoleState screenFromJson(const Json& v) {
    ConsoleState c;
    const std::string rowOfColumns = "a row of " + std::to_string(kColumns) + " ";
    eachPart(v, kScreenName, {"text", "attributes", "drawn", "cursor", "colours", "window"},
             [&](const std::string& name, const Json& part, const std::string& what) {
        if (name == "text") {
            eachRow(part, what, [&](int row, const Json& line, const std::string& at) {
                Text characters;
                fromJson(line, characters, at);
                if (characters.size() != static_cast<std::size_t>(kColumns)) {
                    refuse(at, rowOfColumns + "characters is wanted, not " + std::to_string(characters.size()));
                }
                for (int column = 1; column <= kColumns; ++column) {
                    c.cells[2 * cellIndex(row, column)] = static_cast<std::uint8_t>(characters[column - 1]);
                }
            });
        } else if (name == "attributes") {
            eachRow(part, what, [&](int row, const Json& line, const std::string& at) {
                if (!line.is_array() || line.size() != static_cast<std::size_t>(kColumns)) {
                    refuse(at, rowOfColumns + "attributes is wanted");
                }
                for (int column = 1; column <= kColumns; ++column) {
                    c.cells[2 * cellIndex(row, column) + 1] = static_cast<std::uint8_t>(
                        integerIn(line[static_cast<std::size_t>(column - 1)], 0, 255,
                                  at + "[" + std::to_string(column - 1) + "]"));
                }
            });
        } else if (name == "drawn") {
            eachRow(part, what, [&](int row, const Json& line, const std::string& at) {
                const bool marks = line.is_string() && line.get_ref<const std::string&>().size() == kColumns &&
                                   line.get_ref<const std::string&>().find_first_not_of("01") == std::string::npos;
                if (!marks) refuse(at, rowOfColumns + "marks, 1 for a drawn cell and 0 for another, is wanted");
                for (int column = 1; column <= kColumns; ++column) {
                    c.owned[cellIndex(row, column)] = line.get_ref<const std::string&>()[column - 1] == kDrawnMark;
                }
            });
        } else if (name == "cursor") {
            eachPart(part, what, {"row", "column", "visible", "placed", "pendingWrap"},
                     [&](const std::string& key, const Json& value, const std::string& at) {
                if (key == "row") c.row = integerIn(value, 1, kRows, at);
                else if (key == "column") c.column = integerIn(value, 1, kColumns, at);
                else if (key == "visible") c.cursorVisible = flagOf(value, at);
                else if (key == "placed") c.cursorPlaced = flagOf(value, at);
                else c.pendingWrap = flagOf(value, at);
            });
        } else if (name == "colours") {
            eachPart(part, what, {"foreground", "background", "border"},
                     [&](const std::string& key, const Json& value, const std::string& at) {
                if (key == "foreground") c.foreground = integerIn(value, 0, 31, at);
                else if (key == "background") c.background = integerIn(value, 0, 7, at);
                else c.border = integerIn(value, 0, 15, at);
            });
        } else {
            eachPart(part, what, {"top", "bottom"}, [&](const std::string& key, const Json& value, const std::string& at) {
                if (key == "top") c.windowTop = integerIn(value, 1, kRows, at);
                else c.windowBottom = integerIn(value, 1, kRows, at);
            });
        }
    });
    if (c.windowTop > c.windowBottom) {
        refuse("screen.window", "the top row " + std::to_string(c.windowTop) + " lies below the bottom row " +
                                    std::to_string(c.windowBottom));
    }
    return c;
}

// The dumped JSON with every control character as a \u00XX escape: JSON's
// short escapes (\n, \t, ...) and the raw DEL byte, which the library writes.
std::string withControlEscapes(const std::string& dumped) {
    std::string out;
    out.reserve(dumped.size() + 16);
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const char c = dumped[i];
        if (c == static_cast<char>(kDeleteCode)) {
            out += "\\u007f";
        } else if (c == '\\' && i + 1 < dumped.size()) {
            const char next = dumped[++i];
            const char* code = next == 'b' ? "08" : next == 't' ? "09" : next == 'n' ? "0a" : next == 'f' ? "0c"
                             : next == 'r' ? "0d" : nullptr;
            if (code) {
                out += "\\u00";
                out += code;
            } else {
                out += '\\';
                out += next;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The report's text of a line and column for a parse error's byte position.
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

std::string textToUtf8(const Text& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char code : text) appendUtf8(out, characterOf(code));
    return out;
}

Text textFromUtf8(std::string_view utf8, const std::string& what) {
    const auto characters = decodeUtf8(utf8);
    if (!characters) refuse(what, "the text is no UTF-8");
    Text out;
    out.reserve(characters->size());
    for (char32_t c : *characters) {
        const auto code = codeOf(c);
        if (!code) refuse(what, "code page 437 has no character " + shownCharacter(c));
        out.push_back(static_cast<char>(*code));
    }
    return out;
}

std::string recordToJson(const HandOver& record) {
    Json out = Json::object();
    forEachMember(record.state, [&](const char* name, const auto& member) { out[name] = toJson(member); });
    out[kScreenName] = record.console ? screenToJson(*record.console) : Json(nullptr);
    out[kUnreadKeysName] = textToUtf8(record.unreadKeys);
    return withControlEscapes(out.dump(-1, ' ', false, Json::error_handler_t::strict));
}

HandOver recordFromJson(std::string_view json, const std::string& source) {
    Json parsed;
    try {
        parsed = Json::parse(json.begin(), json.end());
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
        for (const auto& [name, value] : parsed.items()) {
            if (name == kScreenName) {
                if (!value.is_null()) record.console = screenFromJson(value);
                continue;
            }
            if (name == kUnreadKeysName) {
                if (!value.is_string()) refuse(name, std::string("a text is wanted, not ") + typeName(value));
                record.unreadKeys = checkedText(value.get_ref<const std::string&>(), name, kLongestUnreadKeys);
                continue;
            }
            bool known = false;
            forEachMember(record.state, [&](const char* member, auto& field) {
                if (known || name != member) return;
                known = true;
                fromJson(value, field, name);
            });
            if (!known) refuse(escapedForReport(name), "no member of that name");
        }
    } catch (const RecordInputError& e) {
        throw RecordInputError(source + ": " + e.what());
    }
    return record;
}

namespace {

// Sets one member, or one entry of an array member, from a text.
struct MemberSetter {
    std::string what;
    std::optional<std::size_t> index;
    std::string_view value;

    void set(Text& out) { out = checkedText(value, what, kLongestText); }
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    void set(Number& out) {
        const auto v = numberFromText(value, what);
        if (!v) refuse(what, "a number is wanted, not \"" + escapedForReport(value) + "\"");
        assignNumber(out, *v, what, std::string(value));
    }

    template <typename T>
    void operator()(const std::string& name, T& member) {
        if (index) refuse(what, name + " has no entries; set it as " + name + "=VALUE");
        set(member);
    }
    template <typename T, std::size_t N>
    void operator()(const std::string& name, std::array<T, N>& member) {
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
    const std::string what = escapedForReport(assignment);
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
    if (!known) refuse(what, "no member " + escapedForReport(target));
}

}  // namespace rvt
