#pragma once
// The structural pages: abstracts, keyword lines, acknowledgement and appendices, formatted with
// the profile's title and body specs of their category.
#include "vlm_app/core/docxutils/readers.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/run_values.hpp"
#include "vlm_app/platform/json.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::headings_fix {

// A line holding a keyword label and the keywords together: with white space removed and lower-
// cased it opens with "关键词：" (full-width colon) or "keywords:" (half-width colon) and goes on
// after the label.
bool _is_keywords_line(std::string_view text);
// The contents page's title (「目 录」, 「Contents」): it follows the abstracts and is not theirs to format.
bool _is_contents_title(std::string_view text);

// The formats of the structural pages a profile's levels map asks for, by levels key: the body of
// an abstract and of the acknowledgement ("abstract", "en_abstract", "ack"), and the title of every
// category with a spec ("keywords_title"). Throws vlm::Error for a spec that cannot be used.
std::map<std::string, LevelFormat> _structural_formats(const Json& levels);

// Keyword notices (only with comments on) over the whole document, then each accepted title
// formatted with the category's "_title" spec and the paragraphs under it with its body spec; a
// page's body ends at the next heading-like line, structural or contents title, keyword line
// (either colon) or paragraph in a heading style. Does nothing without a profile whose levels
// map is set.
void _structural_pass(const BodyRegion& region, const FixSetup& setup, bool add_comments,
                      const docxutils::StyleMap* styles_map, std::vector<ChangeRecord>& changes);

}  // namespace vlm::headings_fix
