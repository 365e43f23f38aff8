#pragma once
// Small builders shared by the profile tests: style parts, styled paragraphs, one-line JSON.
#include "tests/support/fixture.hpp"
#include "vlm_app/platform/json.hpp"

#include <string>
#include <vector>

namespace vlm::test::profile {

inline std::string styles_part(const std::string& inner) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles ") + W_NS_DECL +
           ">" + inner + "</w:styles>";
}

// One paragraph style definition with optional run and paragraph properties.
inline std::string style(const std::string& id, const std::string& name, const std::string& rpr = "",
                         const std::string& ppr = "") {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
           (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") +
           "</w:style>";
}

// A paragraph in style `sid` ("" for none) with one run holding `text` and the run properties.
inline std::string para(const std::string& text, const std::string& sid = "", const std::string& rpr = "",
                        const std::string& ppr = "") {
    std::string p = "<w:p>";
    if (!sid.empty() || !ppr.empty())
        p += "<w:pPr>" + (sid.empty() ? "" : "<w:pStyle w:val=\"" + sid + "\"/>") + ppr + "</w:pPr>";
    p += "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r></w:p>";
    return p;
}

// A comments part whose comments, by one author, hold these texts.
inline std::string comments_part(const std::vector<std::string>& texts) {
    std::string x = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:comments ") +
                    W_NS_DECL + ">";
    for (std::size_t i = 0; i < texts.size(); ++i)
        x += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"教务处\"><w:p><w:r><w:t>" + texts[i] +
             "</w:t></w:r></w:p></w:comment>";
    return x + "</w:comments>";
}

inline std::string one_line(const Json& j) { return json::dump(j, -1); }

// The value under a path of keys, or null.
inline const Json& at(const Json& j, const std::vector<std::string>& path) {
    const Json* v = &j;
    for (const std::string& k : path) v = &json::get(*v, k);
    return *v;
}

// The object's keys in order.
inline std::vector<std::string> keys(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

}  // namespace vlm::test::profile
