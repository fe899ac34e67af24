// Rounding to the nearest whole number, halves away from zero, as
// std::round and std::lround do, without the maths library: a program that
// sounds no tune then loads no libm at its start. Exact for every value: a
// float or double whose magnitude reaches 2^23 or 2^52 is whole already.
#pragma once

#include <cmath>
#include <cstdint>

namespace rvt {

namespace detail {

// From this magnitude on every value of the type is a whole number.
template <typename Real>
inline constexpr Real kAllWhole = sizeof(Real) == sizeof(float) ? Real(8388608.0) : Real(4503599627370496.0);

template <typename Real, typename Whole>
Real roundedHalfAway(Real x) {
    // NaN comes back quiet, as from any arithmetic; infinities and large
    // values as they are.
    if (x != x) return x + x;
    if (!(x > -kAllWhole<Real> && x < kAllWhole<Real>)) return x;
    // The part after the point, cut off toward zero: exact, as x - whole is.
    Real whole = static_cast<Real>(static_cast<Whole>(x));
    const Real fraction = x - whole;
    if (fraction >= Real(0.5)) whole += 1;
    else if (fraction <= Real(-0.5)) whole -= 1;
    // std::round keeps the sign of a value that rounds to zero (-0.4 to -0).
    return std::copysign(whole, x);
}

}  // namespace detail

// std::round(value) for a float: the same float for every value.
inline float roundedHalfAway(float value) { return detail::roundedHalfAway<float, std::int32_t>(value); }
// std::round(value) for a double.
inline double roundedHalfAway(double value) { return detail::roundedHalfAway<double, std::int64_t>(value); }
// std::lround(value) for a value whose rounding fits a long.
inline long roundedToLong(double value) { return static_cast<long>(roundedHalfAway(value)); }

}  // namespace rvt
