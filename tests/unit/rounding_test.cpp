// Rounding without the maths library: the very values std::round and
// std::lround give, bit for bit, where the programs round (the colour
// table's entries and indexes as floats, sample positions and levels,
// pitches and lengths as doubles).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "console/rounding.h"

namespace rvt {
namespace {

// Whole numbers, the halves between them and the floats on either side of
// each half, over the range a program's figures take; then the whole range
// of floats in steps, with zeros, infinities and NaN.
std::vector<float> floatsThatMatter() {
    std::vector<float> values;
    for (int whole = -70000; whole <= 70000; ++whole) {
        const float half = static_cast<float>(whole) + 0.5f;
        for (const float v : {static_cast<float>(whole), half}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, -std::numeric_limits<float>::infinity()));
            values.push_back(std::nextafter(v, std::numeric_limits<float>::infinity()));
        }
    }
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) {
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    for (const float v : {0.0f, -0.0f, 0.49999997f, -0.49999997f, 8388607.5f, 8388608.0f, -8388609.0f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max()}) {
        values.push_back(v);
    }
    return values;
}

TEST(Rounding, AFloatRoundsToTheVeryFloatStdRoundGives) {
    for (const float v : floatsThatMatter()) {
        const float want = std::round(v);
        const float got = roundedHalfAway(v);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
            << "value " << v << " (bits " << std::hex << std::bit_cast<std::uint32_t>(v) << ")";
    }
}

TEST(Rounding, ADoubleRoundsAsStdRoundAndStdLroundDo) {
    std::vector<double> values;
    // Sample positions (seconds times the sample rate), sample levels,
    // pitches in Hz and lengths in milliseconds, with the doubles beside
    // each half.
    for (long whole = -40000; whole <= 40000; ++whole) {
        for (const double v : {static_cast<double>(whole), whole + 0.5}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, -1e300));
            values.push_back(std::nextafter(v, 1e300));
        }
    }
    for (double v = 0.0; v < 1e6; v += 0.123456789) values.push_back(v);
    for (const double v : {0.49999999999999994, -0.49999999999999994, 4503599627370495.5, 4503599627370496.0,
                           -9007199254740993.0, 1e18, -0.0}) {
        values.push_back(v);
    }
    for (const double v : values) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(roundedHalfAway(v)), std::bit_cast<std::uint64_t>(std::round(v)))
            << "value " << v;
        ASSERT_EQ(roundedToLong(v), std::lround(v)) << "value " << v;
    }
}

}  // namespace
}  // namespace rvt
