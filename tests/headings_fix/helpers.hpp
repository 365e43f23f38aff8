#pragma once
// Small fixtures for the fixer tests: elements parsed from WordprocessingML text and written back
// without the namespace declaration, and a guard for the modify switch.
#include "tests/support/fixture.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/headings_fix/headings_fix.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"

#include <memory>
#include <optional>
#include <vector>
#include <string>

namespace vlm::test::hfix {

// A w:p holding `inner`.
inline std::unique_ptr<xml::Element> para(const std::string& inner) {
    return xml::parse(std::string("<w:p ") + W_NS_DECL + ">" + inner + "</w:p>");
}

// The main part holding `body`.
inline std::unique_ptr<xml::Element> doc(const std::string& body) { return xml::parse(document_xml(body)); }

// Any element given as text with the w prefix undeclared.
inline std::unique_ptr<xml::Element> elem(const std::string& tag, const std::string& inner, const std::string& attrs = "") {
    return xml::parse("<w:" + tag + " " + W_NS_DECL + (attrs.empty() ? "" : " " + attrs) + ">" + inner + "</w:" +
                      tag + ">");
}

// A style map of (id, name) pairs.
inline docxutils::StyleMap styles(const std::vector<std::pair<std::string, std::optional<std::string>>>& defs) {
    docxutils::StyleMap m;
    for (const auto& [id, name] : defs) {
        docxutils::StyleRecord rec;
        rec.name = name;
        m.set(id, rec);
    }
    return m;
}

// The element written back, without the w namespace declaration.
inline std::string str(const xml::Element& e) {
    // A detached element carries no declarations of its own: write it with the toolkit's prefixes.
    docxutils::reg_ns();
    return text::replace_all(xml::serialize(e), std::string(" ") + W_NS_DECL, "");
}

// The inner markup of a w:p written back: "<w:p>" … "</w:p>" removed.
inline std::string inner(const xml::Element& p) {
    std::string s = str(p);
    if (s == "<w:p/>") return "";
    return s.substr(5, s.size() - 11);
}

inline std::string styles_part(const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles ") + W_NS_DECL +
           ">" + inner + "</w:styles>";
}

// Sets the modify switch for one test and restores it afterwards.
class ModifyGuard {
public:
    explicit ModifyGuard(bool value) : saved_(headings_fix::_modify.load()) { headings_fix::_modify = value; }
    ~ModifyGuard() { headings_fix::_modify = saved_; }
    ModifyGuard(const ModifyGuard&) = delete;
    ModifyGuard& operator=(const ModifyGuard&) = delete;

private:
    bool saved_;
};

inline Json J(const char* text) { return json::parse(text); }

}  // namespace vlm::test::hfix
