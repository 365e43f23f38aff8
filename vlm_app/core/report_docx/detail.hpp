#pragma once
// Pieces shared by the two Word writers of this module.
#include <string>
#include <string_view>

namespace vlm::report_docx::detail {

inline constexpr const char* XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* OFFICE_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* RELS_CT = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr const char* DOCUMENT_CT =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* STYLES_CT = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";

// Relationships part of the main document: its styles part only.
std::string document_rels_xml();

}  // namespace vlm::report_docx::detail
