/*
 * Turns record counts into sizes in K and diskette counts, then totals them, passing each result
 * through one check that refuses infinity and NaN.
 */
#include "estimator/estimate.h"

#include <cmath>

#include "shared/error_numbers.h"

namespace rvt {

namespace {

float checked(float value) {
    if (!std::isfinite(value)) throw RuntimeError(errc::kOverflow, "overflow");
    return value;
}

}  // namespace

// With 1000 records of 446 bytes and an allowance of 130, the size is 446 + 130 = 576 K and the
// diskettes 1.6, left unrounded.
FileEstimate estimateFile(const DataFile& file, float recordCount) {
    float size = checked(recordCount * file.bytesPerRecord);
    size = checked(size / kBytesPerK);
    size = checked(size + file.sizeAllowanceK);
    return {size, checked(size / kDisketteCapacityK)};
}

Totals sumEstimates(const std::array<FileEstimate, 8>& rows) {
    Totals t{0, 0};
    for (const auto& row : rows) {
        t.totalSizeK = checked(t.totalSizeK + row.fileSizeK);
        t.backupDiskTotal = checked(t.backupDiskTotal + row.disksRequired);
    }
    return t;
}

}  // namespace rvt
