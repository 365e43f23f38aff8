// The wizard display for each state, the error boxes and the completion messages.
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/gui/wizard.hpp"

#include <gtest/gtest.h>

namespace vlm::gui {
namespace {

// Flattens each step to "text/foreground" so a whole row of circles can be compared in one
// assertion, with a mismatch showing every step at once. Backgrounds, titles and connecting lines
// are left out and need their own checks.
std::vector<std::string> circles(const WizardView& v) {
    std::vector<std::string> out;
    for (const auto& s : v.steps) out.push_back(s.circle_text + "/" + s.circle_fg);
    return out;
}

TEST(WizardView, CircleLooks) {
    const std::string ok = std::string("✔/") + std::string(OKC);
    const std::string cur2 = std::string("2/") + std::string(ACCENT);
    WizardState s;
    // step_index counts from zero while the circle shows the number from one: index 0 gives "1" in
    // ACCENT, and the two steps still ahead stay grey.
    EXPECT_EQ(circles(wizard_view(s)),
              (std::vector<std::string>{std::string("1/") + std::string(ACCENT), "2/#8b8378", "3/#8b8378"}));
    s.step_index = 1;
    EXPECT_EQ(circles(wizard_view(s)), (std::vector<std::string>{ok, cur2, "3/#8b8378"}));
    // The error is laid over step_index 1, so only the current circle turns into a cross. The
    // earlier step keeps its tick and the later one its number.
    s.errored = true;
    WizardView failed = wizard_view(s);
    EXPECT_EQ(circles(failed), (std::vector<std::string>{ok, std::string("✕/") + std::string(ERRC), "3/#8b8378"}));
    EXPECT_EQ(failed.steps[1].title_fg, INK);
    EXPECT_EQ(failed.steps[1].line_bg, "#e3dccb");
    // Clears errored as well as the index; otherwise the cross would carry over into the delivery
    // checks below.
    s = {};
    s.step_index = 2;
    // fix_phase is keyed by delivery mode. fix_mode is left at its default here, and "annotate" is
    // the key the view then looks up.
    s.fix_phase["annotate"] = "fixed";
    EXPECT_EQ(circles(wizard_view(s)), (std::vector<std::string>{ok, ok, ok}));  // ticked though step_index stayed
    // all_done is added to a state whose circles are already ticked, so what changes is the
    // colour: the OKC foreground gives way to the muted pair checked below.
    s.all_done = true;
    WizardView done = wizard_view(s);
    for (const auto& st : done.steps) {
        EXPECT_EQ(st.circle_text, "✔");
        EXPECT_EQ(st.circle_bg, "#f0ece3");
        EXPECT_EQ(st.circle_fg, "#b3a890");
    }
    EXPECT_EQ(done.counter, "3 / 3");
}

TEST(WizardView, ButtonsForEachSituation) {
    struct Case {
        const char* name;
        WizardState s;
        std::string next;
        NextCommand cmd;
        bool next_on, prev_on;
    };
    // Builds a row's state from a default WizardState, so each row spells out only what differs
    // and no row depends on another. The callback must take its argument by reference, or its
    // edits would be lost with the copy.
    auto st = [](auto f) {
        WizardState s;
        f(s);
        return s;
    };
    // Rows follow the wizard from first step to saved result. A template path of spaces counts as
    // no template. In the last step the idle label follows fix_mode, and once the phase is "fixed"
    // the thesis count picks the export: 1 gives export_fix, 2 gives export_batch_fix. With n = 4,
    // index 2 is no longer the last step, so the button falls back to the plain label and
    // run_step.
    const Case cases[] = {
        {"fresh, no template", st([](WizardState&) {}), "① 下一步", NextCommand::run_step, true, false},
        {"template of spaces", st([](WizardState& s) { s.template_path = "  "; }), "① 下一步", NextCommand::run_step,
         true, false},
        {"template chosen", st([](WizardState& s) { s.template_path = "/t.docx"; }), "① 提取模板要求",
         NextCommand::run_step, true, false},
        {"manual, not filled", st([](WizardState& s) { s.input_mode = "manual"; }), "① 填写格式要求",
         NextCommand::run_step, true, false},
        {"manual, filled", st([](WizardState& s) { s.input_mode = "manual"; s.manual_filled = true; }),
         "① 使用手动格式", NextCommand::run_step, true, false},
        {"check step", st([](WizardState& s) { s.step_index = 1; }), "② 开始检查", NextCommand::run_step, true, true},
        {"check step running", st([](WizardState& s) { s.step_index = 1; s.running = true; }), "② 开始检查",
         NextCommand::run_step, false, false},
        {"check batch waiting for its export", st([](WizardState& s) { s.step_index = 1; s.batch_check_pending = true; }),
         "保存结果", NextCommand::export_batch_check, true, true},
        {"delivery idle, annotate", st([](WizardState& s) { s.step_index = 2; }), "生成批注副本",
         NextCommand::confirm_delivery, true, true},
        {"delivery idle, fix", st([](WizardState& s) { s.step_index = 2; s.fix_mode = "fix"; }), "一键修正",
         NextCommand::confirm_delivery, true, true},
        {"delivery idle, both", st([](WizardState& s) { s.step_index = 2; s.fix_mode = "both"; }),
         "生成批注副本 + 已修正版", NextCommand::confirm_delivery, true, true},
        {"fixed, one thesis", st([](WizardState& s) { s.step_index = 2; s.fix_phase["annotate"] = "fixed"; s.thesis_count = 1; }),
         "保存结果", NextCommand::export_fix, true, true},
        {"fixed, batch, running",
         st([](WizardState& s) { s.step_index = 2; s.fix_phase["annotate"] = "fixed"; s.thesis_count = 2; s.running = true; }),
         "保存结果", NextCommand::export_batch_fix, false, true},
        {"saved", st([](WizardState& s) { s.step_index = 2; s.all_done = true; s.fix_phase["annotate"] = "saved"; }),
         "再处理一篇", NextCommand::reset_wizard, true, false},
        {"later step of four", st([](WizardState& s) { s.n = 4; s.step_index = 2; }), "下一步", NextCommand::run_step,
         true, true},
    };
    for (const auto& c : cases) {
        WizardView v = wizard_view(c.s);
        EXPECT_EQ(v.next_text, c.next) << c.name;
        // The text alone can't tell the cases apart: three rows read 保存结果 yet expect three
        // different export commands.
        EXPECT_EQ(v.next_command, c.cmd) << c.name;
        EXPECT_EQ(v.next_enabled, c.next_on) << c.name;
        // Running doesn't always block going back: the running check step turns both buttons off,
        // while the running export of a fixed batch turns off only the next one.
        EXPECT_EQ(v.prev_enabled, c.prev_on) << c.name;
    }
}

TEST(StepErrorBox, TitlesAndTexts) {
    // Outside the fix step an ordinary error is passed through unchanged, and the log path given
    // here doesn't appear in the box.
    MessageBox other = step_error_box("check", "读取失败", "/tmp/vlm_fix_error.log");
    EXPECT_EQ(other.title, "处理出错");
    EXPECT_EQ(other.message, "读取失败");
    EXPECT_EQ(step_error_box("profile", "", "x").message, "");
    MessageBox fix = step_error_box("fix", "坏包", "/tmp/vlm_fix_error.log");
    EXPECT_EQ(fix.title, "一键修正失败");
    EXPECT_EQ(fix.message,
              "一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n坏包\n\n完整报错已记录到：\n/tmp/vlm_fix_error.log\n\n"
              "请把这段信息与该日志文件发给客服，以便定位原因。");
}

TEST(StepErrors, ADamagedInputSaysWhatToDoInEveryStep) {
    // Damaged-file wording takes precedence over the mode. Even "fix" gets this box instead of its
    // own failure text with the log path, and the original error is kept below the advice.
    const std::string err = "不是有效的 .docx 文件（不是 zip 压缩包）：/a/论文.docx";
    for (const char* mode : {"profile", "check", "fix"}) {
        const MessageBox box = step_error_box(mode, err, "/tmp/vlm_fix_error.log");
        EXPECT_EQ(box.title, "无法打开文件") << mode;
        EXPECT_EQ(box.message, "文件已损坏或不是 Word 文档，请在 Word 中另存为 .docx 后重试。\n\n" + err) << mode;
    }
}

// fix_done_message takes label and path pairs. When the files share a folder it is printed once
// and the entries shrink to file names. An empty path keeps its numbered entry with a placeholder
// and doesn't spoil the shared folder.
TEST(CompletionMessages, PlaceholdersAndCounts) {
    // The annotated copy names what it made and no report it never makes.
    EXPECT_EQ(fix_done_message({{"批注副本", "/a/论文_批注副本.docx"}, {"批注明细表", "/a/论文_批注副本_修改明细.xlsx"}}),
              "已为您保存以下文件，均在文件夹：\n/a\n\n① 批注副本：论文_批注副本.docx\n② 批注明细表：论文_批注副本_修改明细.xlsx\n\n"
              "全程在本机完成，原文件未改动。");
    // A report the corrected copy makes but did not make this time says so.
    EXPECT_EQ(fix_done_message({{"修正后论文", "/a/论_已修正.docx"}, {"检查报告", ""}}),
              "已为您保存以下文件，均在文件夹：\n/a\n\n① 修正后论文：论_已修正.docx\n② 检查报告：（本次未生成，可点“再处理一篇”重试）\n\n"
              "全程在本机完成，原文件未改动。");
    // Files in two folders keep their whole paths.
    EXPECT_EQ(fix_done_message({{"批注副本", "/a/论文_批注副本.docx"}, {"修正后论文", "/b/论文_已修正.docx"}}),
              "已为您保存以下文件：\n\n① 批注副本：/a/论文_批注副本.docx\n② 修正后论文：/b/论文_已修正.docx\n\n"
              "全程在本机完成，原文件未改动。");
    EXPECT_EQ(fix_done_title("annotate"), "批注完成");
    EXPECT_EQ(fix_done_title("fix"), "修正完成");
    EXPECT_EQ(fix_done_title("both"), "批注与修正完成");
    EXPECT_EQ(check_done_message("/r.docx"), "检查报告已保存至：\n/r.docx\n\n如需按学校要求修正论文，请继续第③步。");
    // Every summary the batch writes, and what each thesis got in its mode.
    for (const char* mode : {"annotate", "fix", "both"}) {
        const std::string m = batch_done_message(mode, "/out", 1);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(m.rfind("已批量处理 1 篇论文，结果保存在：\n/out\n\n", 0), 0u) << mode;
        EXPECT_NE(m.find("汇总_修改明细.xlsx"), std::string::npos) << mode;
        EXPECT_NE(m.find("汇总_全组共性问题.xlsx"), std::string::npos) << mode;
        // Compares two truths: the report must be missing for "annotate" and present for both
        // other modes. The std::string wrapper makes it compare characters, not pointers.
        EXPECT_EQ(m.find("_修改报告") == std::string::npos, std::string(mode) == "annotate") << mode;
        EXPECT_EQ(m.find("批注副本") == std::string::npos, std::string(mode) == "fix") << mode;
        // The status line names the button that is there.
        EXPECT_NE(delivery_made_status(mode).find("「保存结果」"), std::string::npos) << mode;
    }
    const std::string check = batch_check_done_message("/out", 3);
    EXPECT_NE(check.find("已批量检查 3 篇论文"), std::string::npos);
    // No button reads 下一步 once the check batch is saved: the delivery buttons are named.
    EXPECT_EQ(check.find("「下一步」"), std::string::npos);
    EXPECT_NE(check.find("「生成批注副本」"), std::string::npos);
    // A thesis that failed is named with what the user is to do, as its own error box says it.
    const std::string damaged = batch_failure_text("不是有效的 .docx 文件（不是 zip 压缩包）：/in/坏.docx");
    // The path in the raw error is dropped, since the list puts the file name in front of the
    // reason. Other errors, as on the next line, come through whole.
    EXPECT_EQ(damaged, std::string(DAMAGED_INPUT));
    EXPECT_EQ(batch_failure_text("文件不存在：/in/缺.docx"), "文件不存在：/in/缺.docx");
    // The number passed in covers only the theses that succeeded; the failures are counted from
    // the list.
    const std::string some = batch_check_done_message("/out", 2, {{"坏.docx", damaged}, {"缺.docx", "文件不存在"}});
    EXPECT_NE(some.find("已批量检查 2 篇论文"), std::string::npos) << some;
    EXPECT_NE(some.find("以下 2 篇未能检查：\n· 坏.docx：" + damaged + "\n· 缺.docx：文件不存在"), std::string::npos) << some;
    EXPECT_NE(batch_done_message("fix", "/out", 0, {{"坏.docx", damaged}}).find("以下 1 篇未能处理：\n· 坏.docx："),
              std::string::npos);
    // Many failed: five named, the rest counted, so the dialog still fits the screen.
    const std::vector<BatchFailure> many(12, BatchFailure{"坏.docx", damaged});
    // 12 failures with five named leaves 7 for the closing line, which points to the check summary
    // workbook for the rest.
    const std::string lots = batch_check_done_message("/out", 0, many);
    std::size_t named = 0;
    // All entries share one name, so counting its occurrences counts the listed failures. Resuming
    // at + 1 moves past the last match, so the loop ends.
    for (std::size_t at = lots.find("· 坏.docx"); at != std::string::npos; at = lots.find("· 坏.docx", at + 1)) ++named;
    EXPECT_EQ(named, 5u) << lots;
    EXPECT_NE(lots.find("……另有 7 篇，详见「汇总_检查明细.xlsx」。"), std::string::npos) << lots;
}

}  // namespace
}  // namespace vlm::gui
