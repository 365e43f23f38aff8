// The "format-checker" command: the check report in Markdown, or the JSON summary. Its wording
// and layout are read back by the window and the batch run, so they are fixed to the byte.
#include "vlm_app/core/docxutils/units.hpp"
#include "vlm_app/core/format_checker/check_report.hpp"
#include "vlm_app/core/format_checker/detail.hpp"
#include "vlm_app/core/format_profile/format_profile.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/platform/command.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <exception>

namespace vlm::format_checker {

namespace {

const std::vector<std::string> USAGE = {
    "",
    "文档格式自动校验脚本（纯标准库，零第三方依赖，复用 docxutils 单一真源）",
    "",
    "用法：",
    "  format-checker 论文.docx",
    "  format-checker 论文.docx --json        # 输出 JSON，便于平台展示/计费",
    "  format-checker 论文.docx -o report.md  # 报告写文件",
    "",
    "【通用规范体检】——不依赖学校模板，按学术通用红线检查。",
    "  注意：通用检查只能覆盖\"各校普遍要求\"的规则（全角标点、标题层级、目录能力、",
    "  三线表、文献格式、字体/字号/缩进/页边距的明显异常）。学校特有的精确数值",
    "  （如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）",
    "  需【上传模板】做\"模板驱动诊断\"才能逐项核对。无模板时本报告对\"学校特有",
    "  规则\"存在漏报可能，建议补传模板复检。",
    "",
    "检查维度（10 项）：",
    "  1. 章节标题层级与编号连续性（第N章 / 1.1 / 1.1.1 缺章、跳号）",
    "  2. 标题样式与\"一键出目录\"能力（内置 Heading vs 自定义样式）",
    "  3. 三线表规范（仅 顶/底/栏目 三条横线）",
    "  4. 中文字体分布（正文段落 ≥2 种即疑似随意混用）",
    "  5. 字号分布（正文段落应统一一种字号，与标题明显分层）",
    "  6. 首行缩进（中文正文通常 2 字符 = firstLineChars 200）",
    "  7. 页边距（上下/左右对称）",
    "  8. 中文半角标点（排除参考文献区，降低误报）",
    "  9. 参考文献 [n] 连续性 + GB/T 7714 出版年",
    " 10. 图/表题编号与表格数匹配",
    "",
};

// "-o" and "--profile" take a value, "--json" is a bare flag. from_line looks them up by these
// exact spellings, so a change here has to be made there too.
const CommandLine LINE{{"输入路径"}, {"-o", "--profile"}, {"--json"}, "输出文件请用 -o 指定"};

// No positional gives no value, which main answers with the usage text. Options that were not
// given stay empty, so later code can tell a missing profile from a given one.
std::optional<CheckerArgs> from_line(const ReadLine& l) {
    if (l.positionals.empty()) return std::nullopt;
    return CheckerArgs{l.positionals[0], l.has("--json"), l.value("-o"), l.value("--profile")};
}

using detail::num;

// One finding as a list item, used alike for the two issue lists and the structural pages, so a
// change of layout here shows in all three places.
std::string issue_line(const Issue& it) {
    return "- " + std::string(sev_icon(it.severity)) + " **[" + it.severity + "]** " + it.msg;
}

// Compares the severity text exactly. A finding with some other severity is part of the report's
// total but of none of its three counts.
long long count_severity(const Issues& issues, std::string_view sev) {
    return std::count_if(issues.begin(), issues.end(), [&](const Issue& it) { return it.severity == sev; });
}

// Takes any callable that turns a value and its count into text, so a lambda and size_item both
// fit. The order of the entries is kept, which leaves the most frequent value first.
template <class F>
std::string join_items(const std::vector<std::pair<std::string, long long>>& entries, F item) {
    std::vector<std::string> parts;
    parts.reserve(entries.size());
    for (const auto& [k, n] : entries) parts.push_back(item(k, n));
    return text::join(parts, "、");
}

// The raw value is shown next to the point size, so it stays visible when no point size can be
// given: an unreadable "x" counted 3 times appears as "?pt(sz=x)×3".
std::string size_item(const std::string& sz, long long n) {
    // A size that is no whole number of half-points has no point size to show.
    return _pt_text(sz).value_or("?pt") + "(sz=" + sz + ")×" + num(n);
}

// The profile summary block, trimmed at its end; none when it cannot be built.
std::optional<std::string> summary_block(const Json& profile) {
    // A profile section of the wrong shape makes the summary builder throw. Catching it here costs
    // the report only this block, and the findings are still delivered.
    try {
        return text::rstrip(format_profile::profile_summary_block(profile));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json issues_json(const Issues& issues) {
    // Created as an array up front, so that no findings give [] and not null.
    Json arr = Json::array();
    for (const Issue& it : issues) arr.push_back(Json{{"severity", it.severity}, {"msg", it.msg}});
    return arr;
}

Json counter_json(const Counter& c) {
    // Created as an object up front, so that an empty counter gives {} and not null.
    Json obj = Json::object();
    for (const auto& [k, n] : c.items()) obj[k] = n;
    return obj;
}

}  // namespace

std::string _cm(std::string_view twips) {
    const auto n = text::parse_int(twips);
    if (!n) return std::string(twips);
    // A twip is 1/1440 inch, so "1440" gives "2.54cm". Trailing zeros are not padded: "1417" is
    // about 2.4994 and appears as "2.5cm".
    return numfmt::repr(numfmt::round_half_even(docxutils::cm_from_twips(static_cast<double>(*n)), 2)) + "cm";
}

// Builds the report line by line: a banner that says what the thesis was measured against, the
// totals, the findings split by who can correct them, the statistics, the structural pages and the
// closing notes. The banner has four forms: typed requirements, template with comments, template
// without comments, and no template.
std::string _check_report(const std::string& path, const Json& profile, const Diagnosis& d) {
    const DocumentStats& st = d.st;
    const Issues& all = d.all_issues;
    // The split feeds the two lists and the closing notes, while the totals and severity counts
    // are taken from the whole list.
    const auto [auto_fix, manual] = _split_issues(all);
    const bool tmpl = _profile_in_use(profile);
    // Requirements typed into the manual form: no school template and no comments stand behind them.
    const bool typed = tmpl && json::truthy(json::get(profile, "manual"));
    const std::string against = typed ? "学校要求" : "模板";

    std::vector<std::string> L;
    L.push_back("# 论文格式校验报告：" + fileio::basename(path));
    L.push_back("");
    if (tmpl) {
        // Without a block its blank line is left out as well, so the banner follows the title
        // directly.
        if (auto block = summary_block(profile)) {
            L.push_back(*block);
            L.push_back("");
        }
        const Json& source = json::get(profile, "source");
        const Json& comments = json::get(profile, "comment_count");
        // Presence is asked separately from the value, so that a missing source shows as nothing
        // between the backquotes, while a stored value, even null, goes through to_text.
        const bool has_source = profile.contains("source"), has_count = profile.contains("comment_count");
        const std::string src = has_source ? json::to_text(source) : std::string();
        // A template without comments is checked against its style definitions and page set-up;
        // the banner must not claim comments that do not exist.
        if (typed) {
            // Typed requirements are tested before the comment count, so a count in such a profile
            // cannot bring up the banner about template comments.
            L.push_back("> ✅ 本报告依据您填写的格式要求（手动填写）逐项核对。");
            L.push_back("> 以下\"与要求不符\"项即为需整改点；未列出的维度表示已符合您填写的要求。");
        } else if (json::truthy(comments)) {
            L.push_back("> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板**批注**中的权威规范逐项核对");
            L.push_back("> （模板 `" + src + "` 共提取批注 " + (has_count ? json::to_text(comments) : std::string("0")) +
                        " 条；用户要求以批注写明为准）。");
            L.push_back("> 以下\"与批注不符\"项即为需整改点；未列出的维度表示已符合模板要求。");
        } else {
            L.push_back("> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板的**样式定义**与页面设置逐项核对");
            L.push_back("> （模板 `" + src + "` 未含批注，要求取自模板的样式定义与页边距；学校如有含批注的官方模板，以批注为准）。");
            L.push_back("> 以下\"与模板不符\"项即为需整改点；未列出的维度表示已符合模板要求。");
        }
    } else {
        L.push_back("> ⚠️ 本报告为【通用规范体检】——未提供学校/单位格式模板，仅按学术通用红线检查。");
        L.push_back("> 学校特有的**精确数值**（如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）");
        L.push_back("> 需【上传模板】做\"模板驱动诊断\"才能逐项核对，否则可能漏报。建议补传模板复检。");
    }
    L.push_back("");
    L.push_back("- 正文段落：**" + num(st.para_count) + "** ｜ 可选表格：**" + num(static_cast<long long>(st.tables.size())) +
                "** ｜ 图片：**" + num(st.media) + "** ｜ 检出问题：**" + num(static_cast<long long>(all.size())) + "**");
    // The distribution line is left out when there are no findings, where it would show three
    // zeros.
    if (!all.empty())
        L.push_back("- 严重程度分布：🔴高危 **" + num(count_severity(all, "高")) + "** · 🟡中危 **" +
                    num(count_severity(all, "中")) + "** · 🟢低危 **" + num(count_severity(all, "低")) + "**");
    L.push_back("");
    L.push_back("## 一、问题清单（按严重度）");
    L.push_back("");
    L.push_back("> 本工具自动处理：标题样式、正文格式、题注、半角标点、页边距、参考文献重排（GB/T 7714）；暂不自动处理：表格三线化、结构页（封面/声明/目录/附录），需对照" + against + "手动调整。");
    L.push_back("");
    L.push_back("### （一）本工具可自动修正（一键修正会处理；仅做检查时尚未改动，请先执行一键修正）");
    L.push_back("");
    if (auto_fix.empty()) L.push_back(typed ? "✅ 无（相关维度已符合您填写的要求）。" : "✅ 无（相关维度已符合模板要求）。");
    for (const Issue& it : auto_fix) L.push_back(issue_line(it));
    L.push_back("");
    L.push_back("### （二）需手动处理（本工具暂不自动修正，建议对照" + against + "）");
    L.push_back("");
    if (manual.empty()) L.push_back("✅ 无。");
    for (const Issue& it : manual) L.push_back(issue_line(it));
    L.push_back("");
    L.push_back("## 二、当前格式画像（统计，供参考/复检）");
    L.push_back("");
    if (st.font_c.empty())
        L.push_back("- 中文字体：未提取到显式设置（可能继承自样式默认值）。");
    else
        L.push_back("- 中文字体分布：" + join_items(st.font_c.most_common(8), [](const std::string& k, long long n) {
                        return "`" + k + "`×" + num(n);
                    }));
    // Sizes and indents without data drop their line, whereas fonts and margins print a line
    // saying that nothing was extracted.
    if (!st.sz_c.empty()) L.push_back("- 字号分布：" + join_items(st.sz_c.most_common(8), size_item));
    if (!st.firstline_c.empty())
        L.push_back("- 首行缩进：" + join_items(st.firstline_c.most_common(6), [](const std::string& k, long long n) {
                        // The value is in hundredths of a character, so 200 stands for the usual
                        // indent of two characters.
                        return "firstLineChars=" + k + "×" + num(n);
                    }));
    if (st.margins.empty()) {
        L.push_back("- 页边距：未提取到。");
    } else {
        std::vector<std::string> parts;
        // A margin "top" of "1440" prints "top=2.54cm"; text that is no whole number is shown
        // unconverted by _cm.
        for (const auto& [name, tw] : st.margins) parts.push_back(name + "=" + _cm(tw));
        L.push_back("- 页边距：" + text::join(parts, " ｜ "));
    }
    L.push_back("- 标题样式：内置 Heading **" + num(st.heading_builtin) + "** 处 / 自定义样式 **" + num(st.heading_custom) +
                "** 处（影响一键出目录）");
    L.push_back("");
    L.push_back("## 三、结构页检查（只读诊断，不自动修改）");
    L.push_back("");
    for (const Issue& it : d.struct_issues) L.push_back(issue_line(it));
    L.push_back("");
    L.push_back("> 📌 结构页（封面/摘要/声明/目录）各校差异大，建议对照" + std::string(typed ? "学校要求" : "学校模板") +
                "手动确认，技能暂不自动修正。");
    L.push_back("");
    L.push_back("---");
    L.push_back("> 报告由 velmora · 格式校验脚本生成（仅诊断不修改文档）。");
    if (all.empty()) L.push_back("> ✨ 格式已达标，无需修正。");
    // The two hints below depend on their own list, so a report can carry both, one or neither of
    // them.
    if (!manual.empty())
        L.push_back("> 💡 （二）\"需手动处理\"项为表格三线化、结构页（封面/声明/目录/附录）等本工具暂不自动修正的类别，可对照" + std::string(typed ? "学校要求" : "学校模板") + "手动调整。");
    if (!auto_fix.empty())
        L.push_back("> ℹ️ （一）\"可自动修正\"项（标题样式、正文格式、题注、半角标点、页边距、参考文献重排）已在一键修正中处理；若仍列出，说明本次未覆盖，可再次修正或反馈。");
    return text::join(L, "\n");
}

// The same diagnosis as data. The keys up to structural_pages are written for every run;
// spec_comment_count and spec_headings appear only with a profile in use, so a reader has to allow
// for their absence.
Json _json_summary(const std::string& path, const Json& profile, const Diagnosis& d) {
    const DocumentStats& st = d.st;
    Json j = Json::object();
    j["file"] = path;
    j["table_count"] = static_cast<long long>(st.tables.size());
    j["image_count"] = st.media;
    j["para_count"] = st.para_count;
    // Margins go out as the statistics hold them, without the conversion to centimetres that the
    // report makes.
    j["margins"] = st.margins.to_json();
    j["heading_builtin"] = st.heading_builtin;
    j["heading_custom"] = st.heading_custom;
    j["font_count"] = counter_json(st.font_c);
    j["sz_count"] = counter_json(st.sz_c);
    // Unlike the report, an empty profile object still counts here: a profile was given.
    j["template_driven"] = !profile.is_null();
    j["issues"] = issues_json(d.all_issues);
    j["issue_count"] = static_cast<long long>(d.all_issues.size());
    // Only severities that occur get a key: two "高" and one "低" give {"高": 2, "低": 1} with no "中",
    // so a reader has to take a missing key as zero. Unlike the report's three fixed counts, this
    // also tallies any other severity.
    Json sev = Json::object();
    for (const Issue& it : d.all_issues) {
        if (sev.contains(it.severity))
            sev[it.severity] = sev[it.severity].get<long long>() + 1;
        else
            sev[it.severity] = 1;
    }
    j["severity_counts"] = std::move(sev);
    j["structural_pages"] = issues_json(d.struct_issues);
    if (_profile_in_use(profile)) {
        j["spec_comment_count"] = json::get(profile, "comment_count");
        const Json& hs = json::get(profile, "headingStyles");
        Json heads = Json::object();
        // An entry is written for each of the three levels whether or not the profile describes
        // it, so readers can rely on the keys "1", "2" and "3". The profile's "outline_level" is
        // renamed "outline" here.
        for (const char* lvl : {"1", "2", "3"}) {
            const Json& e = json::get(hs, lvl);
            heads[lvl] = Json{{"font", json::get(e, "font")}, {"size", json::get(e, "size")},
                              {"outline", json::get(e, "outline_level")}};
        }
        j["spec_headings"] = std::move(heads);
    }
    return j;
}

// A file that holds null yields the same value main uses when "--profile" is absent.
Json _read_profile(const std::string& path) { return format_profile::read_profile_file(path, true); }

std::optional<CheckerArgs> parse_args(const std::vector<std::string>& argv) {
    return from_line(read_command_line(argv, LINE));
}

// Parses, guards the output path, loads the profile, diagnoses, renders, and only then puts out
// the result. Failures leave as exceptions, so the return value is 0 whenever it returns at all.
int main(const std::vector<std::string>& argv, std::ostream& out) {
    const ReadLine line = read_command_line(argv, LINE);
    line.tell(std::cerr);
    const auto args = from_line(line);
    if (!args) usage_error(text::join(USAGE, "\n"));
    const std::string& path = args->thesis;
    // A missing "-o" and an empty one become the same empty path, which skips the overwrite test
    // below.
    const std::string out_path = args->out_path.value_or("");

    // Refused before anything is read, so the report can never replace an input.
    if (!out_path.empty()) {
        std::vector<std::string> inputs{path};
        if (args->profile_path) inputs.push_back(*args->profile_path);
        fileio::refuse_overwrite(out_path, inputs);
    }

    Json profile = args->profile_path ? _read_profile(*args->profile_path) : Json();
    // Changes the profile in place, and has to come before the diagnosis and the rendering: both
    // read this object, so the headings checked and the "spec_headings" reported agree.
    docxutils::normalize_heading_styles(profile);

    // Messages about a value name the file that holds it.
    const Diagnosis d = format_profile::with_profile_file(args->profile_path, [&] {
        // Two wrappers are nested because a failure can come from either input: the inner one puts
        // the thesis path to a DocumentError, the outer one covers values taken from the profile.
        return naming_file_on<DocumentError>(path, [&] { return _diagnose(path, profile); });
    });

    // The whole text is built before any output starts, so an exception while rendering leaves no
    // partial report behind.
    const std::string report =
        args->json ? json::dump(_json_summary(path, profile, d)) : _check_report(path, profile, d);
    write_or_print(out, report, out_path, "已写入 ");
    return 0;
}

}  // namespace vlm::format_checker
