// The interpreter of terminfo's parameter language on arbitrary forms and
// parameters: it never traps, never reads past the form or the
// parameters, and never writes more than its bound; a form it takes as
// sendable (takesNumbers) pops nothing it has not pushed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/terminal_description.h"
#include "terminfo_parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first bytes are the parameters: how many, then each a number or,
    // for the ninth, a text; the rest is the form.
    constexpr std::size_t kHead = 1 + 9 * 4;
    if (size < kHead) return 0;
    const auto passed = static_cast<std::size_t>(data[0] % 10);
    std::array<rvt::FormParameter, 9> parameters{0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < 9; ++k) {
        std::int32_t number;
        std::memcpy(&number, data + 1 + 4 * k, 4);
        parameters[k] = rvt::FormParameter(number);
    }
    const std::string_view form(reinterpret_cast<const char*>(data) + kHead, size - kHead);
    const std::string text(form.substr(0, std::min<std::size_t>(form.size(), 16)));
    if (data[0] & 0x80) parameters[8] = rvt::FormParameter(std::string_view(text));
    const rvt::ParameterisedForm parsed(form);
    std::string out = "before";
    const bool fits = parsed.appendExpansion(out, std::span<const rvt::FormParameter>(parameters.data(), passed));
    if (!fits && out != "before") std::abort();
    if (out.size() - 6 > rvt::ParameterisedForm::kLongestExpansion) std::abort();
    if (out.compare(0, 6, "before") != 0) std::abort();
    if (parsed.highestParameter() > 9) std::abort();
    (void)rvt::takesNumbers(std::string(form), static_cast<int>(passed));
    (void)rvt::withoutPadding(form);
    return 0;
}
