// The five commands side by side, run as a user runs them: what each does with every kind of
// output target, with command lines typed wrong, and with a thesis whose parts are damaged. Each
// case gives the status, the message and what is left on disk; every message is Chinese and
// names what it is about.
#include "tests/support/fixture.hpp"
#include "tests/support/targets.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

using namespace vlm;

namespace {

const std::string BODY =
    "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第一章 绪论</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>正文内容，用于检查。</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>参考文献</w:t></w:r></w:p>"
    "<w:p><w:r><w:t>[1] 张三,李四.论文题名[J].期刊名称,2020,12(3):45-50.</w:t></w:r></w:p>";

const std::string STYLES = std::string("<w:styles ") + test::W_NS_DECL +
                           "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
                           "</w:style></w:styles>";

std::string thesis(const std::string& path, const test::Parts& extra = {{"word/styles.xml", STYLES}}) {
    return test::make_docx(path, BODY, extra);
}

// Whether `s` holds a Chinese character, as a message the user can read does.
bool chinese(const std::string& s) {
    for (char32_t c : text::to_u32(s))
        if (c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

// Every line on standard error is Chinese, and the last one names `file` when one is given.
void expect_readable(const std::string& err, const std::string& file = "") {
    const auto lines = text::splitlines(err);
    for (const std::string_view l : lines) EXPECT_TRUE(chinese(std::string(l))) << l;
    if (!file.empty() && !lines.empty()) {
        EXPECT_TRUE(text::contains(lines.back(), file)) << err;
    }
}

// A written package shows as "<zip>" in place of its bytes, which carry the time of writing.
std::string shape(std::string described) {
    const auto at = described.find("PK\x03\x04");
    if (at != std::string::npos) described.replace(at, std::string::npos, "<zip>");
    return described;
}

std::string without_last_line_feed(const std::string& s) {
    return text::ends_with(s, "\n") ? s.substr(0, s.size() - 1) : s;
}

// A run of `program` with standard output on `out_fd` and SIGPIPE as a fresh process has it;
// `meanwhile` is called with its process id while it runs. Standard error is returned.
std::pair<int, std::string> run_piped(const std::string& program, const std::vector<std::string>& args, int out_fd,
                                      const std::function<void(pid_t)>& meanwhile) {
    test::TempDir tmp;
    const std::string errp = tmp.file("err");
    std::vector<std::string> argv_s{test::bin_path(program)};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv_s[0].c_str(), &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return {-1, "cannot start " + argv_s[0]};
    meanwhile(pid);
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), test::read_file(errp)};
}

// Whether process `pid` holds `path` open, waiting up to ten seconds for it.
bool opens(pid_t pid, const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::filesystem::path want = std::filesystem::canonical(path);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            std::error_code ec2;
            if (std::filesystem::read_symlink(fd.path(), ec2) == want) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Inputs {
    std::string dir, thesis, profile;
};

Inputs inputs(const test::TempDir& dir) {
    Inputs in{dir.path(), thesis(dir.file("论文.docx")), dir.file("p.json")};
    std::ofstream(in.profile) << "{}";
    return in;
}

}  // namespace

TEST(Commands, OutputTargetsOfEveryCommand) {
    struct Output {
        const char* command;
        std::vector<std::string> (*args)(const Inputs&);  // the run without the output option
        const char* option;
        const char* written;  // the line printed after the write, before the path
        bool prints_first;    // the result is printed before the line of the write
        bool package;
        bool refuses_first = false;  // a target it cannot write ends the run before the work
        // The run's other output, which a failed write of this one takes back with it.
        std::string (*companion)(const Inputs&) = nullptr;
    };
    auto fixed_copy = [](const Inputs& in) { return in.dir + "/修正.docx"; };
    const std::vector<Output> outputs = {
        {"format-profile", [](const Inputs& in) { return std::vector<std::string>{in.thesis}; }, "-o",
         "已写出格式画像 -> ", false, false},
        {"format-checker", [](const Inputs& in) { return std::vector<std::string>{in.thesis}; }, "-o", "已写入 ",
         false, false},
        {"format-check", [](const Inputs& in) { return std::vector<std::string>{in.thesis, in.profile}; }, "-o",
         "\n已写出报告 -> ", true, false},
        {"headings-fix", [](const Inputs& in) { return std::vector<std::string>{in.thesis, in.dir + "/修正.docx"}; },
         "--report", "\n[已生成修改明细报告] ", true, true, true, fixed_copy},
        {"headings-fix", [](const Inputs& in) { return std::vector<std::string>{in.thesis, in.dir + "/修正.docx"}; },
         "--xlsx", "\n[已生成 Excel 修改明细] ", true, true, true, fixed_copy},
        {"ref-reformat", [](const Inputs& in) { return std::vector<std::string>{in.thesis}; }, "-o",
         "\n已写出重排后文档 -> ", true, true},
    };
    for (const Output& o : outputs) {
        test::TempDir work;
        const Inputs in = inputs(work);
        const test::RunResult printed = test::run_bin(o.command, o.args(in));
        ASSERT_EQ(printed.status, 0) << o.command << printed.err;
        const std::string content = o.package ? "<zip>" : without_last_line_feed(printed.out);
        for (const auto& c : test::target_cases()) {
            SCOPED_TRACE(std::string(o.command) + " " + o.option + " to a " + c.name);
            test::TempDir dir;
            auto target = test::prepare_target(dir.path(), c);
            if (!target) continue;
            const std::string& path = target->path;
            std::vector<std::string> args = o.args(in);
            args.insert(args.end(), {o.option, path});
            const test::RunResult r = test::run_bin(o.command, args);
            EXPECT_EQ(r.status, c.written ? 0 : 1);
            // Whether a fifo has a reader shows only when it is opened for the write.
            const bool refused_first = o.refuses_first && !c.written && c.kind != test::TargetKind::lone_fifo;
            // A run whose outputs go together prints nothing and keeps nothing when one fails.
            const bool undone = o.companion && !c.written && !refused_first;
            const std::string before = o.prints_first && !refused_first && !undone ? printed.out : "";
            EXPECT_EQ(r.out, c.written ? before + o.written + path + "\n" : before);
            const std::string taken_back = undone ? "；本次已写好的 " + o.companion(in) + " 已删除" : "";
            EXPECT_EQ(r.err, c.written ? "" : "无法写入文件：" + path + "（" + c.refusal + "）" + taken_back + "\n");
            if (o.companion) {
                EXPECT_EQ(fileio::exists(o.companion(in)), c.written);
                std::filesystem::remove(o.companion(in));
            }
            expect_readable(r.err, path);
            EXPECT_EQ(shape(test::describe_target(path)), test::expected_target(c.kind, c.written, content));
            if (target->reader) {
                EXPECT_EQ(shape(target->reader->take()), content);
            }
        }
    }
}

TEST(Commands, CommandLinesTypedWrong) {
    test::TempDir work;
    const Inputs in = inputs(work);
    const std::string& t = in.thesis;
    const std::string& p = in.profile;
    const std::string fixed = work.file("修正.docx"), a = work.file("a.out"), b = work.file("b.out");
    const std::string surplus = work.file("输出.docx");
    struct Case {
        const char* name;
        const char* command;
        std::vector<std::string> args;
        // The line whose status and standard output it keeps; none for the usage text's.
        std::optional<std::vector<std::string>> same_output_as;
        std::string err;  // the notices, then the error of a run that fails
        std::vector<std::string> written, not_written;
    };
    const std::string hint = "（输出文件请用 -o 指定）\n";
    const std::string fix_options = "（可用的选项：--author、--profile、--report、--xlsx、--no-comments、--no-modify）\n";
    // A refused line leaves standard output and the disk as the usage text does: status 1, nothing.
    const std::vector<Case> cases = {
        {"misspelled option", "format-profile", {t, "--prfile", p}, {}, "未知选项：--prfile（可用的选项：-o）\n", {}, {}},
        {"misspelled option", "format-checker", {t, "--prfile", p}, {},
         "未知选项：--prfile（可用的选项：-o、--profile、--json）\n", {}, {}},
        {"misspelled option", "format-check", {t, p, "--out", a}, {}, "未知选项：--out（可用的选项：-o）\n", {}, {a}},
        {"misspelled option", "headings-fix", {t, fixed, "--prfile", p}, {}, "未知选项：--prfile" + fix_options, {},
         {fixed}},
        {"misspelled option", "headings-fix", {"--prfile", p, t, fixed}, {}, "未知选项：--prfile" + fix_options, {},
         {fixed}},
        {"misspelled option", "ref-reformat", {t, "--output", a}, {}, "未知选项：--output（可用的选项：-o）\n", {}, {a}},

        {"value missing", "format-profile", {t, "-o"}, {}, "选项 -o 缺少取值。\n", {}, {}},
        {"value missing", "format-checker", {t, "--profile"}, {}, "选项 --profile 缺少取值。\n", {}, {}},
        {"value missing", "format-check", {t, p, "-o"}, {}, "选项 -o 缺少取值。\n", {}, {}},
        {"value missing", "headings-fix", {t, fixed, "--report"}, {}, "选项 --report 缺少取值。\n", {}, {fixed}},
        {"value missing", "ref-reformat", {t, "-o"}, {}, "选项 -o 缺少取值。\n", {}, {}},

        {"option twice", "format-profile", {t, "-o", a, "-o", b}, {{t, "-o", a}}, "选项 -o 出现两次，使用第一个\n", {a},
         {b}},
        {"option twice", "format-checker", {t, "-o", a, "-o", b}, {{t, "-o", a}}, "选项 -o 出现两次，使用第一个\n", {a},
         {b}},
        {"option twice", "format-check", {t, p, "-o", a, "-o", b}, {{t, p, "-o", a}}, "选项 -o 出现两次，使用第一个\n",
         {a}, {b}},
        {"option twice", "headings-fix", {t, fixed, "--xlsx", a, "--xlsx", b}, {{t, fixed, "--xlsx", a}},
         "选项 --xlsx 出现两次，使用第一个\n", {fixed, a}, {b}},
        {"option twice", "ref-reformat", {t, "-o", a, "-o", b}, {{t, "-o", a}}, "选项 -o 出现两次，使用第一个\n", {a},
         {b}},

        // Options before or between the paths read as they do after them.
        {"options before the paths", "format-profile", {"-o", a, t}, {{t, "-o", a}}, "", {a}, {}},
        {"options before the paths", "format-checker", {"--json", t}, {{t, "--json"}}, "", {}, {}},
        {"options before the paths", "format-check", {t, "-o", a, p}, {{t, p, "-o", a}}, "", {a}, {}},
        {"options before the paths", "headings-fix", {t, "--profile", p, surplus}, {{t, surplus, "--profile", p}}, "",
         {surplus}, {work.file("--profile")}},
        {"options before the paths", "ref-reformat", {"-o", a, t}, {{t, "-o", a}}, "", {a}, {}},

        {"surplus path", "format-profile", {t, surplus}, {}, "多余的参数：" + surplus + hint, {}, {surplus}},
        {"surplus path", "format-checker", {t, surplus}, {}, "多余的参数：" + surplus + hint, {}, {surplus}},
        {"surplus path", "format-check", {t, p, surplus}, {}, "多余的参数：" + surplus + hint, {}, {surplus}},
        {"surplus path", "headings-fix", {t, fixed, surplus}, {}, "多余的参数：" + surplus + "\n", {}, {fixed, surplus}},
        {"surplus path", "ref-reformat", {t, surplus}, {}, "多余的参数：" + surplus + hint, {}, {surplus}},
    };
    const std::vector<std::string> scratch = {fixed, a, b, surplus, work.file("--profile")};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ": " + c.name);
        const test::RunResult want = test::run_bin(c.command, c.same_output_as.value_or(std::vector<std::string>{}),
                                                   work.path());
        for (const std::string& f : scratch) std::filesystem::remove(f);
        const test::RunResult r = test::run_bin(c.command, c.args, work.path());
        EXPECT_EQ(r.status, want.status);
        EXPECT_EQ(r.out, want.out);
        EXPECT_EQ(r.err, c.err);
        expect_readable(r.err);
        for (const std::string& f : c.written) EXPECT_TRUE(fileio::exists(f)) << f;
        for (const std::string& f : c.not_written) EXPECT_FALSE(fileio::exists(f)) << f;
    }
}

