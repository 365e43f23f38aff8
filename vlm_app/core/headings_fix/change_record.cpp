#include "vlm_app/core/headings_fix/change_record.hpp"

#include "vlm_app/core/headings_fix/formatting.hpp"
#include "vlm_app/core/headings_fix/queries.hpp"
#include "vlm_app/core/headings_fix/summaries.hpp"
#include "vlm_app/platform/text.hpp"

namespace vlm::headings_fix {

std::string _record_text(const xml::Element& p, std::size_t n) { return text::left(text::strip_view(_text_of(p)), n); }

ChangeRecord _change_record(std::string_view kind, std::string text, std::string old, std::string new_, double conf,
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
    std::string old = _current_fmt(p);
    // A sentence holding a formula or a picture: those keep their own formatting.
    if (_has_image(&p))
        _format_own_runs(p, format.written);
    else
        _format_runs(p, format.written);
    _set_para_format(p, format.written);
    changes.push_back(_change_record(kind, std::move(text), std::move(old), format.summary, conf, &p));
}

}  // namespace vlm::headings_fix
