// Units and their conversions: lengths read from document attributes (whole numbers, decimals,
// measures with a unit), twips and centimetres both ways, the page edges; sizes and line spacings
// in the words reports show.
#include "vlm_app/core/docxutils/sizes.hpp"
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/platform/numfmt.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vlm::docxutils {
namespace {

TEST(Units, MeasuresConvertToTheAttributesUnit) {
    struct Case {
        std::string text;
        std::optional<long long> twips;
        std::optional<long long> half_points;
    };
    const std::vector<Case> cases = {
        // Whole numbers are already in the attribute's unit.
        {"240", 240, 240},
        {" -20 ", -20, -20},
        {"+7", 7, 7},
        // Measures with a unit.
        {"12pt", 240, 24},
        {"10.5pt", 210, 21},
        {"2.5cm", 1417, 142},  // 1417.32…, 141.73…
        {"1in", 1440, 144},
        {"10mm", 567, 57},  // 566.93…, 56.69…
        {"3pc", 720, 72},
        {"4pi", 960, 96},
        {"-0.5in", -720, -72},
        {" 12 PT ", 240, 24},
        {".5in", 720, 72},
        // Halves go to the even neighbour.
        {"0.025pt", 0, 0},    // 0.5 twips
        {"0.075pt", 2, 0},    // 1.5 twips; 0.15 half-points
        {"0.75pt", 15, 2},    // 1.5 half-points
        {"1.25pt", 25, 2},    // 2.5 half-points
        // Anything else reads as nothing.
        {"21.5", std::nullopt, std::nullopt},
        {"2.0", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"pt", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {"12emu", std::nullopt, std::nullopt},
        {"1e3pt", std::nullopt, std::nullopt},
        {"1.2.3pt", std::nullopt, std::nullopt},
        {"--1pt", std::nullopt, std::nullopt},
        {"12 p t", std::nullopt, std::nullopt},
        {"1" + std::string(30, '0') + "in", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_measure(c.text, MeasureUnit::twips), c.twips) << c.text;
        EXPECT_EQ(read_measure(c.text, MeasureUnit::half_points), c.half_points) << c.text;
        EXPECT_EQ(twips_from_measure(c.text), c.twips) << c.text;
    }
}

TEST(Units, NumbersOfTheCheckWithAndWithoutUnits) {
    struct Case {
        std::string text;
        std::optional<double> plain, with_units;
    };
    const std::vector<Case> cases = {
        {"1800", 1800, 1800},
        {"1800.5", 1800.5, 1800.5},  // as some writers save
        {"-12", -12, -12},
        {" 240 ", 240, 240},
        {"12pt", std::nullopt, 240},
        {"2.5cm", std::nullopt, 1417},  // 1417.32…
        {"10mm", std::nullopt, 567},    // 566.93…
        {"1in", std::nullopt, 1440},
        {"1pc", std::nullopt, 240},
        {"2pi", std::nullopt, 480},
        {"-0.5in", std::nullopt, -720},
        {" 3cm ", std::nullopt, 1701},
        // The unit is written in lower case right after the number.
        {"2.5CM", std::nullopt, std::nullopt},
        {"2.5 cm", std::nullopt, std::nullopt},
        {".5in", std::nullopt, std::nullopt},
        {"+1pt", std::nullopt, std::nullopt},
        {"12px", std::nullopt, std::nullopt},
        {"NaN", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_number(c.text), c.plain) << c.text;
        EXPECT_EQ(read_number(c.text, true), c.with_units) << c.text;
    }
}

TEST(Units, MarginsBetweenTwipsAndCentimetres) {
    // Centimetres to whole twips, as the check and the fixer round them.
    const std::vector<std::pair<double, long long>> to_twips = {
        {2.54, 1440}, {1, 567}, {2, 1134}, {2.5, 1417}, {2.8, 1587}, {3, 1701}, {3.17, 1797}, {3.18, 1803},
        {0.12, 68},   {0, 0},
    };
    for (const auto& [cm, twips] : to_twips) EXPECT_EQ(numfmt::round_int(twips_from_cm(cm)), twips) << cm;
    // Twips to centimetres at two places.
    const std::vector<std::pair<double, double>> to_cm = {
        {1440, 2.54}, {1701, 3.0}, {1800, 3.17}, {1134, 2.0}, {851, 1.5}, {992, 1.75}, {0, 0.0},
    };
    for (const auto& [twips, cm] : to_cm) EXPECT_EQ(numfmt::round_half_even(cm_from_twips(twips), 2), cm) << twips;
    // The order of the operations shows in the last digit: 1304 and 1020 twips round to 2.3 and
    // 1.8 cm, whose difference falls just below 0.5; one twip is 1 / 1440 × 2.54, not 2.54 / 1440.
    EXPECT_LT(numfmt::round_half_even(cm_from_twips(1304), 2) - numfmt::round_half_even(cm_from_twips(1020), 2), 0.5);
    EXPECT_EQ(numfmt::repr(cm_from_twips(1)), "0.001763888888888889");
    EXPECT_EQ(numfmt::repr(twips_from_cm(0.01)), "5.669291338582677");
}

TEST(Units, PageEdgesInReportOrder) {
    std::string listed;
    for (const PageEdge& e : PAGE_EDGES)
        listed += std::string(e.attr) + "/" + std::string(e.cm_key) + "/" + std::string(e.label) + " ";
    EXPECT_EQ(listed, "top/top_cm/上 bottom/bottom_cm/下 left/left_cm/左 right/right_cm/右 ");
}

TEST(Units, IndentsCountCharactersOfTheParagraphsOwnSize) {
    struct Case {
        long long twips;
        std::optional<long long> half_points;
        double chars;
    };
    const std::vector<Case> cases = {
        {420, 21, 2},   // 五号
        {480, 24, 2},   // 小四
        {420, 24, 2},   // 1.75, a half to the even neighbour
        {360, 24, 1.5},
        {480, 32, 1.5},  // 三号
        {630, 21, 3},
        {426, 24, 2},   // 1.775
        {0, 24, 0},
        {-240, 24, -1},
        // no size, or none that can be: Word's 10 pt
        {400, std::nullopt, 2},
        {480, std::nullopt, 2.5},
        {400, 0, 2},
        {400, -24, 2},
        {1000000, 9'000'000'000'000'000'000LL, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chars_from_twips(c.twips, c.half_points), c.chars) << c.twips << " at " << c.half_points.value_or(-1);
    EXPECT_EQ(chars_from_hundredths(200), 2);
    EXPECT_EQ(chars_from_hundredths(177), 2);
    EXPECT_EQ(chars_from_hundredths(150), 1.5);
    EXPECT_EQ(chars_from_hundredths(125), 1);  // 2.5 halves go to the even 2
    EXPECT_EQ(chars_from_hundredths(-50), -0.5);
}

// Every report and window names a size and a line spacing in these words, so that one row never
// names one value two ways.
TEST(Units, SizesAndLineSpacingsInTheWordsReportsShow) {
    const std::vector<std::pair<long long, std::string>> sizes = {
        {21, "五号"}, {24, "小四"}, {84, "初号"}, {10, "八号"}, {23, "11.5 磅"}, {20, "10 磅"},
    };
    for (const auto& [half_points, words] : sizes) EXPECT_EQ(size_words(half_points), words) << half_points;

    struct Line {
        std::optional<std::string> rule;
        std::string line, words;
    };
    const std::vector<Line> lines = {
        {std::nullopt, "240", "单倍"},
        {"auto", "360", "1.5 倍"},
        {"", "480", "2 倍"},
        {"auto", "416", "多倍 1.73"},
        {"auto", "300", "多倍 1.25"},
        {"auto", "264", "多倍 1.1"},
        {"auto", "720", "多倍 3"},
        {"auto", "246", "多倍 1.03"},  // 1.025 lines: the half goes away from zero
        {"auto", "241", "多倍 1"},     // not single, though it rounds to one line
        {"exact", "400", "固定值 20 磅"},
        {"exact", "370", "固定值 18.5 磅"},
        {"atLeast", "240", "最小值 12 磅"},
        // What does not read is shown as written.
        {"auto", "1.5", "1.5"},
        {"multiple", "360", "multiple 360"},
    };
    for (const Line& c : lines)
        EXPECT_EQ(line_words(c.rule, c.line), c.words) << c.rule.value_or("(none)") << " " << c.line;

    // A profile states exact and at-least spacings in points, a multiple in 240ths of a line.
    const std::vector<std::tuple<std::string, double, std::string>> profile = {
        {"exact", 20, "固定值 20 磅"}, {"atLeast", 12.5, "最小值 12.5 磅"}, {"auto", 300, "多倍 1.25"},
        {"auto", 360, "1.5 倍"},       {"single", 360, "单倍"},
    };
    for (const auto& [rule, value, words] : profile) {
        const std::optional<LineSpacing> l = profile_line_spacing(rule, value);
        ASSERT_TRUE(l) << rule;
        EXPECT_EQ(line_words(*l), words) << rule << " " << value;
    }
    EXPECT_FALSE(profile_line_spacing("multiple", 300));
}

}  // namespace
}  // namespace vlm::docxutils
