// The "format-profile" command: a template in, its profile out as JSON text.
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/command.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

namespace vlm::format_profile {
namespace {

const char* const USAGE = "用法: format-profile 模板.docx [-o profile.json]";
const CommandLine LINE{{"输入路径"}, "输入路径", {"-o"}, {}, "输出文件请用 -o 指定"};

[[noreturn]] void usage(std::ostream& out) {
    out << USAGE << "\n";
    throw ExitRequest{1};
}

}  // namespace

std::optional<ProfileArgs> parse_args(const std::vector<std::string>& argv) {
    if (argv.size() < 2 || is_last(argv, "-o")) return std::nullopt;
    return ProfileArgs{argv[1], option_value(argv, "-o")};
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    const auto args = parse_args(argv);
    tell_command_line(argv, LINE, std::cerr);
    if (!args) usage(out);
    const std::string out_path = args->out_path.value_or("");
    // Refused before the template is read, so nothing is ever written over it.
    if (!out_path.empty()) fileio::refuse_overwrite(out_path, {args->template_path});

    const TemplateProfile prof = extract(args->template_path);
    write_or_print(out, json::dump(prof), out_path, "已写出格式画像 -> ");
    return 0;
}

}  // namespace vlm::format_profile
