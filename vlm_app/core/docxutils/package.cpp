#include "vlm_app/core/docxutils/package.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

namespace vlm::docxutils {

LoadedPackage load(const std::string& path) {
    LoadedPackage pkg;
    pkg.zip = std::make_unique<zip::Archive>(path);
    pkg.root = _read_zip_xml(*pkg.zip, "word/document.xml");
    if (!pkg.root) throw Error("文档缺少 word/document.xml，不是有效的 Word 文档：" + path);
    return pkg;
}

std::unique_ptr<xml::Element> _read_zip_xml(const zip::Archive& z, const std::string& name) {
    auto data = z.read(name);
    if (!data) return nullptr;
    try {
        return xml::parse(*data);
    } catch (const Error& e) {
        throw Error(name + "：" + e.what());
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
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + xml::serialize(root, opts);
}

void PartReplacements::set(const std::string& name, std::string content) {
    for (auto& [k, v] : items_) {
        if (k == name) {
            v = std::move(content);
            return;
        }
    }
    items_.emplace_back(name, std::move(content));
}

bool PartReplacements::contains(const std::string& name) const { return get(name) != nullptr; }

const std::string* PartReplacements::get(const std::string& name) const {
    for (const auto& [k, v] : items_)
        if (k == name) return &v;
    return nullptr;
}

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements) {
    reg_ns();
    // Writing onto the source would lose it; the copy always goes to another file.
    if (fileio::same_file(src_zip_path, dst_path))
        throw Error("输出文件不能与源文档相同：" + dst_path);
    zip::write_copy(src_zip_path, dst_path, replacements.items());
}

void write_docx(const std::string& src_zip_path, const std::string& dst_path, const std::string& new_document_xml) {
    PartReplacements m;
    m.set("word/document.xml", new_document_xml);
    write_docx_files(src_zip_path, dst_path, m);
}

}  // namespace vlm::docxutils
