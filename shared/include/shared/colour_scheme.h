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

// The display kind from the video-mode field (0 keeps what is there).
void setDisplayMode(Text& displayMode, int videoModeField);
// The colour pairs of the display kind's list into entries 1 to 18, their
// attributes into 21 to 29, the title attribute into 30. `loopIndex`, when
// given, counts the loops.
void loadColourTable(const Text& displayMode, std::array<float, 61>& colourTable,
                     std::int16_t* loopIndex = nullptr);
// Entries 1 to 30 as integers.
void copyColourCodes(const std::array<float, 61>& colourTable, std::array<std::int16_t, 61>& colourCodes);

// The whole scheme: display kind from the video-mode field, colour table,
// integer copy.
void setUpColourScheme(ColourScheme scheme, int videoModeField);

// A table entry as an integer: rounded to the nearest, halves away from zero.
std::int16_t roundedEntry(float value);

}  // namespace rvt
