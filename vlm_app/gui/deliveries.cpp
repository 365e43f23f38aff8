// Delivery runs, batches and the export of their results.
#include "vlm_app/gui/app.hpp"

#include "vlm_app/platform/errors.hpp"

namespace vlm::gui {

void App::_do_fix(const std::string&, const std::string&, const std::optional<std::string>&) {
    throw Error("交付步骤尚未提供。");
}

void App::_batch_worker(int idx, const std::string& mode, const std::string&) {
    const std::string err = "批量处理尚未提供。";
    _debug("[批量错误] " + err);
    tk.post([this, idx, mode, err] { _on_step_error(idx, mode, err); });
    running = false;
    _set_running(false);
}

void App::_export_fix() {}
void App::_export_batch_fix() {}

}  // namespace vlm::gui
