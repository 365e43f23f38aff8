#pragma once
// Element tree over Expat. Names in a namespace are "{uri}local"; text and tail hold the
// character data before the first child and after the element's end tag. A tree parsed from text
// remembers the namespace declarations of that text, which writing reuses.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::xml {

struct NsDecl {
    std::string prefix;  // "" for a default namespace
    std::string uri;
};

struct ParseLimits {
    std::size_t max_bytes = std::size_t(512) << 20;
    std::size_t max_depth = 4096;
    std::size_t max_elements = 20'000'000;
};

class Element {
public:
    explicit Element(std::string tag = {}) : tag(std::move(tag)) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    std::string tag;
    std::vector<std::pair<std::string, std::string>> attrib;  // in source order, then set order
    std::string text;
    std::string tail;

    // Attribute value, none when absent.
    std::optional<std::string> get(std::string_view name) const;
    std::string get_or(std::string_view name, std::string_view dflt) const;
    bool has(std::string_view name) const;
    // Sets an attribute, keeping its position when it exists.
    void set(std::string_view name, std::string_view value);
    bool remove_attr(std::string_view name);

    Element* parent() const { return parent_; }
    const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
    std::size_t size() const { return children_.size(); }
    Element* child(std::size_t i) const { return children_[i].get(); }
    // Position among the parent's children, or -1.
    long index_in_parent() const;

    // First direct child with this name, or null.
    Element* find(std::string_view tag) const;
    std::vector<Element*> findall(std::string_view tag) const;
    // Self and all descendants depth first in document order; empty tag matches every element.
    std::vector<Element*> iter(std::string_view tag = {}) const;
    // Descendants only (self excluded).
    std::vector<Element*> descendants(std::string_view tag = {}) const;
    // First descendant (self excluded) with this name, or null.
    Element* find_desc(std::string_view tag) const;
    // Visits self and descendants in document order; return false from f to skip an element's subtree.
    void walk(const std::function<bool(Element&)>& f);
    // All text and tails beneath (itertext).
    std::string itertext() const;

    Element* append(std::unique_ptr<Element> e);
    Element* append(std::string tag) { return append(std::make_unique<Element>(std::move(tag))); }
    Element* insert(std::size_t pos, std::unique_ptr<Element> e);
    // Detaches a child and hands it back.
    std::unique_ptr<Element> take(Element* child);
    // Detaches and drops a child; false when it is not a child of this element.
    bool remove(Element* child);
    void clear_children();
    std::unique_ptr<Element> deep_copy() const;

    // Namespace declarations of the source text (root of a parsed tree only).
    std::vector<NsDecl> nsdecls;

private:
    Element* parent_ = nullptr;
    std::vector<std::unique_ptr<Element>> children_;
};

// Splits "{uri}local" into uri and local; no namespace gives an empty uri.
std::pair<std::string_view, std::string_view> split_name(std::string_view qname);
std::string qname(std::string_view uri, std::string_view local);

// Parses UTF-8 XML text. Invalid UTF-8, malformed XML, DOCTYPE entity declarations and external
// entities are rejected with vlm::Error.
std::unique_ptr<Element> parse(std::string_view text, const ParseLimits& limits = {});

// The process-wide prefix registry used for namespaces a source did not declare.
void register_namespace(const std::string& prefix, const std::string& uri);
std::vector<NsDecl> registered_namespaces();

struct WriteOptions {
    // Overrides the registry for this call: namespace to use as the default (empty prefix).
    std::string default_ns;
};

// Serialises the tree: the source's declarations are repeated on the root with their prefixes,
// other namespaces take registered or generated prefixes, non-ASCII characters stay as themselves.
std::string serialize(const Element& root, const WriteOptions& opts = {});

std::string escape_text(std::string_view s);
std::string escape_attr(std::string_view s);

}  // namespace vlm::xml
