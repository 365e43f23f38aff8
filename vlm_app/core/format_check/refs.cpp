#include "vlm_app/core/docxutils/headings.hpp"
#include "vlm_app/core/docxutils/reference_list.hpp"
#include "vlm_app/core/format_check/format_check.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::format_check {

namespace {

constexpr std::size_t SEGMENT_CHARS = 4000;

// Reference numbers are kept as canonical ASCII decimal text (no leading zeros) so that a
// bracketed number of any length compares and counts exactly.
std::string canonical_number(std::string_view digits) { return text::canonical_digits(digits); }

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

// a − b as a count, for canonical decimals a > b; "" when it does not fit 64 bits.
std::string gap_count(const std::string& a, const std::string& b) {
    const auto x = text::parse_digits(a), y = text::parse_digits(b);
    if (!x || !y) return "";
    return std::to_string(*x - *y - 1);
}

// The numbers missing between the smallest and the largest: the first MAX_LISTED_MISSING of them
// ("3, 5"), then, when more are missing, " 等 N 个" with the count of all. Empty when none is.
std::string missing_list(std::vector<std::string> nums) {
    std::sort(nums.begin(), nums.end(), num_less);
    nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
    std::string list;
    std::size_t listed = 0;
    unsigned long long total = 0;
    bool total_known = true;
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) {
        unsigned long long in_gap = 0;
        std::string x = increment(nums[i]);
        for (; listed < MAX_LISTED_MISSING && num_less(x, nums[i + 1]); x = increment(x)) {
            if (listed) list += ", ";
            list += x;
            ++listed;
            ++in_gap;
        }
        if (!num_less(x, nums[i + 1])) {
            total += in_gap;
            continue;
        }
        // The rest of a long gap is counted, not walked.
        const std::string gap = gap_count(nums[i + 1], nums[i]);
        if (gap.empty()) total_known = false;
        else total += std::stoull(gap);
    }
    if (list.empty()) return "";
    list = "[" + list + "]";
    if (!total_known) list += " 等更多";
    else if (total > listed) list += " 等 " + std::to_string(total) + " 个";
    return list;
}

// The reference list as the other engines read it (docxutils::reference_list_region), one line
// per paragraph: its heading and every line of the list, notes and labels passed over. Empty
// without a list. A word 「参考文献」 in a sentence or a contents line opens nothing, so the body's
// citations are never taken for entries.
std::string reference_text(const std::vector<docxutils::ParagraphRecord>& paras, const docxutils::StyleMap* styles) {
    const docxutils::ReferenceListRegion region = docxutils::reference_list_region(paras, styles);
    if (!region.heading) return "";
    std::string out(paras[*region.heading].text);
    for (std::size_t i : region.lines) {
        out += '\n';
        out += paras[i].text;
    }
    return out;
}

}  // namespace

Issues _check_refs(const std::vector<docxutils::ParagraphRecord>& paras, const docxutils::StyleMap* styles) {
    static const re::Regex number_re(R"(\[(\d+)\])");
    static const re::Regex year_re(R"((19|20)\d{2})");
    static const re::Regex tag_re(R"(\[[JMDCN]\])");

    const std::string full = reference_text(paras, styles);
    if (full.empty()) return {};
    const std::string seg = text::left(full, SEGMENT_CHARS);

    Issues out;
    const auto marks = number_re.finditer(seg);
    if (!marks.empty()) {
        std::vector<std::string> nums;
        nums.reserve(marks.size());
        for (const auto& m : marks) nums.push_back(canonical_number(m.str(1)));
        const std::string list = missing_list(std::move(nums));
        if (!list.empty())
            out.push_back({"中", "参考文献", "参考文献编号不连续，缺 " + list, "ref-reformat 重排并补连续编号"});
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
