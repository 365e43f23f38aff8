// The run operations on fake engines: their exact argument vectors, what they write, the fix's
// fall-back without the change report, and the fix error log with its notice; on the real engines,
// a corpus template profiled and checked and one reference list for the fixer and the reformatter.
#include "tests/engine/helpers.hpp"
#include "tests/support/records.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <functional>
#include <sstream>
#include <unistd.h>

using namespace vlm;
using namespace vlm::engine;
using vlm::test::TempDir;
using vlm::test::engine::FakeEngine;
using vlm::test::engine::ScopedTmpdir;

namespace {

using Argv = std::vector<std::string>;
// The fakes below append their vector before they print or throw, so a failed attempt is recorded
// too. The list outlives a single test, and a test that counts a later run on its own has to clear
// it first.
std::vector<Argv> g_calls;

// The printed text carries the vector's first element, so the expected result also shows under
// which command name the operation called the engine.
int records(const Argv& argv, std::ostream& out) {
    g_calls.push_back(argv);
    out << "printed by " << argv[0] << "\n";
    return 0;
}
int records_silently(const Argv& argv, std::ostream&) {
    g_calls.push_back(argv);
    return 0;
}
// Text is already out when the error comes. An operation that wrote its output while the engine
// ran would leave "half" behind in the file.
int records_and_fails(const Argv& argv, std::ostream& out) {
    g_calls.push_back(argv);
    out << "half";
    throw Error("坏");
}
// Fails while asked for the change report, succeeds without it.
int fails_with_report(const Argv& argv, std::ostream& out) {
    g_calls.push_back(argv);
    // The choice rests on the vector alone, not on how many calls came before, so an operation
    // that repeated the same vector would fail again.
    if (std::find(argv.begin(), argv.end(), "--report") != argv.end()) throw Error("修改报告写不出");
    out << "# 标题样式套用报告\n";
    return 0;
}
// The message depends on whether --report is in the vector, not on call order. A run that never
// asks for a report therefore gets "第二次失败" on its very first attempt.
int fails_naming_attempt(const Argv& argv, std::ostream&) {
    g_calls.push_back(argv);
    bool with_report = std::find(argv.begin(), argv.end(), "--report") != argv.end();
    throw Error(with_report ? "第一次失败" : "第二次失败");
}

std::string read(const std::string& path) { return vlm::test::read_file(path); }

// The lines are copied into strings of their own because callers pass the temporary that read()
// returns, which is gone once the call's statement ends.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    for (auto v : text::splitlines(s)) out.emplace_back(v);
    return out;
}

class Operations : public testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    ScopedTmpdir tmp;
};

}  // namespace

TEST_F(Operations, BuildProfileWritesExactlyThePrintedText) {
    FakeEngine fake(FORMAT_PROFILE, &records);
    const std::string out = tmp.file("profile.json");
    // Old text makes an append visible. The silent run further down tests the opposite edge: it
    // has nothing to write over the 26 bytes of the first run, and the file must still end up
    // empty.
    vlm::test::engine::write_bytes(out, "old contents that must go");
    EXPECT_EQ(run_build_profile("/t/模板.docx", out), "printed by format-profile\n");
    EXPECT_EQ(read(out), "printed by format-profile\n");
    // The output path is absent from the vector: the engine only prints, and the operation itself
    // writes the file.
    EXPECT_EQ(g_calls, (std::vector<Argv>{{"format-profile", "/t/模板.docx"}}));

    // Installed while the first fake is still in scope; from here on the later one answers.
    FakeEngine silent(FORMAT_PROFILE, &records_silently);
    EXPECT_EQ(run_build_profile("/t/模板.docx", out), "");
    EXPECT_EQ(read(out), "");
}

TEST_F(Operations, AFailedRunLeavesItsOutputUntouched) {
    FakeEngine profile(FORMAT_PROFILE, &records_and_fails);
    FakeEngine check(FORMAT_CHECKER, &records_and_fails);
    const std::string json = tmp.file("p.json"), md = tmp.file("r.md");
    EXPECT_THROW(run_build_profile("t.docx", json), Error);
    EXPECT_THROW(run_check("a.docx", "", md), Error);
    // Neither path existed before, so even an empty file here would mean that the output was
    // opened before the engine had finished.
    EXPECT_FALSE(std::filesystem::exists(json));
    EXPECT_FALSE(std::filesystem::exists(md));
}

