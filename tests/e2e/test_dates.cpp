#include "test_dates.h"

#include <ctime>

namespace rvt::test {
namespace {

// The clock when the test process began, before it started any program.
const std::time_t kTestBegan = std::time(nullptr);

std::string dateText(std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%Y", &t);
    return text;
}

}  // namespace

std::string todayText() { return dateText(std::time(nullptr)); }

std::vector<std::string> datesSinceTheTestBegan() {
    // Steps shorter than any day (23 to 25 hours where the clocks change)
    // meet every date on the way.
    constexpr std::time_t kStep = 12 * 60 * 60;
    const std::time_t now = std::time(nullptr);
    const std::string today = dateText(now);
    std::vector<std::string> dates;
    for (std::time_t when = kTestBegan; dates.empty() || dates.back() != today; when += kStep) {
        const std::string date = dateText(when < now ? when : now);
        if (dates.empty() || dates.back() != date) dates.push_back(date);
    }
    return dates;
}

}  // namespace rvt::test
