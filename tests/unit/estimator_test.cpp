// The keys file's field conversion, the picture formatting and the estimate.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "estimator/estimate.h"
#include "estimator/keys_file.h"
#include "shared/picture.h"

namespace rvt {
namespace {

// Leading blanks are skipped, then one sign, digits and one decimal point are taken; the first
// other character ends the number. So "1e3" gives 1, since no exponent is read, "- 5" gives 0
// because a blank follows the sign, and a leading tab gives 0 because only blanks are skipped.
TEST(FieldConversion, TakesTheNumberAsFarAsItGoes) {
    struct Case {
        std::string field;
        float value;
    };
    // Fields with NULs are built with their length, as a plain literal would be cut at the first
    // one. The literal after "12\0" is split because "\034" would be read as one octal escape.
    const Case cases[] = {
        {"      1234", 1234},          {"1234      ", 1234},       {"          ", 0},
        {"12AB      ", 12},            {"+42       ", 42},         {"-17       ", -17},
        {"  3.75    ", 3.75f},         {".5        ", 0.5f},       {"9999999999", 9999999999.0f},
        {"ABC       ", 0},             {std::string(10, '\0'), 0}, {std::string("12\0" "34     ", 10), 12},
        {"  - 5     ", 0},             {"1 2 3     ", 1},          {"1e3       ", 1},
        {"\t12       ", 0},            {"--1       ", 0},          {"12.34.56  ", 12.34f},
        {"00000000 7", 0},             {"0000000007", 7},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(textToNumber(c.field), c.value) << '"' << c.field << '"';
}

TEST(Picture, CommasDecimalsAlignmentAndOverflow) {
    struct Case {
        const char* picture;
        std::vector<float> values;
        const char* text;
    };
    // A value too wide for its field is written whole behind a percent sign, and the text grows:
    // 999.96 rounds to 1000.0, six characters in a field of five. Rounding comes before the width
    // check, which is why 999.94 still fits. 123456789 shows as 123,456,792 because that is the
    // nearest single.
    const Case cases[] = {
        {"##########,", {2500}, "      2,500"},
        {"##########,", {1234567}, "  1,234,567"},
        {"##########,", {0}, "          0"},
        {"##########,", {999}, "        999"},
        {"##########,", {1000}, "      1,000"},
        {"##########,", {-1234}, "     -1,234"},
        {"##########,", {12.5f}, "         13"},
        {"##########,", {-12.5f}, "        -13"},
        {"##########,", {9999999999.0f}, "%10,000,000,000"},
        {"  ########, K  #########.#", {1245, 3.458333f}, "      1,245 K          3.5"},
        {"  ########, K  #########.#", {15.6f, 0.043333f}, "         16 K          0.0"},
        {"  ########, K  #########.#", {130, 0.3611f}, "        130 K          0.4"},
        {"  ########, K  #########.#", {-83.1f, -0.25f}, "        -83 K         -0.3"},
        {"########, K        ###.#", {2461.62f, 6.838f}, "    2,462 K          6.8"},
        {"########, K        ###.#", {0, 999.94f}, "        0 K        999.9"},
        {"########, K        ###.#", {0, 999.96f}, "        0 K        %1000.0"},
        {"########, K        ###.#", {123456789.0f, 1}, "%123,456,792 K          1.0"},
        {"###.#", {-0.04f}, "  0.0"},
        {"###.#", {0.25f}, "  0.3"},
    };
    for (const Case& c : cases) {
        std::string text;
        if (c.values.size() == 1) text = formatPicture(c.picture, {c.values[0]});
        else text = formatPicture(c.picture, {c.values[0], c.values[1]});
        EXPECT_EQ(text, c.text) << c.picture << " with " << c.values[0];
    }
    // Text that fits is as long as its picture, commas and literal characters included; the tests
    // below cut fields out by fixed positions and rely on that.
    EXPECT_EQ(formatPicture("##########,", {1}).size(), 11u);
    EXPECT_EQ(formatPicture("  ########, K  #########.#", {1, 1}).size(), 26u);
    EXPECT_EQ(formatPicture("########, K        ###.#", {1, 1}).size(), 24u);
}

// The operator divides the K shown by 360 and expects a decimal half to
// round up, although its single lies just below the half (0.35 is
// 0.3499999...).
TEST(Picture, DecimalHalvesRoundAwayFromZeroAsTheOperatorReckons) {
    struct Half {
        float sizeK;     // a size whose diskettes lie on a decimal half
        const char* disks;  // as the one-decimal fields show them
    };
    const Half halves[] = {
        {18, "0.1"},  {54, "0.2"},  {90, "0.3"},  {126, "0.4"},  {162, "0.5"},   {198, "0.6"},
        {234, "0.7"}, {270, "0.8"}, {306, "0.9"}, {342, "1.0"},  {486, "1.4"},   {1242, "3.5"},
        {3582, "10.0"}, {35982, "100.0"},
    };
    for (const Half& h : halves) {
        // Dividing in single precision matters: it gives the same slightly low quotients as the
        // estimate does, such as 126 / 360.
        const float disks = h.sizeK / kDisketteCapacityK;
        // Padded to 11 characters, the width of "#########.#".
        const std::string field(std::string(11 - std::strlen(h.disks), ' ') + h.disks);
        // The second field starts at 15: two blanks, nine places for the size, " K" and two
        // blanks.
        EXPECT_EQ(formatPicture("  ########, K  #########.#", {h.sizeK, disks}).substr(15), field) << h.sizeK;
        // Here the field starts at 19 (9 + 2 + 8) and is five wide, so the blanks are stripped
        // instead of padding to a second width.
        const std::string totals = formatPicture("########, K        ###.#", {h.sizeK, disks}).substr(19);
        EXPECT_EQ(totals.substr(totals.find_first_not_of(' ')), h.disks) << h.sizeK;
        // The minus sign uses one of the 11 places, so one blank fewer stands in front.
        EXPECT_EQ(formatPicture("#########.#", {-disks}), std::string(10 - std::strlen(h.disks), ' ') + "-" + h.disks)
            << "a negative half rounds away from zero too: " << h.sizeK;
    }
    // Whole-number fields round their halves the same way.
    EXPECT_EQ(formatPicture("##########,", {2.5f}), "          3");
    EXPECT_EQ(formatPicture("##########,", {-2.5f}), "         -3");
    EXPECT_EQ(formatPicture("##########,", {1234567.5f}), "  1,234,568");
    // Below the half stays below, and what is not shown is no minus sign.
    EXPECT_EQ(formatPicture("###.#", {0.3499f}), "  0.3");
    EXPECT_EQ(formatPicture("###.#", {-0.0499f}), "  0.0");
    EXPECT_EQ(formatPicture("###.#", {0.0096f}), "  0.0");
    EXPECT_EQ(formatPicture("###.#", {0.096f}), "  0.1");
}

// Each file row whose figures reach a decimal half of a diskette with a
// whole count of records: the players' file (312 bytes a record) at 750
// records, 234 K or 0.65 diskettes, and each customer file (600 bytes a
// record) at 30, 90, ... 570 records, 18, 54, ... 342 K or 0.05 ... 0.95
// diskettes. Each half rounds up.
TEST(Estimate, EveryDisketteRowRoundsItsHalvesUp) {
    struct Case {
        std::size_t row;  // of the file table, from 0
        float count;
        const char* disks;
    };
    std::vector<Case> cases = {{1, 750, "0.7"}};
    struct Half {
        float count;
        const char* disks;
    };
    const Half customerHalves[] = {{30, "0.1"},  {90, "0.2"},  {150, "0.3"}, {210, "0.4"}, {270, "0.5"},
                                   {330, "0.6"}, {390, "0.7"}, {450, "0.8"}, {510, "0.9"}, {570, "1.0"}};
    // Rows 4 to 7 share one record length, so the same counts reach the same halves in all four.
    for (const std::size_t customers : {4u, 5u, 6u, 7u}) {
        for (const Half& h : customerHalves) cases.push_back({customers, h.count, h.disks});
    }
    for (const Case& c : cases) {
        const FileEstimate e = estimateFile(kFileTable[c.row], c.count);
        const std::string line = formatPicture("  ########, K  #########.#", {e.fileSizeK, e.disksRequired});
        // The expected figures are three characters long, so the end of the line holds the whole
        // figure without its padding.
        EXPECT_EQ(line.substr(line.size() - 3), c.disks) << kFileTable[c.row].label << " with " << c.count << ": " << line;
    }
}

TEST(Estimate, RowsAndTotalsOfTheSampleCounts) {
    struct Row {
        float count;
        const char* size;
        const char* disks;
    };
    const std::array<Row, 8> rows = {{{2500, "1,245", "3.5"},
                                      {50, "16", "0.0"},
                                      {120, "38", "0.1"},
                                      {300, "83", "0.2"},
                                      {1800, "1,080", "3.0"},
                                      {0, "0", "0.0"},
                                      {0, "0", "0.0"},
                                      {0, "0", "0.0"}}};
    std::array<FileEstimate, 8> estimates{};
    for (std::size_t i = 0; i < 8; ++i) {
        estimates[i] = estimateFile(kFileTable[i], rows[i].count);
        const std::string line = formatPicture("########, K  ###.#", {estimates[i].fileSizeK, estimates[i].disksRequired});
        EXPECT_NE(line.find(std::string(rows[i].size) + " K"), std::string::npos) << kFileTable[i].label << line;
        EXPECT_NE(line.find(rows[i].disks), std::string::npos) << kFileTable[i].label << line;
    }
    const Totals t = sumEstimates(estimates);
    EXPECT_EQ(formatPicture("########, K        ###.#", {t.totalSizeK, t.backupDiskTotal}),
              "    2,462 K          6.8");
    // The figures are those of single precision in this order.
    float size = 2500.0f * 446.0f;
    size = size / 1000.0f;
    size = size + 130.0f;
    EXPECT_EQ(estimates[0].fileSizeK, size);
    EXPECT_EQ(estimates[0].disksRequired, size / 360.0f);
}

TEST(Estimate, AllCountsZeroLeaveTheMoviesAllowance) {
    std::array<FileEstimate, 8> estimates{};
    // The first row has a fixed part of 130 K. The total below still shows 130 K, so the other
    // rows add nothing visible at a count of 0. 130 / 360 is 0.361, shown as 0.4.
    for (std::size_t i = 0; i < 8; ++i) estimates[i] = estimateFile(kFileTable[i], 0);
    EXPECT_EQ(estimates[0].fileSizeK, 130.0f);
    EXPECT_EQ(formatPicture("###.#", {estimates[0].disksRequired}), "  0.4");
    const Totals t = sumEstimates(estimates);
    EXPECT_EQ(formatPicture("########, K        ###.#", {t.totalSizeK, t.backupDiskTotal}),
              "      130 K          0.4");
}

TEST(Estimate, AResultTooLargeIsAnOverflow) {
    try {
        // 3e38 fits in a single, but multiplied by the 446 bytes a record it passes the largest
        // single, about 3.4e38; that must end as error 6 and not as an infinity.
        estimateFile(kFileTable[0], 3e38f);
        FAIL() << "no overflow";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

}  // namespace
}  // namespace rvt
