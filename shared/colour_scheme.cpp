/*
 * Turns the video-mode field into screen attributes in dependent stages: the field picks the
 * display text, that text picks a list of nine colour pairs, and the attributes computed from the
 * pairs are rounded into integer codes.
 */
#include "shared/colour_scheme.h"

#include <cmath>

#include "shared/error_numbers.h"

namespace rvt {

void setDisplayMode(Text& displayMode, int field) {
    if (field == 1 || field == 3) displayMode = kMonochromeDisplay;
    else if (field == 2) displayMode = kColourDisplay;
}

void loadColourTable(const Text& displayMode, std::array<float, 61>& table, std::int16_t* loopIndex) {
    const auto& list = displayMode == kColourDisplay ? kColourList : kMonochromeList;
    std::int16_t i = 1;
    for (; i <= 18; ++i) table[i] = static_cast<float>(list[i - 1]);
    if (loopIndex) *loopIndex = i;
    std::int16_t k = 21;
    for (; k <= 29; ++k) {
        // Pair n sits in entries 2n-1 and 2n, its attribute in entry 20+n. Foreground bit 16
        // becomes blink bit 128: colour pair 4, 31 on 4, gives 128 + 64 + 15 = 207 in entry 24.
        const int fg = static_cast<int>(table[2 * k - 41]);
        const int bg = static_cast<int>(table[2 * k - 40]);
        // The background is not masked: above 7 it carries into the blink bit.
        table[k] = static_cast<float>((fg & 16) * 8 + bg * 16 + (fg & 15));
    }
    if (loopIndex) *loopIndex = k;
    table[30] = 48;
}

std::int16_t roundedEntry(float value) {
    const float r = std::round(value);
    // The range test is negated so that NaN, which fails both comparisons, throws too.
    if (!(r >= -32768.0f && r <= 32767.0f)) throw RuntimeError(errc::kOverflow, "colour table entry out of range");
    return static_cast<std::int16_t>(r);
}

void copyColourCodes(const std::array<float, 61>& table, std::array<std::int16_t, 61>& codes) {
    // Entries 19 and 20 are copied as they stand, since loadColourTable does not set them.
    for (int i = 1; i <= 30; ++i) codes[i] = roundedEntry(table[i]);
}

void setUpColourScheme(ColourScheme scheme, int videoModeField) {
    setDisplayMode(scheme.displayMode, videoModeField);
    loadColourTable(scheme.displayMode, scheme.colourTable);
    copyColourCodes(scheme.colourTable, scheme.colourCodes);
}

}  // namespace rvt
