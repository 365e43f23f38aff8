#pragma once
// Package vocabulary shared by every writer and reader of Office packages: the XML declaration,
// the namespaces of the content-types and relationships parts, content types and relationship
// types. Nothing about theses; the element vocabulary of each format stays with its module.
#include <string>

namespace vlm::opc {

// Every part this system writes starts with it; the Word writers follow it with a line feed.
inline const std::string XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The parts every package has, read before any other.
inline const std::string CONTENT_TYPES_NAME = "[Content_Types].xml";
inline const std::string PACKAGE_RELS_NAME = "_rels/.rels";

// Namespaces of "[Content_Types].xml", of ".rels" parts and of the core properties part.
inline const std::string CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline const std::string CORE_PROPERTIES_NS = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
// The "r:" namespace of the office formats; every office relationship type begins with it.
inline const std::string OFFICE_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const std::string EXTENDED_PROPERTIES_NS =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";

// Content types.
inline const std::string RELS_CT = "application/vnd.openxmlformats-package.relationships+xml";
inline const std::string XML_CT = "application/xml";
inline const std::string CORE_PROPERTIES_CT = "application/vnd.openxmlformats-package.core-properties+xml";
inline const std::string EXTENDED_PROPERTIES_CT =
    "application/vnd.openxmlformats-officedocument.extended-properties+xml";
inline const std::string DOCUMENT_CT = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline const std::string STYLES_CT = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
inline const std::string COMMENTS_CT = "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
inline const std::string WORKBOOK_CT = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline const std::string WORKSHEET_CT = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline const std::string SHEET_STYLES_CT = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// Relationship types.
inline const std::string OFFICE_DOCUMENT_REL = OFFICE_REL + "/officeDocument";
inline const std::string CORE_PROPERTIES_REL = REL_NS + "/metadata/core-properties";
inline const std::string EXTENDED_PROPERTIES_REL = OFFICE_REL + "/extended-properties";
inline const std::string STYLES_REL = OFFICE_REL + "/styles";
inline const std::string COMMENTS_REL = OFFICE_REL + "/comments";
inline const std::string WORKSHEET_REL = OFFICE_REL + "/worksheet";

}  // namespace vlm::opc
