/*
 * Opens Word packages as zip archives, parses their XML parts on demand, and writes copies in
 * which chosen parts are replaced. LoadedPackage carries the open archive, the main tree, a cache
 * of other part trees and a set of names already known to parse; load, part and check_copyable
 * fill these so that later steps can reuse them. PartReplacements holds each new part either as
 * bytes or as a producer that runs when the content is wanted. The write functions register
 * namespace prefixes, compare the two paths, check the XML parts that are not replaced, and only
 * then start the copy, so a refused source leaves no output behind.
 */
#include "vlm_app/core/docxutils/package.hpp"

#include "vlm_app/platform/cpus.hpp"
#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"
#include "vlm_app/platform/opc.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>

namespace vlm::docxutils {

namespace {

// Word 97-2003 documents and templates are OLE compound files, not zip packages.
constexpr unsigned char kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

bool is_compound_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[sizeof kCompoundFileSignature] = {};
    // A file shorter than eight bytes fails this read and counts as not compound, which leaves the
    // zip reader to report on it.
    if (!in.read(head, sizeof head)) return false;
    return std::memcmp(head, kCompoundFileSignature, sizeof head) == 0;
}

}  // namespace

std::unique_ptr<zip::Archive> open_package(const std::string& path) {
    if (fileio::is_regular_file(path) && is_compound_file(path))
        throw Error("旧版 Word 文件（.doc/.dot），请先另存为 .docx：" + path);
    return std::make_unique<zip::Archive>(path);
}

LoadedPackage load(const std::string& path) { return load(open_loaded(path)); }

// The result has a null root until load takes it over; part() already works on it, since that
// needs only the archive.
LoadedPackage open_loaded(const std::string& path) {
    LoadedPackage pkg;
    pkg.zip = open_package(path);
    return pkg;
}

// Takes the package by value, so a caller must move its own in; when this throws, that package and
// its open archive are gone.
LoadedPackage load(LoadedPackage pkg) {
    pkg.root = _read_zip_xml(*pkg.zip, "word/document.xml");
    if (!pkg.root) throw Error("文档缺少 word/document.xml，不是有效的 Word 文档：" + pkg.zip->path());
    // Having just parsed, the main part need not be parsed again when check_copyable walks the
    // archive.
    pkg.checked_.insert("word/document.xml");
    return pkg;
}

// Although const, this may add to parts_, so a first request for a part counts as a write when
// threads share the package.
const xml::Element* LoadedPackage::part(const std::string& name) const {
    // A stored null is a hit too: a part the archive lacks is looked up there once and then
    // answered from the map.
    if (auto it = parts_.find(name); it != parts_.end()) return it->second.get();
    // A part that fails to parse is not kept: the next ask reports it again.
    std::unique_ptr<xml::Element> root = zip ? _read_zip_xml(*zip, name) : nullptr;
    return parts_.emplace(name, std::move(root)).first->second.get();
}

// The previous tree is destroyed here, so pointers that part() gave out earlier for this name must
// no longer be used. The archive keeps its old entry: a written copy changes only through
// PartReplacements.
void LoadedPackage::replace_part(const std::string& name, std::unique_ptr<xml::Element> tree) {
    parts_[name] = std::move(tree);
}

std::unique_ptr<xml::Element> LoadedPackage::part_copy(const std::string& name) const {
    const xml::Element* root = part(name);
    return root ? root->deep_copy() : nullptr;
}

namespace {

// A part's tree, null when there is no such entry. A part is read quickly (a long one on two
// processors); one that does not come out whole that way is read again by the parse whose
// ParseError says what is wrong with it. `head` takes the text's first bytes.
std::unique_ptr<xml::Element> parse_entry(const zip::Archive& z, const std::string& name, std::string* head = nullptr) {
    const auto entry = std::find_if(z.entries().begin(), z.entries().end(), [&](const zip::EntryInfo& e) { return e.name == name; });
    if (entry == z.entries().end()) return nullptr;
    constexpr std::size_t kHead = 256;
    {
        // The enclosing block destroys the quick parser, and whatever it still holds, before the
        // second parse starts.
        xml::QuickParser quick(entry->size);
        const bool read = z.read_pieces(name, [&](std::string_view piece) {
            // Pieces may be cut anywhere, so the head is filled across them: with pieces of 100
            // bytes it takes 100, 100 and then 56. Only this first pass fills it, which leaves it
            // usable even when both parses fail.
            if (head && head->size() < kHead) head->append(piece.substr(0, kHead - head->size()));
            quick.feed(piece);
        });
        if (!read) return nullptr;
        if (std::unique_ptr<xml::Element> root = quick.finish()) return root;
    }
    xml::PieceParser parser;
    if (!z.read_pieces(name, [&](std::string_view piece) { parser.feed(piece); })) return nullptr;
    return parser.finish();
}

}  // namespace

