#pragma once
// The structural-page diagnosis, the severity order and the manual split, the diagnosis driver
// and the manual items for the fixer.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/platform/json.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::format_checker {

// ---- Structural pages ----

// Looked for in the cover, the lines before the first declaration, abstract or contents title
// (substring tests, case-sensitive).
// 「毕业设计（论文）」 is the undergraduate cover's own title at many schools.
inline const std::vector<std::string> _COVER_KEYWORDS = {"毕业论文", "学位论文", "分类号", "密级",
                                                         "UDC",      "学校代码", "毕业设计"};
struct CoverField {
    std::vector<std::string> keywords;
    std::string label;
};
inline const std::vector<CoverField> _COVER_FIELDS = {
    {{"大学", "学院", "学校", "单位", "研究院"}, "学校/单位名"},
    {{"论文题目", "题目", "题名"}, "论文题目"},
    // Covers also print the author's name under 「硕士研究生」, 「学生」 or "Candidate".
    {{"作者姓名", "姓名", "作者", "研究生姓名", "研究生", "学生", "Candidate", "申请人"}, "作者姓名"},
    {{"指导教师", "导师", "导师姓名", "指导老师"}, "导师姓名"},
    {{"专业", "学科", "学科专业", "专业学位"}, "专业/学科"},
    {{"日期", "年", "月"}, "日期"},
};
// An abstract title begins with one of these.
inline const std::vector<std::string> _ABSTRACT_KEYWORDS = {"摘要",     "摘 要",    "ABSTRACT",    "Abstract",
                                                            "中文摘要", "内容摘要", "中文内容摘要"};
inline const std::vector<std::string> _KEYWORDS_LABELS = {"关键词", "Key Words", "Keywords", "KEY WORDS", "关键字"};
// Looked for in short title lines anywhere. Beyond the first five, the titles real theses use:
// 「……诚信声明」, 「毕业设计（论文）声明书」, 「论文撰写人承诺书」, 「版权声明」, 「学位论文使用授权书」.
inline const std::vector<std::string> _DECLARATION_KEYWORDS = {"原创性声明", "学位论文版权使用授权书", "版权使用授权",
                                                              "学术诚信声明", "原创声明", "诚信声明", "声明书",
                                                              "承诺书",     "版权声明",           "使用授权"};

// Read-only findings ("info" or "低") on the cover, abstract, declaration, heading-style use,
// acknowledgement and appendix: six or seven, always in this order. `manual`: the requirements
// were filled in by the user, so the findings point at those instead of a school template.
// `styles` and `defaults` give the size and alignment of the cover's lines, by which an unlabelled
// title is found; without styles it is not.
Issues check_structural_pages(const Paragraphs& paras, const DocumentStats& stats, bool manual = false,
                              const docxutils::StyleMap* styles = nullptr,
                              const docxutils::DocDefaults* defaults = nullptr);

// ---- Severity order and the manual split ----

// Severity rank of a finding (3 for a severity outside the table).
int _sev_key(const Issue& issue);
// Stable ascending sort by severity rank: equal ranks keep their production order.
void sort_by_severity(Issues& issues);
// A finding is left to the user when its message contains one of these. The fixer formats the
// paragraphs of a reference list but never splits one, so two entries in one paragraph stay the
// user's to part.
inline const std::vector<std::string> _manual_kw = {"三线", "表格线", "封面", "声明", "结构页", "附录", "原创性声明",
                                                    "应拆分为每条一段"};
// (auto-fixable, manual), each in input order.
std::pair<Issues, Issues> _split_issues(const Issues& all_issues);

// ---- Diagnosis ----

// A profile is in use when it is a map with at least one member; null and {} mean the general
// rules.
bool _profile_in_use(const Json& profile);

struct Diagnosis {
    Issues all_issues;     // general (and template-driven) findings, sorted by severity
    Issues struct_issues;  // structural-page findings, in check order
    DocumentStats st;
};

// The whole diagnosis of one thesis: the package is read and parsed once. Errors (not a package,
// malformed XML, a profile of unexpected shape) reach the caller.
Diagnosis _diagnose(const std::string& path, const Json& profile = nullptr);

// The manual half of the diagnosis, the same list as section (二) of the check report; empty on
// any error.
Issues collect_manual_items(const std::string& path, const Json& profile = nullptr);
// The same for a package a caller holds as it stands, its main part the caller's tree (the fixer's
// copy as it was written): nothing is read again, only parts not yet parsed are.
Issues collect_manual_items(const docxutils::LoadedPackage& copy, const Json& profile);

}  // namespace vlm::format_checker
