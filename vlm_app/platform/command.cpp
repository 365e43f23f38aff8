/*
 * Sorts a command's arguments into values, flags and positional paths, going by the lists in a
 * CommandLine. Each element is tried as a value option, then a flag, then an unknown option, and
 * last as a path, so the order of the tests decides its meaning. Refusals leave as Error, while
 * usage_error leaves by ExitRequest.
 */
#include "vlm_app/platform/command.hpp"

namespace vlm {

namespace {

bool listed(const std::vector<std::string_view>& names, std::string_view a) {
    return std::find(names.begin(), names.end(), a) != names.end();
}

// An element written as an option: a dash and something after it ("-" alone names standard input
// by habit, so it reads as a path).
bool looks_like_option(std::string_view a) { return a.size() > 1 && a[0] == '-'; }

std::string known_options(const CommandLine& line) {
    std::string s;
    for (const auto* names : {&line.value_options, &line.flags})
        for (std::string_view n : *names) s += (s.empty() ? "" : "、") + std::string(n);
    return s;
}

}  // namespace

ReadLine read_command_line(const std::vector<std::string>& argv, const CommandLine& line) {
    ReadLine r;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (listed(line.value_options, a)) {
            if (i + 1 == argv.size()) throw Error("选项 " + a + " 缺少取值。");
            // The repeat is still stored below; value() returns the first match, so the earlier
            // one wins.
            if (r.value(a)) r.notices.push_back("选项 " + a + " 出现两次，使用第一个");
            // Stepping i here keeps the value from being read as an argument itself: in "-o -x",
            // "-x" is the value.
            r.values.emplace_back(a, argv[++i]);
        } else if (listed(line.flags, a)) {
            r.flags.push_back(a);
        } else if (looks_like_option(a)) {
            const std::string known = known_options(line);
            throw Error("未知选项：" + a + (known.empty() ? "" : "（可用的选项：" + known + "）"));
        } else if (r.positionals.size() == line.positionals.size()) {
            throw Error("多余的参数：" + a +
                        (line.surplus_hint.empty() ? "" : "（" + std::string(line.surplus_hint) + "）"));
        } else {
            r.positionals.push_back(a);
        }
    }
    return r;
}

void usage_error(std::string_view usage) {
    std::cerr << usage << "\n";
    throw ExitRequest{1};
}

}  // namespace vlm