std::unique_ptr<xml::Element> _read_zip_xml(const zip::Archive& z, const std::string& name) {
    try {
        return parse_entry(z, name);
    } catch (const xml::ParseError& e) {
        // The parser knows only the position of the damage; the part and package names are added
        // here, where both are known.
        throw Error("文档部件 " + name + " 已损坏（" + e.where() + "）：" + z.path());
    }
}

void reg_ns() {
    xml::register_namespace("w", W);
    xml::register_namespace("wp", WP);
    xml::register_namespace("a", A);
    xml::register_namespace("pic", PIC);
}

std::string to_doc_xml(const xml::Element& root, const xml::WriteOptions& opts) {
    reg_ns();
    return opc::XML_DECL + "\n" + xml::serialize(root, opts);
}

void write_doc_xml(const xml::Element& root, const zip::Sink& sink, const xml::WriteOptions& opts) {
    reg_ns();
    xml::serialize_to(root, sink, opc::XML_DECL + "\n", opts);
}

// Returns the entry of that name, adding an empty one at the end if there is none. The reference
// lasts only until the next new name, as growing the vector may move its entries.
zip::Content& PartReplacements::slot(const std::string& name) {
    for (zip::Content& c : items_)
        if (c.name == name) return c;
    return items_.emplace_back(zip::Content{name, {}, {}});
}

void PartReplacements::set(const std::string& name, std::string content) {
    zip::Content& c = slot(name);
    c.bytes = std::move(content);
    // A producer left from an earlier set_tree or set_produced would win over the bytes, since get
    // and text look at it first.
    c.produce = nullptr;
}

void PartReplacements::set_tree(const std::string& name, const xml::Element& root,
                                std::shared_ptr<const xml::Additions> additions) {
    zip::Content& c = slot(name);
    c.bytes.clear();
    // The tree is captured by reference but the additions by shared ownership, so only the tree's
    // lifetime is left to the caller. Changes made to the tree before the write show up in the
    // output.
    c.produce = [&root, additions = std::move(additions)](const zip::Sink& sink) {
        write_doc_xml(root, sink, xml::WriteOptions{{}, additions.get()});
    };
}

// The producer may run more than once, for text() and again for the write, so it must hand over
// the full content each time.
void PartReplacements::set_produced(const std::string& name, std::function<void(const zip::Sink&)> produce) {
    zip::Content& c = slot(name);
    c.bytes.clear();
    c.produce = std::move(produce);
}

bool PartReplacements::contains(const std::string& name) const {
    return std::any_of(items_.begin(), items_.end(), [&](const zip::Content& c) { return c.name == name; });
}

const std::string* PartReplacements::get(const std::string& name) const {
    // A part set to empty text gives a pointer to an empty string, not null. The pointer holds
    // until the replacements next change.
    for (const zip::Content& c : items_)
        if (c.name == name) return c.produce ? nullptr : &c.bytes;
    return nullptr;
}

std::optional<std::string> PartReplacements::text(const std::string& name) const {
    for (const zip::Content& c : items_) {
        if (c.name != name) continue;
        if (!c.produce) return c.bytes;
        std::string out;
        c.produce([&](std::string_view piece) { out += piece; });
        return out;
    }
    return std::nullopt;
}

namespace {

// Parts a word processor parses: an XML part that does not parse makes the whole copy unopenable.
bool is_xml_part(const std::string& name) {
    // Only the name's ASCII letters are lowered, so `tail` must be given in lower case;
    // "word/Styles.XML" then matches ".xml".
    auto ends = [&](std::string_view tail) {
        if (name.size() < tail.size()) return false;
        for (std::size_t i = 0; i < tail.size(); ++i) {
            const char c = name[name.size() - tail.size() + i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != tail[i]) return false;
        }
        return true;
    };
    return ends(".xml") || ends(".rels");
}

// The encoding the part's XML declaration names, lower-cased; empty when it names none.
std::string declared_encoding(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    if (!head.starts_with("<?xml")) return "";
    // Cutting at "?>" keeps the word "encoding" in later content from being taken for the
    // declaration's. If the head ends first, find gives npos and all of it is searched.
    head = head.substr(0, head.find("?>"));
    const std::size_t at = head.find("encoding");
    if (at == std::string_view::npos) return "";
    std::size_t q = head.find_first_of("\"'", at);
    // "?" stands for a declaration that cannot be read; being neither empty nor "utf-8", it makes
    // check_parts refuse the part.
    if (q == std::string_view::npos) return "?";
    const std::size_t end = head.find(head[q], q + 1);
    if (end == std::string_view::npos) return "?";
    // For encoding="UTF-8", q is at the opening quote and end at the matching one, so the five
    // characters between them are taken and lowered to "utf-8".
    std::string enc(head.substr(q + 1, end - q - 1));
    for (char& c : enc)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return enc;
}

}  // namespace

