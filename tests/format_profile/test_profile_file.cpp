// The profile-file reader every command's profile goes through.
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vlm::format_profile {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ProfileFile, ObjectOrNullByWhatTheCommandAllows) {
    test::TempDir tmp;
    const std::string p = tmp.file("p.json");
    struct Case {
        const char* name;
        std::string content;
        // What each mode gives: the value written back as JSON, or the error's text before the path.
        std::string strict, lenient;
    };
    const std::string not_object = "格式画像文件应为 JSON 对象，实际为";
    auto not_json = [](const std::string& where) { return "格式画像文件不是有效的 JSON（" + where + "）："; };
    const std::string too_deep = "格式画像文件嵌套过深，不是有效的格式画像：";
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
            std::string got;
            try {
                got = json::dump(read_profile_file(p, null_ok), -1);
            } catch (const Error& e) {
                got = e.what();
            }
            if (want.ends_with("：")) {
                EXPECT_TRUE(got.starts_with(want + p)) << null_ok << ": " << got;
            } else {
                EXPECT_EQ(json::dump(json::parse(got), -1), json::dump(json::parse(want), -1)) << null_ok;
            }
        }
    }
}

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
    fileio::write_output(big, "{\"x\": \"" + std::string(MAX_PROFILE_BYTES - 8, 'a') + "\"}");
    EXPECT_THROW(read_profile_file(big, false), Error);
    fileio::write_output(big, "{\"x\": \"" + std::string(MAX_PROFILE_BYTES - 9, 'a') + "\"}");
    EXPECT_EQ(read_profile_file(big, false)["x"].get_ref<const std::string&>().size(), MAX_PROFILE_BYTES - 9);
}

}  // namespace
}  // namespace vlm::format_profile
