// A rewrite as edits over the entry's old text: what the review comment says was changed, and how
// the new text goes into the paragraph's runs without moving the words that stay.
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/ref_reformat/detail.hpp"
#include "vlm_app/core/ref_reformat/ref_reformat.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cstdint>

namespace vlm::ref_reformat {
namespace detail {

std::vector<Edit> text_edits(std::u32string_view old, std::u32string_view neu) {
    std::size_t pre = 0;
    while (pre < old.size() && pre < neu.size() && old[pre] == neu[pre]) ++pre;
    std::size_t suf = 0;
    while (suf < old.size() - pre && suf < neu.size() - pre && old[old.size() - 1 - suf] == neu[neu.size() - 1 - suf])
        ++suf;
    const std::u32string_view a = old.substr(pre, old.size() - pre - suf), b = neu.substr(pre, neu.size() - pre - suf);
    if (a.empty() && b.empty()) return {};
    // Beyond this the middle is taken as one replacement rather than aligned (memory of the table).
    constexpr std::size_t MAX_CELLS = 4'000'000;
    if ((a.size() + 1) * (b.size() + 1) > MAX_CELLS) return {{pre, pre + a.size(), std::u32string(b)}};

    // Longest common subsequence, lengths of the suffixes a[i..] and b[j..].
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::uint32_t> len((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            len[at(i, j)] = a[i] == b[j] ? len[at(i + 1, j + 1)] + 1 : std::max(len[at(i + 1, j)], len[at(i, j + 1)]);

    std::vector<Edit> out;
    const auto change = [&](std::size_t i, std::size_t deleted, std::u32string_view inserted) {
        if (!out.empty() && out.back().old_end == pre + i) {
            out.back().old_end += deleted;
            out.back().inserted += inserted;
        } else {
            out.push_back({pre + i, pre + i + deleted, std::u32string(inserted)});
        }
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            ++i, ++j;
        } else if (j < m && (i == n || len[at(i, j + 1)] >= len[at(i + 1, j)])) {
            change(i, 0, b.substr(j++, 1));
        } else {
            change(i++, 1, {});
        }
    }
    return out;
}

}  // namespace detail

namespace {

std::u32string without_spaces(std::u32string_view s) {
    std::u32string out;
    for (char32_t c : s)
        if (!text::is_space(c)) out += c;
    return out;
}

bool only(std::u32string_view s, std::u32string_view chars) {
    return std::all_of(s.begin(), s.end(), [&](char32_t c) { return chars.find(c) != std::u32string_view::npos; });
}

}  // namespace

std::string _change_note(std::string_view old_body, std::string_view new_body) {
    // In the order the comment names them, that of CHANGE_WORDS.
    enum Kind { HALF_WIDTH, STOPS, STRAY_STOPS, ADDED_SPACES, REMOVED_SPACES, OTHER_SPACES, FINAL_STOP, OTHER, KINDS };
    static_assert(CHANGE_WORDS.size() == KINDS);
    bool seen[KINDS] = {};
    const std::u32string old = text::to_u32(old_body);
    for (const auto& e : detail::text_edits(old, text::to_u32(new_body))) {
        const std::u32string_view removed = std::u32string_view(old).substr(e.old_begin, e.old_end - e.old_begin);
        const std::u32string d = without_spaces(removed), i = without_spaces(e.inserted);
        if (d == i) {
            // A no-break or ideographic space that became an ordinary one is neither added nor removed.
            seen[e.inserted.size() > removed.size()    ? ADDED_SPACES
                 : e.inserted.size() < removed.size()  ? REMOVED_SPACES
                                                       : OTHER_SPACES] = true;
        } else if (d.empty() && i == U"." && e.old_begin == old.size()) {
            seen[FINAL_STOP] = true;
        } else if (i.empty() && only(d, U".。．")) {
            seen[STRAY_STOPS] = true;
        } else if (!d.empty() && without_spaces(text::to_u32(_half_width(text::to_utf8(d)))) == i) {
            seen[HALF_WIDTH] = true;
        } else if (!d.empty() && only(d, U"。") && only(i, U".")) {
            seen[STOPS] = true;
        } else {
            seen[OTHER] = true;
        }
    }
    std::vector<std::string> named;
    for (int k = 0; k < KINDS; ++k)
        if (seen[k]) named.emplace_back(CHANGE_WORDS[k]);
    if (named.empty()) named.emplace_back(CHANGE_WORDS[OTHER]);
    return CHANGE_NOTE_LEAD + text::join(named, "、") + CHANGE_NOTE_TAIL;
}

std::string _entry_comment(std::string_view old_body, std::string_view new_body, const std::optional<std::string>& warn) {
    const bool warned = warn && !warn->empty();
    if (old_body == new_body) return warned ? *warn : "";
    const std::string note = _change_note(old_body, new_body);
    return warned ? note + "。" + *warn : note;
}

void _set_para_text(xml::Element& p, const std::string& text) {
    static const std::string XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space";
    const std::vector<xml::Element*> ts = p.descendants(docxutils::w("t"));
    std::u32string old;
    std::vector<std::size_t> owner;  // the text element of each old character
    for (std::size_t k = 0; k < ts.size(); ++k) {
        const std::u32string part = text::to_u32(ts[k]->text);
        old += part;
        owner.insert(owner.end(), part.size(), k);
    }
    if (owner.empty()) {
        // Nothing to keep: the text goes into the first text element, or a new run at the end.
        xml::Element* t = ts.empty() ? p.append(docxutils::w("r"))->append(docxutils::w("t")) : ts.front();
        t->text = text;
        if (text::strip(text) != text) t->set(XML_SPACE, "preserve");
        return;
    }
    // The hyperlink an element lies in, or null.
    const auto link_of = [&p](const xml::Element* e) -> xml::Element* {
        for (xml::Element* a = e->parent(); a && a != &p; a = a->parent())
            if (a->tag == docxutils::w("hyperlink")) return a;
        return nullptr;
    };
    std::vector<xml::Element*> link(ts.size());
    for (std::size_t k = 0; k < ts.size(); ++k) link[k] = link_of(ts[k]);
    // Kept characters stay in their own element; a replacement takes the element of what it
    // replaces, an insertion the one of the character before it (the first at the start). What is
    // put in at a hyperlink's end is not the link's: a link's text is its address as often as not.
    std::vector<std::u32string> out(ts.size());
    std::vector<std::pair<xml::Element*, std::u32string>> after_link;
    const auto edits = detail::text_edits(old, text::to_u32(text));
    std::size_t e = 0;
    for (std::size_t k = 0; k <= old.size();) {
        if (e < edits.size() && edits[e].old_begin == k) {
            const detail::Edit& ed = edits[e++];
            const bool replaces = ed.old_end > ed.old_begin;
            const std::size_t into = owner[replaces || k == 0 ? k : k - 1];
            if (replaces || k == 0 || !link[into] || (k < old.size() && link[owner[k]] == link[into])) {
                out[into] += ed.inserted;
            } else if (k < old.size() && !link[owner[k]]) {
                out[owner[k]] += ed.inserted;
            } else if (!after_link.empty() && after_link.back().first == link[into]) {
                after_link.back().second += ed.inserted;
            } else {
                after_link.emplace_back(link[into], ed.inserted);
            }
            if (replaces) {
                k = ed.old_end;
                continue;
            }
        }
        if (k == old.size()) break;
        out[owner[k]] += old[k];
        ++k;
    }
    for (std::size_t k = 0; k < ts.size(); ++k) {
        const std::string now = text::to_utf8(out[k]);
        if (now == ts[k]->text) continue;
        ts[k]->text = now;
        if (text::strip(now) != now) ts[k]->set(XML_SPACE, "preserve");
    }
    for (auto& [a, inserted] : after_link) {
        // A run of its own after the link, formatted as the last run of the entry's own text before it.
        const xml::Element* before = nullptr;
        for (const xml::Element* q : p.descendants(docxutils::w("r"))) {
            if (link_of(q) == a) break;
            if (!link_of(q) && q->find(docxutils::w("t"))) before = q;
        }
        auto r = std::make_unique<xml::Element>(docxutils::w("r"));
        if (const xml::Element* rpr = before ? before->find(docxutils::w("rPr")) : nullptr) r->append(rpr->deep_copy());
        const std::string now = text::to_utf8(inserted);
        xml::Element* t = r->append(docxutils::w("t"));
        t->text = now;
        if (text::strip(now) != now) t->set(XML_SPACE, "preserve");
        a->parent()->insert(static_cast<std::size_t>(a->index_in_parent()) + 1, std::move(r));
    }
}

}  // namespace vlm::ref_reformat
