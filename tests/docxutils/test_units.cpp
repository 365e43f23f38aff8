// Lengths read from document attributes: whole numbers, or measures with a unit.
#include "vlm_app/core/docxutils/units.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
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

}  // namespace
}  // namespace vlm::docxutils
