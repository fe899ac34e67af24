// The record that every program of the chain declares with the same members
// in the same order, and hands whole to the program it starts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rvt {

// Texts are byte strings in code page 437.
using Text = std::string;

struct SharedState {
    Text reserved1;                              // main store programs
    std::array<float, 61> colourTable{};         // 1-18 pairs, 21-29 attributes, 30 title
    std::array<std::int16_t, 61> colourCodes{};  // integer copy of colourTable
    Text reserved4;                              // main store programs
    std::array<Text, 6> lineStrings;             // 1-4 rule lines of 80 characters
    std::array<std::int16_t, 26> clearWindowCode{};
    std::array<Text, 13> monthNames;
    std::array<Text, 13> monthLengthTexts;
    std::array<double, 14> daysBeforeMonth{};
    std::array<std::int16_t, 13> monthLengths{};
    std::array<float, 13> monthLengthValues{};
    std::array<Text, 9> dayNames;
    std::array<Text, 25> hourLabels;
    std::array<Text, 101> slots;                 // the hand-over slots
    Text reserved15;
    Text blockGlyph;
    float estimatorPreset = 0;
    Text reserved18;
    Text programDirectory;
    Text reserved20;
    Text displayMode;
    Text soundSetting;
    Text formFeedText;
    Text wrongKeyText;
    Text reserved25;
    Text blankField1;
    Text blankField2;
    Text blankField3;
    Text blankField4;
    Text blankField5;
    Text reserved28;
    float backupDiskTotal = 0;
    Text reserved30;

    bool operator==(const SharedState&) const = default;
};

// The hand-over slots that the programs of this system use.
namespace slot {
inline constexpr std::size_t kTerminalMarker = 4;
inline constexpr std::size_t kTerminalDigit = 28;
inline constexpr std::size_t kQuickStartFlag = 31;
inline constexpr std::size_t kReleaseDate = 61;
inline constexpr std::size_t kCommandTail = 63;
inline constexpr std::size_t kNetworkType = 66;
}  // namespace slot

// Calls visit(name, member) for every member, in declaration order.
template <typename State, typename Visitor>
void forEachMember(State& s, Visitor&& visit) {
    visit("reserved1", s.reserved1);
    visit("colourTable", s.colourTable);
    visit("colourCodes", s.colourCodes);
    visit("reserved4", s.reserved4);
    visit("lineStrings", s.lineStrings);
    visit("clearWindowCode", s.clearWindowCode);
    visit("monthNames", s.monthNames);
    visit("monthLengthTexts", s.monthLengthTexts);
    visit("daysBeforeMonth", s.daysBeforeMonth);
    visit("monthLengths", s.monthLengths);
    visit("monthLengthValues", s.monthLengthValues);
    visit("dayNames", s.dayNames);
    visit("hourLabels", s.hourLabels);
    visit("slots", s.slots);
    visit("reserved15", s.reserved15);
    visit("blockGlyph", s.blockGlyph);
    visit("estimatorPreset", s.estimatorPreset);
    visit("reserved18", s.reserved18);
    visit("programDirectory", s.programDirectory);
    visit("reserved20", s.reserved20);
    visit("displayMode", s.displayMode);
    visit("soundSetting", s.soundSetting);
    visit("formFeedText", s.formFeedText);
    visit("wrongKeyText", s.wrongKeyText);
    visit("reserved25", s.reserved25);
    visit("blankField1", s.blankField1);
    visit("blankField2", s.blankField2);
    visit("blankField3", s.blankField3);
    visit("blankField4", s.blankField4);
    visit("blankField5", s.blankField5);
    visit("reserved28", s.reserved28);
    visit("backupDiskTotal", s.backupDiskTotal);
    visit("reserved30", s.reserved30);
}

}  // namespace rvt
