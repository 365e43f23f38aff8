/*
 * Judges a written document in three ways: by walking its styles part, by running a schema checker
 * script on it and its input, and by running format-checker on it. Results come back as text,
 * empty when there is nothing to report, so a test can compare them with what it expects. The two
 * that start a program go through run_bin and fail the current test on an unexpected exit status.
 */
#include "tests/support/copy_checks.hpp"

#include "tests/support/fixture.hpp"
#include "vlm_app/platform/json.hpp"
#include "vlm_app/platform/text.hpp"
#include "vlm_app/platform/xml.hpp"
#include "vlm_app/platform/zip.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace vlm::test {

namespace {

const std::string W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}";

// Takes null, so the result of a find can be passed straight in; a missing element and a missing
// value both read as empty.
std::string val_of(const xml::Element* e) { return e ? e->get_or(W + "val", "") : std::string(); }

}  // namespace

std::vector<std::string> styles_part_faults(const std::string& docx) {
    const zip::Archive z(docx);
    const std::optional<std::string> text = z.read("word/styles.xml");
    if (!text) return {};
    const std::unique_ptr<xml::Element> root = xml::parse(*text);
    std::vector<std::string> out;
    std::map<std::string, const xml::Element*> by_id;
    std::map<std::pair<std::string, std::string>, int> names;
    const std::vector<xml::Element*> styles = root->findall(W + "style");
    // The ids are gathered before the checks so that a style may refer to one further down. For a
    // repeated id, emplace keeps the first style.
    for (const xml::Element* s : styles) by_id.emplace(s->get_or(W + "styleId", ""), s);
    for (const xml::Element* s : styles) {
        const std::string id = s->get_or(W + "styleId", "");
        // Names are compared in lower case within one type, so "Body" and "body" clash as
        // paragraph styles. Testing for exactly 2 reports a name once, even if a third style
        // shares it.
        if (const xml::Element* n = s->find(W + "name"))
            if (++names[{s->get_or(W + "type", "paragraph"), text::lower(val_of(n))}] == 2)
                out.push_back("two " + s->get_or(W + "type", "paragraph") + " styles named " + val_of(n));
        for (const char* ref : {"basedOn", "next", "link"})
            if (const xml::Element* e = s->find(W + ref); e && !by_id.count(val_of(e)))
                out.push_back(std::string(ref) + " of " + id + " names no style: " + val_of(e));
        // Walks the bases from this style with a fresh set of ids. If A is based on B and B on A,
        // the walk from A meets A again and reports it, and the walk from B reports B. A base that
        // names no style ends the walk, as the check above has already listed it.
        std::set<std::string> seen;
        for (const xml::Element* cur = s; cur;) {
            const std::string cid = cur->get_or(W + "styleId", "");
            if (!seen.insert(cid).second) {
                out.push_back("the chain of " + id + " loops at " + cid);
                break;
            }
            const xml::Element* base = cur->find(W + "basedOn");
            const auto it = base ? by_id.find(val_of(base)) : by_id.end();
            cur = it == by_id.end() ? nullptr : it->second;
        }
    }
    return out;
}

std::string new_schema_errors(const std::string& input, const std::string& copy) {
    // The checker is a script with its interpreter named in its first line.
    const std::string checker = corpus_dir() + "/../tools/ooxml/check.py";
    const RunResult r = run_bin(checker, {"--diff", input, copy});
    // Status 0 means no new errors and 1 means some were printed; other values count as a failure
    // of the checker itself.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << checker << ": " << r.err;
    return r.status == 0 ? std::string() : r.out;
}

std::vector<std::string> checker_findings(const std::string& docx, const std::string& profile) {
    const RunResult r = run_bin("format-checker", {docx, "--json", "--profile", profile});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    // Leaves before parsing, since a failed run need not have printed JSON.
    if (r.status != 0) return out;
    const Json report = json::parse(r.out);
    for (const Json& issue : report.at("issues")) out.push_back(issue.at("msg").get<std::string>());
    return out;
}

}  // namespace vlm::test