TEST(Commands, DamagedParts) {
    // Spaces beyond the bound on one part's inflated size; they compress to almost nothing.
    const std::string bomb_body(std::size_t(33) << 20, ' ');
    const std::string W = test::W_NS_DECL;
    struct Part {
        const char* name;
        test::Parts extra;  // the thesis's parts beside the document
    };
    const std::vector<Part> parts = {
        {"styles as garbage", {{"word/styles.xml", "garbage"}}},
        {"styles as a size bomb", {{"word/styles.xml", "<w:styles " + W + ">" + bomb_body + "</w:styles>"}}},
        {"styles missing", {}},
        {"comments as garbage", {{"word/styles.xml", STYLES}, {"word/comments.xml", "garbage"}}},
        {"comments as a size bomb",
         {{"word/styles.xml", STYLES}, {"word/comments.xml", "<w:comments " + W + ">" + bomb_body + "</w:comments>"}}},
        {"comments missing", {{"word/styles.xml", STYLES}}},
        {"content types not XML", {{"word/styles.xml", STYLES}, {"[Content_Types].xml", "<Types"}}},
        {"package relationships not XML", {{"word/styles.xml", STYLES}, {"_rels/.rels", "<Relationships"}}},
    };
    // The messages, with PATH for the thesis.
    const std::string PATH = "PATH";
    auto broken = [&](const std::string& part, const std::string& where) {
        return "文档部件 " + part + " 已损坏（" + where + "）：" + PATH;
    };
    auto too_large = [&](const std::string& part) {
        return "压缩包条目过大：" + part + "（解压后超过 32 MB，不是正常的论文文档）：" + PATH;
    };
    auto notice = [](const std::string& consequence, const std::string& why) {
        return "注意：样式部件无法读取，" + consequence + "（" + why + "）\n";
    };
    const std::string checker = "检查在没有样式表的情况下继续，目录行的识别可能不完整";
    const std::string check = "检查在没有样式表的情况下继续，标题样式的识别可能不完整";
    const std::string refs = "参考文献区在没有样式表的情况下识别，目录行的识别可能不完整";
    const std::string bad_styles = broken("word/styles.xml", "第 1 行：语法错误");
    const std::string big_styles = too_large("word/styles.xml");
    const std::string bad_comments = broken("word/comments.xml", "第 1 行：语法错误");
    const std::string big_comments = too_large("word/comments.xml");
    auto uncopyable = [&](const std::string& part) { return "输入文件的 " + part + " 已损坏，无法写出可打开的副本：" + PATH + "\n"; };
    struct Outcome {
        int status;
        std::string err;
        bool output;  // the command's output file is there afterwards
    };
    // Per part, the outcome of format-profile, format-checker, format-check, headings-fix and
    // ref-reformat, each asked to write its output.
    const std::vector<std::vector<Outcome>> outcomes = {
        {{1, bad_styles + "\n", false}, {0, notice(checker, bad_styles), true}, {0, notice(check, bad_styles), true},
         {1, uncopyable("word/styles.xml"), false}, {1, uncopyable("word/styles.xml"), false}},
        {{1, big_styles + "\n", false}, {0, notice(checker, big_styles), true}, {0, notice(check, big_styles), true},
         {1, big_styles + "\n", false}, {1, big_styles + "\n", false}},
        {{0, "", true}, {0, "", true}, {0, "", true}, {0, "", true}, {0, "", true}},
        // The checks never read the comments part; the fixer and the reformatter add comments to it.
        {{1, bad_comments + "\n", false}, {0, "", true}, {0, "", true}, {1, uncopyable("word/comments.xml"), false},
         {1, uncopyable("word/comments.xml"), false}},
        {{1, big_comments + "\n", false}, {0, "", true}, {0, "", true}, {1, big_comments + "\n", false},
         {1, big_comments + "\n", false}},
        {{0, "", true}, {0, "", true}, {0, "", true}, {0, "", true}, {0, "", true}},
        // A copy of these would not open: the writers refuse the package before writing.
        {{0, "", true}, {0, "", true}, {0, "", true}, {1, uncopyable("[Content_Types].xml"), false},
         {1, uncopyable("[Content_Types].xml"), false}},
        {{0, "", true}, {0, "", true}, {0, "", true}, {1, uncopyable("_rels/.rels"), false},
         {1, uncopyable("_rels/.rels"), false}},
    };
    ASSERT_EQ(outcomes.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].name);
        test::TempDir dir;
        const std::string t = thesis(dir.file("论文.docx"), parts[i].extra);
        const std::string p = dir.file("p.json"), out = dir.file("结果");
        std::ofstream(p) << "{}";
        const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
            {"format-profile", {t, "-o", out}},      {"format-checker", {t, "-o", out}},
            {"format-check", {t, p, "-o", out}},     {"headings-fix", {t, out}},
            {"ref-reformat", {t, "-o", out}},
        };
        for (std::size_t k = 0; k < runs.size(); ++k) {
            SCOPED_TRACE(runs[k].first);
            std::filesystem::remove(out);
            const test::RunResult r = test::run_bin(runs[k].first, runs[k].second);
            const Outcome& want = outcomes[i][k];
            std::string err = want.err;
            for (std::size_t at; (at = err.find(PATH)) != std::string::npos;) err.replace(at, PATH.size(), t);
            EXPECT_EQ(r.status, want.status);
            EXPECT_EQ(r.err, err);
            expect_readable(r.err, want.err.empty() ? "" : t);
            EXPECT_EQ(fileio::exists(out), want.output);
        }
    }
}