TEST_F(Operations, AnOutputThatNamesAnInputIsRefusedBeforeTheEngineRuns) {
    FakeEngine profile(FORMAT_PROFILE, &records);
    FakeEngine check(FORMAT_CHECKER, &records);
    // Real files with known contents, so that the end of the test can tell a refusal from a file
    // that was emptied first and refused afterwards.
    const std::string tpl = tmp.file("t.docx"), thesis = tmp.file("a.docx");
    vlm::test::engine::write_bytes(tpl, "template");
    vlm::test::engine::write_bytes(thesis, "thesis");
    EXPECT_THROW(run_build_profile(tpl, tpl), Error);
    EXPECT_THROW(run_check(thesis, "", thesis), Error);
    // The fake never throws, so the errors above come from the operations themselves, and the
    // empty list shows that they came before any engine call.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(read(tpl), "template");
    EXPECT_EQ(read(thesis), "thesis");
}

TEST_F(Operations, CheckVectorsAndWhereTheReportGoes) {
    FakeEngine fake(FORMAT_CHECKER, &records);
    const std::string md = tmp.file("report.md");
    // Leaving out the profile and the report path must equal passing them empty: no --profile in
    // the vector and no file written, just the returned text.
    EXPECT_EQ(run_check("a.docx"), "printed by format_checker\n");
    EXPECT_EQ(run_check("a.docx", "", ""), "printed by format_checker\n");
    EXPECT_EQ(run_check("a.docx", "p.json", md), "printed by format_checker\n");
    EXPECT_EQ(g_calls, (std::vector<Argv>{{"format_checker", "a.docx"},
                                          {"format_checker", "a.docx"},
                                          {"format_checker", "a.docx", "--profile", "p.json"}}));
    EXPECT_EQ(read(md), "printed by format_checker\n");
    // Only the one report path was written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

TEST_F(Operations, RefsVector) {
    FakeEngine fake(REF_REFORMAT, &records);
    EXPECT_EQ(run_reformat_refs("a.docx", "b.docx"), "printed by ref-reformat\n");
    // Unlike the profile and check operations, this one hands the output path to the engine,
    // behind -o.
    EXPECT_EQ(g_calls, (std::vector<Argv>{{"ref-reformat", "a.docx", "-o", "b.docx"}}));
}

TEST_F(Operations, FixAndAnnotateVectors) {
    FakeEngine fake(HEADINGS_FIX, &records);
    // The call is kept as a function so that it runs inside the loop, after the recorded vectors
    // have been cleared.
    struct Case {
        std::string what;
        std::function<std::string()> call;
        Argv first;
    };
    // Options follow the two paths in a fixed order: profile, the two switches, author, workbook,
    // report. A switch left on adds nothing and one turned off adds its --no- flag, so false, true
    // yields --no-comments alone. Annotating is the same engine run with --no-modify and without
    // --report.
    const std::vector<Case> cases = {
        {"defaults", [] { return run_fix_headings("s.docx", "d.docx"); }, {"headings-fix", "s.docx", "d.docx"}},
        {"everything given, both switches off",
         [] { return run_fix_headings("s.docx", "d.docx", "p.json", "r.docx", false, false, "张老师", "x.xlsx"); },
         {"headings-fix", "s.docx", "d.docx", "--profile", "p.json", "--no-comments", "--no-modify", "--author",
          "张老师", "--xlsx", "x.xlsx", "--report", "r.docx"}},
        {"empty author and profile pass nothing",
         [] { return run_fix_headings("s.docx", "d.docx", "", "", true, true, "", ""); },
         {"headings-fix", "s.docx", "d.docx"}},
        {"comments off only",
         [] { return run_fix_headings("s.docx", "d.docx", "", "", false, true); },
         {"headings-fix", "s.docx", "d.docx", "--no-comments"}},
        {"annotate", [] { return run_annotate("s.docx", "d.docx", "p.json", "张老师", "x.xlsx"); },
         {"headings-fix", "s.docx", "d.docx", "--profile", "p.json", "--no-modify", "--author", "张老师", "--xlsx",
          "x.xlsx"}},
        {"annotate with defaults", [] { return run_annotate("s.docx", "d.docx"); },
         {"headings-fix", "s.docx", "d.docx", "--no-modify"}},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        EXPECT_EQ(c.call(), "printed by headings-fix\n") << c.what;
        // Comparing with a list of one vector also proves that a successful first attempt is not
        // followed by a second.
        EXPECT_EQ(g_calls, std::vector<Argv>{c.first}) << c.what;
    }
}

TEST_F(Operations, FixFallsBackWithoutTheChangeReportAndLogsTheFailedAttempt) {
    FakeEngine fake(HEADINGS_FIX, &fails_with_report);
    // The notice goes to standard error. The capture has to end before the checks, or their
    // failure messages would be swallowed with it.
    testing::internal::CaptureStderr();
    const std::string text = run_fix_headings("/in/论文.docx", "d.docx", "p.json", "r.docx", true, true, "", "x.xlsx");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "# 标题样式套用报告\n");
    // The profile and the workbook stay in the second attempt: no fall-back to general rules.
    EXPECT_EQ(g_calls, (std::vector<Argv>{
                           {"headings-fix", "/in/论文.docx", "d.docx", "--profile", "p.json", "--xlsx", "x.xlsx",
                            "--report", "r.docx"},
                           {"headings-fix", "/in/论文.docx", "d.docx", "--profile", "p.json", "--xlsx", "x.xlsx"}}));
    const auto log = lines_of(read(fix_error_log_path()));
    // The checks below index the first five lines and the last two, so seven is the least that
    // keeps them apart and in range.
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[0], std::string(60, '='));
    EXPECT_TRUE(re::Regex(R"(^时间: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)").search(log[1])) << log[1];
    EXPECT_EQ(log[2], "输入: /in/论文.docx");
    // The label follows the report argument, not the profile: the next test passes an empty
    // profile and expects the same label for its first attempt.
    EXPECT_EQ(log[3], "尝试模式: 模板+修改报告");
    EXPECT_EQ(log[4], "异常: vlm::Error(\"修改报告写不出\")");
    // The entry closes with the error line and then a blank one, which the splitter returns as a
    // last empty string; hence the error is at size minus 2.
    EXPECT_EQ(log[log.size() - 2], "vlm::Error: 修改报告写不出");
    EXPECT_EQ(log.back(), "");
    // The ruler opens an entry, so a single one means that the second attempt, which succeeded,
    // was not logged.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(60, '=')), 1);
    // The trace names the failed call with its vector.
    EXPECT_TRUE(text::contains(read(fix_error_log_path()), "\"--report\", \"r.docx\""));
    EXPECT_TRUE(text::starts_with(err, "[一键修正异常·已记录到 " + tmp.file("vlm_fix_error.log") + "]\n")) << err;
    EXPECT_TRUE(text::ends_with(err, "vlm::Error: 修改报告写不出\n\n")) << err;
}

