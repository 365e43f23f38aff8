/*
 * Works out list labels by replaying a document's numbering in paragraph order. The numbering part
 * is first indexed into abstract levels and the w:num entries that point to them. A paragraph then
 * resolves to a list and level through its own w:numPr or its style, and `labels` advances the
 * counters and fills in the level's pattern. The index holds raw pointers into the numbering tree,
 * so that tree must outlive the object: the constructor taking elements copies it, while `over`
 * and `of_package` borrow it.
 */
#include "vlm_app/core/docxutils/numbering.hpp"

#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/core/docxutils/wml.hpp"
#include "vlm_app/platform/regex.hpp"
#include "vlm_app/platform/text.hpp"

#include <array>
#include <exception>
#include <set>
#include <vector>

namespace vlm::docxutils {
namespace {

using wml::child;
using wml::wattr;

// Levels run from 0 to 8. The counter arrays are this long, so a level from the document is
// checked against it before it is used as an index.
constexpr int LEVELS = 9;

std::optional<long long> int_attr(const xml::Element* e, std::string_view local) {
    auto v = wattr(e, local);
    return v ? text::parse_int(*v) : std::nullopt;
}

// A level out of range reads as one left open, so the caller falls back on the style's level and
// never indexes past the counters.
std::optional<int> level_index(const xml::Element* e) {
    auto n = int_attr(e, "val");
    if (!n || *n < 0 || *n >= LEVELS) return std::nullopt;
    return static_cast<int>(*n);
}

// Holds for 0 to 9999 only, as it walks four places; callers check the range. A run of zeros
// between digits is written once and trailing zeros not at all: 1005 gives 「一千零五」, 110 gives
// 「一百一十」.
std::string chinese_informal(long long n) {
    static const char* DIGIT[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    static const char* UNIT[] = {"", "十", "百", "千"};
    if (n == 0) return DIGIT[0];
    std::string out;
    bool zero = false;
    for (int place = 3; place >= 0; --place) {
        long long p = 1;
        for (int i = 0; i < place; ++i) p *= 10;
        const long long d = n / p % 10;
        if (d == 0) {
            zero = !out.empty();
            continue;
        }
        if (zero) out += DIGIT[0];
        zero = false;
        // Ten to nineteen read "十…", not "一十…".
        if (!(place == 1 && d == 1 && out.empty())) out += DIGIT[d];
        out += UNIT[place];
    }
    return out;
}

// Needs n >= 0, since a minus sign would index outside the table. 105 gives 「一〇五」.
std::string digit_by_digit(long long n) {
    static const char* DIGIT[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    std::string out;
    for (char c : std::to_string(n)) out += DIGIT[c - '0'];
    return out;
}

// The table lists the subtractive pairs beside the plain symbols in falling order, so taking the
// largest that fits is enough: 1994 gives M, CM, XC, IV. Below 1 the result is empty.
std::string roman(long long n) {
    static const std::pair<int, const char*> R[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                                    {90, "XC"},  {50, "L"},   {40, "XL"},  {10, "X"},   {9, "IX"},
                                                    {5, "V"},    {4, "IV"},   {1, "I"}};
    std::string out;
    for (const auto& [v, s] : R)
        while (n >= v) {
            out += s;
            n -= v;
        }
    return out;
}

// Word repeats the letter past Z: 27 is "AA", 53 "AAA".
std::string letters(long long n, char a) {
    // For 28, k is 1 and reps is 2: "BB". Needs n >= 1; the cap of 50 keeps a huge start value
    // from building a huge string.
    const long long k = (n - 1) % 26, reps = (n - 1) / 26 + 1;
    return std::string(static_cast<std::size_t>(std::min<long long>(reps, 50)), static_cast<char>(a + k));
}

// One w:num: the abstract definition it draws on and what it changes, by level. The element
// pointers belong to the numbering tree.
struct NumDef {
    std::string abstract_id;
    std::map<int, long long> start_override;
    std::map<int, const xml::Element*> lvl_override;
};

}  // namespace

struct ListNumbering::Defs {
    std::map<std::string, std::map<int, const xml::Element*>> abstract_levels;
    std::map<std::string, NumDef> nums;
};

namespace {

// A null root leaves the index empty. Where a level of an abstract definition or a w:num id occurs
// twice, `emplace` keeps the first. Entries with a level missing or out of range are dropped,
// which keeps the map keys valid as counter indexes.
void read_defs(const xml::Element* numbering, ListNumbering::Defs& d) {
    if (!numbering) return;
    static const std::string ABSTRACT = w("abstractNum"), NUM = w("num"), LVL = w("lvl"), OVERRIDE = w("lvlOverride");
    static const std::string ILVL = w("ilvl"), ABSTRACT_ID = w("abstractNumId"), NUM_ID = w("numId");
    for (const xml::Element* a : numbering->findall(ABSTRACT)) {
        auto& levels = d.abstract_levels[a->get_or(ABSTRACT_ID, "")];
        for (const xml::Element* lvl : a->findall(LVL)) {
            auto n = text::parse_int(lvl->get_or(ILVL, ""));
            if (n && *n >= 0 && *n < LEVELS) levels.emplace(static_cast<int>(*n), lvl);
        }
    }
    for (const xml::Element* num : numbering->findall(NUM)) {
        NumDef nd;
        nd.abstract_id = wattr(child(*num, "abstractNumId"), "val").value_or("");
        for (const xml::Element* ov : num->findall(OVERRIDE)) {
            auto n = text::parse_int(ov->get_or(ILVL, ""));
            if (!n || *n < 0 || *n >= LEVELS) continue;
            const int i = static_cast<int>(*n);
            if (auto s = int_attr(child(*ov, "startOverride"), "val")) nd.start_override[i] = *s;
            if (const xml::Element* lvl = child(*ov, "lvl")) nd.lvl_override[i] = lvl;
        }
        d.nums.emplace(num->get_or(NUM_ID, ""), std::move(nd));
    }
}

// A level that states no w:start begins at 0, not 1.
long long start_of(const xml::Element* lvl) { return int_attr(lvl ? child(*lvl, "start") : nullptr, "val").value_or(0); }

// A part that throws while being read counts as absent, so numbering goes on without it.
const xml::Element* read_part(const LoadedPackage& pkg, const std::string& name) {
    try {
        return pkg.part(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// A pointer to something someone else keeps: shares no ownership.
template <class T>
std::shared_ptr<const T> borrowed(const T* e) {
    // The aliasing constructor with an empty owner gives a pointer that never deletes; whoever
    // calls must keep `e` alive for as long as the result is used.
    return std::shared_ptr<const T>(std::shared_ptr<const T>(), e);
}

}  // namespace

// The nearest level stated on the way to the list wins. A style with level 1 and no list, based on
// one that names list "5", gives list "5" at level 1. If no style names a list, `num_id` stays
// empty though `ilvl` may be set, which `num_of` makes use of.
StyleNumPr style_num_pr(const StyleMap& styles, const Attr& style_id) {
    StyleNumPr out;
    for_each_in_chain(styles, style_id, [&](const StyleRecord& rec) {
        if (!out.ilvl && rec.list.ilvl >= 0) out.ilvl = rec.list.ilvl;
        if (rec.list.id.empty()) return true;
        // The style that names the list ends the walk: a level stated further up is not its own.
        out.num_id = rec.list.id;
        return false;
    });
    return out;
}

// The placeholders go first so that only fixed text is tested: 「图%1-%2」 leaves 「图-」 and has a
// letter, "(%1)" leaves "()" and has none. Bullets are excluded because their pattern may be a
// letter that a symbol font draws as a dot.
bool carries_words(const ListLabel& label) {
    static const re::Regex placeholder("%[1-9]");
    static const re::Regex letter("\\p{L}");
    if (!label.lvl || wattr(child(*label.lvl, "numFmt"), "val") == "bullet") return false;
    const auto pattern = wattr(child(*label.lvl, "lvlText"), "val");
    if (!pattern) return false;
    const std::string rest = placeholder.sub(*pattern, [](const re::Match&) { return std::string(); });
    return letter.found(rest);
}

// Gives none for a format it can't write, which `labels` records as a label not fully rendered.
std::optional<std::string> format_list_number(long long n, const std::string& f) {
    if (f == "decimal") return std::to_string(n);
    if (f == "decimalZero") return n >= 0 && n < 10 ? "0" + std::to_string(n) : std::to_string(n);
    static const std::set<std::string> KNOWN = {"upperLetter",     "lowerLetter",          "upperRoman",
                                                "lowerRoman",      "chineseCounting",      "chineseCountingThousand",
                                                "ideographTraditional", "decimalEnclosedCircle",
                                                "decimalEnclosedCircleChinese"};
    if (!KNOWN.count(f)) return std::nullopt;
    // Below one only the Chinese counts have a word ("零"); Word writes the others as digits.
    if (n < 1 && f != "chineseCounting" && f != "chineseCountingThousand") return std::to_string(n);
    if (f == "upperLetter") return letters(n, 'A');
    if (f == "lowerLetter") return letters(n, 'a');
    if (f == "upperRoman" || f == "lowerRoman") {
        // The Roman table has no symbol above M, so larger numbers fall back on digits.
        if (n > 3999) return std::to_string(n);
        std::string r = roman(n);
        return f == "upperRoman" ? r : text::lower(r);
    }
    if (f == "chineseCountingThousand") return n >= 0 && n < 10000 ? chinese_informal(n) : std::to_string(n);
    if (f == "chineseCounting") {
        if (n < 0) return std::to_string(n);
        // The two Chinese counts part at 100: 105 is 「一〇五」 here and 「一百零五」 under
        // chineseCountingThousand.
        return n < 100 ? chinese_informal(n) : digit_by_digit(n);
    }
    if (f == "ideographTraditional") {
        static const char* STEM[] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
        // The ten stems repeat, so 11 is 「甲」 again. n is at least 1 here, which keeps the index
        // from going negative.
        return STEM[(n - 1) % 10];
    }
    if (f == "decimalEnclosedCircle" || f == "decimalEnclosedCircleChinese") {
        // The circled numbers from U+2460 run without a gap only up to 20; 3 gives U+2462.
        if (n > 20) return std::to_string(n);
        std::string out;
        text::append_utf8(out, static_cast<char32_t>(0x2460 + n - 1));
        return out;
    }
    return std::nullopt;
}

// Both trees are deep-copied, so the caller may change or drop its own afterwards.
ListNumbering::ListNumbering(const xml::Element* numbering_root, const xml::Element* styles_root)
    : ListNumbering(numbering_root ? std::shared_ptr<const xml::Element>(numbering_root->deep_copy()) : nullptr,
                    std::make_shared<const StyleMap>(
                        styles_root ? style_map(std::shared_ptr<const xml::Element>(styles_root->deep_copy()))
                                    : StyleMap{})) {}

// The definitions are read through `numbering_`, as the parameter has already been moved from.
ListNumbering::ListNumbering(std::shared_ptr<const xml::Element> numbering, std::shared_ptr<const StyleMap> styles)
    : numbering_(std::move(numbering)), styles_(std::move(styles)) {
    auto d = std::make_shared<Defs>();
    read_defs(numbering_.get(), *d);
    defs_ = std::move(d);
}

// Copies nothing: the numbering tree and the style map must both outlive the result.
ListNumbering ListNumbering::over(const xml::Element* numbering_root, const StyleMap& styles) {
    return ListNumbering(borrowed(numbering_root), borrowed(&styles));
}

// The numbering tree stays with the package, so the result must not outlive `pkg`. A given
// `styles` is borrowed too; otherwise the map is built here and owned by the result.
ListNumbering ListNumbering::of_package(const LoadedPackage& pkg, const StyleMap* styles) {
    const xml::Element* numbering = read_part(pkg, "word/numbering.xml");
    if (styles) return over(numbering, *styles);
    const xml::Element* part = read_part(pkg, "word/styles.xml");
    return ListNumbering(borrowed(numbering), std::make_shared<const StyleMap>(part ? style_map(*part) : StyleMap{}));
}

StyleNumPr ListNumbering::style_num_pr(const std::string& style_id) const {
    return styles_ ? docxutils::style_num_pr(*styles_, Attr(style_id)) : StyleNumPr{};
}

std::optional<NumRef> ListNumbering::style_num(const std::string& style_id) const {
    const StyleNumPr stated = style_num_pr(style_id);
    // List "0" is the format's way of saying "no list".
    if (!stated.num_id || *stated.num_id == "0" || !numbering_) return std::nullopt;
    NumRef ref{*stated.num_id, stated.ilvl.value_or(0)};
    // A level tied to the style by its w:pStyle is the one the style's paragraphs take.
    if (!stated.ilvl) {
        const Defs& d = *defs_;
        if (auto it = d.nums.find(ref.num_id); it != d.nums.end())
            if (auto a = d.abstract_levels.find(it->second.abstract_id); a != d.abstract_levels.end())
                for (const auto& [i, lvl] : a->second)
                    if (wattr(child(*lvl, "pStyle"), "val") == style_id) {
                        ref.ilvl = i;
                        break;
                    }
    }
    return ref;
}

// The paragraph's own w:numPr goes before its style, part by part: whichever of list and level it
// leaves out is taken from the style.
std::optional<NumRef> ListNumbering::num_of(const xml::Element& p) const {
    const xml::Element* ppr = child(p, "pPr");
    const std::string sid = wattr(ppr ? child(*ppr, "pStyle") : nullptr, "val").value_or("");
    const xml::Element* np = ppr ? child(*ppr, "numPr") : nullptr;
    std::optional<NumRef> by_style = style_num(sid);
    if (!np) return by_style;
    auto num_id = wattr(child(*np, "numId"), "val");
    auto ilvl = level_index(child(*np, "ilvl"));
    if (!num_id) {
        if (!by_style) return std::nullopt;
        num_id = by_style->num_id;
    }
    // A paragraph's own "0" takes it out of the list its style would give.
    if (*num_id == "0" || !numbering_) return std::nullopt;
    // A level left open takes the style's: the one its own list shows, else the one its chain states.
    if (!ilvl) ilvl = by_style && by_style->num_id == *num_id ? std::optional<int>(by_style->ilvl)
                                                             : style_num_pr(sid).ilvl;
    return NumRef{*num_id, ilvl.value_or(0)};
}

// An override replaces the abstract level as a whole, so nothing of the abstract level shows
// through. Null when the list or the level isn't defined.
const xml::Element* ListNumbering::level_of(const NumRef& ref) const {
    if (!defs_) return nullptr;
    const Defs& d = *defs_;
    auto it = d.nums.find(ref.num_id);
    if (it == d.nums.end()) return nullptr;
    if (auto o = it->second.lvl_override.find(ref.ilvl); o != it->second.lvl_override.end()) return o->second;
    auto a = d.abstract_levels.find(it->second.abstract_id);
    if (a == d.abstract_levels.end()) return nullptr;
    auto l = a->second.find(ref.ilvl);
    return l == a->second.end() ? nullptr : l->second;
}

// The keys point into `root`, and paragraphs without a label have no entry. Counting starts afresh
// with each call, so a root must be passed whole for its numbers to come out right.
std::map<const xml::Element*, ListLabel> ListNumbering::labels(const xml::Element& root) const {
    std::map<const xml::Element*, ListLabel> out;
    if (!numbering_ || !defs_) return out;
    const Defs& d = *defs_;
    // `value` is the last number given at a level. `started` tells whether the next paragraph
    // there counts on from it or takes the start value.
    struct Counters {
        std::array<long long, LEVELS> value{};
        std::array<bool, LEVELS> started{};
    };
    // Lists that share an abstract definition count on together, as Word counts them.
    std::map<std::string, Counters> lists;
    // Pairs of list and level whose start override has been spent. It applies at the first
    // paragraph only: an override of 5 gives 5, 6, 7, not 5 each time.
    std::set<std::pair<std::string, int>> overridden;

    static const std::string P = w("p"), FALLBACK = "{" + wml::MC + "}Fallback";
    std::vector<const xml::Element*> paras;
    root.for_each_descendant([&](const xml::Element& e) {
        // A Fallback repeats the content of its alternative for older readers; walking it would
        // count those paragraphs twice.
        if (e.tag == FALLBACK) return xml::Visit::skip_subtree;
        if (e.tag == P) paras.push_back(&e);
        return xml::Visit::go_on;
    });

    for (const xml::Element* p : paras) {
        std::optional<NumRef> ref = num_of(*p);
        if (!ref) continue;
        auto nit = d.nums.find(ref->num_id);
        if (nit == d.nums.end()) continue;
        const NumDef& nd = nit->second;
        auto lvl_at = [&](int i) { return level_of(NumRef{ref->num_id, i}); };
        const int L = ref->ilvl;
        const xml::Element* lvl = lvl_at(L);
        if (!lvl) continue;
        Counters& c = lists[nd.abstract_id];
        if (auto so = nd.start_override.find(L);
            so != nd.start_override.end() && overridden.insert({ref->num_id, L}).second) {
            c.value[L] = so->second;
        } else if (!c.started[L]) {
            c.value[L] = start_of(lvl);
        } else {
            ++c.value[L];
        }
        c.started[L] = true;
        // Deeper levels start again after this one, unless their w:lvlRestart says otherwise.
        for (int k = L + 1; k < LEVELS; ++k) {
            const xml::Element* deeper = lvl_at(k);
            // w:lvlRestart counts levels from 1, and 0 means never restart. At level index 2 with
            // the value 1, a paragraph at index 0 restarts it (0 < 1) but one at index 1 doesn't.
            auto restart = int_attr(deeper ? child(*deeper, "lvlRestart") : nullptr, "val");
            if (!restart || (*restart > 0 && L < *restart)) c.started[k] = false;
        }

        ListLabel label;
        label.ref = *ref;
        label.list_id = nd.abstract_id;
        label.value = c.value[L];
        label.lvl = lvl;
        label.suffix = wattr(child(*lvl, "suff"), "val").value_or("tab");
        const std::string fmt = wattr(child(*lvl, "numFmt"), "val").value_or("decimal");
        const std::string pattern = wattr(child(*lvl, "lvlText"), "val").value_or("");
        const bool legal = child(*lvl, "isLgl") && wattr(child(*lvl, "isLgl"), "val").value_or("1") != "0";
        // Neither kind shows a number, yet the counter has already moved on, so other levels still
        // see the right value.
        if (fmt == "bullet" || fmt == "none") {
            label.text = fmt == "bullet" ? pattern : std::string();
        } else {
            std::string s;
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
                    // Placeholders count from 1 and levels from 0: "%3" is level index 2.
                    const int k = pattern[i + 1] - '1';
                    ++i;
                    const xml::Element* lk = lvl_at(k);
                    if (!lk) continue;
                    // A level with no paragraph yet shows its start value without being marked as
                    // started, so its first real paragraph still takes that number.
                    const long long v = c.started[k] || k == L ? c.value[k] : start_of(lk);
                    std::string kfmt = wattr(child(*lk, "numFmt"), "val").value_or("decimal");
                    // Legal numbering writes the other levels in digits: a "II.1" becomes "2.1".
                    // The paragraph's own level does the same but may keep its leading zero.
                    if (legal && k != L) kfmt = "decimal";
                    if (legal && k == L && kfmt != "decimalZero") kfmt = "decimal";
                    std::optional<std::string> part = kfmt == "none" ? std::optional<std::string>("") : format_list_number(v, kfmt);
                    if (!part) {
                        // The rest of the pattern is still filled in, so the text is kept with a
                        // gap and the flag warns of it.
                        label.rendered = false;
                        continue;
                    }
                    s += *part;
                } else {
                    // Copying byte by byte keeps Chinese text whole, as no byte of a multibyte
                    // UTF-8 character equals '%'.
                    s += pattern[i];
                }
            }
            label.text = std::move(s);
        }
        out.emplace(p, std::move(label));
    }
    return out;
}

}  // namespace vlm::docxutils
