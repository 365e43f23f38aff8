#pragma once
// Change records: one correction or notice of a fix run, as the change list, the reports and the
// review comments read it.
#include "vlm_app/core/docxutils/effective.hpp"
#include "vlm_app/core/docxutils/punct.hpp"
#include "vlm_app/core/headings_fix/written_format.hpp"
#include "vlm_app/platform/xml.hpp"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::headings_fix {

// The kinds of record, as the `kind` text holds them.
namespace kind {
inline constexpr std::string_view HEADING = "heading";
inline constexpr std::string_view BODY = "body";
inline constexpr std::string_view SUSPECTED_CAPTION = "suspected_caption";
inline constexpr std::string_view TABLE_CAPTION = "table_caption";
inline constexpr std::string_view FIGURE_CAPTION = "figure_caption";
inline constexpr std::string_view TABLE_NOTE = "table_note";
inline constexpr std::string_view FIGURE_NOTE = "figure_note";
inline constexpr std::string_view KEYWORDS_NOTE = "keywords_note";
inline constexpr std::string_view STRUCTURAL_TITLE = "structural_title";
inline constexpr std::string_view APPENDIX_NOTE = "appendix_note";
inline constexpr std::string_view STRUCTURAL = "structural";
inline constexpr std::string_view REFERENCE_HEADING = "reference_heading";
inline constexpr std::string_view REFERENCE = "reference";
inline constexpr std::string_view MARGIN = "margin";
inline constexpr std::string_view IMAGE = "image";
inline constexpr std::string_view PUNCTUATION = "punctuation";
inline constexpr std::string_view NUMBERING = "numbering";
}  // namespace kind

// A text that many records hold alike (a format summary, a style id, a fixed wording): each
// distinct text is kept once for as long as any record holds it. It is made from any text and
// reads as a const std::string& (str() where a longer text is built from it). The default is the
// empty text, and the only one not held().
class SharedText {
public:
    SharedText() = default;
    SharedText(std::string_view text);
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {}
    SharedText(const char* text) : SharedText(std::string_view(text)) {}
    SharedText(const SharedText& other);
    SharedText& operator=(const SharedText& other);
    SharedText(SharedText&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
    SharedText& operator=(SharedText&& other) noexcept {
        std::swap(held_, other.held_);
        return *this;
    }
    ~SharedText();

    const std::string& str() const { return held_ ? held_->text : empty_text(); }
    operator const std::string&() const { return str(); }
    bool empty() const { return str().empty(); }
    // Made from a text, even the empty one.
    bool held() const { return held_ != nullptr; }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& t);

private:
    // One pointer in every record, where a std::shared_ptr would take two.
    struct Held {
        std::string text;
        std::size_t holders = 0;
    };
    struct Table;
    static Table& table();
    static const std::string& empty_text();
    Held* held_ = nullptr;
};

// A record's text: characters of its own, or a stretch of a text of the document tree viewed where
// it lies, with a pin that keeps it readable after the tree goes. Most records hold a paragraph's
// first fifty characters, which a long thesis would otherwise copy tens of thousands of times.
// It reads as a std::string_view, or as a copy where a std::string is wanted.
class RecordText {
public:
    RecordText() noexcept = default;
    RecordText(std::string_view s) { copy(s); }
    RecordText(const std::string& s) : RecordText(std::string_view(s)) {}
    RecordText(const char* s) : RecordText(std::string_view(s)) {}
    // `s` lies in a text of the tree `pin` keeps: viewed, not copied. Copied when the pin is empty.
    RecordText(std::string_view s, xml::TreePin pin);
    RecordText(const RecordText& o) : pin_(o.pin_) {
        if (pin_)
            view_as(o.view());
        else
            copy(o.view());
    }
    RecordText& operator=(const RecordText& o) {
        if (this != &o) {
            RecordText tmp(o);
            swap(tmp);
        }
        return *this;
    }
    RecordText(RecordText&& o) noexcept { swap(o); }
    RecordText& operator=(RecordText&& o) noexcept {
        RecordText tmp(std::move(o));
        swap(tmp);
        return *this;
    }
    ~RecordText() {
        if (!pin_) delete[] p_;
    }