TEST_F(Operations, WhenEveryAttemptFailsBothAreLoggedInOrderAndTheLastErrorIsRaised) {
    FakeEngine fake(HEADINGS_FIX, &fails_naming_attempt);
    testing::internal::CaptureStderr();
    try {
        // Only a report path makes a second attempt possible. Both attempts fail here, and the
        // caller must see the error of the later one.
        run_fix_headings("s.docx", "d.docx", "", "r.docx");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "第二次失败");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = read(fix_error_log_path());
    const auto first = log.find("尝试模式: 模板+修改报告"), second = log.find("尝试模式: 模板（无修改报告）");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // Position in the log stands for time: the attempt with the report has to be written before
    // the one without it.
    EXPECT_LT(first, second);
    EXPECT_LT(log.find("第一次失败"), log.find("第二次失败"));
    std::size_t notices = 0;
    // Each search starts one byte past the previous hit, so a notice is counted once; two failed
    // attempts must give two notices.
    for (std::size_t p = err.find("[一键修正异常·已记录到 "); p != std::string::npos; p = err.find("[一键修正异常", p + 1))
        ++notices;
    EXPECT_EQ(notices, 2u);

    // Without a change report there is one attempt, labelled as the run without it.
    g_calls.clear();
    // The log is deliberately kept from the first half. Since entries are appended, the text from
    // log.size() onwards belongs to this run alone.
    testing::internal::CaptureStderr();
    EXPECT_THROW(run_annotate("s.docx", "d.docx"), Error);
    // The captured text is not needed, but the call is what ends the capture.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_calls.size(), 1u);
    const std::string log2 = read(fix_error_log_path());
    EXPECT_TRUE(text::ends_with(text::rstrip(log2.substr(log.size())), "vlm::Error: 第二次失败"));
    EXPECT_TRUE(text::contains(log2.substr(log.size()), "尝试模式: 模板（无修改报告）\n"));
}

