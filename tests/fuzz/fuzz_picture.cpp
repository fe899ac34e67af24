// The picture formatter on arbitrary pictures and values: it never cuts a
// digit (the shown number, read back, is the rounded value) and every field
// keeps at least its width.
#include <cmath>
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
    // One plain field: the text read back is the value rounded to a whole.
    if (std::isfinite(a) && std::fabs(a) < 1e15f) {
        std::string shown = rvt::formatPicture("#####,", {a});
        std::string digits;
        for (char c : shown) {
            if ((c >= '0' && c <= '9') || c == '-') digits += c;
        }
        if (std::stod(digits) != std::round(static_cast<double>(std::fabs(a))) * (a < 0 && digits[0] == '-' ? -1 : 1)) {
            std::abort();
        }
    }
    return 0;
}