// Every engine reads a profile the same way: a value of another type or beyond what a document
// holds is refused by its key and the file before anything is written, never half-read into a
// copy (「12pt」 as 12 half-points).
TEST(Commands, ProfilesInAFormTheyCannotRead) {
    test::TempDir dir;
    const std::string t = thesis(dir.file("论文.docx"));
    const std::string p = dir.file("画像.json"), out = dir.file("结果");
    struct Case {
        const char* name;
        std::string profile;
        std::string err;  // with PATH for the profile; empty: every engine takes it
    };
    auto body = [](const std::string& members) { return R"({"levels": {"body": {)" + members + "}}}"; };
    const std::vector<Case> cases = {
        {"a size", body(R"("sz": 24)"), ""},
        {"a size as digits in text", body(R"("sz": "24")"), "格式画像中的 levels.body.sz 应为数字（半磅），而不是「24」"},
        {"a size with a unit", body(R"("sz": "12pt")"), "格式画像中的 levels.body.sz 应为数字（半磅），而不是「12pt」"},
        {"a size as a truth value", body(R"("sz": true)"), "格式画像中的 levels.body.sz 应为数字（半磅），而不是「true」"},
        {"a size no document holds", body(R"("sz": 1e40)"),
         "格式画像中的 levels.body.sz 超出文档能容纳的范围（1e+40，应在 0 到 1638 之间）"},
        {"a negative line", body(R"("line_val": -5)"),
         "格式画像中的 levels.body.line_val 超出文档能容纳的范围（-5，应在 0 到 1584 之间）"},
        {"a negative indent", body(R"("indent_chars": -3)"),
         "格式画像中的 levels.body.indent_chars 超出文档能容纳的范围（-3，应在 0 到 1584 之间）"},
        {"a line in words", body(R"("line_rule": "auto", "line_val": "1.5倍")"),
         "格式画像中的 levels.body.line_val 应为数字（1/240 行），而不是「1.5倍」"},
        {"no JSON", "{\n", "格式画像文件不是有效的 JSON（第 2 行第 1 列）"},
        {"headings not a map", R"({"headings": 5})", "格式画像中的 headings 应为映射（JSON 对象），而不是「5」"},
        {"a level not a map", R"({"levels": {"body": 5}})", "格式画像中的 levels.body 应为映射（JSON 对象），而不是「5」"},
        {"hanging tiers not a list", R"({"levels": {"reference": {"indent_type": "hanging", "hanging_tiers": 5}}})",
         "格式画像中的 levels.reference.hanging_tiers 应为列表（JSON 数组），而不是「5」"},
        {"a spacing not a number", R"({"levels": {"1": {"before_pt": "abc"}}})",
         "格式画像中的 levels.1.before_pt 应为数字（磅），而不是「abc」"},
        {"a line spacing of a category not a number",
         R"({"spec": {"cats": {"h1": {"line_rule": "exact", "line_val": "abc"}}}})",
         "格式画像中的 spec.cats.h1.line_val 应为数字（磅），而不是「abc」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(p) << c.profile;
        const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
            {"format-checker", {t, "--profile", p, "-o", out}},
            {"format-check", {t, p, "-o", out}},
            {"headings-fix", {t, out, "--profile", p}},
            {"headings-fix", {t, out, "--profile", p, "--no-modify"}},
            {"headings-fix", {t, out, "--profile", p, "--no-comments"}},
        };
        for (const auto& [command, args] : runs) {
            SCOPED_TRACE(command + (" " + args.back()));
            std::filesystem::remove(out);
            const test::RunResult r = test::run_bin(command, args);
            std::string err = c.err;
            if (!err.empty()) err += "：" + p + "\n";
            EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
            EXPECT_EQ(r.err, err);
            expect_readable(r.err, c.err.empty() ? "" : p);
            EXPECT_EQ(fileio::exists(out), c.err.empty());
        }
    }
}

