/*
 * Turns wizard state and results into what the user sees and reads, without touching a widget.
 * wizard_view maps a snapshot of the state to the look of each step and to the label, command and
 * enabled state of the buttons, and App::_refresh_wizard applies that view. The other functions
 * build status and dialog texts, mostly chosen by the delivery mode "annotate", "fix" or "both".
 * Errors that contain DAMAGED_PACKAGE get a remedy for the user, both for a single thesis and for
 * a batch.
 */
#include "vlm_app/gui/wizard.hpp"

#include "vlm_app/gui/paths.hpp"
#include "vlm_app/gui/theme.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <optional>

namespace vlm::gui {

namespace {


}  // namespace

// Whatever is neither "fix" nor "both" gets the annotate label. The batch check message quotes
// these labels too, so its text and the button stay the same.
std::string delivery_label(std::string_view mode) {
    if (mode == "fix") return "一键修正";
    if (mode == "both") return "生成批注副本 + 已修正版";
    return "生成批注副本";
}

WizardView wizard_view(const WizardState& st) {
    WizardView v;
    auto it = st.fix_phase.find(st.fix_mode);
    // A mode with no entry has not been delivered yet and counts as "idle".
    const std::string phase = it == st.fix_phase.end() ? "idle" : it->second;
    // Affects just the tick on the last step; the button's label and command below follow `phase`.
    const bool delivery_done = phase == "fixed" || phase == "saved" || st.exported.count(st.fix_mode);
    const int last = st.n - 1;

    for (int i = 0; i < st.n; ++i) {
        const std::string num = std::to_string(i + 1);
        // The first match wins, so a finished step keeps its tick even when `errored` is set. With
        // n 3, step_index 1 and an error, the circles read ✔, ✕, 3.
        if (st.all_done)
            v.steps.push_back({std::string(DONE_BG), std::string(DONE_INK), std::string(DONE_LINE), "✔", std::string(DONE_INK), std::string(DONE_LINE)});
        else if (i < st.step_index || (i == last && delivery_done))
            v.steps.push_back({std::string(CARD), std::string(OKC), std::string(OKC), "✔", std::string(INK), std::string(OKC)});
        else if (i == st.step_index && st.errored)
            v.steps.push_back({std::string(CARD), std::string(ERRC), std::string(ERRC), "✕", std::string(INK), std::string(CARD_LINE)});
        else if (i == st.step_index)
            v.steps.push_back({std::string(CARD), std::string(ACCENT), std::string(ACCENT), num, std::string(INK), std::string(CARD_LINE)});
        else
            v.steps.push_back({std::string(CARD), std::string(TAUPE), std::string(TODO_LINE), num, std::string(MUTED), std::string(CARD_LINE)});
    }
    // Capped at n: a step_index of 3 with 3 steps still shows "3 / 3".
    v.counter = std::to_string(std::min(st.step_index + 1, st.n)) + " / " + std::to_string(st.n);

    const bool run_gated = !st.running;
    const bool back_gated = !st.running && st.step_index != 0;
    v.next_enabled = run_gated;
    v.prev_enabled = back_gated;
    // The first matching branch decides. Those that set no next_command leave it at the default,
    // run_step.
    if (st.step_index == last && st.all_done) {
        v.next_text = "再处理一篇";
        v.next_command = NextCommand::reset_wizard;
        v.prev_enabled = false;
    } else if (st.step_index == last && phase == "idle") {
        v.next_text = delivery_label(st.fix_mode);
        v.next_command = NextCommand::confirm_delivery;
    } else if (st.step_index == last && phase == "fixed") {
        v.next_text = "保存结果";
        v.next_command = st.thesis_count > 1 ? NextCommand::export_batch_fix : NextCommand::export_fix;
        // Set without regard to `running`; App::_refresh_wizard checks that again before it
        // enables the button.
        v.prev_enabled = true;
    } else if (st.step_index < last && st.batch_check_pending) {
        // Comes before the branches by step number, so an unsaved batch check replaces the usual
        // label at whichever earlier step the wizard stands.
        v.next_text = "保存结果";
        v.next_command = NextCommand::export_batch_check;
    } else if (st.step_index == 0 && st.input_mode == "manual") {
        v.next_text = st.manual_filled ? "① 使用手动格式" : "① 填写格式要求";
    } else if (st.step_index == 0) {
        // A path of blanks alone counts as no template.
        v.next_text = text::strip(st.template_path).empty() ? "① 下一步" : "① 提取模板要求";
    } else if (st.step_index == 1) {
        v.next_text = "② 开始检查";
    } else {
        v.next_text = "下一步";
    }
    return v;
}

std::string step_done_hint(int done, std::string_view next) {
    static constexpr std::string_view circled[] = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨"};
    // `done` counts from 0, so 0 gives ①, 8 gives ⑨, and 9 falls back to the plain number 10.
    const std::string n = done >= 0 && done < 9 ? std::string(circled[done]) : std::to_string(done + 1);
    return "第" + n + "步已完成，下一步：" + std::string(next);
}

std::string short_step_title(std::string_view title) {
    // Without a bracket find gives npos, and substr then returns the whole title.
    const std::size_t bracket = title.find("（");
    return std::string(title.substr(0, bracket));
}

MessageBox step_error_box(std::string_view mode, const std::string& err, const std::string& fix_log_path) {
    // A file that is no Word package needs the user, not support: it is said what to do.
    if (err.find(DAMAGED_PACKAGE) != std::string::npos)
        return {"无法打开文件", std::string(DAMAGED_INPUT) + "\n\n" + err};
    if (mode == "fix")
        return {"一键修正失败", "一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n" + err + "\n\n完整报错已记录到：\n" +
                                    fix_log_path + "\n\n请把这段信息与该日志文件发给客服，以便定位原因。"};
    return {"处理出错", err};
}

// The log the engine writes, in the system temporary folder where the engine puts it.
std::string fix_error_log_path() { return system_temp_folder() + "/vlm_fix_error.log"; }

std::string check_done_message(const std::string& out_md) {
    return "检查报告已保存至：\n" + out_md + "\n\n如需按学校要求修正论文，请继续第③步。";
}

std::string fix_done_title(std::string_view mode) {
    if (mode == "annotate") return "批注完成";
    if (mode == "both") return "批注与修正完成";
    return "修正完成";
}

// Numbers follow the list, files not made included. With /a/x.docx, an empty path and /a/y.docx,
// the folder /a is named once and the lines show ① x.docx, ② the note that it was not made, ③
// y.docx.
std::string fix_done_message(const std::vector<SavedFile>& files) {
    static constexpr std::string_view circled[] = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨"};
    const std::string none = "（本次未生成，可点“再处理一篇”重试）";
    // One folder holds them all: it is named once and the files by name under it, so that six
    // results still fit a small screen.
    std::optional<std::string> folder;
    bool one_folder = true;
    for (const SavedFile& f : files) {
        if (f.path.empty()) continue;
        const std::string in = fileio::dirname(f.path);
        // Each folder is compared with the one before it; a single difference clears one_folder
        // for good.
        if (folder && *folder != in) one_folder = false;
        folder = in;
    }
    // With no path at all `folder` is unset; this makes one_folder false, so *folder below is not
    // read.
    one_folder = one_folder && folder;
    std::string lines;
    for (std::size_t i = 0; i < files.size(); ++i)
        lines += "\n" + (i < 9 ? std::string(circled[i]) : std::to_string(i + 1) + ".") + " " + files[i].label + "：" +
                 (files[i].path.empty() ? none : one_folder ? fileio::basename(files[i].path) : files[i].path);
    const std::string head = one_folder ? "已为您保存以下文件，均在文件夹：\n" + *folder + "\n" : "已为您保存以下文件：\n";
    return head + lines + "\n\n全程在本机完成，原文件未改动。";
}

std::string batch_failure_text(const std::string& err) {
    // The remedy replaces the error here, where step_error_box shows both, as each failure gets
    // one line in the list.
    if (err.find(DAMAGED_PACKAGE) != std::string::npos) return std::string(DAMAGED_INPUT);
    return err;
}

namespace {

// A few named, the rest counted: the dialog stays within the screen however many failed.
std::string failures_said(const std::vector<BatchFailure>& failed, std::string_view what, std::string_view workbook) {
    // Seven failures give five named lines and one that counts the other 2 and points to the
    // workbook; exactly five give no such line.
    constexpr std::size_t kNamed = 5;
    if (failed.empty()) return "";
    std::string out = "\n\n以下 " + std::to_string(failed.size()) + " 篇未能" + std::string(what) + "：";
    for (std::size_t i = 0; i < failed.size() && i < kNamed; ++i) out += "\n· " + failed[i].file + "：" + failed[i].why;
    if (failed.size() > kNamed)
        out += "\n……另有 " + std::to_string(failed.size() - kNamed) + " 篇，详见「" + std::string(workbook) + "」。";
    return out;
}

}  // namespace

std::string batch_check_done_message(const std::string& out_dir, long long n, const std::vector<BatchFailure>& failed) {
    return "已批量检查 " + std::to_string(n) + " 篇论文，每篇的格式检查报告（_格式检查报告.docx）已保存在：\n" + out_dir +
           failures_said(failed, "检查", "汇总_检查明细.xlsx") + "\n\n" + "另含一份「汇总_检查明细.xlsx」（逐篇结果）与「汇总_全组共性问题.xlsx」（共性问题汇总，便于导师组会一句话汇报）。\n\n" +
           "如需按学校要求进一步修正，请在第③步选好交付方式，再点下方的「" + delivery_label("annotate") + "」「" +
           delivery_label("fix") + "」或「" + delivery_label("both") + "」。";
}

std::string batch_done_message(std::string_view mode, const std::string& out_dir, long long n,
                               const std::vector<BatchFailure>& failed) {
    std::string each;
    if (mode == "annotate")
        each = "每篇均生成：批注副本（_批注副本.docx）+ 同名 _修改明细.xlsx；\n";
    else if (mode == "fix")
        each = "每篇均生成：修正稿（_已修正.docx）+ 同名 _修改报告.docx、_检查报告.docx、_修改明细.xlsx；\n";
    else
        each = "每篇均生成：批注副本（_批注副本.docx）与修正稿（_已修正.docx），各带同名 _修改明细.xlsx，"
               "修正稿另带 _修改报告.docx、_检查报告.docx；\n";
    return "已批量处理 " + std::to_string(n) + " 篇论文，结果保存在：\n" + out_dir + failures_said(failed, "处理", "汇总_修改明细.xlsx") + "\n\n" + each +
           "另含「汇总_修改明细.xlsx」（逐篇结果）与「汇总_全组共性问题.xlsx」（共性问题汇总）。\n\n" +
           "全程在本机完成，原文件未改动。";
}

std::string delivery_made_status(std::string_view mode) {
    // Here it is "fix" that takes the fallback wording, the reverse of delivery_label.
    const std::string what = mode == "annotate" ? "批注副本已生成" : mode == "both" ? "批注副本与修正稿已生成" : "修正完成";
    return what + "，请点击「" + std::string(SAVE_NEXT) + "」";
}

}  // namespace vlm::gui
