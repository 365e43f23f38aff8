#include "vlm_app/platform/command.hpp"

namespace vlm {

namespace {

bool listed(const std::vector<std::string_view>& names, std::string_view a) {
    return std::find(names.begin(), names.end(), a) != names.end();
}

// An element written as an option: a dash and something after it ("-" alone names standard input
// by habit, so it reads as a path).
bool looks_like_option(std::string_view a) { return a.size() > 1 && a[0] == '-'; }

}  // namespace

std::vector<std::string> command_line_notices(const std::vector<std::string>& argv, const CommandLine& line) {
    const std::size_t n_pos = line.positionals.size();
    if (argv.size() <= n_pos) return {};
    // Each note with the place of the element it is about, told in the order of the line; the
    // option left without a value first, as it is why the usage text follows.
    std::vector<std::pair<std::size_t, std::string>> notes;
    for (std::string_view opt : line.value_options)
        if (is_last(argv, opt)) notes.emplace_back(0, "选项 " + std::string(opt) + " 缺少取值。");

    // What each element is taken as, in the commands' own reading: a positional by its place, an
    // option by its name wherever it stands, a value as the element after an option's first
    // occurrence. Whatever none of these takes is ignored.
    std::vector<bool> taken(argv.size(), false);
    for (std::size_t i = 1; i <= n_pos; ++i) taken[i] = true;
    std::vector<std::string_view> seen;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        const bool value_option = listed(line.value_options, a);
        if (!value_option && !listed(line.flags, a)) continue;
        taken[i] = true;
        if (i <= n_pos)
            notes.emplace_back(i, std::string(line.positionals[i - 1]) + " " + a + " 是选项名，请把" +
                                      std::string(line.positionals_together) + "放在选项之前");
        if (!value_option) continue;
        // The value after a repeated option is the repetition's, told with it.
        if (i + 1 < argv.size()) taken[i + 1] = true;
        if (listed(seen, a)) notes.emplace_back(i, "选项 " + a + " 出现两次，使用第一个");
        else seen.push_back(a);
    }
    for (std::size_t i = n_pos + 1; i < argv.size(); ++i) {
        if (taken[i]) continue;
        const std::string& a = argv[i];
        if (looks_like_option(a)) {
            notes.emplace_back(i, "未知选项 " + a + "，已忽略");
            // Most likely its value: told with it rather than as a stray path.
            if (i + 1 < argv.size() && !taken[i + 1] && !looks_like_option(argv[i + 1])) taken[i + 1] = true;
        } else {
            std::string note = "多余的参数 " + a + " 已忽略";
            if (!line.surplus_hint.empty()) note += "；" + std::string(line.surplus_hint);
            notes.emplace_back(i, std::move(note));
        }
    }
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(notes.size());
    for (auto& [at, note] : notes) out.push_back(std::move(note));
    return out;
}

void tell_command_line(const std::vector<std::string>& argv, const CommandLine& line, std::ostream& err) {
    for (const std::string& note : command_line_notices(argv, line)) err << note << "\n";
}

}  // namespace vlm
