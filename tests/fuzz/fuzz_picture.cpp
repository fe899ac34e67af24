// The picture formatter on arbitrary pictures and values: it never cuts a
// digit (the shown number, read back, is the value rounded as the formatter
// prints it) and every field keeps at least its width.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    float a, b;
    std::memcpy(&a, data, 4);
    std::memcpy(&b, data + 4, 4);
    const std::string picture(reinterpret_cast<const char*>(data + 8), std::min<std::size_t>(size - 8, 64));
    const std::string text = rvt::formatPicture(picture, {a, b});
    if (text.size() < picture.size()) std::abort();
    // One plain field: the text read back is the value rounded to a whole
    // as it is printed: its decimal form to seven significant digits (a
    // single of 1e7 or more is a whole number already), then a half away
    // from zero. So 204800.484375 reads 204800.5 and shows as 204801.
    if (std::isfinite(a) && std::fabs(a) < 1e15f) {
        const std::string shown = rvt::formatPicture("#####,", {a});
        std::string digits;
        for (char c : shown) {
            if ((c >= '0' && c <= '9') || c == '-') digits += c;
        }
        const double magnitude = std::fabs(static_cast<double>(a));
        char sevenDigits[32];
        std::snprintf(sevenDigits, sizeof sevenDigits, "%.6e", magnitude);
        const double expected = magnitude >= 1e7 ? magnitude : std::round(std::strtod(sevenDigits, nullptr));
        const bool negativeShown = digits[0] == '-';
        if (std::fabs(std::stod(digits)) != expected) std::abort();
        if (negativeShown && expected != 0 && !(a < 0)) std::abort();
    }
    return 0;
}
