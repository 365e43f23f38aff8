// The profile command: arguments, where the JSON text goes, and how it ends.
#include "tests/format_profile/helpers.hpp"
#include "tests/support/command_line.hpp"
#include "tests/support/fixture.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vlm;
using namespace vlm::test::profile;

namespace {

// Exercises the profile command at three levels: the argument parser alone, the command's main
// with its stream captured, and the built executable. run() flattens the ways main can end into
// one Outcome, and make_template supplies a small docx inside a temporary folder. The expected
// JSON text comes from calling extract and dump in the test itself, so what is pinned here is
// where the text goes and how the command ends, not what a profile contains.
const std::string kUsage = "用法: format-profile 模板.docx [-o profile.json]\n";

// Read the fields together: -1 with an empty error is a normal return, -1 with an error is a
// thrown vlm::Error, and another status comes from an ExitRequest.
struct Outcome {
    std::string out;
    int exit_status = -1;  // -1: returned normally
    std::string error;     // what() of a vlm::Error
};

// An exception of another type is not caught here and fails the calling test.
Outcome run(const std::vector<std::string>& argv) {
    std::ostringstream out;
    Outcome r;
    try {
        format_profile::main(argv, out);
    } catch (const ExitRequest& e) {
        r.exit_status = e.status;
    } catch (const vlm::Error& e) {
        r.error = e.what();
    }
    // Taken after the try block, so text printed before a throw is kept and a test can require
    // that a failed run printed nothing.
    r.out = out.str();
    return r;
}

// A template with a heading style, so the JSON text has some depth.
std::string make_template(const test::TempDir& tmp, const std::string& name) {
    return test::make_docx(tmp.file(name), para("第一章 绪论", "Heading1") + para("参考文献") + para("[1] 作者. 题名"),
                           {{"word/styles.xml", styles_part(style("Heading1", "标题 1", "<w:sz w:val=\"32\"/>"))}});
}

// Returns void because a fatal gtest assertion needs that. A failed open ends this helper, not the
// test that called it. The binary mode keeps the bytes exactly as given.
void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

// "-o" may stand anywhere, its value is the element after it whatever it looks like, and the
// first occurrence decides; an unknown option, a second path or a "-o" left last is refused.
TEST(ProfileCommand, ArgumentVectorsParsed) {
    // Element 0 is the program name; parsing starts after it, yet an entirely empty vector must be
    // accepted too.
    const std::string p = "format-profile";
    using A = format_profile::ProfileArgs;
    using P = test::Parsed<A>;
    const std::string missing = "选项 -o 缺少取值。";
    // An empty expectation, neither arguments nor a message, stands for "show the usage". So "-o
    // a.json" alone ends there: a.json is consumed as the option's value and no template remains.
    // In "-o a.json -o" the first value has already decided, but the trailing "-o" is still
    // refused.
    const std::vector<std::pair<std::vector<std::string>, P>> cases = {
        {{}, {}},
        {{p}, {}},
        {{p, "t.docx"}, {A{"t.docx", std::nullopt}}},
        {{p, "t.docx", "extra"}, {std::nullopt, "多余的参数：extra（输出文件请用 -o 指定）"}},
        {{p, "t.docx", "-o", "a.json"}, {A{"t.docx", "a.json"}}},
        {{p, "t.docx", "-o", ""}, {A{"t.docx", ""}}},
        {{p, "t.docx", "-o"}, {std::nullopt, missing}},
        {{p, "-o"}, {std::nullopt, missing}},
        {{p, "-o", "a.json"}, {}},
        {{p, "-o", "a.json", "t.docx"}, {A{"t.docx", "a.json"}}},
        {{p, "t.docx", "-o", "a.json", "-o", "b.json"}, {A{"t.docx", "a.json"}}},
        {{p, "t.docx", "-o", "a.json", "-o"}, {std::nullopt, missing}},
        {{p, "t.docx", "-o", "-o"}, {A{"t.docx", "-o"}}},
        {{p, "t.docx", "--out", "a.json"}, {std::nullopt, "未知选项：--out（可用的选项：-o）"}},
        {{p, "./-t.docx"}, {A{"./-t.docx", std::nullopt}}},
        {{p, "-"}, {A{"-", std::nullopt}}},
    };
    for (const auto& [argv, want] : cases) {
        SCOPED_TRACE(::testing::PrintToString(argv));
        EXPECT_EQ(test::parsed(&format_profile::parse_args, argv), want);
    }
}

TEST(ProfileCommand, UsageErrorsEndWithStatusOneBeforeReading) {
    // With no template the usage text; the rest is refused by name. The template is never opened.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"format-profile"}, ""},
        {{"format-profile", "/nonexistent/t.docx", "-o"}, "选项 -o 缺少取值。"},
        {{"format-profile", "/nonexistent/t.docx", "x", "-o"}, "多余的参数：x（输出文件请用 -o 指定）"},
    };
    // The nonexistent folder proves the order: had the template been opened first, the error would
    // be about the file and not the argument. In the last case the extra path x is reported
    // although the "-o" after it is wrong as well.
    for (const auto& [argv, refusal] : cases) {
        SCOPED_TRACE(argv.size());
        ::testing::internal::CaptureStderr();
        const Outcome r = run(argv);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.out, "");
        // The two endings differ: usage leaves through ExitRequest with status 1 after printing to
        // standard error, while a refusal is thrown as vlm::Error and prints nothing itself.
        EXPECT_EQ(r.exit_status, refusal.empty() ? 1 : -1);
        EXPECT_EQ(r.error, refusal);
        EXPECT_EQ(err, refusal.empty() ? kUsage : "");
    }
}

