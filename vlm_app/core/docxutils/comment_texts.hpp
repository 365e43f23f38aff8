#pragma once
// The reference reformatter's review comment texts, which the fixer must know as its program's own.
#include <array>
#include <string>
#include <string_view>

namespace vlm::docxutils {

// The warning of an entry in GB/T 7714 form without a year.
inline const std::string MISSING_YEAR_WARNING = "此条缺出版年份，请人工核对补全（引擎不编造年份）";
// The warning of an entry in safe form.
inline const std::string UNCERTAIN_PARSE_WARNING = "此条格式解析不确定，已做基本标点/空格归一，请人工核对";
// The same for an entry in safe form whose text the normalisation leaves as it was.
inline const std::string UNCERTAIN_UNCHANGED_WARNING = "此条格式解析不确定，未作改动，请人工核对";

// The comment on a changed entry names what changed: CHANGE_NOTE_LEAD, the changes among
// CHANGE_WORDS joined by 「、」 in this order, CHANGE_NOTE_TAIL; then 「。」 and the entry's warning
// when it has one.
inline const std::string CHANGE_NOTE_LEAD = "此条已按 GB/T 7714 调整：";
inline const std::string CHANGE_NOTE_TAIL = "；文献内容未改动（如需逐处对照见修改明细）";
inline constexpr std::array<std::string_view, 8> CHANGE_WORDS = {
    "全角标点改为半角", "“。”改为“.”", "删去多余的“.”", "补空格", "删去多余空格", "特殊空格改为普通空格",
    "末尾补“.”", "调整标点"};

// What the reformatter wrote on a changed entry before its comments named the changes; copies made
// then still carry it.
inline const std::string CLEAN_NOTE = "此条已按 GB/T 7714 规范化标点与空格，文献内容未改动（如需逐处对照见修改明细）";

// The comment on an entry whose paragraphs stay as they are: JOINED_HOLD_NOTE (spread over several
// paragraphs) or PROTECTED_HOLD_NOTE (a rewrite would cut its paragraph), then 「；」 and the entry's
// warning when it has one, then PROPOSAL_LEAD and the entry's new text.
inline const std::string JOINED_HOLD_NOTE = "此条跨多个段落，未自动改写，请人工核对";
inline const std::string PROTECTED_HOLD_NOTE =
    "此条含域、图形、脚注/尾注或批注引用、修订标记等内容，未自动改写，请人工核对";
inline const std::string PROPOSAL_LEAD = "。建议写法：";

// The notice on a list in another citation system: OTHER_SYSTEM_LEAD, the system, OTHER_SYSTEM_TAIL.
inline const std::string OTHER_SYSTEM_LEAD = "本参考文献表采用";
inline const std::string OTHER_SYSTEM_TAIL =
    "著录格式，学校要求 GB/T 7714 顺序编码制（[1]、[2]… 编号并标注文献类型如[J]、[M]）；各条目未作改动，请人工按 GB/T 7714 改写";

// The notice on a list whose numbers are typed in another form: NUMBERING_NOTICE_LEAD, the first
// entry's number as typed, NUMBERING_NOTICE_TAIL.
inline const std::string NUMBERING_NOTICE_LEAD = "本参考文献表的条目编号写作「";
inline const std::string NUMBERING_NOTICE_TAIL =
    "」，GB/T 7714 顺序编码制要求写作「[1]」「[2]」…；各条目未作改动，请人工把编号改为「[n]」形式";

// The notice on the first paragraph of a second, un-numbered group of entries under the list's heading.
inline const std::string SECOND_LIST_NOTICE =
    "此处起为另一组未编号的条目，未并入上方条目，也未重排，请人工核对（GB/T 7714 顺序编码制的条目以「[n]」编号）";

// The notice on a list that a citation manager writes as one field: a rewrite inside it would be
// overwritten at the manager's next refresh.
inline const std::string MANAGER_LIST_NOTICE =
    "本参考文献表由文献管理软件（EndNote、Zotero、NoteExpress 等）以域生成，软件刷新时会覆盖手工改动；各条目未作改动，请在文献管理软件中选用 GB/T 7714 样式后更新";

}  // namespace vlm::docxutils
