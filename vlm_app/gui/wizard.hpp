#pragma once
// What the steps card shows for a wizard state, computed without a display.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::gui {

struct WizardState {
    int n = 3;  // number of steps
    int step_index = 0;
    bool all_done = false;
    bool errored = false;
    bool running = false;
    std::string fix_mode = "annotate";
    std::map<std::string, std::string> fix_phase;
    std::set<std::string> exported;  // delivery modes whose results were exported
    std::size_t thesis_count = 0;
    std::string input_mode = "template";
    std::string template_path;
    bool manual_filled = false;
    bool batch_check_pending = false;  // a check batch's results wait for their export
};

struct StepLook {
    std::string circle_bg, circle_fg, circle_ring, circle_text, title_fg, line_bg;
};

enum class NextCommand { run_step, confirm_delivery, export_fix, export_batch_fix, export_batch_check, reset_wizard };

struct WizardView {
    std::vector<StepLook> steps;
    std::string counter;
    std::string next_text;
    NextCommand next_command = NextCommand::run_step;
    bool next_enabled = true;
    bool prev_enabled = false;
};

WizardView wizard_view(const WizardState& s);
// The Next label of the delivery step for a mode.
std::string delivery_label(std::string_view mode);

// The status bar's hint once step `done` (0-based) has ended and `next` is what the user does
// now: "第①步已完成，下一步：论文格式检查".
std::string step_done_hint(int done, std::string_view next);
// What comes after a delivery is made or a batch has ended: saving its results.
inline constexpr std::string_view SAVE_NEXT = "保存结果";
// A step's title as the hint names it: without its explanation in brackets.
std::string short_step_title(std::string_view title);

// Title and message of the error box of a failed step.
struct MessageBox {
    std::string title, message;
};
// How the package reader begins the error of a file that is no Word package, and what the window
// tells the user to do about it.
inline constexpr std::string_view DAMAGED_PACKAGE = "不是有效的 .docx 文件";
inline constexpr std::string_view DAMAGED_INPUT = "文件已损坏或不是 Word 文档，请在 Word 中另存为 .docx 后重试。";
MessageBox step_error_box(std::string_view mode, const std::string& err, const std::string& fix_log_path);
// The fix error log the engine facade appends to.
std::string fix_error_log_path();

// Messages of the completion dialogs.
std::string check_done_message(const std::string& out_md);
// One file a single delivery saved, as its completion names it; an empty path is a file the mode
// makes that was not made this time.
struct SavedFile {
    std::string label, path;
};
// The completion's title for a delivery mode ("annotate", "fix", "both").
std::string fix_done_title(std::string_view mode);
std::string fix_done_message(const std::vector<SavedFile>& files);
// A thesis of a batch that could not be processed, and what the user is to do about it.
struct BatchFailure {
    std::string file, why;
};
// What a batch's failure says: the remedy the single thesis's error box gives, the error text
// otherwise.
std::string batch_failure_text(const std::string& err);
// `n`: the theses processed; `failed`: those that were not, each named.
std::string batch_check_done_message(const std::string& out_dir, long long n,
                                     const std::vector<BatchFailure>& failed = {});
std::string batch_done_message(std::string_view mode, const std::string& out_dir, long long n,
                               const std::vector<BatchFailure>& failed = {});
// What the status line says once a delivery of `mode` waits to be saved.
std::string delivery_made_status(std::string_view mode);

}  // namespace vlm::gui
