#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_check {

namespace {

constexpr std::size_t SEGMENT_CHARS = 4000;

// Reference numbers are kept as canonical ASCII decimal text (no leading zeros) so that a
// bracketed number of any length compares and counts exactly.
std::string canonical_number(std::string_view digits) {
    std::string out;
    for (char32_t cp : text::to_u32(digits)) {
        int d = text::digit_value(cp);
        if (d < 0) continue;
        if (out.empty() && d == 0) continue;
        out.push_back(static_cast<char>('0' + d));
    }
    return out.empty() ? "0" : out;
}

bool num_less(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string increment(std::string n) {
    for (std::size_t i = n.size(); i-- > 0;) {
        if (n[i] != '9') {
            ++n[i];
            return n;
        }
        n[i] = '0';
    }
    return "1" + n;
}

// "3, 5" for the numbers missing between the smallest and the largest; bounded, with ", …" when
// the run goes on beyond the bound. Empty when nothing is missing.
std::string missing_list(std::vector<std::string> nums) {
    std::sort(nums.begin(), nums.end(), num_less);
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    std::string list;
    std::size_t listed = 0;
    bool more = false;
    for (std::size_t i = 0; i + 1 < nums.size() && !more; ++i) {
        for (std::string x = increment(nums[i]); num_less(x, nums[i + 1]); x = increment(x)) {
            if (listed >= MAX_LISTED_MISSING || list.size() >= MAX_LISTED_MISSING_BYTES) {
                more = true;
                break;
            }
            if (listed) list += ", ";
            list += x;
            ++listed;
        }
    }
    if (more) list += ", …";
    return list;
}

}  // namespace

Issues _check_refs(const std::vector<docxutils::ParagraphRecord>& paras) {
    static const re::Regex number_re(R"(\[(\d+)\])");
    static const re::Regex year_re(R"((19|20)\d{2})");
    static const re::Regex tag_re(R"(\[[JMDCN]\])");

    std::string full;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        if (i) full += '\n';
        full += paras[i].text;
    }
    const auto idx = full.find("参考文献");
    if (idx == std::string::npos) return {};
    const std::string seg = text::left(std::string_view(full).substr(idx), SEGMENT_CHARS);

    Issues out;
    const auto marks = number_re.finditer(seg);
    if (!marks.empty()) {
        std::vector<std::string> nums;
        nums.reserve(marks.size());
        for (const auto& m : marks) nums.push_back(canonical_number(m.str(1)));
        const std::string list = missing_list(std::move(nums));
        if (!list.empty())
            out.push_back({"中", "参考文献", "参考文献编号不连续，缺 [" + list + "]", "ref-reformat 重排并补连续编号"});
    }

    // Each bracketed number opens an entry that ends at the next one or at the end of its line.
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const std::size_t start = marks[i].start_byte(0);
        std::size_t end = i + 1 < marks.size() ? marks[i + 1].start_byte(0) : seg.size();
        end = std::min(end, seg.find('\n', start));
        const std::string_view entry = std::string_view(seg).substr(start, end - start);
        const std::string quote = text::left(text::strip(entry), 30);
        if (!year_re.found(entry))
            out.push_back({"低", "参考文献", "条目缺出版年：「" + quote + "」", "ref-reformat 补全并规范"});
        if (!tag_re.found(entry))
            out.push_back({"低", "参考文献", "条目缺文献类型标记 [J]/[M] 等：「" + quote + "」",
                           "ref-reformat 按 GB/T 7714 标注类型"});
    }
    return out;
}

}  // namespace vlm::format_check