    std::string_view view() const noexcept { return {p_ ? p_ : "", n_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }
    std::size_t size() const noexcept { return n_; }
    bool empty() const noexcept { return n_ == 0; }
    std::string substr(std::size_t pos, std::size_t n = std::string::npos) const {
        return std::string(view().substr(pos, n));
    }

    friend bool operator==(const RecordText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const RecordText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const RecordText& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const RecordText& a, const RecordText& b) noexcept { return a.view() == b.view(); }
    friend std::string operator+(const std::string& a, const RecordText& b) { return a + b.str(); }
    friend std::string operator+(const RecordText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const char* a, const RecordText& b) { return a + b.str(); }
    friend std::string operator+(const RecordText& a, const char* b) { return a.str() + b; }
    friend std::ostream& operator<<(std::ostream& out, const RecordText& t);

private:
    void copy(std::string_view s);
    void view_as(std::string_view s) noexcept {
        p_ = s.data();
        n_ = s.size();
    }
    void swap(RecordText& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        std::swap(pin_, o.pin_);
    }
    // Owned (new[]) when the pin is empty.
    const char* p_ = nullptr;
    std::size_t n_ = 0;
    xml::TreePin pin_;
};

// Producers fill every member their kind carries in one step and never change a record after
// handing it on. Members a kind does not carry stay none.
struct ChangeRecord {
    // One of the kind:: texts above, never a view of a text that may go.
    std::string_view kind;
    // What the record is about: the paragraph text cut to the kind's length, or a margin's side.
    RecordText text;
    // The heading level for "heading" records, 0 otherwise.
    int level = 0;
    // The state before the change and after it, in display form (`new` in the record's own terms).
    SharedText old;
    SharedText new_;
    double conf = 0.0;
    // The paragraph in the live document tree, not owned; null only for "margin" records. Valid
    // until the document is written.
    xml::Element* _para = nullptr;

    // What few records carry, kept out of line: a thesis has tens of thousands of records and
    // most have none of it.
    struct Extra {
        // "body" and "suspected_caption" records only; none is not the empty text.
        std::optional<std::string> note;
        // Records of a paragraph formatted: what it showed that the format asks otherwise.
        std::optional<std::string> differs;
        // "punctuation" records only: marks replaced, per kind, and the paragraph's position
        // among all paragraphs of the main document.
        std::optional<long long> count;
        std::optional<docxutils::PunctCounts> counts;
        std::optional<std::size_t> para_index;
    };
    const Extra& extra() const { return extra_.p ? *extra_.p : no_extra(); }
    // The record's own Extra to fill, made on first use.
    Extra& set_extra();

    // The name `new` is shown by where it is not `new_` itself (a heading style's name beside its
    // id); most records have none, and new_name() then reads `new_`.
    const std::string& new_name() const { return label_.held() ? label_.str() : new_.str(); }
    // Set after `new_`: a name equal to it is kept as none.
    void set_new_name(std::string_view name) { label_ = name == new_.str() ? SharedText() : SharedText(name); }

private:
    SharedText label_;  // none when not held()
    static const Extra& no_extra();
    // A copy of a record has its own Extra.
    struct ExtraBox {
        ExtraBox() = default;
        ExtraBox(const ExtraBox& o) : p(o.p ? std::make_unique<Extra>(*o.p) : nullptr) {}
        ExtraBox& operator=(const ExtraBox& o) {
            if (this != &o) p = o.p ? std::make_unique<Extra>(*o.p) : nullptr;
            return *this;
        }
        ExtraBox(ExtraBox&&) noexcept = default;
        ExtraBox& operator=(ExtraBox&&) noexcept = default;
        ~ExtraBox() = default;
        std::unique_ptr<Extra> p;
    } extra_;
};

// The paragraph text with white space stripped at both ends and cut to its first `n` characters.
std::string _record_text(const xml::Element& p, std::size_t n);

// A record of one paragraph (none for a page margin) whose `new` and `new_name` are one text;
// a producer sets what else its kind carries before handing the record on. `kind` is one of the
// kind:: texts.
ChangeRecord _change_record(std::string_view kind, RecordText text, SharedText old, SharedText new_, double conf,
                            xml::Element* para);

// Writes `format` into a paragraph other than a heading, runs and paragraph; `holds_image` as below.
void _write_format(xml::Element& p, const WrittenFormat& format, bool holds_image, const docxutils::StyleMap* styles,
                   const docxutils::DocDefaults* defaults);

// Formats a paragraph other than a heading with `format` (runs and paragraph) and appends its
// record: the format it showed before as `old` (read through `styles` and `defaults`, the direct
// format alone without them), the format's summary as `new`, what differed as its `differs`. A
// paragraph that departs from `format` only where the page shows nothing (_seen_format) gets no
// record. `holds_image` is _has_image(&p),
// which the caller knows already: the runs of a picture paragraph other than its pictures' are
// formatted.
void _format_and_record(xml::Element& p, const LevelFormat& format, std::string_view kind, RecordText text,
                        double conf, std::vector<ChangeRecord>& changes, bool holds_image,
                        const docxutils::StyleMap* styles = nullptr, const docxutils::DocDefaults* defaults = nullptr);
// The same with `old` told by the caller, who took it before changing what the paragraph shows
// (its style).
void _format_and_record(xml::Element& p, const LevelFormat& format, std::string_view kind, RecordText text,
                        double conf, std::vector<ChangeRecord>& changes, bool holds_image, SharedText old,
                        const docxutils::StyleMap* styles = nullptr, const docxutils::DocDefaults* defaults = nullptr);

}  // namespace vlm::headings_fix
