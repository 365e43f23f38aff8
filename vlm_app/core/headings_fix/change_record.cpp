#include "vlm_app/core/headings_fix/change_record.hpp"

#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::headings_fix {

std::string _record_text(const xml::Element& p, std::size_t n) { return text::left(text::strip(_text_of(p)), n); }

}  // namespace vlm::headings_fix
