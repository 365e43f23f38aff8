/*
 * Turns JSON text into an ordered tree, and trees back into text in two notations: a JSON layout
 * and the literals of Python. Reading feeds the library's parser events to a builder that hangs
 * each value on the innermost open container; when the builder stops early it leaves a reason,
 * which parse turns into an exception. Writing is done by two recursive walks that append to one
 * output string. The look-ups at the end return references, to a member or to a shared static
 * value, so a missing key costs neither a copy nor an exception.
 */
#include "vlm_app/platform/json.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/numfmt.hpp"
#include "vlm_app/platform/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vlm::json {
namespace {

void write_string(std::string& out, const std::string& raw) {
    const std::string s = text::sanitize_utf8(raw);
    out.push_back('"');
    // The bytes must be unsigned: as signed chars, those of a multi-byte character would be
    // negative, pass the c < 0x20 test and be escaped one by one.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

// The non-finite values are caught first because numfmt::repr spells them in lower case (nan,
// inf); the spellings here are those of Python's json module.
std::string real_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    return numfmt::repr(d);
}

// `depth` counts the containers around `v`, so children are indented by depth + 1 and the closing
// bracket by depth. {"a":[1]} with indent 2 puts "a" after 2 spaces and 1 after 4; with indent -1
// it becomes {"a": [1]}.
void write_value(std::string& out, const Json& v, int indent, int depth) {
    auto newline = [&](int d) {
        // Only a negative indent gives one line; indent 0 still breaks lines, with no spaces after
        // the break.
        if (indent < 0) return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(indent * d), ' ');
    };
    switch (v.type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer: out += std::to_string(v.get<long long>()); break;
        // Unsigned values have their own case because those above the long long range, such as
        // 18446744073709551615, would turn negative through the signed one.
        case Json::value_t::number_unsigned: out += std::to_string(v.get<unsigned long long>()); break;
        case Json::value_t::number_float: out += real_text(v.get<double>()); break;
        case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            // Without this early exit an empty array would be split over two lines in the indented
            // layout.
            if (v.empty()) {
                out += "[]";
                break;
            }
            out.push_back('[');
            bool first = true;
            for (const auto& item : v) {
                // The space after the comma belongs to the one-line layout alone; before a line
                // break it would be left as a trailing blank.
                if (!first) out += indent < 0 ? ", " : ",";
                first = false;
                newline(depth + 1);
                write_value(out, item, indent, depth + 1);
            }
            newline(depth);
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                break;
            }
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += indent < 0 ? ", " : ",";
                first = false;
                newline(depth + 1);
                write_string(out, it.key());
                out += ": ";
                write_value(out, it.value(), indent, depth + 1);
            }
            newline(depth);
            out.push_back('}');
            break;
        }
        // Binary and discarded values end here, as they have no JSON text form.
        default: out += "null"; break;
    }
}

// Works on the bytes as they are: unlike write_string it does not pass them through sanitize_utf8,
// and bytes from 0x80 up are copied unchanged.
void py_repr_string(std::string& out, const std::string& s) {
    // A Python literal picks single quotes unless the text holds one and no double quote.
    bool has_single = s.find('\'') != std::string::npos;
    bool has_double = s.find('"') != std::string::npos;
    // The text it's is written "it's" without an escape; a text with both kinds of quote gets
    // single quotes, and its own single quotes are escaped below.
    char q = (has_single && !has_double) ? '"' : '\'';
    out.push_back(q);
    for (unsigned char c : s) {
        if (c == static_cast<unsigned char>(q) || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back(q);
}

// Uses one line at any depth. Reals go straight to numfmt::repr, so the non-finite ones come out
// as nan and inf here, not as in write_value. Empty containers need no case of their own, since
// the loop adds nothing between the brackets.
void py_repr(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: out += "None"; break;
        case Json::value_t::boolean: out += v.get<bool>() ? "True" : "False"; break;
        case Json::value_t::number_integer: out += std::to_string(v.get<long long>()); break;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<unsigned long long>()); break;
        case Json::value_t::number_float: out += numfmt::repr(v.get<double>()); break;
        case Json::value_t::string: py_repr_string(out, v.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ", ";
                first = false;
                py_repr(out, item);
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                py_repr_string(out, it.key());
                out += ": ";
                py_repr(out, it.value());
            }
            out.push_back('}');
            break;
        }
        default: out += "None"; break;
    }
}

}  // namespace

bool truthy(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return v.get<bool>();
        case Json::value_t::number_integer: return v.get<long long>() != 0;
        case Json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
        // -0.0 compares equal to 0.0 and is false; NaN differs from every number and is true.
        case Json::value_t::number_float: return v.get<double>() != 0.0;
        case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !v.empty();
        default: return false;
    }
}

// Only a string at the top loses its quotes: "a" gives a, while ["a"] gives ['a'].
std::string to_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    std::string out;
    py_repr(out, v);
    return out;
}

std::string repr(const Json& v) {
    std::string out;
    py_repr(out, v);
    return out;
}

std::string dump(const Json& v, int indent) {
    std::string out;
    write_value(out, v, indent, 0);
    return out;
}

namespace {

// Builds the tree from parser events, so that each key costs one hashed look-up: the ordered
// object's own insert searches every key before it, which makes a large object quadratic.
// Duplicate keys keep their first position and take the last value, as the ordered object does.
class TreeBuilder {
public:
    explicit TreeBuilder(int max_depth) : max_depth_(max_depth) {}

