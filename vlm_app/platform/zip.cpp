#include "vlm_app/platform/zip.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <zip.h>

#include <set>

namespace vlm::zip {
namespace {

std::string open_error(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    return msg;
}

std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

Error too_large_entry(const std::string& name, const Limits& limits) {
    return Error("压缩包条目过大：" + name + "（解压后超过 " + mib(limits.max_entry_bytes) + "，不是正常的论文文档）");
}

Error too_large_package(const std::string& name, const Limits& limits) {
    return Error("压缩包解压后的内容过大：读到 " + name + " 时已超过 " + mib(limits.max_total_bytes) +
                 "，不是正常的论文文档");
}

std::string read_entry(zip_t* za, zip_uint64_t index, const std::string& name, const Limits& limits,
                       std::size_t& total) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw Error("无法读取压缩包条目：" + name);
    if (st.size > limits.max_entry_bytes) throw too_large_entry(name, limits);
    if (total + st.size > limits.max_total_bytes) throw too_large_package(name, limits);
    zip_file_t* f = zip_fopen_index(za, index, 0);
    if (!f) throw Error("无法读取压缩包条目：" + name + "（" + zip_strerror(za) + "）");
    std::string data;
    data.reserve(static_cast<std::size_t>(st.size));
    char buf[65536];
    while (true) {
        zip_int64_t n = zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            std::string msg = zip_file_strerror(f);
            zip_fclose(f);
            throw Error("压缩包条目已损坏：" + name + "（" + msg + "）");
        }
        if (n == 0) break;
        // The declared size is within the bounds; an entry that inflates past it is damaged, and
        // is refused at once rather than inflated to the bound.
        if (static_cast<std::uint64_t>(n) > st.size - data.size()) {
            zip_fclose(f);
            throw Error("压缩包条目已损坏：" + name + "（解压后比记录的大小 " + std::to_string(st.size) + " 字节更长）");
        }
        data.append(buf, static_cast<std::size_t>(n));
    }
    int rc = zip_fclose(f);
    if (rc != 0) throw Error("压缩包条目已损坏：" + name + "（" + open_error(rc) + "）");
    if ((st.valid & ZIP_STAT_SIZE) && data.size() != st.size) throw Error("压缩包条目已损坏：" + name);
    total += data.size();
    return data;
}

}  // namespace

Archive::Archive(const std::string& path, const Limits& limits) : path_(path), limits_(limits) {
    if (!fileio::is_regular_file(path)) throw Error("文件不存在或无法读取：" + path);
    int err = 0;
    za_.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (err == ZIP_ER_EXISTS) throw Error("不是有效的 .docx 文件（压缩包已损坏：有重名的部件）：" + path);
    if (!za_) throw Error("不是有效的 .docx 文件（无法作为 zip 打开）：" + path + "（" + open_error(err) + "）");
    auto* za = static_cast<zip_t*>(za_.get());
    zip_int64_t n = zip_get_num_entries(za, 0);
    if (n < 0 || static_cast<std::uint64_t>(n) > limits_.max_entries) throw Error("压缩包条目过多：" + path);
    entries_.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw Error("压缩包目录已损坏：" + path);
        EntryInfo e;
        e.name = st.name;
        e.index = static_cast<std::uint64_t>(i);
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.comp_size = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
        entries_.push_back(std::move(e));
    }
}

void Archive::Discard::operator()(void* za) const { zip_discard(static_cast<zip_t*>(za)); }

void Archive::close() { za_.reset(); }

bool Archive::has(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.name == name) return true;
    return false;
}

std::optional<std::string> Archive::read(const std::string& name) const {
    for (const auto& e : entries_)
        if (e.name == name) return read_index(e.index);
    return std::nullopt;
}

std::string Archive::read_index(std::uint64_t index) const {
    if (!za_) throw Error("压缩包已关闭：" + path_);
    const std::string& name = index < entries_.size() ? entries_[index].name : path_;
    return read_entry(static_cast<zip_t*>(za_.get()), index, name, limits_, total_read_);
}

