// Theme fonts: the package's font scheme, and the fonts a w:rFonts shows through it.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/package.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/opc.hpp"
#include "vlm_app/platform/text.hpp"

#include <vector>

namespace vlm::docxutils {
namespace {

const std::string DOCUMENT_RELS = "word/_rels/document.xml.rels";

// A typeface attribute as it names a font: an empty one names none.
Attr typeface_of(const xml::Element* e) {
    if (!e) return std::nullopt;
    Attr v = e->get("typeface");
    // An empty typeface has to come back as no value, because ThemeFonts::typeface tests `ea` for
    // presence before it falls back to the Hans font.
    return non_empty(v) ? v : Attr{};
}

ThemeFonts::Scheme scheme_of(const xml::Element* font) {
    ThemeFonts::Scheme out;
    if (!font) return out;
    out.latin = typeface_of(font->find(AR + "latin"));
    out.ea = typeface_of(font->find(AR + "ea"));
    out.cs = typeface_of(font->find(AR + "cs"));
    for (const auto& c : font->children())
        if (c->tag == AR + "font" && c->get("script") == Attr("Hans")) {
            // The first Hans entry decides, even when its typeface is empty; later ones are not
            // looked at.
            out.hans = typeface_of(c.get());
            break;
        }
    return out;
}

// A relationship target of the main document as a part name: relative to its folder "word/",
// or from the package root when it starts with "/".
std::string part_name(const std::string& target) {
    // The folders are kept as a stack: "theme/theme1.xml" gives word, theme, theme1.xml and so
    // "word/theme/theme1.xml", while "../custom/t.xml" pops "word" and gives "custom/t.xml".
    std::vector<std::string> parts;
    std::string_view rest = target;
    if (text::starts_with(rest, "/")) rest.remove_prefix(1);
    else parts.push_back("word");
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        if (seg == "..") {
            // A ".." with nothing left to pop is dropped, so the name stays within the package
            // root.
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.emplace_back(seg);
        }
        // No slash means this was the last segment. The step below would otherwise add 1 to npos,
        // wrap to 0 and remove nothing, and the loop would not end.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return text::join(parts, "/");
}

// Which w:rFonts attributes make up one font slot.
struct Slot {
    // Pointers to members rather than values, so that one loop in resolve_theme_fonts can read a
    // slot in one object and write it in another.
    AttrKey RunProps::*plain;
    AttrKey RunProps::*theme;
};
constexpr Slot kSlots[] = {{&RunProps::ascii, &RunProps::asciiTheme},
                           {&RunProps::eastAsia, &RunProps::eastAsiaTheme},
                           {&RunProps::hAnsi, &RunProps::hAnsiTheme}};

}  // namespace

// Splits a name such as "majorEastAsia" into the scheme "major" and the slot "EastAsia". Matching
// is case-sensitive, and an unknown prefix or slot gives none.
Attr ThemeFonts::typeface(std::string_view theme_font) const {
    const Scheme* s = nullptr;
    if (text::starts_with(theme_font, "major")) {
        s = &major;
        theme_font.remove_prefix(5);
    } else if (text::starts_with(theme_font, "minor")) {
        s = &minor;
        theme_font.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    if (theme_font == "Ascii" || theme_font == "HAnsi") return s->latin;
    // A theme that leaves its East Asian face empty still names a font here through its Hans
    // entry.
    if (theme_font == "EastAsia") return s->ea ? s->ea : s->hans;
    if (theme_font == "Bidi") return s->cs;
    return std::nullopt;
}

ThemeFonts theme_fonts(const xml::Element& theme_root) {
    ThemeFonts out;
    const xml::Element* elements = theme_root.find(AR + "themeElements");
    const xml::Element* scheme = elements ? elements->find(AR + "fontScheme") : nullptr;
    if (!scheme) return out;
    out.major = scheme_of(scheme->find(AR + "majorFont"));
    out.minor = scheme_of(scheme->find(AR + "minorFont"));
    return out;
}

ThemeFonts theme_fonts(const LoadedPackage& pkg) {
    // Word shows the plain fonts of a package whose theme it cannot read; so does the check.
    try {
        const xml::Element* rels = pkg.part(DOCUMENT_RELS);
        if (!rels) return {};
        const std::string REL = "{" + opc::REL_NS + "}Relationship";
        for (const auto& r : rels->children()) {
            if (r->tag != REL || r->get("TargetMode") == Attr("External")) continue;
            const Attr type = r->get("Type"), target = r->get("Target");
            // The type is matched by its ending, whatever URI stands before it.
            if (!type || !text::ends_with(*type, "/theme") || !non_empty(target)) continue;
            const xml::Element* theme = pkg.part(part_name(*target));
            // The first relationship to get this far settles the answer: when its part is absent
            // the result is empty, and no later one is tried.
            return theme ? theme_fonts(*theme) : ThemeFonts{};
        }
    } catch (const Error&) {
    }
    return {};
}

RunProps resolve_theme_fonts(const RunProps& layer, const ThemeFonts& theme) {
    RunProps out = layer;
    for (const Slot& s : kSlots) {
        // A face found in the theme replaces the slot's plain font; where the theme has none, the
        // plain font stays. The theme key is cleared in both cases, so a resolved layer no longer
        // refers to the theme in these three slots.
        if (const AttrKey& t = layer.*s.theme; t && *t)
            if (Attr face = theme.typeface(**t)) out.*s.plain = present(std::move(face));
        (out.*s.theme).reset();
    }
    return out;
}

Attr east_asia_font(const xml::Element& rfonts, const ThemeFonts& theme) {
    static const xml::Name THEME(w("eastAsiaTheme")), PLAIN(w("eastAsia"));
    // The same precedence as in resolve_theme_fonts, for a single element: the theme's face first,
    // the plain attribute when the theme gives none.
    if (const xml::Text* t = rfonts.attr(THEME))
        if (Attr face = theme.typeface(*t)) return face;
    return rfonts.get(PLAIN);
}

}  // namespace vlm::docxutils