namespace {

// Refuses as check_copyable does; `found` is handed each part that parses, with its tree.
template <class Skip, class Found>
void check_parts(const zip::Archive& z, const PartReplacements& replacements, Skip&& skip, Found&& found) {
    for (const zip::EntryInfo& e : z.entries()) {
        if (!is_xml_part(e.name) || replacements.contains(e.name) || skip(e.name)) continue;
        std::string head;
        std::unique_ptr<xml::Element> tree;
        try {
            // A parse error leaves the tree null, so damaged and unreadable parts both end in the
            // one refusal below, which names the part and the package.
            tree = parse_entry(z, e.name, &head);
        } catch (const xml::ParseError&) {
        }
        // The parse reads every part as UTF-8; a word processor takes the declaration at its
        // word and refuses the whole package for an encoding it does not know.
        const std::string enc = declared_encoding(head);
        const bool ok = tree && (enc.empty() || enc == "utf-8");
        if (!ok) throw Error("输入文件的 " + e.name + " 已损坏，无法写出可打开的副本：" + z.path());
        found(e.name, std::move(tree));
    }
}

}  // namespace

void check_copyable(const zip::Archive& z, const PartReplacements& replacements,
                    const std::vector<std::string>& already_read) {
    check_parts(
        z, replacements,
        [&](const std::string& name) {
            return std::find(already_read.begin(), already_read.end(), name) != already_read.end();
        },
        [](const std::string&, std::unique_ptr<xml::Element>) {});
}

void LoadedPackage::check_copyable(const PartReplacements& replacements, const std::vector<std::string>& already_read,
                                   const std::function<bool(const std::string&)>& keep) {
    check_parts(
        *zip, replacements,
        [&](const std::string& name) {
            // Parts read through part() alone are not in checked_, so they are parsed again here
            // unless the caller lists them in already_read.
            return checked_.count(name) ||
                   std::find(already_read.begin(), already_read.end(), name) != already_read.end();
        },
        [&](const std::string& name, std::unique_ptr<xml::Element> tree) {
            // Names are recorded one by one, so parts passed before a refusal stay recorded. A
            // recorded part is skipped by later calls, and a `keep` given only then is not asked
            // about it.
            checked_.insert(name);
            // A tree already in parts_ stays, since callers may hold pointers into it or
            // replace_part may have put it there.
            if (keep && keep(name) && !parts_.count(name)) parts_.emplace(name, std::move(tree));
        });
}

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements) {
    reg_ns();
    // Writing onto the source would lose it; the copy always goes to another file.
    if (fileio::same_file(src_zip_path, dst_path))
        throw Error("输出文件不能与源文档相同：" + dst_path);
    // This archive is a temporary that is closed at the end of the statement; the copy then opens
    // the source again by its path.
    check_copyable(*open_package(src_zip_path), replacements);
    zip::write_copy(src_zip_path, dst_path, replacements.items());
}

void write_docx_files(LoadedPackage& src, const std::string& dst_path, const PartReplacements& replacements,
                      const std::function<void()>& beside) {
    reg_ns();
    if (fileio::same_file(src.zip->path(), dst_path)) throw Error("输出文件不能与源文档相同：" + dst_path);
    src.check_copyable(replacements);
    // The package changes no more from here on, so `beside` may read it while the copy is written.
    std::thread worker;
    if (beside && usable_cpus() > 1) {
        try {
            // If no thread can be started, worker stays unjoinable and `beside` runs after the
            // copy, just as with one processor.
            worker = std::thread(beside);
        } catch (const std::system_error&) {
        }
    }
    try {
        zip::write_copy(*src.zip, dst_path, replacements.items());
    } catch (...) {
        // Destroying a joinable thread ends the process, so the worker is waited for before the
        // error travels on. Without a worker, a failed copy means `beside` does not run at all.
        if (worker.joinable()) worker.join();
        throw;
    }
    if (worker.joinable()) worker.join();
    else if (beside) beside();
}

void write_docx(const std::string& src_zip_path, const std::string& dst_path, const std::string& new_document_xml) {
    PartReplacements m;
    m.set("word/document.xml", new_document_xml);
    write_docx_files(src_zip_path, dst_path, m);
}

}  // namespace vlm::docxutils
