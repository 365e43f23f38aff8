// The change list and the change report table.
#include "vlm_app/core/headings_fix/change_list.hpp"

#include "vlm_app/core/headings_fix/review_comments.hpp"
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/report_docx/report_docx.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <sstream>
#include <string_view>

namespace vlm::headings_fix {
namespace {

// The pointers lead into the two given vectors, which must neither go away nor grow while the
// result is in use. Applied records come first, and this order gives the records their numbers in
// both reports.
std::vector<const ChangeRecord*> all_of(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low) {
    std::vector<const ChangeRecord*> v;
    for (const auto& c : applied) v.push_back(&c);
    for (const auto& c : low) v.push_back(&c);
    return v;
}

// The category members count records, except npunct, which adds up the counts the punctuation
// records carry. `records` is the number of rows and `changes` the number of single places
// changed.
struct Counts {
    long long nh = 0, nb = 0, nm = 0, ni = 0, nref = 0, nrefh = 0, nnum = 0, ncap = 0, npunct = 0;
    long long records = 0, changes = 0;
};

Counts count(const std::vector<const ChangeRecord*>& all) {
    Counts n;
    for (const ChangeRecord* c : all) {
        const std::string_view k = c->kind;
        if (k == kind::HEADING) ++n.nh;
        else if (k == kind::BODY) ++n.nb;
        else if (k == kind::MARGIN) ++n.nm;
        else if (k == kind::IMAGE) ++n.ni;
        else if (k == kind::PUNCTUATION) n.npunct += c->extra().count.value_or(0);
        else if (k == kind::REFERENCE) ++n.nref;
        else if (k == kind::REFERENCE_HEADING) ++n.nrefh;
        else if (k == kind::NUMBERING) ++n.nnum;
        else if (k == kind::TABLE_CAPTION || k == kind::FIGURE_CAPTION || k == kind::TABLE_NOTE || k == kind::FIGURE_NOTE)
            ++n.ncap;
        ++n.records;
        // A record without a count stands for one change. Two heading records without a count and
        // a punctuation record with a count of 5 give 3 records and 7 changes. Kinds outside the
        // chain above still count here, so the categories may add up to less than the totals.
        n.changes += c->extra().count.value_or(1);
    }
    return n;
}

// The category parts; `unit` follows every number (" 处" in the report, nothing in the list).
std::string parts(const Counts& n, const std::string& unit) {
    // Headings, body and margins are named even at zero, the other categories only when they have
    // something to show. With an empty unit, 3 headings, 10 body records, 2 captions and 1 margin
    // give "标题 3 / 正文 10 / 题注 2 / 页边距 1".
    std::vector<std::string> p{"标题 " + std::to_string(n.nh) + unit, "正文 " + std::to_string(n.nb) + unit};
    auto opt = [&](const char* name, long long v) {
        if (v) p.push_back(name + std::to_string(v) + unit);
    };
    opt("图片 ", n.ni);
    opt("参考文献标题 ", n.nrefh);
    opt("参考文献条目 ", n.nref);
    opt("题注 ", n.ncap);
    opt("自动编号转正文 ", n.nnum);
    opt("标点修正 ", n.npunct);
    p.push_back("页边距 " + std::to_string(n.nm) + unit);
    return text::join(p, " / ");
}

// A notice changes nothing: the columns it leaves empty show a dash, as the manual items do.
// Each cell is appended to `out`; `from` is where the cell begins.
void dash_if_empty(std::string& out, std::size_t from, const ChangeRecord& c) {
    // The length is compared with the cell's beginning because `out` may already hold text from
    // before the cell.
    if (out.size() == from && _is_notice(c.kind)) out += "—";
}
void append_old(std::string& out, const ChangeRecord& c) {
    const std::size_t from = out.size();
    out += c.old.str();
    dash_if_empty(out, from, c);
}
// Builds the cell in steps: the summary, the style name in brackets where it says something else,
// then what differs in brackets. When the run only annotates, the finished cell is reworded as
// something still to be done.
void append_new_display(std::string& out, const ChangeRecord& c) {
    const std::size_t from = out.size();
    const std::string& name = c.new_name();
    out += c.new_.str();
    if (name != c.new_.str()) out.append("（").append(name).append("）");
    // The format a summary does not name (alignment, spacing, a size given in half-points) is told
    // by what changed.
    if (const std::optional<std::string>& differs = c.extra().differs; differs && !differs->empty())
        out.append("（").append(*differs).append("）");
    if (!_modify) {
        // The argument is a view into `out`, so the reworded text is held in a string of its own
        // before the cell is cut back to its beginning and replaced.
        const std::string to_be_done = _to_be_done(std::string_view(out).substr(from));
        out.resize(from);
        out += to_be_done;
    }
    // Comes last, so that a cell left empty by the rewording gets its dash as well.
    dash_if_empty(out, from, c);
}
void append_text_display(std::string& out, const ChangeRecord& c) {
    const std::size_t from = out.size();
    const std::optional<std::size_t>& at = c.extra().para_index;
    // Only punctuation records show their paragraph, and the index is printed as it stands: 12
    // gives "[第12段] ".
    if (c.kind == kind::PUNCTUATION && at) out.append("[第").append(std::to_string(*at)).append("段] ");
    out += c.text;
    dash_if_empty(out, from, c);
}
// The bound belongs to the upper side, so exactly 0.9 reads 高. The cell follows the number alone,
// not the list the record came from.
std::string_view confidence(const ChangeRecord& c) { return c.conf >= 0.9 ? "高" : "低（建议复核）"; }

// The views lead to string literals, which last as long as the program, so a cell can be filled
// without making a string first.
std::string_view lvl_view(int level) {
    switch (level) {
        case 0: return "正文";
        case 1: return "一级";
        case 2: return "二级";
        case 3: return "三级";
        default: return "标题";
    }
}

std::string_view type_label_view(const ChangeRecord& c) {
    const std::string_view k = c.kind;
    // Most records of a thesis; neither is a notice.
    if (k == kind::BODY || k == kind::HEADING) return lvl_view(c.level);
    // Asked before the kinds below, so that a notice reads 提示 even if its kind were also listed
    // there.
    if (_is_notice(k)) return "提示";
    if (k == kind::MARGIN) return "页边距";
    if (k == kind::IMAGE) return "图片";
    if (k == kind::PUNCTUATION) return "标点修正";
    if (k == kind::REFERENCE) return "参考文献条目";
    if (k == kind::REFERENCE_HEADING) return "参考文献标题";
    if (k == kind::NUMBERING) return "自动编号转正文";
    if (k == kind::TABLE_CAPTION || k == kind::FIGURE_CAPTION) return "题注";
    if (k == kind::TABLE_NOTE || k == kind::FIGURE_NOTE) return "表/图注";
    if (k == kind::STRUCTURAL_TITLE) return "结构页标题";
    if (k == kind::STRUCTURAL) return "结构页正文";
    // A kind not named above falls back to the name of its level.
    return lvl_view(c.level);
}

// The six cells of record number `number`, handed to `next` in turn: each call gives the text to
// append the next cell to.
template <class Next>
void append_cells(std::size_t number, const ChangeRecord& c, Next&& next) {
    // The order of these calls is the order of the columns, in the Markdown table head and in the
    // columns of _change_report alike. Both callers count the calls to index a row of six cells,
    // so a seventh call would run past its end; a new column has to be added in all these places.
    next() += std::to_string(number);
    next() += type_label_view(c);
    append_old(next(), c);
    append_new_display(next(), c);
    append_text_display(next(), c);
    next() += confidence(c);
}

// The cells written over `row`: a row made for every record of a long thesis, so the texts keep
// their room from one record to the next.
void fill_row(ReportRow& row, std::size_t number, const ChangeRecord& c) {
    // Makes the cells on the first use and changes nothing afterwards; the indexing below needs
    // all six to exist.
    row.resize(6);
    std::size_t k = 0;
    append_cells(number, c, [&]() -> std::string& {
        std::string& cell = row[k++];
        cell.clear();
        return cell;
    });
}

}  // namespace

std::string _lvl(int level) { return std::string(lvl_view(level)); }

std::string _type_label(const ChangeRecord& c) { return std::string(type_label_view(c)); }

// Writes the list from top to bottom through L: the mode and the name of the output, the totals,
// the table with one row for each record, then the skipped residue and the manual items where
// there are any.
void _render(std::ostream& out, const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
             long long skipped_residue, const StyleInfo& si, const std::string& dst,
             const format_checker::Issues* manual_items) {
    const auto all = all_of(applied, low_conf);
    const Counts n = count(all);
    // The lines go to the stream a block at a time: on a long thesis the whole list held as one
    // text was the fix's largest moment, and a stream call per piece its slowest.
    struct Lines {
        std::ostream& out;
        std::string block;
        // Stays false after a flush, since the line break belongs between lines and not between
        // blocks.
        bool first = true;
        // The block, after the line break that ends the line before.
        std::string& next() {
            // The size is looked at only when a line begins, so a block may pass 64 KiB by the
            // length of its last line but a line is never split between two writes.
            if (block.size() >= (std::size_t(1) << 16)) flush();
            if (!first) block += '\n';
            first = false;
            return block;
        }
        // For lines already complete; the table rows call next() and append piece by piece to the
        // text it returns.
        void push_back(std::string_view line) { next() += line; }
        void flush() {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    } L{out, {}, true};
    L.push_back("# 标题样式套用报告");
    L.push_back("");
    L.push_back("模式：" + std::string(si.template_exact ? "【按学校模板真实样式】" : "【通用 Heading 样式】") + "（" +
                si.tmpl_name + "）");
    // Only the file name is shown, not the directory it was written to.
    const std::string base = fileio::basename(dst);
    // Annotating alone changes no format: the copy holds the thesis as it was, with comments.
    if (!_modify) {
        L.push_back("已写出批注版文档：" + base + "（原文格式未改动，批注指出需修改之处）");
    } else if (si.has_outline) {
        L.push_back("已写出新文档：" + base + "（Word 现可一键插入目录）");
    } else {
        L.push_back("已写出新文档：" + base);
        // Only a template's own styles can lack the outline level; the built-in ones carry it.
        if (si.template_exact)
            L.push_back("⚠ 提示：所套用的学校标题样式未含 Word 大纲级别（outlineLvl），Word 可能无法据此自动生成目录。"
                        "如需一键出目录，请改用内置 Heading 样式或手动建目录。");
    }
    if (si.template_exact && !si.used_styles.empty()) L.push_back("套用的模板样式 ID：" + text::join(si.used_styles, ", "));
    L.push_back("");
    L.push_back(std::string(_modify ? "## 逐条修改清单" : "## 逐条待改清单") + "（共 " + std::to_string(n.records) + " 条记录、" + std::to_string(n.changes) +
                " 处：" + parts(n, "") + "）");
    L.push_back("> 另有 " + std::to_string(si.already_ok) + " 处标题经核对已符合学校样式，无需改动。");
    // Holds when both lists are empty. The table head further down is written all the same, with
    // no rows under it.
    if (all.empty()) {
        L.push_back("⚠ 未检测到需要修正的段落（修改清单为空）。");
        L.push_back("  可能原因：① 论文已符合学校模板格式，确实无需改动；");
        L.push_back("  ② 未能识别论文的章标题/正文区（标题无编号或写法特殊，已尝试兜底处理）；");
        L.push_back("  ③ 学校模板画像为空（未提取到明确的格式要求）。");
        L.push_back("  若确认论文需要修正，请把本报告连同论文文件发给客服定位。");
    }
    if (si.comment_count)
        L.push_back("> 已在文档中添加 " + std::to_string(si.comment_count) +
                    (_modify ? " 条 Word 批注，说明每处修改（可在 Word 中「删除所有批注」清理）。"
                             : " 条 Word 批注，指出每处需修改之处（可在 Word 中「删除所有批注」清理）。"));
    L.push_back("");
    L.push_back("| # | 类型 | 修改前 | 修改后 | 内容摘要 | 置信度 |");
    L.push_back("|---|------|--------|--------|----------|--------|");
    std::size_t i = 0;
    // Kept outside the loop so that the strings can reuse their room from record to record.
    std::array<std::string, 6> cells;
    for (const ChangeRecord* c : all) {
        // Starts again for each record, so that the six calls fill cells 0 to 5.
        std::size_t k = 0;
        append_cells(++i, *c, [&]() -> std::string& {
            cells[k].clear();
            return cells[k++];
        });
        // Taken once the cells are complete: they hold the bare text, and the row is put together
        // from them directly in the block.
        std::string& line = L.next();
        // A bar in a paragraph's text would split its cell.
        for (const std::string& cell : cells) {
            // The address tells the first cell from the others: it opens the row, and the rest are
            // preceded by a separator.
            line += &cell == cells.data() ? "| " : " | ";
            for (const char ch : cell) {
                // Works on the cell text alone, so "a|b" becomes "a\|b" while the bars between the
                // cells stay as they are.
                if (ch == '|') line += '\\';
                line += ch;
            }
        }
        line += " |";
    }
    if (skipped_residue) {
        L.push_back("");
        L.push_back("## 已跳过 " + std::to_string(skipped_residue) + " 处目录域/书签残留（脏数据，未套样式）");
    }
    // The pointer may be null, its default in the header, and is tested before the list is read;
    // an empty list leaves the section out as well.
    if (manual_items && !manual_items->empty()) {
        L.push_back("");
        L.push_back("## 待手动处理（本工具暂不自动修正，共 " + std::to_string(manual_items->size()) + " 项）");
        L.push_back("");
        L.push_back("> 以下项本工具暂不自动修正，请对照学校模板手动调整；与「格式校验报告」的（二）需手动处理项一一对应。");
        L.push_back("");
        for (const auto& it : *manual_items) L.push_back("- **[" + it.severity + "]** " + it.msg);
    }
    // Lines has no destructor that writes, so the last block goes out here. Without this call a
    // list shorter than one block would leave the stream empty.
    L.flush();
}

std::string _render(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                    long long skipped_residue, const StyleInfo& style_info, const std::string& dst,
                    const format_checker::Issues* manual_items) {
    std::ostringstream out;
    _render(out, applied, low_conf, skipped_residue, style_info, dst, manual_items);
    // Calling str() on an rvalue stream lets the finished text be moved out of its buffer instead
    // of copied.
    return std::move(out).str();
}

// Counts and words the summary at once but leaves the rows to a function that makes each when
// asked. The records and manual items are therefore still read after this returns.
ChangeReport _change_report(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                            long long skipped_residue, const StyleInfo& si,
                            const format_checker::Issues* manual_items) {
    auto all = all_of(applied, low_conf);
    const Counts n = count(all);
    std::vector<std::string> S;
    S.push_back("修改模式：" + std::string(si.template_exact ? "按学校模板真实样式" : "通用 Heading 样式") + "（" +
                si.tmpl_name + "）");
    if (si.template_exact && !si.used_styles.empty()) S.push_back("套用样式：" + text::join(si.used_styles, ", "));
    std::string totals = "共修改 " + std::to_string(n.changes) + " 处（" + std::to_string(n.records) + " 条记录：" +
                         parts(n, " 处") + "）：按「" + si.tmpl_name + "」批注与样式统一字体、字号、首行缩进、行距与页边距";
    // These clauses explain how a category was treated, so each appears only if that category has
    // a count.
    if (n.ni) totals += "，并归一化图片布局（浮动→内嵌/超宽缩放/居中/去固定行距）";
    if (n.nnum) totals += "，并将正文自动编号转为普通文本";
    if (n.npunct) totals += "，并自动修正中文半角标点（半角逗号/分号/冒号/问号/感叹号/括号→全角）";
    S.push_back(totals);
    S.push_back("另有 " + std::to_string(si.already_ok) + " 处标题经核对已符合学校样式，无需改动。");
    S.push_back("已跳过目录域/书签残留 " + std::to_string(skipped_residue) + " 处（脏数据，未改动，不影响正文）");
    if (si.comment_count)
        S.push_back("已在文档中添加 " + std::to_string(si.comment_count) +
                    " 条 Word 批注，说明每处修改；可在 Word 中「审阅→删除→删除所有批注」一键清理。");
    // With built-in styles that lack the outline level neither line is added; the warning concerns
    // a template's own styles.
    if (si.has_outline)
        S.push_back("✅ 所套样式含 Word 大纲级别，Word 可据此一键生成目录。");
    else if (si.template_exact)
        S.push_back("⚠ 提示：所套用的学校标题样式未含 Word 大纲级别，Word 可能无法据此自动生成目录；"
                    "如需一键出目录请告知，我可改用「套样式+补大纲级别」方案。");
    if (manual_items && !manual_items->empty())
        S.push_back("另有 " + std::to_string(manual_items->size()) +
                    " 项本工具暂不自动修正（表格三线化、结构页等），已列于表格末尾「待手动处理」行，需对照学校模板手动调整。");
    std::vector<ReportColumn> columns{{"序号", 700},    {"类型", 1000},     {"修改前", 2100},
                                      {"修改后", 2100}, {"内容摘要", 2260}, {"置信度", 900}};
    // The records first, then the manual items, numbered on.
    const std::size_t rows = all.size() + (manual_items ? manual_items->size() : 0);
    // The row lives inside the function object, hence `mutable`, and each call writes over it: the
    // returned reference shows only the latest row, and a caller that wants to keep one must copy
    // it. The list of pointers is moved in, so its size had to be read before.
    auto make_row = [all = std::move(all), manual_items, row = ReportRow()](std::size_t i) mutable -> const ReportRow& {
        if (i < all.size()) {
            fill_row(row, i + 1, *all[i]);
        } else {
            // With 10 records, i = 10 is manual item 0 and is numbered 11.
            const format_checker::Issue& it = (*manual_items)[i - all.size()];
            // Needed when there are no records, as the row then reaches this branch still without
            // cells.
            row.resize(6);
            row[0] = std::to_string(i + 1);
            row[1] = "待手动处理";
            row[2] = "—";
            row[3] = "需对照模板手动处理";
            row[4] = it.msg;
            row[5] = it.severity;
        }
        return row;
    };
    return {std::move(S), std::move(columns), ReportRows(rows, std::move(make_row))};
}

ReportTable _build_report_data(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                               long long skipped_residue, const StyleInfo& style_info,
                               const format_checker::Issues* manual_items) {
    ChangeReport r = _change_report(applied, low_conf, skipped_residue, style_info, manual_items);
    // The summary and columns are moved out of the report, while its rows stay behind, because the
    // loop below still asks it for them.
    ReportTable t{REPORT_TITLE, std::move(r.summary), std::move(r.columns), {}};
    t.rows.reserve(r.rows.size);
    // Each row is stored in the table before the next is asked for, since make_row reuses a single
    // row.
    for (std::size_t i = 0; i < r.rows.size; ++i) t.rows.push_back(r.rows.row(i));
    return t;
}

std::string _build_change_docx(const std::vector<ChangeRecord>& applied, const std::vector<ChangeRecord>& low_conf,
                               long long skipped_residue, const StyleInfo& style_info, const std::string& dst_docx,
                               const format_checker::Issues* manual_items) {
    // Has to live until the writer returns, as the rows are handed over as a source to read from
    // and not as finished text.
    const ChangeReport r = _change_report(applied, low_conf, skipped_residue, style_info, manual_items);
    report_docx::write_change_report(dst_docx, REPORT_TITLE, r.summary, r.columns, r.rows);
    return dst_docx;
}

}  // namespace vlm::headings_fix