// A reader that stops early is a failed write like any other: one line and status 1, never a
// death by SIGPIPE. Standard output as a pipe whose reader is gone, and the copy into a fifo whose
// reader goes away while the command is writing.
TEST(Commands, ReadersThatStopEarly) {
    test::TempDir work;
    const Inputs in = inputs(work);
    const std::string fixed = work.file("修正.docx");
    const std::vector<std::pair<const char*, std::vector<std::string>>> printing = {
        {"headings-fix", {in.thesis, fixed}}, {"ref-reformat", {in.thesis}}, {"format-checker", {in.thesis}}};
    for (const auto& [command, args] : printing) {
        SCOPED_TRACE(std::string(command) + " to a closed pipe");
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        const auto [status, err] = run_piped(command, args, fds[1], [](pid_t) {});
        ::close(fds[1]);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "无法写出标准输出。\n");
        std::filesystem::remove(fixed);
    }

    const std::string fifo = work.file("副本");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<const char*, std::vector<std::string>>> copying = {
        {"headings-fix", {in.thesis, fifo}}, {"ref-reformat", {in.thesis, "-o", fifo}}};
    for (const auto& [command, args] : copying) {
        SCOPED_TRACE(std::string(command) + " into a fifo");
        // The fifo's buffer is filled first, so the command waits in its write until the reader leaves.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const auto [status, err] = run_piped(command, args, devnull, [&](pid_t pid) {
            EXPECT_TRUE(opens(pid, fifo));
            ::close(reader);
        });
        ::close(devnull);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "无法写入文件：" + fifo + "（读取方已关闭）\n");
    }
}

