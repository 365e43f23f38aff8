// The "format-profile" command: a template in, its profile out as JSON text.
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/platform/command.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

namespace vlm::format_profile {
namespace {

const char* const USAGE = "用法: format-profile 模板.docx [-o profile.json]";
const CommandLine LINE{{"输入路径"}, {"-o"}, {}, "输出文件请用 -o 指定"};

std::optional<ProfileArgs> from_line(const ReadLine& l) {
    if (l.positionals.empty()) return std::nullopt;
    return ProfileArgs{l.positionals[0], l.value("-o")};
}

}  // namespace

std::optional<ProfileArgs> parse_args(const std::vector<std::string>& argv) {
    return from_line(read_command_line(argv, LINE));
}

int main(const std::vector<std::string>& argv, std::ostream& out) {
    const ReadLine line = read_command_line(argv, LINE);
    line.tell(std::cerr);
    const auto args = from_line(line);
    if (!args) usage_error(USAGE);
    const std::string out_path = args->out_path.value_or("");
    // Refused before the template is read, so nothing is ever written over it.
    if (!out_path.empty()) fileio::refuse_overwrite(out_path, {args->template_path});

    const TemplateProfile prof = extract(args->template_path);
    write_or_print(out, json::dump(prof), out_path, "已写出格式画像 -> ");
    return 0;
}

}  // namespace vlm::format_profile
