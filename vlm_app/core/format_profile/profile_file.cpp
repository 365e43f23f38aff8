#include "vlm_app/core/format_profile/profile_file.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

namespace vlm::format_profile {

namespace {

const char* kind_of(const Json& v) {
    if (v.is_null()) return "空值";
    if (v.is_array()) return "列表";
    if (v.is_string()) return "文本";
    if (v.is_boolean()) return "布尔值";
    return "数字";
}

}  // namespace

Json read_profile_file(const std::string& path, bool null_ok) {
    if (!fileio::is_regular_file(path)) throw Error("无法读取格式画像文件：" + path);
    const std::string bytes = fileio::read_file(path, MAX_PROFILE_BYTES);
    Json value;
    try {
        // The depth bound is the parser's own, so the text is scanned once.
        value = json::parse(bytes, MAX_PROFILE_DEPTH);
    } catch (const json::TooDeep&) {
        throw Error("格式画像文件嵌套过深，不是有效的格式画像：" + path);
    } catch (const json::ParseError& e) {
        throw Error("格式画像文件不是有效的 JSON（" + e.problem + "）：" + path);
    }
    if (!value.is_object() && !(null_ok && value.is_null()))
        throw Error("格式画像文件应为 JSON 对象，实际为" + std::string(kind_of(value)) + "：" + path);
    return value;
}

}  // namespace vlm::format_profile
