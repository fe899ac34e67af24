// The estimate: each data file's size from its record count, and the 360 K
// diskettes that a backup of it takes, in single precision.
#pragma once

#include <array>

namespace rvt {

struct DataFile {
    const char* label;
    int screenRow;
    int keysRecord;
    float bytesPerRecord;
    float sizeAllowanceK;
};

inline constexpr std::array<DataFile, 8> kFileTable = {{
    {"MOVIES/TITLES", 7, 1, 446, 130},
    {"PLAYERS", 8, 4, 312, 0},
    {"MISC. RENTAL ITEMS", 9, 5, 316, 0},
    {"MERCHANDISE SALES ITEMS", 10, 6, 277, 0},
    {"CUSTOMERS - STORE 1", 11, 7, 600, 0},
    {"CUSTOMERS - STORE 2", 12, 8, 600, 0},
    {"CUSTOMERS - STORE 3", 13, 9, 600, 0},
    {"CUSTOMERS - STORE 4", 14, 10, 600, 0},
}};

inline constexpr float kBytesPerK = 1000;
inline constexpr float kDisketteCapacityK = 360;

struct FileEstimate {
    float fileSizeK;
    float disksRequired;
};

// recordCount x bytesPerRecord, then / 1000, then + the allowance; the
// diskettes are the size / 360. A result too large is error 6.
FileEstimate estimateFile(const DataFile& file, float recordCount);

struct Totals {
    float totalSizeK;
    float backupDiskTotal;
};

// Sums from zero over the eight rows, in order.
Totals sumEstimates(const std::array<FileEstimate, 8>& rows);

}  // namespace rvt