namespace {

// A thesis whose corrected copy, change report and workbook are each more than a page: forty body
// paragraphs of text that does not compress, each one a change.
std::string long_thesis(const std::string& path) {
    std::string body = "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第一章 绪论</w:t></w:r></w:p>";
    std::uint32_t x = 7;
    for (int i = 0; i < 40; ++i) {
        std::u32string words;
        for (int k = 0; k < 30; ++k) words += static_cast<char32_t>(0x4E00 + (x = x * 1103515245u + 12345u) % 0x5000);
        body += "<w:p><w:r><w:t>" + text::to_utf8(words) + "。</w:t></w:r></w:p>";
    }
    return test::make_docx(path, body, {{"word/styles.xml", STYLES}});
}

// The entries of `dir` by name: a file's text, or "package" for a whole written package.
std::map<std::string, std::string> left_in(const std::string& dir) {
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string path = e.path().string();
        std::string what = e.is_fifo() ? "fifo" : test::read_file(path);
        if (what.starts_with("PK")) {
            const zip::Archive z(path);
            what = z.has(std::string("word/document.xml")) || z.has(std::string("xl/workbook.xml")) ? "package"
                                                                                                 : "another package";
        }
        found[e.path().filename().string()] = what;
    }
    return found;
}

// The one temporary file of `name` in `dir`, by its path; "" when there is none.
std::string temporary_in(const std::string& dir, const std::string& name) {
    std::string found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with("." + name + ".tmp"))
            found = found.empty() ? e.path().string() : "more than one";
    return found;
}

