#pragma once
// Short texts for change records: the format a spec asks for and the format written directly on a
// paragraph, parts joined with " / ".
#include "vlm_app/core/docxutils/comment_rules.hpp"
#include "vlm_app/platform/xml.hpp"

#include <string>

namespace vlm::headings_fix {

// 字体…, 字号…, 首行缩进…字符, 固定值…磅 as the level spec states them; "（同模板）" when none applies.
std::string _fmt_summary(const docxutils::LevelSpec& spec);

// 字体… and 字号…pt from the first runs that state them, then 有缩进 or 无缩进; never empty. The
// spec plays no part. A size with a unit ("12pt") is converted; one that reads neither as a whole
// number nor so is passed over.
std::string _current_fmt(const xml::Element& p, const docxutils::LevelSpec& spec = nullptr);

}  // namespace vlm::headings_fix