TEST(ProfileCommand, PrintsOrWritesTheJsonText) {
    test::TempDir tmp;
    const std::string tpl = make_template(tmp, "模板.docx");
    const std::string text = json::dump(format_profile::extract(tpl));
    ASSERT_NE(text.find("\"source\": \"模板.docx\""), std::string::npos);  // not escaped
    // Without this the checks below could not tell the printed form, text plus a line break, from
    // the written form, the bare text.
    ASSERT_NE(text.back(), '\n');

    // Printed: the text and one line break, with an empty -o too; the options stand anywhere.
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"format-profile", tpl}, {"format-profile", "-o", "", tpl}, {"format-profile", tpl, "-o", ""}}) {
        SCOPED_TRACE(argv.size());
        const Outcome r = run(argv);
        EXPECT_EQ(r.exit_status, -1);
        EXPECT_EQ(r.out, text + "\n");
    }
    // The template is the one entry in the folder, so an empty -o created no file under any name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);

    // Written: exactly the text, no line break after it; only the first -o counts.
    const std::string first = tmp.file("a.json"), second = tmp.file("b.json");
    const Outcome r = run({"format-profile", tpl, "-o", first, "-o", second});
    EXPECT_EQ(r.error, "");
    // With an output file the stream carries this notice in place of the JSON.
    EXPECT_EQ(r.out, "已写出格式画像 -> " + first + "\n");
    EXPECT_EQ(test::read_file(first), text);
    EXPECT_FALSE(fileio::exists(second));

    // An existing output is replaced whole.
    write_text(first, std::string(100000, 'x'));
    // If the old content is longer than the JSON, writing over it without truncating would leave a
    // tail of x after the text.
    run({"format-profile", tpl, "-o", first});
    EXPECT_EQ(test::read_file(first), text);
}

