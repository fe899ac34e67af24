// Display-mode detection and the colour scheme: nine colour pairs, the text
// attributes computed from them and their integer copy.
#pragma once

#include <array>
#include <cstdint>

#include "shared_state.h"

namespace rvt {

inline constexpr const char* kColourDisplay = "GRAPHICS/COLOR";
inline constexpr const char* kMonochromeDisplay = "MONOCHROME";

inline constexpr std::array<int, 18> kColourList = {14, 0, 15, 0, 15, 4, 31, 4, 31, 0, 14, 9, 9, 0, 15, 0, 3, 0};
inline constexpr std::array<int, 18> kMonochromeList = {15, 0, 7, 0, 0, 7, 16, 7, 31, 0, 9, 0, 15, 0, 15, 0, 15, 0};

// The members the scheme works on: the shared record's, or a program's own.
struct ColourScheme {
    Text& displayMode;
    std::array<float, 61>& colourTable;
    std::array<std::int16_t, 61>& colourCodes;
};

// Step 2: the display kind from the video-mode field (0 keeps what is there).
void setDisplayMode(Text& displayMode, int videoModeField);
// Steps 3 to 5: the colour list for the display kind, the attributes, the
// title attribute. `loopIndex`, when given, counts the loops.
void loadColourTable(const Text& displayMode, std::array<float, 61>& colourTable,
                     std::int16_t* loopIndex = nullptr);
// Step 6: entries 1 to 30 as integers.
void copyColourCodes(const std::array<float, 61>& colourTable, std::array<std::int16_t, 61>& colourCodes);

// Steps 1 to 6.
void setUpColourScheme(ColourScheme scheme);

// A table entry as an integer: rounded to the nearest, halves away from zero.
std::int16_t roundedEntry(float value);

}  // namespace rvt
