#include "vlm_app/core/headings_fix/change_record.hpp"

#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>

namespace vlm::headings_fix {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    // One table for the process: records outlive the run that made them, and runs may overlap.
    // A text no record holds any more is dropped from the table when it has grown twice over.
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<const std::string>, std::less<>> held;
    static std::size_t prune_at = 64;
    const std::lock_guard lock(mutex);
    auto it = held.find(text);
    if (it != held.end()) {
        text_ = it->second.lock();
        if (text_) return;
    }
    text_ = std::make_shared<const std::string>(text);
    if (it != held.end()) {
        it->second = text_;
        return;
    }
    if (held.size() >= prune_at) {
        std::erase_if(held, [](const auto& entry) { return entry.second.expired(); });
        prune_at = std::max<std::size_t>(64, 2 * held.size());
    }
    held.emplace(std::string(text), text_);
}

const std::string& SharedText::empty_text() {
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

const ChangeRecord::Extra& ChangeRecord::no_extra() {
    static const Extra none;
    return none;
}

ChangeRecord::Extra& ChangeRecord::set_extra() {
    if (!extra_.p) extra_.p = std::make_unique<Extra>();
    return *extra_.p;
}

std::string _record_text(const xml::Element& p, std::size_t n) { return text::left(text::strip_view(_text_of(p)), n); }

ChangeRecord _change_record(std::string_view kind, std::string text, SharedText old, SharedText new_, double conf,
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

void _format_and_record(xml::Element& p, const LevelFormat& format, std::string_view kind, std::string text,
                        double conf, std::vector<ChangeRecord>& changes) {
    SharedText old = _current_fmt(p);
    // A sentence holding a formula or a picture: those keep their own formatting.
    if (_has_image(&p))
        _format_own_runs(p, format.written);
    else
        _format_runs(p, format.written);
    _set_para_format(p, format.written);
    changes.push_back(_change_record(kind, std::move(text), std::move(old), format.summary, conf, &p));
}

}  // namespace vlm::headings_fix