TEST_F(Operations, TheLogIsPrivateAndAppended) {
    FakeEngine fake(HEADINGS_FIX, &records_and_fails);
    testing::internal::CaptureStderr();
    EXPECT_THROW(run_fix_headings("a.docx", "b.docx"), Error);
    EXPECT_THROW(run_fix_headings("c.docx", "d.docx"), Error);
    testing::internal::GetCapturedStderr();
    struct stat st {};
    ASSERT_EQ(::stat(fix_error_log_path().c_str(), &st), 0);
    // The mask drops the file type bits from the mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string log = read(fix_error_log_path());
    // Had the second run replaced the log, the first search would return npos, the largest value,
    // and the comparison would fail.
    EXPECT_LT(log.find("输入: a.docx\n"), log.find("输入: c.docx\n"));
}

TEST_F(Operations, ALogThatCannotBeUsedIsSkippedSilently) {
    FakeEngine fake(HEADINGS_FIX, &records_and_fails);
    const std::string log = tmp.file(FIX_ERROR_LOG_NAME);
    struct Case {
        std::string what;
        std::function<void()> prepare;
    };
    const std::string target = tmp.file("someone-elses-file");
    // Each entry puts something other than a regular file at the log's path. The pipe has no
    // reader, so an open for writing that waits for one would hang the test instead of failing it.
    const std::vector<Case> cases = {
        {"a link planted at the log's name",
         [&] {
             vlm::test::engine::write_bytes(target, "");
             ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
         }},
        {"a dangling link", [&] { ASSERT_EQ(::symlink(tmp.file("nowhere").c_str(), log.c_str()), 0); }},
        {"a folder", [&] { std::filesystem::create_directory(log); }},
        {"a pipe, which would block an ordinary open", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left. A symbolic link is removed itself, not followed, so
        // the target file survives for the check after the loop.
        std::filesystem::remove_all(log);
        c.prepare();
        testing::internal::CaptureStderr();
        EXPECT_THROW(run_fix_headings("a.docx", "b.docx"), Error) << c.what;
        // The notice claims that the error was recorded, so none may appear when it was not. The
        // engine's own error must still reach the caller.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    }
    EXPECT_EQ(read(target), "");
    // Opening a dangling link with permission to create would bring its target into being, so the
    // target's path is checked rather than the link.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("nowhere")));
}

TEST_F(Operations, RealEnginesProfileAndCheckACorpusTemplate) {
    VLM_NEEDS_CORPUS();
    const std::string tpl = vlm::test::corpus("29-xupt-bachelor-template.docx");
    const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
    const std::string json = tmp.file("p.json"), md = tmp.file("r.md");
    const std::string profile = run_build_profile(tpl, json);
    EXPECT_EQ(read(json), profile);
    // The profile stores the bare file name although a full path was passed in; the report's title
    // below does the same for the thesis.
    EXPECT_EQ(json::parse(profile)["source"], "29-xupt-bachelor-template.docx");
    const std::string report = run_check(thesis, json, md);
    EXPECT_TRUE(text::starts_with(report, "# 论文格式校验报告：30-xupt-bachelor-thesis-filled.docx")) << report.substr(0, 200);
    EXPECT_EQ(read(md), report);
}

// The window checks a batch of theses in one process: no run leaves a value or property set of its
// documents behind for the next.
TEST_F(Operations, RealEnginesKeepNoValueOfADocumentAfterItsRun) {
    VLM_NEEDS_CORPUS();
    const std::string tpl = vlm::test::corpus("29-xupt-bachelor-template.docx");
    const std::string thesis = vlm::test::corpus("30-xupt-bachelor-thesis-filled.docx");
    const std::string json = tmp.file("p.json");
    // The order matters: the first run writes the profile that the check and the fix then read.
    const std::vector<std::pair<const char*, std::function<void()>>> runs = {
        {"profile", [&] { run_build_profile(tpl, json); }},
        {"check", [&] { run_check(thesis, json); }},
        {"fix", [&] { run_fix_headings(thesis, tmp.file("fixed.docx"), json, tmp.file("report.docx")); }},
        {"references", [&] { run_reformat_refs(thesis, tmp.file("refs.docx")); }},
    };
    for (const auto& [what, run] : runs) {
        run();
        // Compared after each run rather than once at the end, so that a leftover is pinned to the
        // operation that caused it.
        EXPECT_EQ(docxutils::held_values(), docxutils::HeldValues{}) << what;
    }
}

// The fixer's reference pass and the reformatter take the same paragraphs for a real thesis's
// reference list, whichever school's profile the fixer runs with: the same heading, first entry
// and last paragraph (the last entry's last continuation).
TEST_F(Operations, RealEnginesTakeOneReferenceList) {
    VLM_NEEDS_CORPUS();
    // Built once up front, because each of the three theses is compared under both profiles, six
    // comparisons in all.
    std::vector<Json> profiles;
    for (const char* tpl : {"23-dlnu-master-template-2023.docx", "29-xupt-bachelor-template.docx"})
        profiles.push_back(json::parse(run_build_profile(vlm::test::corpus(tpl), tmp.file(std::string(tpl) + ".json"))));
    for (const char* thesis : {"18-szu-thesis-reviewed-12comments.docx", "21-fudan-bachelor-thesis-2023.docx",
                               "30-xupt-bachelor-thesis-filled.docx"}) {
        SCOPED_TRACE(thesis);
        const std::string path = vlm::test::corpus(thesis);
        docxutils::LoadedPackage pkg = docxutils::load(path);
        const docxutils::StyleMap styles = docxutils::load_styles(path);
        // The paragraph numbers compared below are indexes into this list. The local name hides
        // the fake engine called records.
        const auto records = docxutils::paragraphs(*pkg.root, &styles);
        const ref_reformat::RegionContext ctx = ref_reformat::region_context(pkg, &styles);
        const ref_reformat::ReferenceRegion refs = ref_reformat::_reference_region(records, &ctx);
        // Must stop the test on failure, since the heading is dereferenced and the last entry
        // taken from the back further down.
        ASSERT_TRUE(refs.heading && !refs.entry_paras.empty());
        // Starts at the last entry's first paragraph and steps over its continuations. Blank
        // paragraphs are passed but not counted: from 50 with two continuations and a blank at 51,
        // it goes to 51, 52 and 53 and stops there.
        std::size_t last = refs.entry_paras.back();
        for (int more = refs.entries.back().continued; more > 0;)
            if (!text::strip(records[++last].text).empty()) --more;

        for (const Json& profile : profiles) {
            headings_fix::FixSetup setup = headings_fix::_fix_setup(profile);
            // Comes before the region is computed, because that step reads the setup together with
            // this document's styles.
            headings_fix::_fit_style_ids(setup, styles);
            // The change list and the error stream only satisfy the call's signature; the
            // comparison does not look at them.
            std::vector<headings_fix::ChangeRecord> changes;
            std::ostringstream err;
            const headings_fix::BodyRegion region =
                headings_fix::_body_region(*pkg.root, setup, &styles, {}, changes, err);
            const headings_fix::ReferenceList list =
                headings_fix::_reference_list(region, &styles, setup.heading_sids);
            ASSERT_EQ(region.ref_start, refs.heading) << profile["source"];
            // The fixer's list holds the heading at 0 and the first entry at 1, so it needs two
            // paragraphs before either can be compared.
            ASSERT_GE(list.paras.size(), 2u);
            EXPECT_EQ(list.paras[0], *refs.heading);
            EXPECT_EQ(list.paras[1], refs.entry_paras.front()) << records[list.paras[1]].text;
            EXPECT_EQ(list.paras.back(), last) << records[list.paras.back()].text << "\n" << records[last].text;
        }
    }
}
