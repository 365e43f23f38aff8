#pragma once
// Template profile: what a school's template requires of a thesis, read from its comments,
// style definitions and sample paragraphs.
#include "vlm_app/core/format_profile/comment_rules.hpp"
#include "vlm_app/core/format_profile/template_probes.hpp"
#include "vlm_app/core/format_profile/level_specs.hpp"
#include "vlm_app/core/format_profile/profile.hpp"
#include "vlm_app/core/format_profile/profile_file.hpp"
#include "vlm_app/core/format_profile/summary_block.hpp"
