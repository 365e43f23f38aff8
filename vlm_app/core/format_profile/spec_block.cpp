// The comment-derived spec block of a template profile, and laying one spec over another.
#include "vlm_app/core/format_profile/comment_rules.hpp"

#include "vlm_app/platform/errors.hpp"

namespace vlm::format_profile {

// Null specs are accepted and give a block with a count of 0 and an empty cats map; any other
// non-object throws before anything is built.
Json _build_spec(const CommentSpecs& comment_specs) {
    if (!comment_specs.is_null() && !comment_specs.is_object())
        throw Error("模板批注规范格式错误：应为对象。");
    const Json& cats_in = json::get(comment_specs, "cats");
    if (!cats_in.is_null() && !cats_in.is_object())
        throw Error("模板批注规范格式错误：cats 应为对象。");
    const Json cats = cats_in.is_null() ? Json::object() : cats_in;
    // Tests presence, not value: a count that is present but null is kept as null, and only an
    // absent one becomes 0.
    const bool has_count = comment_specs.is_object() && comment_specs.contains("count");

    Json block = Json::object();
    block["authoritative_source"] = "comments";
    block["comment_count"] = has_count ? comment_specs["count"] : Json(0);
    block["note"] = "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。";
    block["page"] = json::get(comment_specs, "page");
    block["cats"] = cats;
    // These categories are copied out of cats, so each stands twice in the block and a later edit
    // to one copy does not reach the other.
    for (auto key : _spec_cat_keys) {
        const std::string k(key);
        block[k] = json::get(cats, k);
    }
    return block;
}

// Shallow merge in which over wins: {sz: 12, bold: true} under {sz: 14, bold: null} gives {sz: 14,
// bold: true}. A nested map is replaced whole.
LevelSpec _merge_specs(const Json& base, const Json& over) {
    if ((!base.is_null() && !base.is_object()) || (!over.is_null() && !over.is_object()))
        throw Error("格式规范格式错误：应为对象。");
    Json out = base.is_object() ? base : Json::object();
    if (over.is_object())
        for (auto it = over.begin(); it != over.end(); ++it)
            if (!it.value().is_null()) out[it.key()] = it.value();
    return out;
}

}  // namespace vlm::format_profile
