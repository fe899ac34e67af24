// The screen header of the suite's full screens: the screen cleared, a rule
// line on rows 1 and 22, the title and the date on row 1, and the page
// reference on the bottom rule where the screen has one.
#pragma once

#include <array>

#include "screenlib/direct_video.h"
#include "shared_state.h"

namespace rvt {

// Program lines of the header: 51000 + 10 x step.
inline constexpr int kHeaderLine = 51000;

// What the caller sets before the header is drawn. Numbers are indexes and
// columns as the caller computes them; they are rounded where they are used.
struct HeaderSettings {
    Text title;
    float style = 0;        // which of the record's lineStrings the rules are
    float mode = 0;         // 0 full header, 1 the title line alone, else no clearing and no top rule
    float titleColumn = 0;  // 0: column 7
    float pageIndex = 0;    // which of pageRefs is shown
    std::array<float, 11> pageRefs{};  // 0: the screen has no page reference
};

class ScreenHeader {
public:
    // Draws the header in the colours of the record's colour table. Every
    // call resets `settings.mode` and `settings.titleColumn` to 0. Leaves
    // the cursor at row 3, column 1 in colour pair 2.
    void draw(Console& console, const SharedState& record);

    HeaderSettings settings;

private:
    // The header's direct writes. Their row stays from one call to the next:
    // a header that does not clear the screen writes its title on the row of
    // the previous call's last rule.
    DirectWritePosition writer_;
};

}  // namespace rvt
