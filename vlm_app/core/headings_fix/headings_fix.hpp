#pragma once
// Thesis fixer: settings and value conversions, paragraph queries, the written format of a level
// spec, formatting writers, needs-fix tests, change-record summaries, heading styles, template
// style definitions and page margins; change records, caption targets, picture normalisation,
// review comments, reference entry tiers, the structural pages and the punctuation and
// automatic-numbering passes; the fix run, its change list and the "headings-fix" command.
#include "vlm_app/core/headings_fix/settings.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/core/headings_fix/heading_styles.hpp"
#include "vlm_app/core/headings_fix/style_defs.hpp"
#include "vlm_app/core/headings_fix/margins.hpp"
#include "vlm_app/core/headings_fix/change_record.hpp"
#include "vlm_app/core/headings_fix/captions.hpp"
#include "vlm_app/core/headings_fix/images.hpp"
#include "vlm_app/core/headings_fix/review_comments.hpp"
#include "vlm_app/core/headings_fix/ref_tiers.hpp"
#include "vlm_app/core/headings_fix/cleanup.hpp"
#include "vlm_app/core/headings_fix/run_values.hpp"
#include "vlm_app/core/headings_fix/soft_stage.hpp"
#include "vlm_app/core/headings_fix/fix.hpp"
#include "vlm_app/core/headings_fix/structural.hpp"
#include "vlm_app/core/headings_fix/change_list.hpp"
#include "vlm_app/core/headings_fix/command.hpp"
