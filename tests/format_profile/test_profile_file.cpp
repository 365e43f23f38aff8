// The profile-file reader every command's profile goes through.
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/core/format_profile/level_requirement.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vlm::format_profile {
namespace {

// Builds the opening brackets first and then as many closing ones, so nested(2) is "[[]]", an
// empty list inside a list. A depth of 0 gives an empty text, which is not JSON.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each content is written to the same path and read twice, with null_ok off and then on. Only the
// null case should differ between the two readings; every other case states the same outcome in
// both columns.
TEST(ProfileFile, ObjectOrNullByWhatTheCommandAllows) {
    test::TempDir tmp;
    const std::string p = tmp.file("p.json");
    struct Case {
        const char* name;
        std::string content;
        // What each mode gives: the value written back as JSON, or the error's text before the path.
        std::string strict, lenient;
    };
    // Cases append the kind of value found and a full-width colon. That closing colon matters
    // beyond the wording: the loop takes an expectation ending in it as a refusal and anything
    // else as JSON.
    const std::string not_object = "格式画像文件应为 JSON 对象，实际为";
    // The position counts lines and columns from 1 and points at the first place that cannot be
    // read. The cut-short text has 11 characters, so reading fails at column 12, just past its
    // end; in the bad UTF-8 text the quote opening the value is column 12 and the stray byte
    // column 13.
    auto not_json = [](const std::string& where) { return "格式画像文件不是有效的 JSON（" + where + "）："; };
    const std::string too_deep = "格式画像文件嵌套过深，不是有效的格式画像：";
    // In the nesting cases the outer object counts as a container too, so nested(63) inside it
    // makes 64 and nested(64) makes 65. The 300000 case expects the same refusal as 65, so extreme
    // depth must end in an ordinary error.
    const Case cases[] = {
        {"object", R"({"source": "学校模板.docx", "levels": {"1": {"sz": 32}}})",
         R"({"source": "学校模板.docx", "levels": {"1": {"sz": 32}}})",
         R"({"source": "学校模板.docx", "levels": {"1": {"sz": 32}}})"},
        {"empty object", "{}", "{}", "{}"},
        {"null", " null\n", not_object + "空值：", "null"},
        {"list", R"([{"source": "x"}])", not_object + "列表：", not_object + "列表："},
        {"text", "\"模板\"", not_object + "文本：", not_object + "文本："},
        {"number", "3", not_object + "数字：", not_object + "数字："},
        {"boolean", "true", not_object + "布尔值：", not_object + "布尔值："},
        {"cut short", "{\"source\": ", not_json("第 1 行第 12 列"), not_json("第 1 行第 12 列")},
        {"empty file", "", not_json("第 1 行第 1 列"), not_json("第 1 行第 1 列")},
        {"bad utf-8", "{\"source\": \"\xff\"}", not_json("第 1 行第 13 列"), not_json("第 1 行第 13 列")},
        // The bound counts containers: 64 open at once are a profile's business, 65 are not.
        {"nested at the bound", "{\"x\": " + nested(63) + "}", "{\"x\": " + nested(63) + "}",
         "{\"x\": " + nested(63) + "}"},
        {"nested past the bound", "{\"x\": " + nested(64) + "}", too_deep, too_deep},
        {"nested far past the bound", nested(300000), too_deep, too_deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileio::write_output(p, c.content);
        for (const bool null_ok : {false, true}) {
            const std::string& want = null_ok ? c.lenient : c.strict;
            // Holds either the dumped value or the error text, so one check below covers both
            // outcomes. An error where a value was expected still fails the test, because its text
            // does not parse as JSON.
            std::string got;
            try {
                got = json::dump(read_profile_file(p, null_ok), -1);
            } catch (const Error& e) {
                got = e.what();
            }
            if (want.ends_with("：")) {
                // Only the beginning is compared: the message must run up to and include the path,
                // while anything after the path is left open.
                EXPECT_TRUE(got.starts_with(want + p)) << null_ok << ": " << got;
            } else {
                // Both sides are parsed and dumped again, so the spacing used in the case text
                // makes no difference.
                EXPECT_EQ(json::dump(json::parse(got), -1), json::dump(json::parse(want), -1)) << null_ok;
            }
        }
    }
}

// Here the whole message is compared, including the dotted path to the member. List positions in
// that path count from 0, so the first tier is hanging_tiers.0 and the second note is notes.1.
TEST(ProfileFile, ValuesOfAnotherTypeOrBeyondADocumentAreRefusedNamingTheFile) {
    test::TempDir tmp;
    const std::string p = tmp.file("p.json");
    struct Case {
        const char* name;
        std::string content;
        std::string refusal;  // empty: read as it is
    };
    // One byte more than the 16384 the reader allows for an ordinary text or key, hence the 16385
    // in the refusals.
    const std::string long_text(16 * 1024 + 1, 'x');
    // The range of line_val hangs on the line_rule beside it: 2000 is refused under "exact", which
    // ends at 1584, and accepted under "auto", which ends at 31680.
    const Case cases[] = {
        {"sizes and spacings at the bounds",
         R"({"levels": {"1": {"sz": 1638, "before_pt": 1584, "after_pt": 0, "line_rule": "exact", "line_val": 1584}},
             "spec": {"page": {"left_cm": 55.87}}})",
         ""},
        {"a size past the bound", R"({"levels": {"body": {"sz": 1e32}}})",
         "格式画像中的 levels.body.sz 超出文档能容纳的范围（1e+32，应在 0 到 1638 之间）"},
        {"a size one past", R"({"headings": {"1": {"sz": 1639}}})",
         "格式画像中的 headings.1.sz 超出文档能容纳的范围（1639，应在 0 到 1638 之间）"},
        {"a spacing", R"({"spec": {"cats": {"h1": {"before_pt": 1584.5}}}})",
         "格式画像中的 spec.cats.h1.before_pt 超出文档能容纳的范围（1584.5，应在 0 到 1584 之间）"},
        {"an exact line", R"({"body": {"line_rule": "exact", "line_val": 2000}})",
         "格式画像中的 body.line_val 超出文档能容纳的范围（2000，应在 0 到 1584 之间）"},
        // In 240ths of a line, 2000 is about eight lines.
        {"a line in lines", R"({"body": {"line_rule": "auto", "line_val": 2000}})", ""},
        {"a margin", R"({"spec": {"page": {"top_cm": 56}}})",
         "格式画像中的 spec.page.top_cm 超出文档能容纳的范围（56，应在 0 到 55.87 之间）"},
        {"a hanging indent in a tier", R"({"levels": {"reference": {"hanging_tiers": [{"hanging_cm": -100}]}}})",
         "格式画像中的 levels.reference.hanging_tiers.0.hanging_cm 超出文档能容纳的范围（-100，应在 0 到 55.87 之间）"},
        // A value is taken only in the type the profile writer gives it: a size typed by hand as
        // text is no number of half-points, whatever digits it holds.
        {"a size as text", R"({"levels": {"body": {"sz": "12pt"}}})",
         "格式画像中的 levels.body.sz 应为数字（半磅），而不是「12pt」"},
        {"a size as digits in text", R"({"levels": {"body": {"sz": "24"}}})",
         "格式画像中的 levels.body.sz 应为数字（半磅），而不是「24」"},
        {"a size as a truth value", R"({"spec": {"cats": {"body": {"sz": true}}}})",
         "格式画像中的 spec.cats.body.sz 应为数字（半磅），而不是「true」"},
        {"a negative line", R"({"levels": {"body": {"line_rule": "auto", "line_val": -5}}})",
         "格式画像中的 levels.body.line_val 超出文档能容纳的范围（-5，应在 0 到 31680 之间）"},
        {"a line as words", R"({"levels": {"body": {"line_rule": "auto", "line_val": "1.5倍"}}})",
         "格式画像中的 levels.body.line_val 应为数字（1/240 行），而不是「1.5倍」"},
        {"a negative indent", R"({"levels": {"body": {"indent_chars": -3}}})",
         "格式画像中的 levels.body.indent_chars 超出文档能容纳的范围（-3，应在 0 到 1584 之间）"},
        {"a font as a number", R"({"headings": {"1": {"zh_font": 12}}})",
         "格式画像中的 headings.1.zh_font 应为文本，而不是「12」"},
        {"bold as a word", R"({"levels": {"1": {"bold": "是"}}})",
         "格式画像中的 levels.1.bold 应为 true 或 false，而不是「是」"},
        {"a level not a map", R"({"levels": {"body": 5}})", "格式画像中的 levels.body 应为映射（JSON 对象），而不是「5」"},
        {"tiers not a list", R"({"levels": {"reference": {"hanging_tiers": 5}}})",
         "格式画像中的 levels.reference.hanging_tiers 应为列表（JSON 数组），而不是「5」"},
        {"a heading level that is no number", R"({"headingStyles": {"一": {"styleId": "Heading1"}}})",
         "格式画像中的 headingStyles 的键 应为整数，而不是「一」"},
        {"sample entries that are no list", R"({"refExample": 3})",
         "格式画像中的 refExample 应为列表（JSON 数组），而不是「3」"},
        // Named without a readable number, or empty: the value states nothing.
        {"nulls and empties", R"({"levels": {"body": {"indent_chars": null, "line_val": null}, "2": {}}, "page": ""})", ""},
        {"a long source", "{\"source\": \"" + long_text + "\"}",
         "格式画像中的 source 过长（16385 字节，最多 16384 字节）"},
        {"a long key", "{\"levels\": {\"" + long_text + "\": {}}}",
         "格式画像中的 levels 的键 过长（16385 字节，最多 16384 字节）"},
        {"a long text in a list", "{\"notes\": [\"a\", \"" + long_text + "\"]}",
         "格式画像中的 notes.1 过长（16385 字节，最多 16384 字节）"},
        // A style definition is longer than a name, within its own bound.
        {"a style definition", "{\"headingStyles\": {\"1\": {\"xml\": \"" + long_text + "\"}}}", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileio::write_output(p, c.content);
        try {
            read_profile_file(p, false);
            // Reached only when the reader did not throw, so a case that names a refusal fails
            // here.
            EXPECT_EQ(c.refusal, "");
        } catch (const Error& e) {
            // If a case meant to be accepted throws, its empty refusal leaves just the colon and
            // path to compare with, so the check fails and shows the actual message.
            EXPECT_EQ(std::string(e.what()), c.refusal + "：" + p);
        }
    }
}

// The window words its refusals by the range; the range must be where the reader's refusal begins.
TEST(ProfileFile, ANumberMembersRangeIsWhereItsRefusalBegins) {
    // The holder is the JSON object the member sits in. It is needed because line_val takes its
    // maximum and unit from the line_rule found there; the other members are tried with an empty
    // holder.
    struct Case {
        const char* key;
        const char* holder;
        double max;
        std::string_view unit;
    } cases[] = {
        {"sz", "{}", 1638, "半磅"},
        {"before_pt", "{}", 1584, "磅"},
        {"line_val", R"({"line_rule": "exact"})", 1584, "磅"},
        {"line_val", "{}", 1584, "磅"},  // no rule: exact points
        {"line_val", R"({"line_rule": "auto"})", 31680, "1/240 行"},
        {"indent_chars", "{}", 1584, "字符"},
        {"hanging_cm", "{}", MAX_PAGE_CM, "厘米"},
        {"chars", "{}", 1584, "字符"},
        {"outline_level", "{}", 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.holder);
        const Json holder = json::parse(c.holder);
        const auto r = level_number_range(c.key, holder);
        // Must be an ASSERT: the lines below dereference the optional, so the test has to stop if
        // no range came back.
        ASSERT_TRUE(r);
        EXPECT_EQ(r->max, c.max);
        EXPECT_EQ(r->unit, c.unit);
        // An empty unit marks the member counted in whole numbers, here outline_level, which is
        // left out of the check with a floating-point maximum.
        const bool whole = c.unit.empty();
        // The cast drops the fraction, so for a maximum of 55.87 the values tried are 55, which
        // must pass, and 56, which must not. For 1638 they are 1638 and 1639.
        for (const auto& [v, refused] : {std::pair{Json(0), false}, {Json(static_cast<long long>(c.max)), false},
                                         {Json(-1), true}, {Json(static_cast<long long>(c.max) + 1), true}})
            EXPECT_EQ(level_value_problem(c.key, v, holder, c.key).has_value(), refused) << json::dump(v, -1);
        // The maximum itself belongs to the range, fraction included, which the truncated values
        // above cannot show for 55.87.
        if (!whole) {
            EXPECT_FALSE(level_value_problem(c.key, Json(c.max), holder, c.key));
        }
    }
    // Text members, truth values and unknown names have no number range, and the lookup says so
    // with an empty optional instead of an error.
    for (const char* key : {"zh_font", "bold", "no_such_member"}) EXPECT_FALSE(level_number_range(key, Json::object())) << key;
}

// A missing file and a directory give the same message. Null is allowed in this call, which shows
// that an absent file is not read as a null profile.
TEST(ProfileFile, WhatIsNoFileOrTooLarge) {
    test::TempDir tmp;
    for (const std::string& p : {tmp.file("missing.json"), tmp.path()}) {
        SCOPED_TRACE(p);
        try {
            read_profile_file(p, true);
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "无法读取格式画像文件：" + p);
        }
    }
    // A file of the bound's size is read; one byte more is refused before it is parsed.
    const std::string big = tmp.file("big.json");
    // (White space fills it: a text that long is refused on its own.)
    fileio::write_output(big, "{\"x\": 1" + std::string(MAX_PROFILE_BYTES - 7, ' ') + "}");
    // The text before the padding is 7 bytes and the closing brace 1, so padding of
    // MAX_PROFILE_BYTES - 7 makes the file one byte larger than the bound.
    EXPECT_THROW(read_profile_file(big, false), Error);
    // One space fewer brings the total to exactly MAX_PROFILE_BYTES. Reading x back shows that the
    // content was really parsed.
    fileio::write_output(big, "{\"x\": 1" + std::string(MAX_PROFILE_BYTES - 8, ' ') + "}");
    EXPECT_EQ(read_profile_file(big, false)["x"], 1);
}

}  // namespace
}  // namespace vlm::format_profile
