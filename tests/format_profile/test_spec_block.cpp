// The comment-derived spec block and laying one spec over another.
#include "tests/format_profile/helpers.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::format_profile;

namespace {

using test::profile::one_line;

// The block with the given count, page and cats text, and the named categories as given.
std::string block_text(const std::string& count, const std::string& page, const std::string& cats,
                       const std::vector<std::pair<std::string, std::string>>& named = {}) {
    // The arguments are pasted in as raw JSON text without quoting, so a caller passes "null" or
    // "{}" and must supply valid JSON. Spacing has to match what one_line prints, since the
    // results are compared as text.
    std::string s = R"({"authoritative_source": "comments", "comment_count": )" + count +
                    R"(, "note": "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。", "page": )" +
                    page + R"(, "cats": )" + cats;
    // The order of this list is part of the expectation. Its 21 keys follow the 5 written above,
    // which gives the 26 members that FixedKeysInOrder counts.
    for (const char* key : {"h1", "h2", "h3", "body", "abstract", "abstract_title", "keywords", "toc", "reference",
                            "reference_heading", "figure", "table", "footnote", "title", "conclusion", "ack",
                            "ack_title", "appendix", "appendix_title", "en_abstract", "en_keywords"}) {
        std::string value = "null";
        // A name outside the list above is silently ignored, and if a name is given twice the
        // later value wins.
        for (const auto& [k, v] : named)
            if (k == key) value = v;
        s += std::string(", \"") + key + "\": " + value;
    }
    return s + "}";
}

}  // namespace

// Missing count, page and cats must give the same block as explicit empty ones, and a category
// that was not found still appears, as null.
TEST(BuildSpec, FixedKeysInOrder) {
    const std::string empty = block_text("0", "null", "{}");
    EXPECT_EQ(one_line(_build_spec(json::parse(R"({"cats": {}, "page": null, "count": 0})"))), empty);
    EXPECT_EQ(one_line(_build_spec(Json::object())), empty);
    EXPECT_EQ(_build_spec(Json::object()).size(), 26u);

    // Categories without a key of their own stay under cats only.
    EXPECT_EQ(one_line(_build_spec(json::parse(R"({"cats": {"figure_note": {"sz": 18}}, "count": 1})"))),
              block_text("1", "null", R"({"figure_note": {"sz": 18}})"));

    // The input names reference before h1 to separate two orders: cats keeps the order it came in,
    // while the keys of the block follow the fixed list. The null indent_chars inside h1 is
    // carried over, not dropped.
    const Json specs = json::parse(
        R"({"cats": {"reference": {"sz": 21}, "h1": {"zh_font": "黑体", "indent_chars": null}, "en_keywords_title": {}},)"
        R"( "page": {"left_cm": 3.0}, "count": 7})");
    EXPECT_EQ(one_line(_build_spec(specs)),
              block_text("7", R"({"left_cm": 3.0})",
                         R"({"reference": {"sz": 21}, "h1": {"zh_font": "黑体", "indent_chars": null}, "en_keywords_title": {}})",
                         {{"h1", R"({"zh_font": "黑体", "indent_chars": null})"}, {"reference", R"({"sz": 21})"}}));
}

// Feeds the extractor's result for no comments straight into the builder, so the two must agree on
// the shape passed between them.
TEST(BuildSpec, FromExtractedComments) {
    const Json block = _build_spec(extract_comment_specs({}));
    EXPECT_EQ(one_line(block), block_text("0", "null", "{}"));
}

// An empty list is refused as well, not taken for an empty map.
TEST(BuildSpec, RejectsCatsThatAreNoMap) {
    EXPECT_THROW(_build_spec(json::parse(R"({"cats": []})")), Error);
    EXPECT_THROW(_build_spec(json::parse("[1]")), Error);
}

TEST(MergeSpecs, NonNullValuesOfOverrideWin) {
    struct Case {
        std::string base, over, want;
    };
    // A null in the override leaves the base value alone, and with no base value the key is left
    // out. So sz 32 overlaid with null stays 32, and a lone null line_val disappears. False, 0, ""
    // and [] are real values and do replace.
    const std::vector<Case> cases = {
        {"null", "null", "{}"},
        {R"({"sz": 24, "bold": true})", "null", R"({"sz": 24, "bold": true})"},
        {"null", R"({"sz": null, "align": "center", "line_val": null})", R"({"align": "center"})"},
        {R"({"bold": true, "sz": 32})", R"({"bold": false, "sz": null, "align": "center"})",
         R"({"bold": false, "sz": 32, "align": "center"})"},
        {R"({"indent_chars": 2})", R"({"indent_chars": null, "indent_type": "first"})",
         R"({"indent_chars": 2, "indent_type": "first"})"},
        {R"({"indent_chars": 2, "indent_type": "first"})", R"({"indent_chars": 0, "indent_type": "none"})",
         R"({"indent_chars": 0, "indent_type": "none"})"},
        // Empty values replace like any other; a replaced key keeps base's place.
        {R"({"zh_font": "黑体", "sz": 32, "bold": true, "hanging_tiers": [{"digits": 1, "cm": 0.6}], "hanging_cm": 0.6})",
         R"({"hanging_cm": 0.0, "outline_level": 0, "hanging_tiers": [], "zh_font": "", "bold": false})",
         R"({"zh_font": "", "sz": 32, "bold": false, "hanging_tiers": [], "hanging_cm": 0.0, "outline_level": 0})"},
    };
    for (const auto& c : cases) {
        const Json base = json::parse(c.base), over = json::parse(c.over);
        // The comparison is of text, so key order counts too: keys known only to the override,
        // such as outline_level in the last case, come after those of the base.
        EXPECT_EQ(one_line(_merge_specs(base, over)), c.want) << c.base << " + " << c.over;
    }
    // Null passes for an empty spec on either side, but a list or a text throws, whether it is the
    // base or the override.
    EXPECT_THROW(_merge_specs(json::parse("[]"), Json::object()), Error);
    EXPECT_THROW(_merge_specs(Json::object(), "text"), Error);
}