void stamp(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// A fix run with a report and a workbook whose folder turns read-only before one of its outputs,
// whose fifo reader goes early, or that is killed: the message says what is at each output path
// and which temporary files stay, and the folder holds just that. The moment comes from an output
// written into a fifo, which the run cannot get past before the test has acted.
TEST(Commands, AFixRunThatFailsMidwaySaysWhatItLeaves) {
    enum Gate { none, shut, close_early, kill };
    enum Where { folder, fifo };  // in the folder <D> that is shut, or the fifo <G> beside it
    struct Case {
        const char* name;
        Where copy, report, book;
        std::vector<std::string> old;  // of 修正.docx, 明细.docx, 明细.xlsx: those there before, as "old"
        Gate gate;                     // what the fifo's reader does once the run writes into it
        std::string said;              // <C>, <R>, <X>: the outputs; <Tc>, <Tr>: the temporary files
        std::map<std::string, std::string> left;  // in <D> after the run; <Tc>, <Tr> for the temporaries
    };
    const std::string C = "修正.docx", R = "明细.docx", X = "明细.xlsx";
    const std::vector<Case> cases = {
        {"read-only before the run", folder, folder, folder, {C, R, X}, none,
         "无法写入文件：<C>（目标文件夹不存在或不可写）", {{C, "old"}, {R, "old"}, {X, "old"}}},
        {"read-only once the copy is sent", fifo, folder, folder, {R, X}, shut,
         "无法写入文件：<R>（目标文件夹不存在或不可写）；已送出的 <G> 无法收回；<R>、<X> 保持原样",
         {{R, "old"}, {X, "old"}}},
        {"read-only once the report is sent", folder, fifo, folder, {C}, shut,
         "无法写入文件：<X>（目标文件夹不存在或不可写）；已送出的 <G> 无法收回；<C> 保持原样；临时文件 <Tc> 未能删除",
         {{C, "old"}, {"<Tc>", "package"}}},
        {"read-only once the workbook is sent", folder, folder, fifo, {R}, shut,
         "无法写入文件：<C>（没有访问权限）；已送出的 <G> 无法收回；<R> 保持原样；临时文件 <Tc>、<Tr> 未能删除",
         {{R, "old"}, {"<Tc>", "package"}, {"<Tr>", "package"}}},
        {"the report's reader goes early", folder, fifo, folder, {X}, close_early,
         "无法写入文件：<G>（读取方已关闭）；本次已写好的 <C> 已删除；<X> 保持原样", {{X, "old"}}},
        {"the copy's reader goes early", fifo, folder, folder, {R}, close_early, "无法写入文件：<G>（读取方已关闭）",
         {{R, "old"}}},
        {"killed once the copy is written", folder, fifo, folder, {}, kill, "", {{"<Tc>", "package"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir work;
        const std::string dir = work.file("out"), gate = work.file("gate");
        std::filesystem::create_directory(dir);
        const std::string src = long_thesis(work.file("论文.docx"));
        ASSERT_EQ(::mkfifo(gate.c_str(), 0666), 0);
        for (const std::string& name : c.old) std::ofstream(dir + "/" + name) << "old";
        auto at = [&](Where w, const std::string& name) { return w == fifo ? gate : dir + "/" + name; };
        const std::string copy = at(c.copy, C), report = at(c.report, R), book = at(c.book, X);
        test::give_to_fault_user(work.path());
        if (c.gate == none) ::chmod(dir.c_str(), 0555);

        std::atomic<pid_t> pid{0};
        std::optional<test::FifoReader> reader;
        if (c.gate == shut) reader.emplace(gate, [&] { ::chmod(dir.c_str(), 0555); });
        if (c.gate == close_early) reader.emplace(gate, std::function<void()>{}, 100);
        if (c.gate == kill) {
            reader.emplace(gate, [&] {
                // The run writes here only once started, so its id is known by then or soon after.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (pid == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (pid > 0) ::kill(pid, SIGKILL);
            });
        }
        const std::string out = work.file("stdout"), err = work.file("stderr");
        pid = test::start_as_fault_user("headings-fix", {src, copy, "--report", report, "--xlsx", book}, out, err);
        ASSERT_GT(pid, 0);
        const int status = test::wait_for(pid);
        const std::string through_gate = reader ? reader->take() : "";
        ::chmod(dir.c_str(), 0755);
        if (status == 127) GTEST_SKIP() << "cannot run as an unprivileged user, whom a read-only folder stops";
        // Only an output longer than the fifo holds makes the run wait for the test.
        if (c.gate == shut) {
            EXPECT_GT(through_gate.size(), std::size_t(::getpagesize()));
        }

        auto expand = [&](std::string s) {
            for (const auto& [token, value] : std::vector<std::pair<std::string, std::string>>{
                     {"<C>", copy}, {"<R>", report}, {"<X>", book}, {"<G>", gate},
                     {"<Tc>", temporary_in(dir, C)}, {"<Tr>", temporary_in(dir, R)}})
                for (auto p = s.find(token); p != std::string::npos; p = s.find(token))
                    s.replace(p, token.size(), value);
            return s;
        };
        EXPECT_EQ(status, c.gate == kill ? 128 + SIGKILL : 1);
        EXPECT_EQ(test::read_file(out), "");
        if (c.gate != kill) {
            EXPECT_EQ(test::read_file(err), expand(c.said) + "\n");
        }
        std::map<std::string, std::string> left;
        for (const auto& [name, what] : c.left) left[std::filesystem::path(expand(name)).filename().string()] = what;
        EXPECT_EQ(left_in(dir), left);
        if (c.gate != kill) continue;

        // The next run removes what the killed one left, and a temporary file older than it, but
        // not one changed since it started, as a run still going would have.
        const std::string stale = dir + "/." + C + ".tmpAbc123", fresh = dir + "/." + C + ".tmpNew456";
        std::ofstream(stale) << "old";
        std::ofstream(fresh) << "new";
        stamp(stale, std::time(nullptr) - 3600);
        stamp(fresh, std::time(nullptr) + 3600);
        test::give_to_fault_user(dir);
        // File times come from a clock that moves in steps of a few milliseconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string again_report = dir + "/" + R;
        pid = test::start_as_fault_user("headings-fix", {src, dir + "/" + C, "--report", again_report, "--xlsx", book},
                                        out, err);
        EXPECT_EQ(test::wait_for(pid), 0) << test::read_file(err);
        EXPECT_EQ(left_in(dir), (std::map<std::string, std::string>{
                                    {C, "package"}, {R, "package"}, {X, "package"}, {"." + C + ".tmpNew456", "new"}}));
    }
}

// Every command that writes a file removes first what a killed run left of that file, and only that.
TEST(Commands, EveryCommandClearsAKilledRunsTemporariesOfItsOutput) {
    test::TempDir work;
    const Inputs in = inputs(work);
    const std::string dir = work.file("out");
    std::filesystem::create_directory(dir);
    const std::string o = dir + "/结果";
    const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
        {"format-profile", {in.thesis, "-o", o}}, {"format-checker", {in.thesis, "-o", o}},
        {"format-check", {in.thesis, in.profile, "-o", o}}, {"headings-fix", {in.thesis, o}},
        {"ref-reformat", {in.thesis, "-o", o}},
    };
    struct Planted {
        std::string name;
        bool old;      // changed before the run started, else after it (as a run still going does)
        bool removed;  // the run removes it
    };
    const std::vector<Planted> planted = {{".结果.tmpAbc123", true, true},
                                          {".结果.tmpNew456", false, false},
                                          {".结果.tmpAbc12", true, false},
                                          {".其他.tmpAbc123", true, false}};
    for (const auto& [command, args] : runs) {
        SCOPED_TRACE(command);
        std::set<std::string> kept = {"结果"};
        for (const Planted& p : planted) {
            std::ofstream(dir + "/" + p.name) << "left";
            stamp(dir + "/" + p.name, std::time(nullptr) + (p.old ? -3600 : 3600));
            if (!p.removed) kept.insert(p.name);
        }
        const test::RunResult r = test::run_bin(command, args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, kept);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
    }
}
