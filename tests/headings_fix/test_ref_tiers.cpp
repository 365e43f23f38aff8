// Reference entry number widths and the hanging indent of the matching tier.
#include "tests/headings_fix/helpers.hpp"
#include "vlm_app/core/docxutils/wml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm::headings_fix {
namespace {

using test::hfix::J;
using test::hfix::ModifyGuard;

// The number must open the entry, after optional spaces, and its digits are counted as written: 01
// gives 2 and a full-width digit counts like any other. Widths stop at 4, so 12345 also gives 4.
// No separator is needed after a bare number, which is why a leading year reads as width 4.
TEST(RefTiers, NumberWidth) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"[1] 作者. 题名[J]. 期刊, 2020.", 1},
        {"[12]作者", 2},
        {"（105）作者", 3},
        {"7. Smith J.", 1},
        {"12、张三", 2},
        {"[ 7 ]作者", 1},
        {"\u3000 [３]作者", 1},  // ideographic space, full-width digit
        {"[01]作者", 2},
        {"2019年的研究", 4},
        {"[12345]作者", 4},
        {"【7】作者", std::nullopt},
        {"Smith J, 2019. Title", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(_ref_number_digits(t), want) << t;
}

// Checks that the width of an entry's number picks one tier and that its indent replaces the
// general one in a copy of the spec.
TEST(RefTiers, SpecPerEntry) {
    const Json base = J(R"({"zh_font": "宋体", "sz": 21, "hanging_chars": 2, "hanging_tiers": [
        {"digits": 1, "cm": 0.6}, {"digits": 2, "cm": 0.74}, {"digits": 3, "cm": 0.9}]})");
    const Json saved = base;
    struct Case {
        std::string text;
        double cm;
    };
    // An entry without a number takes the one-digit tier's 0.6, and the four digits of 2019 exceed
    // the widest tier and take its 0.9.
    for (const Case& c : std::vector<Case>{{"[5] 甲", 0.6}, {"[10] 乙", 0.74}, {"[100] 丙", 0.9},
                                           {"Smith J. 丁", 0.6}, {"2019年 戊", 0.9}}) {
        Json s = _ref_entry_spec_for_text(c.text, base);
        EXPECT_EQ(s["hanging_cm"], c.cm) << c.text;
        // The general indent in characters has to go, or the result would hold two competing
        // widths.
        EXPECT_FALSE(s.contains("hanging_chars")) << c.text;
        EXPECT_EQ(s["hanging_tiers"], base["hanging_tiers"]);
        EXPECT_EQ(s["zh_font"], "宋体");
    }
    // The same base serves entry after entry, so it must come through unchanged.
    EXPECT_EQ(base, saved);

    const Json in_chars = J(R"({"hanging_cm": 0.5, "hanging_tiers": [{"digits": 1, "chars": 0, "cm": 0.6},
        {"digits": 2, "chars": 2.5}]})");
    Json s5 = _ref_entry_spec_for_text("[5]", in_chars);
    EXPECT_EQ(s5["hanging_chars"], 0);  // chars wins, 0 included
    EXPECT_FALSE(s5.contains("hanging_cm"));
    EXPECT_EQ(_ref_entry_spec_for_text("[10]", in_chars)["hanging_chars"], 2.5);
    // A tier without a value leaves hanging_cm named without one.
    EXPECT_TRUE(_ref_entry_spec_for_text("[1]", J(R"({"hanging_tiers": [{"digits": 1}]})"))["hanging_cm"].is_null());

    const Json plain = J(R"({"hanging_cm": 0.74})");
    // With no tiers, or an empty list, the spec comes back as it was, and null stays null. Tiers
    // that are not a list of objects throw.
    EXPECT_EQ(_ref_entry_spec_for_text("[100]", plain), plain);
    EXPECT_EQ(_ref_entry_spec_for_text("[1]", J(R"({"hanging_cm": 0.74, "hanging_tiers": []})")),
              J(R"({"hanging_cm": 0.74, "hanging_tiers": []})"));
    EXPECT_TRUE(_ref_entry_spec_for_text("[1]", nullptr).is_null());
    EXPECT_THROW(_ref_entry_spec_for_text("[1]", J(R"({"hanging_tiers": {"digits": 1}})")), Error);
    EXPECT_THROW(_ref_entry_spec_for_text("[1]", J(R"({"hanging_tiers": [3]})")), Error);
}

// Follows the tier into the paragraph, where the indent is stored in twentieths of a point, about
// 567 to a centimetre: 0.6 cm gives 340.2 and is written as 340, 0.74 gives 419.5 and becomes 420.
TEST(RefTiers, WrittenHangingIndents) {
    ModifyGuard on(true);
    const Json base = J(R"({"indent_type": "hanging", "hanging_tiers": [
        {"digits": 1, "cm": 0.6}, {"digits": 2, "cm": 0.74}, {"digits": 3, "cm": 0.9}]})");
    for (const auto& [t, want] : std::vector<std::pair<std::string, std::string>>{
             {"[5] 甲", "340"}, {"[10] 乙", "420"}, {"[100] 丙", "510"}, {"无编号条目", "340"}}) {
        auto p = test::hfix::para("<w:r><w:t>" + t + "</w:t></w:r>");
        _set_para_format(*p, _ref_entry_spec_for_text(t, base));
        // The paragraph starts without pPr, so both elements read here must have been created by
        // the call above.
        const xml::Element* ind = docxutils::wml::child(*docxutils::wml::child(*p, "pPr"), "ind");
        ASSERT_TRUE(ind) << t;
        EXPECT_EQ(docxutils::wml::wattr(ind, "hanging"), want) << t;
    }
}

}  // namespace
}  // namespace vlm::headings_fix
