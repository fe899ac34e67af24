// The keys-file field conversion on arbitrary 10-byte fields (and longer
// texts): it returns a number, never a NaN, and a field of blanks and digits
// reads as those digits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "estimator/keys_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const float value = rvt::textToNumber(text);
    if (std::isnan(value)) std::abort();
    std::string digits;
    for (char c : text.substr(0, 9)) digits += static_cast<char>('0' + static_cast<unsigned char>(c) % 10);
    if (!digits.empty() && rvt::textToNumber("  " + digits) != static_cast<float>(std::stod(digits))) std::abort();
    return 0;
}
