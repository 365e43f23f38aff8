// Feeds arbitrary bytes as a profile file to the template-driven check of a fixed small thesis:
// reading the profile, the diagnosis and both report forms must end in a result or a
// vlm::Error, never a crash, hang or runaway memory.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/format_checker/check_report.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/zip.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const char* const W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string para(const std::string& text, const std::string& ppr = "", const std::string& rpr = "") {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:rPr>" + rpr + "</w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
}

// A thesis with something for every template check: headings of three levels, body text with
// and without indent, a table, references and page margins.
std::string write_thesis() {
    const std::string path = "/tmp/vlm_fuzz_profile_" + std::to_string(::getpid()) + ".docx";
    const std::string body =
        para("摘要") + para("本文研究格式。", "<w:ind w:firstLineChars=\"200\"/>") +
        para("第一章 绪论", "<w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"center\"/>",
             "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>") +
        para("1.1 背景", "<w:pStyle w:val=\"Heading2\"/><w:spacing w:before=\"240\" w:line=\"400\" w:lineRule=\"exact\"/>",
             "<w:sz w:val=\"28\"/>") +
        para("1.1.1 问题", "", "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>") +
        para("正文内容，用于检查。", "<w:ind w:firstLineChars=\"200\"/><w:spacing w:line=\"360\"/>",
             "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>") +
        para("没有缩进的正文。") +
        "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:left w:val=\"single\"/></w:tblBorders></w:tblPr>"
        "<w:tr><w:tc>" + para("表1 数据") + "</w:tc></w:tr></w:tbl>" +
        para("参考文献") + para("[1] 作者. 题名[J]. 期刊, 2020.") + para("致谢") + para("感谢。") +
        "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1700\" w:header=\"851\"/></w:sectPr>";
    const std::string styles =
        std::string("<w:styles ") + W +
        "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/></w:style></w:styles>";
    vlm::zip::write_new(path, {{"word/document.xml", std::string("<w:document ") + W + "><w:body>" + body +
                                                         "</w:body></w:document>"},
                               {"word/styles.xml", styles}});
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string thesis = write_thesis();
    static const std::string profile_path = "/tmp/vlm_fuzz_profile_" + std::to_string(::getpid()) + ".json";
    FILE* f = std::fopen(profile_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    using namespace vlm::format_checker;
    try {
        vlm::Json profile = _read_profile(profile_path);
        vlm::docxutils::normalize_heading_styles(profile);
        const Diagnosis d = _diagnose(thesis, profile);
        _check_report(thesis, profile, d);
        vlm::json::dump(_json_summary(thesis, profile, d));
    } catch (const vlm::Error&) {
    }
    return 0;
}
