/*
 * Builds the records of a fix run and writes the wanted format into the paragraphs they describe.
 * _format_and_record reads what a paragraph looks like now, lets _write_format change it, and
 * appends a record holding the old state and the new summary; the reading must come first, since
 * the write destroys what it reports. The texts of a record avoid needless copies: SharedText
 * keeps one counted copy of equal texts in a table under a mutex, and RecordText either views text
 * in a pinned tree or owns its bytes.
 */
#include "vlm_app/core/headings_fix/change_record.hpp"

#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/needs_fix.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/text.hpp"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>

namespace vlm::headings_fix {

// The texts held, by their own text. One table for the process: records outlive the run that
// made them, and runs may overlap. It is never destroyed, since records in static storage may go
// after it.
struct SharedText::Table {
    std::mutex mutex;
    // Each key is a view of the text inside its own Held, so an entry is valid only while that
    // object exists.
    std::map<std::string_view, Held*, std::less<>> by_text;
};

SharedText::Table& SharedText::table() {
    static Table* const t = new Table;
    return *t;
}

SharedText::SharedText(std::string_view text) {
    Table& t = table();
    // Covers both the lookup and the count, so that another thread dropping the last holder cannot
    // delete the entry in between.
    const std::lock_guard lock(t.mutex);
    if (auto it = t.by_text.find(text); it != t.by_text.end()) {
        held_ = it->second;
    } else {
        auto made = std::make_unique<Held>(Held{std::string(text)});
        // The key is taken from the new object and not from the argument, whose characters may go
        // after the call. Ownership is released only once the entry is in, so a throwing insert
        // leaks nothing.
        t.by_text.emplace(made->text, made.get());
        held_ = made.release();
    }
    ++held_->holders;
}

SharedText::SharedText(const SharedText& other) : held_(other.held_) {
    if (!held_) return;
    // The other object is itself a holder, so the text cannot vanish before the lock is taken;
    // only the count needs guarding.
    const std::lock_guard lock(table().mutex);
    ++held_->holders;
}

SharedText& SharedText::operator=(const SharedText& other) {
    // The new text gains its holder before the old one loses its own, which keeps self-assignment
    // correct. The old text is released when `copy` goes, after the lock of the copying has been
    // given back.
    SharedText copy(other);
    std::swap(held_, copy.held_);
    return *this;
}

SharedText::~SharedText() {
    if (!held_) return;
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    if (--held_->holders) return;
    // Must come before the delete, because the key being compared and removed is a view of that
    // text.
    t.by_text.erase(held_->text);
    delete held_;
}

const std::string& SharedText::empty_text() {
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

// With a pin the text is only viewed, so it must lie in the tree the pin keeps alive. Without one
// the bytes are copied.
RecordText::RecordText(std::string_view s, xml::TreePin pin) : pin_(std::move(pin)) {
    if (pin_)
        view_as(s);
    else
        copy(s);
}

void RecordText::copy(std::string_view s) {
    if (s.empty()) return;
    // No terminating zero is stored, so the pointer is of use only together with the length.
    char* own = new char[s.size()];
    std::memcpy(own, s.data(), s.size());
    p_ = own;
    n_ = s.size();
}

std::ostream& operator<<(std::ostream& out, const RecordText& t) { return out << t.view(); }

const ChangeRecord::Extra& ChangeRecord::no_extra() {
    static const Extra none;
    return none;
}

ChangeRecord::Extra& ChangeRecord::set_extra() {
    if (!extra_.p) extra_.p = std::make_unique<Extra>();
    return *extra_.p;
}

// Trimmed before it is cut, so that leading blanks do not use up the n characters.
std::string _record_text(const xml::Element& p, std::size_t n) { return text::left(text::strip_view(_text_of(p)), n); }

ChangeRecord _change_record(std::string_view kind, RecordText text, SharedText old, SharedText new_, double conf,
                            xml::Element* para) {
    ChangeRecord c;
    c.kind = kind;
    c.text = std::move(text);
    c.old = std::move(old);
    c.new_ = std::move(new_);
    c.conf = conf;
    c._para = para;
    return c;
}

void _write_format(xml::Element& p, const WrittenFormat& format, bool holds_image, const docxutils::StyleMap* styles,
                   const docxutils::DocDefaults* defaults) {
    // A sentence holding a formula or a picture: those keep their own formatting.
    if (holds_image)
        _format_own_runs(p, format);
    else
        _format_runs(p, format);
    _set_para_format(p, format);
    _undo_shown_indent(p, format, styles, defaults);
}

void _format_and_record(xml::Element& p, const LevelFormat& format, std::string_view kind, RecordText text,
                        double conf, std::vector<ChangeRecord>& changes, bool holds_image,
                        const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults) {
    // What differs is read before the paragraph is written. A paragraph that departs only where
    // nothing shows is written all the same, with no record.
    if (const WrittenFormat seen = _seen_format(p, format.written, styles, defaults);
        seen != format.written && !_para_needs_fix(p, seen, styles, defaults)) {
        _write_format(p, format.written, holds_image, styles, defaults);
        return;
    }
    // Read before the write, after which the paragraph would no longer show these differences.
    // _current_fmt below is an argument of the call and so is evaluated before the write too.
    std::string differs = _format_differences(p, format.written, styles, defaults);
    _format_and_record(p, format, kind, std::move(text), conf, changes, holds_image, _current_fmt(p, styles, defaults),
                       styles, defaults);
    // The last record is the one the call above has just appended. An empty text is not stored,
    // which spares the record an Extra of its own.
    if (!differs.empty()) changes.back().set_extra().differs = std::move(differs);
}

void _format_and_record(xml::Element& p, const LevelFormat& format, std::string_view kind, RecordText text,
                        double conf, std::vector<ChangeRecord>& changes, bool holds_image, SharedText old,
                        const docxutils::StyleMap* styles, const docxutils::DocDefaults* defaults) {
    _write_format(p, format.written, holds_image, styles, defaults);
    changes.push_back(_change_record(kind, std::move(text), std::move(old), format.summary, conf, &p));
}

}  // namespace vlm::headings_fix
