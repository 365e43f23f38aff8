#pragma once
// The check of a thesis: statistics, general rule checks, structural pages, the template-driven
// diagnosis, the diagnosis driver and the "format-checker" command.
#include "vlm_app/core/format_checker/check_report.hpp"
#include "vlm_app/core/format_checker/common.hpp"
#include "vlm_app/core/format_checker/diagnosis.hpp"
#include "vlm_app/core/format_checker/general_checks.hpp"
#include "vlm_app/core/format_checker/template_checks.hpp"