    // A callback that returns false makes sax_parse give up; the reason is set here first, so that
    // parse can choose the exception.
    enum class Stop { none, too_deep, too_many_keys, syntax };
    Json root;
    Stop stop = Stop::none;
    std::size_t error_at = 0;  // characters read when the syntax broke, the failing one included

    // The value events hand their value to place, whose result is the address where it was stored
    // and so not null: a scalar does not end the parse.
    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool v) { return place(v) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return place(v) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return place(v) != nullptr; }
    bool number_float(Json::number_float_t v, const std::string&) { return place(v) != nullptr; }
    bool string(std::string& v) { return place(std::move(v)) != nullptr; }
    bool binary(Json::binary_t& v) { return place(std::move(v)) != nullptr; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    // The parser sends a key only inside an object, so the top of the stack exists and is an
    // object.
    bool key(std::string& k) {
        Open& o = stack_.back();
        // The ordered object derives from a vector of pairs. Appending through that base skips the
        // object's own search for an equal key, which the hashed index has already made.
        auto& items = static_cast<Json::object_t::Container&>(*o.value->get_ptr<Json::object_t*>());
        // The index stores positions, not addresses, because the vector may move its items as it
        // grows. In {"a":1,"b":2,"a":3} the third key finds position 0, so the 3 replaces the 1
        // and the result is {"a":3,"b":2}.
        auto [at, fresh] = o.keys.try_emplace(k, items.size());
        if (fresh) {
            // Tested for new keys alone: an object that holds exactly MAX_OBJECT_KEYS keys may
            // still repeat one of them.
            if (items.size() >= MAX_OBJECT_KEYS) {
                stop = Stop::too_many_keys;
                return false;
            }
            items.emplace_back(std::move(k), nullptr);
        }
        // Taken after the append, which may have moved the items; the next value event writes
        // through it.
        slot_ = &items[at->second].second;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        stop = Stop::syntax;
        error_at = position;
        return false;
    }

private:
    struct Open {
        Json* value;
        std::unordered_map<std::string, std::size_t> keys;  // objects only
    };
    // A container's address stays fixed while it is open: its parent grows only after it closes.
    std::vector<Open> stack_;
    // A nested object overwrites it, but the outer object's next value comes after a key event
    // that sets it again.
    Json* slot_ = nullptr;  // the value of the key just read
    int max_depth_;

    // Stores a value where the events so far put it: as the root when nothing is open, at the end
    // of an open array, or in the slot of the last key. The returned address lets open keep hold
    // of a new container.
    template <class V>
    Json* place(V&& v) {
        if (stack_.empty()) {
            root = Json(std::forward<V>(v));
            return &root;
        }
        Json* top = stack_.back().value;
        if (top->is_array()) {
            auto& items = top->get_ref<Json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *slot_ = Json(std::forward<V>(v));
        return slot_;
    }
    bool open(Json empty) {
        // The stack holds the containers already open, so with max_depth 2 the text [[1]] passes
        // and the third bracket of [[[1]]] stops the parse.
        if (static_cast<int>(stack_.size()) >= max_depth_) {
            stop = Stop::too_deep;
            return false;
        }
        // Placed before the push, because place takes the top of the stack as the parent.
        Json* v = place(std::move(empty));
        stack_.push_back({v, {}});
        return true;
    }
    bool close() {
        // The finished container already sits in the tree; only the bookkeeping for it goes.
        stack_.pop_back();
        return true;
    }
};

// "第 2 行第 1 列" of the character at byte `offset` (the end of the text for a text cut short);
// columns count characters, as an editor shows them.
std::string line_and_column(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            // Continuation bytes (10xxxxxx) are passed over, so a three-byte character adds one
            // column.
            ++column;
        }
    }
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列";
}

}  // namespace

// The base is initialised before the member, so `problem_` is still whole when the message is
// built and is moved from only afterwards.
ParseError::ParseError(std::string problem_) : Error("JSON 格式错误（" + problem_ + "）"), problem(std::move(problem_)) {}

Json parse(const std::string& text, int max_depth) {
    TreeBuilder b(max_depth);
    // sax_parse also demands the end of the text after the value, so trailing characters count as
    // a syntax error.
    if (Json::sax_parse(text, &b)) return std::move(b.root);
    switch (b.stop) {
        // TooDeep is a ParseError too, so a caller that tells them apart has to catch it first.
        case TreeBuilder::Stop::too_deep: throw TooDeep("嵌套过深");
        case TreeBuilder::Stop::too_many_keys:
            throw ParseError("一个对象的键超过 " + std::to_string(MAX_OBJECT_KEYS) + " 个");
        // The count includes the failing character, so one less is its offset; a count of 0 stays
        // at the start.
        default: throw ParseError(line_and_column(text, b.error_at ? b.error_at - 1 : 0));
    }
}

// The reference points into `obj` or to the static null, so it must not outlive `obj` or a change
// to it. A stored null and a missing key look the same to the caller.
const Json& get(const Json& obj, const std::string& key) {
    static const Json null_value;
    if (!obj.is_object()) return null_value;
    auto it = obj.find(key);
    return it == obj.end() ? null_value : *it;
}

const Json& empty_object() {
    // A default-made Json is null, so the object type has to be asked for.
    static const Json empty = Json::object();
    return empty;
}

}  // namespace vlm::json