namespace {

struct Discard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct SourceFree {
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};

// Builds the archive in memory; the bytes go to their target through fileio::write_output, which
// decides by what is at the path how it is written. Discarded unless finish() succeeds.
struct Writer {
    std::unique_ptr<zip_t, Discard> za;
    std::unique_ptr<zip_source_t, SourceFree> out;
    std::string dst;
    [[noreturn]] void fail(const std::string& what) {
        std::string msg = "无法写入文件：" + dst + "（" + what + "：" + zip_strerror(za.get()) + "）";
        za.reset();
        throw Error(msg);
    }
    zip_int64_t add(const std::string& name, const std::string& data) {
        std::unique_ptr<zip_source_t, SourceFree> src(zip_source_buffer(za.get(), data.data(), data.size(), 0));
        if (!src) fail(name);
        zip_int64_t idx = zip_file_add(za.get(), name.c_str(), src.get(), ZIP_FL_ENC_GUESS);
        if (idx < 0) fail(name);
        src.release();  // the archive owns it now
        return idx;
    }
    void finish() {
        if (zip_close(za.get()) != 0) fail("close");
        za.release();  // zip_close freed it
        zip_source_t* o = out.get();
        std::string bytes;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(o, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(o) != 0)
            throw Error("无法写入文件：" + dst + "（" + zip_error_strerror(zip_source_error(o)) + "）");
        bytes.resize(static_cast<std::size_t>(st.size));
        zip_int64_t n = zip_source_read(o, bytes.data(), bytes.size());
        zip_source_close(o);
        if (n != static_cast<zip_int64_t>(bytes.size()))
            throw Error("无法写入文件：" + dst + "（" + zip_error_strerror(zip_source_error(o)) + "）");
        fileio::write_output(dst, bytes);
    }
};

void open_writer(Writer& w, const std::string& dst) {
    w.dst = dst;
    fileio::check_output(dst);
    zip_error_t err;
    zip_error_init(&err);
    w.out.reset(zip_source_buffer_create(nullptr, 0, 0, &err));
    if (w.out) w.za.reset(zip_open_from_source(w.out.get(), ZIP_TRUNCATE, &err));
    if (!w.za) {
        std::string msg = "无法写入文件：" + dst + "（" + zip_error_strerror(&err) + "）";
        zip_error_fini(&err);
        throw Error(msg);
    }
    zip_error_fini(&err);
    // The archive owns the source now; keep a reference to read the bytes after it is closed.
    zip_source_keep(w.out.get());
}

}  // namespace

void write_copy(const std::string& src, const std::string& dst,
                const std::vector<std::pair<std::string, std::string>>& replacements, const Limits& limits) {
    fileio::refuse_overwrite(dst, {src});
    Archive in(src, limits);
    auto* sza = static_cast<zip_t*>(in.za_.get());

    Writer w;
    open_writer(w, dst);
    // Contents must outlive the writer: libzip reads the buffers when it closes the archive.
    std::vector<std::string> contents;
    contents.reserve(in.entries().size());
    std::set<std::string> written;
    for (const auto& e : in.entries()) {
        const std::string* repl = nullptr;
        for (const auto& [k, v] : replacements)
            if (k == e.name) {
                repl = &v;
                break;
            }
        // A replacement is the caller's and outlives the writer: it is not copied.
        if (!repl) {
            contents.push_back(in.read_index(e.index));
            repl = &contents.back();
        }
        zip_int64_t idx = w.add(e.name, *repl);
        auto di = static_cast<zip_uint64_t>(idx);
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(sza, e.index, 0, &st);
        if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(w.za.get(), di, st.mtime, 0);
        zip_set_file_compression(w.za.get(), di, e.method == ZIP_CM_STORE ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(sza, e.index, 0, &opsys, &attr) == 0)
            zip_file_set_external_attributes(w.za.get(), di, 0, opsys, attr);
        for (zip_flags_t where : {zip_flags_t(ZIP_FL_LOCAL), zip_flags_t(ZIP_FL_CENTRAL)}) {
            zip_int16_t n = zip_file_extra_fields_count(sza, e.index, where);
            for (zip_int16_t k = 0; k < n; ++k) {
                zip_uint16_t id = 0, len = 0;
                const zip_uint8_t* data =
                    zip_file_extra_field_get(sza, e.index, static_cast<zip_uint16_t>(k), &id, &len, where);
                // Fields libzip manages itself (zip64, unicode names) are refused here; that is fine.
                if (data) zip_file_extra_field_set(w.za.get(), di, id, ZIP_EXTRA_FIELD_NEW, data, len, where);
            }
        }
        zip_uint32_t clen = 0;
        const char* comment = zip_file_get_comment(sza, e.index, &clen, ZIP_FL_ENC_RAW);
        if (comment && clen) zip_file_set_comment(w.za.get(), di, comment, static_cast<zip_uint16_t>(clen), 0);
        written.insert(e.name);
    }
    for (const auto& [k, v] : replacements) {
        if (written.count(k)) continue;
        zip_int64_t idx = w.add(k, v);
        zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
        written.insert(k);
    }
    w.finish();
}

void write_new(const std::string& dst, const std::vector<std::pair<std::string, std::string>>& entries) {
    Writer w;
    open_writer(w, dst);
    for (const auto& [k, v] : entries) {
        zip_int64_t idx = w.add(k, v);
        zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0);
    }
    w.finish();
}

}  // namespace vlm::zip
