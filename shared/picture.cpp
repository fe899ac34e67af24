#include "picture.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace rvt {

namespace {

struct Field {
    int width = 0;  // positions, commas and point included
    int decimals = 0;
    bool commas = false;
};

std::string formatValue(float value, const Field& field) {
    const double v = static_cast<double>(value);
    std::string digits;
    bool negative = false;
    if (!std::isfinite(v)) {
        digits = std::isnan(v) ? "NaN" : "Inf";
        negative = v < 0;
    } else {
        const double scale = std::pow(10.0, field.decimals);
        const double scaled = std::round(std::fabs(v) * scale);  // halves away from zero
        negative = v < 0 && scaled != 0;
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", scaled);
        digits = buffer;
        if (field.decimals > 0) {
            while (static_cast<int>(digits.size()) <= field.decimals) digits.insert(0, "0");
            digits.insert(digits.size() - static_cast<std::size_t>(field.decimals), ".");
        }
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
        Field field;
        while (i < picture.size() && picture[i] == '#') ++field.width, ++i;
        if (i < picture.size() && picture[i] == ',') field.commas = true, ++field.width, ++i;
        if (i + 1 < picture.size() && picture[i] == '.' && picture[i + 1] == '#') {
            ++field.width, ++i;
            while (i < picture.size() && picture[i] == '#') ++field.width, ++field.decimals, ++i;
        }
        const float value = next != values.end() ? *next++ : 0.0f;
        out += formatValue(value, field);
    }
    return out;
}

}  // namespace rvt
