#include "shared/picture.h"

#include <charconv>
#include <cmath>
#include <string>

namespace rvt {

namespace {

struct Field {
    int width = 0;  // positions, commas and point included
    int decimals = 0;
    bool commas = false;
};

// The decimal digits of a single as the PC's BASIC wrote it: seven
// significant digits (the precision of a single), and every digit of the
// whole part. `pointAt` digits stand before the decimal point (it may be
// negative for a small fraction).
struct Decimal {
    std::string digits;
    int pointAt = 0;
};

// The digits are the exact value's, rounded as printf rounds them (to the
// nearest, a tie to the even digit), by the C++ library's conversion.
Decimal decimalOf(double magnitude) {
    // The largest single has 39 digits; the scientific form is 12 long.
    char buffer[64];
    if (magnitude >= 1e7) {
        // A single this large is a whole number: every digit is exact.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 0).ptr;
        return {std::string(buffer, end), static_cast<int>(end - buffer)};
    }
    // d.dddddde+XX
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 6).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto e = text.find('e');
    Decimal d;
    d.digits.assign(text.substr(0, 1)).append(text.substr(2, e - 2));
    // The exponent's sign, then its digits.
    int exponent = 0;
    std::from_chars(buffer + e + 2, end, exponent);
    d.pointAt = (text[e + 1] == '-' ? -exponent : exponent) + 1;
    return d;
}

// The decimal rounded to `decimals` places, a half away from zero: the
// digits of the whole part (at least "0"), then the point and the decimals.
std::string roundedText(Decimal d, int decimals) {
    const int keep = d.pointAt + decimals;  // digits that stay
    if (keep < 0) {
        d = {"0", 1};
    } else if (keep < static_cast<int>(d.digits.size())) {
        const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
        d.digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i) d.digits[static_cast<std::size_t>(i)] = '0';
            if (i >= 0) {
                ++d.digits[static_cast<std::size_t>(i)];
            } else {
                d.digits.insert(0, "1");
                ++d.pointAt;
            }
        }
    }
    // Zeros in front up to the point, and behind up to the last decimal.
    if (d.pointAt < 1) {
        d.digits.insert(0, static_cast<std::size_t>(1 - d.pointAt), '0');
        d.pointAt = 1;
    }
    const auto wanted = static_cast<std::size_t>(d.pointAt + decimals);
    if (d.digits.size() < wanted) d.digits.append(wanted - d.digits.size(), '0');
    std::string whole = d.digits.substr(0, static_cast<std::size_t>(d.pointAt));
    const auto first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    if (decimals == 0) return whole;
    return whole + "." + d.digits.substr(static_cast<std::size_t>(d.pointAt));
}

std::string formatValue(float value, const Field& field) {
    const double v = static_cast<double>(value);
    std::string digits;
    bool negative = false;
    if (!std::isfinite(v)) {
        digits = std::isnan(v) ? "NaN" : "Inf";
        negative = v < 0;
    } else {
        digits = roundedText(decimalOf(std::fabs(v)), field.decimals);
        negative = v < 0 && digits.find_first_not_of("0.") != std::string::npos;
        if (field.commas) {
            const std::size_t point = field.decimals > 0 ? digits.find('.') : digits.size();
            for (std::size_t at = point; at > 3; at -= 3) digits.insert(at - 3, ",");
        }
    }
    std::string text = (negative ? "-" : "") + digits;
    if (static_cast<int>(text.size()) > field.width) return "%" + text;
    return std::string(static_cast<std::size_t>(field.width) - text.size(), ' ') + text;
}

}  // namespace

std::string formatPicture(std::string_view picture, std::initializer_list<float> values) {
    std::string out;
    auto next = values.begin();
    std::size_t i = 0;
    while (i < picture.size()) {
        if (picture[i] != '#') {
            out += picture[i++];
            continue;
        }
        // The '#' positions, a comma right after them, a point and the
        // decimals' positions: each counts one position of the field.
        auto positions = [&] {
            const std::size_t start = i;
            while (i < picture.size() && picture[i] == '#') ++i;
            return static_cast<int>(i - start);
        };
        Field field;
        field.width = positions();
        if (i < picture.size() && picture[i] == ',') {
            field.commas = true;
            ++field.width;
            ++i;
        }
        if (i + 1 < picture.size() && picture[i] == '.' && picture[i + 1] == '#') {
            ++i;
            field.decimals = positions();
            field.width += 1 + field.decimals;
        }
        const float value = next != values.end() ? *next++ : 0.0f;
        out += formatValue(value, field);
    }
    return out;
}

}  // namespace rvt
