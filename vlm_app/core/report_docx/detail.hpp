#pragma once
// Pieces shared by the two Word writers of this module.
#include "vlm_app/platform/opc.hpp"

#include <string>
#include <string_view>

namespace vlm::report_docx::detail {

// What every part of these packages begins with.
inline const std::string DECL_LINE = opc::XML_DECL + "\n";

// Content types of the document and its styles part, and with `doc_props` of the core and
// extended properties parts too.
std::string content_types_xml(bool doc_props);
// Relationships part of the main document: its styles part only.
std::string document_rels_xml();

}  // namespace vlm::report_docx::detail
