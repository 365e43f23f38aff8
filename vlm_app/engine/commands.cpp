// The engine table and the in-process runner.
#include "vlm_app/engine/commands.hpp"

#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/format_checker/format_checker.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/core/headings_fix/change_list.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/errors.hpp"

#include <array>
#include <mutex>
#include <sstream>

namespace vlm::engine {

namespace {

struct EngineSlot {
    std::string_view module;
    CommandMain main;
};

// The engines the window runs in the program.
std::array<EngineSlot, 4> g_engines = {{
    {FORMAT_CHECKER, &format_checker::main},
    {HEADINGS_FIX, &headings_fix::main},
    {REF_REFORMAT, &ref_reformat::main},
    {FORMAT_PROFILE, &format_profile::main},
}};

// Held for a whole run: the engines keep module-wide state (the fixer's modify switch) that two
// overlapping runs would overwrite, and the window's start-up re-extraction runs beside its steps.
std::mutex g_run_mutex;

EngineSlot& slot(std::string_view module) {
    for (auto& s : g_engines)
        if (s.module == module) return s;
    throw Error("未知的引擎模块：" + std::string(module));
}

}  // namespace

std::string _run_module_main(std::string_view module, const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> lock(g_run_mutex);
    const EngineSlot& engine = slot(module);
    // A thesis's values go with it: the window runs a whole batch in this process.
    struct ReleaseValues {
        ~ReleaseValues() { docxutils::release_document_values(); }
    } release;
    std::ostringstream out;
    try {
        engine.main(argv, out);
    } catch (const ExitRequest&) {
        // Any status: the printed text (a usage text included) is the result.
    }
    return out.str();
}

CommandMain replace_engine_main(std::string_view module, CommandMain entry) {
    if (!entry) throw Error("引擎模块 " + std::string(module) + " 不能换成空的入口");
    std::lock_guard<std::mutex> lock(g_run_mutex);
    EngineSlot& s = slot(module);
    CommandMain previous = s.main;
    s.main = entry;
    return previous;
}

}  // namespace vlm::engine
