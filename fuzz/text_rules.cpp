// Every text rule takes any text, however long or odd, without failing.
#include "vlm_app/core/docxutils/docxutils.hpp"
#include "vlm_app/core/format_profile/comment_rules.hpp"

#include <cstdint>
#include <string>

// Passes one input unchanged to the heading, title, font, comment and punctuation rules in turn
// and drops their results; nothing is caught here, so an exception from a rule ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vlm::docxutils;
    std::string s(reinterpret_cast<const char*>(data), size);
    detect_heading(s);
    _looks_like_body_despite_heading_style(s);
    is_toc_residue(s);
    is_reference_heading(s);
    is_structural_title(s);
    is_body_style_name(s);
    // The flag follows the length's parity, so an input reproduces alone: 4 bytes give true, 5
    // false.
    classify_structural_title(s, size % 2 == 0);
    _toc_line_re().match(s);
    is_cjk_font(s);
    vlm::format_profile::parse_comment_spec(s);
    vlm::format_profile::parse_page_spec(s);
    vlm::format_profile::categorize_comment(s);
    vlm::format_profile::split_reference_comment(s);
    punct_counts_summary(replace_punct_in_text(s).second);
    return 0;
}