TEST(ProfileCommand, FailuresLeaveNoOutput) {
    test::TempDir tmp;
    const std::string tpl = make_template(tmp, "t.docx");
    const std::string tpl_bytes = test::read_file(tpl);
    const std::string out = tmp.file("out.json");
    const std::string broken = tmp.file("broken.docx");
    write_text(broken, "PK not really");
    const std::string kept = tmp.file("kept.json");
    write_text(kept, "old");
    // The link has a different name but leads to the same file, so comparing path strings would
    // not notice that writing to it destroys the template.
    ASSERT_EQ(::symlink(tpl.c_str(), tmp.file("link.json").c_str()), 0);

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        // Empty when the case has no such path to watch.
        std::string untouched;  // a path that must not be created or changed
    };
    const std::vector<Case> cases = {
        {"-o before a missing template", {"format-profile", "-o", out, tmp.file("none.docx")}, out},
        {"missing template", {"format-profile", tmp.file("none.docx"), "-o", out}, out},
        {"not a package", {"format-profile", broken, "-o", kept}, kept},
        {"output is the template", {"format-profile", tpl, "-o", tpl}, tpl},
        {"output resolves to the template", {"format-profile", tpl, "-o", tmp.path() + "/./sub/../t.docx"}, tpl},
        {"output is a link to the template", {"format-profile", tpl, "-o", tmp.file("link.json")}, tpl},
        {"output folder missing", {"format-profile", tpl, "-o", tmp.file("no/such/dir/p.json")}, ""},
    };
    // Needed by the "/./sub/../t.docx" case: the system resolves sub/.. only if sub exists.
    std::filesystem::create_directory(tmp.file("sub"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Decides what "untouched" means for the case: out.json is absent and must stay absent,
        // while kept.json and the template exist and must keep their bytes.
        const bool existed = !c.untouched.empty() && fileio::exists(c.untouched);
        const std::string before = existed ? test::read_file(c.untouched) : "";
        const Outcome r = run(c.argv);
        EXPECT_EQ(r.exit_status, -1);
        EXPECT_NE(r.error, "");
        EXPECT_EQ(r.out, "");
        if (!c.untouched.empty()) {
            EXPECT_EQ(fileio::exists(c.untouched), existed);
            if (existed) {
                EXPECT_EQ(test::read_file(c.untouched), before);
            }
        }
    }
    EXPECT_EQ(test::read_file(tpl), tpl_bytes);
    // No temporary file is left behind either.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Across the process boundary the exceptions seen by run() become a status and a line on standard
// error; a refusal gains the line break that what() lacks.
TEST(ProfileCommand, Executable) {
    VLM_NEEDS_CORPUS();
    test::TempDir tmp;
    const std::string tpl = make_template(tmp, "模板.docx");
    const std::string text = json::dump(format_profile::extract(tpl));

    test::RunResult r = test::run_bin("format-profile", {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);

    r = test::run_bin("format-profile", {tpl, "-o"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "选项 -o 缺少取值。\n");

    r = test::run_bin("format-profile", {tpl});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text + "\n");
    EXPECT_EQ(r.err, "");

    const std::string out = tmp.file("画像.json");
    r = test::run_bin("format-profile", {tpl, "-o", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "已写出格式画像 -> " + out + "\n");
    EXPECT_EQ(test::read_file(out), text);

    // A template that is no package: one Chinese line on standard error, status 1, no output.
    const std::string bad = tmp.file("bad.docx");
    write_text(bad, "plain text");
    const std::string out2 = tmp.file("never.json");
    // The second path has a line break in its name, so a message quoting it raw would spread over
    // two lines.
    for (const std::vector<std::string>& args : {std::vector<std::string>{bad, "-o", out2},
                                                 std::vector<std::string>{tmp.file("gone\n.docx")},
                                                 std::vector<std::string>{"-o", out2, bad}}) {
        SCOPED_TRACE(args.front());
        r = test::run_bin("format-profile", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Must come before the next check: for an empty string size() - 1 wraps to npos, which is
        // also what find returns, and the comparison would pass.
        ASSERT_FALSE(r.err.empty());
        // The first line break is the last character, hence exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find("文件"), std::string::npos) << r.err;
        EXPECT_FALSE(fileio::exists(out2));
    }

    // Real templates: the executable prints what the assembly gives.
    const std::string real = test::corpus("03-sjtu-bachelor-template.docx");
    r = test::run_bin("format-profile", {real});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, json::dump(format_profile::extract(real)) + "\n");
}
