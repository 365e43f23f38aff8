#pragma once
// JSON values keep key order and integer vs real (nlohmann::ordered_json).
#include "vlm_app/platform/errors.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace vlm {

using Json = nlohmann::ordered_json;

namespace json {

// Truth of a value: null, "", 0, 0.0, false, {} and [] are false; everything else true.
bool truthy(const Json& v);
// Text of a value as a raw value prints: strings as themselves, reals in repr form,
// true/false/null as "True"/"False"/"None", containers in the repr of a map or list.
std::string to_text(const Json& v);
// repr of a value: strings quoted as a Python literal would be.
std::string repr(const Json& v);
// The writer's layout: indent 2 (or -1 for one line with ", " and ": "), non-ASCII as itself,
// control characters as \u00xx, reals in repr form.
std::string dump(const Json& v, int indent = 2);
// Far more keys than any object the system writes or reads (a profile's largest holds a few
// dozen); bounds the work of every later look-up into an object from an untrusted file.
constexpr std::size_t MAX_OBJECT_KEYS = 1000;
// Why a text is no JSON the readers take, in the words of the messages: where the syntax breaks
// ("第 2 行第 1 列") or what bound it passes. what() is the whole message.
struct ParseError : Error {
    explicit ParseError(std::string problem);
    std::string problem;
};
// Nesting deeper than `max_depth` containers.
struct TooDeep : ParseError {
    using ParseError::ParseError;
};
// Parses JSON text in time linear in its length; throws ParseError on malformed input and on an
// object with more than MAX_OBJECT_KEYS keys, and TooDeep on nesting deeper than `max_depth`.
Json parse(const std::string& text, int max_depth = 512);
// Object key lookup that gives null for a missing key or a non-object.
const Json& get(const Json& obj, const std::string& key);
// The one empty object, for a map that states nothing.
const Json& empty_object();
// The member `key` of `obj` when it is a non-empty object; the shared empty object when the
// member is unset (absent, or a value that tests false: null, {}, "", 0, false, []); otherwise
// calls `wrong_type`, which throws the caller's own error.
template <class WrongType>
const Json& object_member(const Json& obj, const std::string& key, WrongType&& wrong_type) {
    const Json& v = get(obj, key);
    if (!truthy(v)) return empty_object();
    if (!v.is_object()) {
        wrong_type();
        throw Error("JSON 成员 " + key + " 不是对象");
    }
    return v;
}
// Sets a key, keeping its position when it exists (ordered_json already does).
inline void set(Json& obj, const std::string& key, Json value) { obj[key] = std::move(value); }

}  // namespace json
}  // namespace vlm
