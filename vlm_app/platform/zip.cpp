#include "vlm_app/platform/zip.hpp"

#include "vlm_app/platform/errors.hpp"
#include "vlm_app/platform/fileio.hpp"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace vlm::zip {
namespace {

// What a libzip error code says about the archive, or about its entry `part` when one is named.
std::string problem(int code, const std::string& part = "") {
    const std::string who = part.empty() ? "" : part + " ";
    const std::string subject = part.empty() ? "压缩包" : part;
    switch (code) {
        case ZIP_ER_CRC: return "压缩包已损坏：" + who + "校验和不符";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA: return "压缩包已损坏：" + who + "压缩数据有误";
        case ZIP_ER_EOF: return "压缩包已损坏：" + who + "数据不完整";
        case ZIP_ER_INCONS: return part.empty() ? "压缩包已损坏：目录与内容不一致" : "压缩包已损坏：" + who + "与目录不一致";
        case ZIP_ER_EXISTS: return "压缩包已损坏：有重名的部件";
        case ZIP_ER_NOENT: return part.empty() ? "找不到文件" : "压缩包已损坏：找不到 " + part + " 的数据";
        case ZIP_ER_NOZIP: return "不是 zip 压缩包";
        case ZIP_ER_MULTIDISK: return "分卷压缩包无法读取";
        case ZIP_ER_COMPNOTSUPP: return subject + "使用了不支持的压缩方式";
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD: return subject + "已加密";
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL: return "读取文件出错";
        case ZIP_ER_OPEN: return "无法打开文件";
        case ZIP_ER_MEMORY: return "内存不足";
        default: return "压缩包已损坏（错误码 " + std::to_string(code) + "）";
    }
}

int code_of(zip_error_t* err) { return zip_error_code_zip(err); }

[[noreturn]] void damaged(const std::string& path, const std::string& what) {
    throw Error("不是有效的 .docx 文件（" + what + "）：" + path);
}

std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

Error too_large_entry(const std::string& path, const std::string& name, const Limits& limits) {
    return Error("压缩包条目过大：" + name + "（解压后超过 " + mib(limits.max_entry_bytes) + "，不是正常的论文文档）：" + path);
}

Error too_large_package(const std::string& path, const std::string& name, const Limits& limits) {
    return Error("压缩包解压后的内容过大：读到 " + name + " 时已超过 " + mib(limits.max_total_bytes) +
                 "，不是正常的论文文档：" + path);
}

// Inflates an entry within the bounds, checking its size and checksum; the data is kept in `data`
// when one is given, else only checked.
void read_entry(zip_t* za, zip_uint64_t index, const std::string& path, const std::string& name,
                const Limits& limits, std::size_t& total, std::string* data, const Sink* sink = nullptr) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        damaged(path, problem(code_of(zip_get_error(za)), name));
    if (st.size > limits.max_entry_bytes) throw too_large_entry(path, name, limits);
    if (total + st.size > limits.max_total_bytes) throw too_large_package(path, name, limits);
    zip_file_t* f = zip_fopen_index(za, index, 0);
    if (!f) damaged(path, problem(code_of(zip_get_error(za)), name));
    // Kept data is inflated in place; past the declared size, and for data only checked, into a
    // scratch buffer.
    if (data) data->resize(static_cast<std::size_t>(st.size));
    std::uint64_t got = 0;
    char buf[65536];
    while (true) {
        const bool in_place = data && got < st.size;
        zip_int64_t n = in_place ? zip_fread(f, data->data() + got, st.size - got) : zip_fread(f, buf, sizeof buf);
        if (n < 0) {
            const int code = code_of(zip_file_get_error(f));
            zip_fclose(f);
            damaged(path, problem(code, name));
        }
        if (n == 0) break;
        // The declared size is within the bounds; an entry that inflates past it is damaged, and
        // is refused at once rather than inflated to the bound.
        if (static_cast<std::uint64_t>(n) > st.size - got) {
            zip_fclose(f);
            damaged(path, "压缩包已损坏：" + name + " 解压后比记录的大小 " + std::to_string(st.size) + " 字节更长");
        }
        if (sink && !in_place) {
            try {
                (*sink)(std::string_view(buf, static_cast<std::size_t>(n)));
            } catch (...) {
                zip_fclose(f);
                throw;
            }
        }
        got += static_cast<std::uint64_t>(n);
    }
    if (data) data->resize(static_cast<std::size_t>(got));
    int rc = zip_fclose(f);
    if (rc != 0) damaged(path, problem(rc, name));
    if ((st.valid & ZIP_STAT_SIZE) && got != st.size) damaged(path, problem(ZIP_ER_EOF, name));
    total += static_cast<std::size_t>(got);
}

}  // namespace

Archive::Archive(const std::string& path, const Limits& limits) : path_(path), limits_(limits) {
    if (!fileio::is_regular_file(path)) throw Error("文件不存在或无法读取：" + path);
    int err = 0;
    za_.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za_) damaged(path, problem(err));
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

bool Archive::read_pieces(const std::string& name, const Sink& sink) const {
    for (const auto& e : entries_) {
        if (e.name != name) continue;
        if (!za_) throw Error("压缩包已关闭：" + path_);
        read_entry(static_cast<zip_t*>(za_.get()), e.index, path_, name, limits_, total_read_, nullptr, &sink);
        return true;
    }
    return false;
}

std::string Archive::read_index(std::uint64_t index) const {
    std::string data;
    inflate_index(index, &data);
    return data;
}

void Archive::inflate_index(std::uint64_t index, std::string* data) const {
    if (!za_) throw Error("压缩包已关闭：" + path_);
    const std::string& name = index < entries_.size() ? entries_[index].name : path_;
    read_entry(static_cast<zip_t*>(za_.get()), index, path_, name, limits_, total_read_, data);
}

namespace {

struct Discard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
struct SourceFree {
    void operator()(zip_source_t* src) const { zip_source_free(src); }
};

// Zlib's default level, which libzip's own default (the best compression) is not.
constexpr zip_uint32_t kDeflateLevel = 6;

class DeflatePipe;

// A deflated entry made here: libzip copies its bytes under the sizes and checksum given.
struct Deflated {
    std::string data;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    zip_uint64_t pos = 0;
    zip_error_t error;
    // The stream stays where it is: zlib's state points back at it.
    z_stream zs{};
    bool zs_open = false;
    // While the last chunks may still be deflating.
    std::unique_ptr<DeflatePipe> pipe;
    Deflated() { zip_error_init(&error); }
    ~Deflated();
    Deflated(const Deflated&) = delete;
    Deflated& operator=(const Deflated&) = delete;

    // Deflates what `produce` hands over; `fail` throws the writer's error. The worker may still
    // be deflating the last chunks when it returns: settle() waits for it.
    template <class Fail>
    void deflate(const std::function<void(const Sink&)>& produce, Fail fail);
    // Waits until the entry is deflated; false when zlib refused the stream, an error of the
    // worker's own rethrown.
    bool settle();
    // The same wait, for libzip's calls, which cannot take an exception: its outcome is settle()'s.
    void wait() noexcept;
    // Adds a piece of the entry's text to the stream; false when zlib refuses the stream.
    bool take(z_stream& zs, std::string_view piece, int flush) {
        // Chunks are at most a few hundred kilobytes; uInt holds them. Zlib takes no data at all
        // as asking for the first checksum.
        if (!piece.empty())
            crc = static_cast<zip_uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(piece.data()),
                                                  static_cast<uInt>(piece.size())));
        size += piece.size();
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        zs.avail_in = static_cast<uInt>(piece.size());
        char out[65536];
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            if (::deflate(&zs, flush) == Z_STREAM_ERROR) return false;
            data.append(out, sizeof out - zs.avail_out);
        } while (zs.avail_out == 0);
        return true;
    }

    static zip_int64_t callback(void* ud, void* buf, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* d = static_cast<Deflated*>(ud);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                d->wait();
                d->pos = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_uint64_t n = std::min<zip_uint64_t>(len, d->data.size() - d->pos);
                std::memcpy(buf, d->data.data() + d->pos, static_cast<std::size_t>(n));
                d->pos += n;
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                d->wait();
                auto* st = static_cast<zip_stat_t*>(buf);
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
                st->size = d->size;
                st->comp_size = d->data.size();
                st->comp_method = ZIP_CM_DEFLATE;
                st->crc = d->crc;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&d->error, buf, len);
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

// Deflates an entry on a worker thread while its producer goes on: the producer fills chunks,
// which reach the worker in order through a small queue and come back empty to be filled again,
// so only a few chunks are held at once; the worker may finish the stream while later entries
// are made. Zlib's output does not depend on how the input is split
// between calls that do not flush, so the entry's bytes are those of one pass on one thread.
class DeflatePipe {
public:
    DeflatePipe(Deflated& d, z_stream& zs) : d_(d), zs_(zs) {
        filling_.reserve(kChunk + kChunk / 2);
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had: the producer deflates each chunk itself.
        }
    }
    DeflatePipe(const DeflatePipe&) = delete;
    DeflatePipe& operator=(const DeflatePipe&) = delete;
    // A producer that threw leaves the worker to be stopped here, before the stream is ended.
    ~DeflatePipe() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }

    // False once the stream failed; an error of the worker's own is thrown here.
    bool put(std::string_view piece) {
        filling_.append(piece);
        return filling_.size() < kChunk || hand_over();
    }
    // Hands over the last chunk and ends the stream, which the worker finishes on its own; false
    // when zlib refused it so far.
    bool close() {
        if (!filling_.empty() && !hand_over()) return false;
        if (!worker_.joinable()) {
            if (!d_.take(zs_, {}, Z_FINISH)) failed_ = true;
            return !failed_;
        }
        // No chunk is filled any more: the buffers go as the worker is done with them.
        std::string().swap(filling_);
        {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
            spare_.clear();
        }
        cv_.notify_all();
        return true;
    }
    // Waits for the worker to finish the stream.
    void wait() noexcept {
        if (worker_.joinable()) worker_.join();
    }
    // What the worker came to: false when zlib refused the stream, its own error rethrown.
    bool outcome() {
        std::lock_guard<std::mutex> lock(m_);
        if (error_) std::rethrow_exception(error_);
        return !failed_;
    }

private:
    // Producers hand over pieces of about 64 KiB, so a chunk is mostly one piece, and its room
    // holds a piece a little larger.
    static constexpr std::size_t kChunk = std::size_t(64) << 10;
    static constexpr std::size_t kQueued = 2;

    bool hand_over() {
        if (!worker_.joinable()) {
            if (!d_.take(zs_, filling_, Z_NO_FLUSH)) failed_ = true;
            filling_.clear();
            return !failed_;
        }
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return full_.size() < kQueued || failed_ || error_; });
        if (failed_ || error_) {
            lock.unlock();
            return outcome();
        }
        full_.push_back(std::move(filling_));
        filling_.clear();
        if (!spare_.empty()) {
            filling_ = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        cv_.notify_all();
        filling_.reserve(kChunk + kChunk / 2);
        return true;
    }

    void run() {
        try {
            std::string chunk;
            while (true) {
                {
                    std::unique_lock<std::mutex> lock(m_);
                    // The chunk just deflated goes back to the producer to be filled again.
                    if (closed_) {
                        std::string().swap(chunk);
                    } else if (chunk.capacity() > 0) {
                        chunk.clear();
                        spare_.push_back(std::move(chunk));
                        chunk = std::string();
                    }
                    cv_.wait(lock, [&] { return !full_.empty() || closed_ || stop_; });
                    if (stop_) return;
                    if (full_.empty()) break;  // closed, and every chunk deflated
                    chunk = std::move(full_.front());
                    full_.pop_front();
                }
                cv_.notify_all();  // room in the queue
                if (!d_.take(zs_, chunk, Z_NO_FLUSH)) {
                    fail_stream();
                    return;
                }
            }
            if (!d_.take(zs_, {}, Z_FINISH)) fail_stream();
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(m_);
                error_ = std::current_exception();
            }
            cv_.notify_all();
        }
    }

    void fail_stream() {
        {
            std::lock_guard<std::mutex> lock(m_);
            failed_ = true;
        }
        cv_.notify_all();
    }

    Deflated& d_;
    z_stream& zs_;
    std::string filling_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> full_;
    std::vector<std::string> spare_;
    bool closed_ = false, stop_ = false, failed_ = false;
    std::exception_ptr error_;
    std::thread worker_;
};

Deflated::~Deflated() {
    // The worker stops before the stream it uses is ended.
    pipe.reset();
    if (zs_open) deflateEnd(&zs);
    zip_error_fini(&error);
}

template <class Fail>
void Deflated::deflate(const std::function<void(const Sink&)>& produce, Fail fail) {
    if (deflateInit2(&zs, static_cast<int>(kDeflateLevel), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail();
    zs_open = true;
    crc = static_cast<zip_uint32_t>(crc32(0L, Z_NULL, 0));
    pipe = std::make_unique<DeflatePipe>(*this, zs);
    produce([&](std::string_view piece) {
        if (!pipe->put(piece)) fail();
    });
    if (!pipe->close()) fail();
}

void Deflated::wait() noexcept {
    if (pipe) pipe->wait();
}

bool Deflated::settle() {
    if (!pipe) return true;
    pipe->wait();
    const bool ok = pipe->outcome();
    // Its buffers are not needed any more.
    pipe.reset();
    return ok;
}

// The archive's own source when its target is a file renamed into place: libzip writes the
// archive into the temporary file as it closes, going back to complete each local header, so the
// archive is never held whole in memory. It reads as an empty archive, which the writer truncates.
struct FileTarget {
    int fd = -1;
    int write_errno = 0;  // of the first failed write, for the message write_output would give
    zip_error_t error;
    FileTarget() { zip_error_init(&error); }
    ~FileTarget() { zip_error_fini(&error); }
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    zip_int64_t failed(int code) {
        write_errno = errno;
        zip_error_set(&error, code, errno);
        return -1;
    }

    static zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* t = static_cast<FileTarget*>(ud);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:  // the temporary file is removed unless committed
            case ZIP_SOURCE_REMOVE:          // an archive without entries is an empty file
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &t->error);
                if (!st) return -1;
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE;
                st->size = 0;
                return sizeof(*st);
            }
            case ZIP_SOURCE_BEGIN_WRITE:
                if (::ftruncate(t->fd, 0) != 0 || ::lseek(t->fd, 0, SEEK_SET) != 0) return t->failed(ZIP_ER_WRITE);
                return 0;
            case ZIP_SOURCE_WRITE: {
                const char* p = static_cast<const char*>(data);
                zip_uint64_t left = len;
                while (left > 0) {
                    const ssize_t n = ::write(t->fd, p, static_cast<std::size_t>(left));
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        return t->failed(ZIP_ER_WRITE);
                    }
                    p += n;
                    left -= static_cast<zip_uint64_t>(n);
                }
                return static_cast<zip_int64_t>(len);
            }
            case ZIP_SOURCE_SEEK_WRITE: {
                auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &t->error);
                if (!args) return -1;
                if (::lseek(t->fd, static_cast<off_t>(args->offset), args->whence) < 0) return t->failed(ZIP_ER_SEEK);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: {
                const off_t at = ::lseek(t->fd, 0, SEEK_CUR);
                return at < 0 ? t->failed(ZIP_ER_TELL) : static_cast<zip_int64_t>(at);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&t->error, data, len);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                    ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                    ZIP_SOURCE_REMOVE, -1);
            default: zip_error_set(&t->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }
};

// Writes an archive to where fileio::write_output would put it: a regular file through a
// temporary file that finish() renames into place, a device or fifo from the archive built in
// memory. Discarded unless finish() succeeds.
struct Writer {
    // Produced entries and the target must outlive the archive: libzip reads and writes them when
    // it is closed.
    std::vector<std::pair<std::string, std::unique_ptr<Deflated>>> produced;
    std::unique_ptr<fileio::ReplacingFile> file;
    FileTarget target;
    std::unique_ptr<zip_t, Discard> za;
    std::unique_ptr<zip_source_t, SourceFree> out;
    std::string dst;
    [[noreturn]] void fail(const std::string& what) {
        std::string msg = "无法写入文件：" + dst + "（" + what + "：" + problem(code_of(zip_get_error(za.get()))) + "）";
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
    // Text a producer hands over, deflated as it comes; the archive takes the compressed bytes.
    zip_int64_t add_produced(const std::string& name, const std::function<void(const Sink&)>& produce) {
        produced.push_back({name, std::make_unique<Deflated>()});
        Deflated& d = *produced.back().second;
        d.deflate(produce, [&] { fail(name); });
        std::unique_ptr<zip_source_t, SourceFree> src(zip_source_function(za.get(), &Deflated::callback, &d));
        if (!src) fail(name);
        zip_int64_t idx = zip_file_add(za.get(), name.c_str(), src.get(), ZIP_FL_ENC_GUESS);
        if (idx < 0) fail(name);
        src.release();
        return idx;
    }
    zip_int64_t add(const Content& c) { return c.produce ? add_produced(c.name, c.produce) : add(c.name, c.bytes); }
    // Entry `index` of the open archive `from`, compressed as it is there.
    zip_int64_t add_copy(const std::string& name, zip_t* from, zip_uint64_t index) {
        std::unique_ptr<zip_source_t, SourceFree> src(zip_source_zip(za.get(), from, index, ZIP_FL_COMPRESSED, 0, -1));
        if (!src) fail(name);
        zip_int64_t idx = zip_file_add(za.get(), name.c_str(), src.get(), ZIP_FL_ENC_GUESS);
        if (idx < 0) fail(name);
        src.release();
        return idx;
    }
    void finish() {
        // An entry's last chunks may still be deflating while later entries are added.
        for (auto& [name, d] : produced)
            if (!d->settle()) fail(name);
        if (zip_close(za.get()) != 0) {
            if (file && target.write_errno != 0) {
                za.reset();
                file->fail(target.write_errno);
            }
            fail("生成压缩包");
        }
        za.release();  // zip_close freed it
        if (file) {
            file->commit();
            return;
        }
        zip_source_t* o = out.get();
        std::string bytes;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(o, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(o) != 0)
            throw Error("无法写入文件：" + dst + "（" + problem(code_of(zip_source_error(o))) + "）");
        bytes.resize(static_cast<std::size_t>(st.size));
        zip_int64_t n = zip_source_read(o, bytes.data(), bytes.size());
        zip_source_close(o);
        if (n != static_cast<zip_int64_t>(bytes.size()))
            throw Error("无法写入文件：" + dst + "（" + problem(code_of(zip_source_error(o))) + "）");
        fileio::write_output(dst, bytes);
    }
};

void open_writer(Writer& w, const std::string& dst) {
    w.dst = dst;
    // Refuses the target as write_output would, before anything is built.
    const bool in_place = fileio::written_in_place(dst);
    if (!in_place) {
        w.file = std::make_unique<fileio::ReplacingFile>(dst);
        w.target.fd = w.file->fd();
    }
    zip_error_t err;
    zip_error_init(&err);
    w.out.reset(in_place ? zip_source_buffer_create(nullptr, 0, 0, &err)
                         : zip_source_function_create(&FileTarget::callback, &w.target, &err));
    if (w.out) w.za.reset(zip_open_from_source(w.out.get(), ZIP_TRUNCATE, &err));
    if (!w.za) {
        std::string msg = "无法写入文件：" + dst + "（" + problem(code_of(&err)) + "）";
        zip_error_fini(&err);
        throw Error(msg);
    }
    zip_error_fini(&err);
    // The archive owns the source now; keep a reference to read the bytes after it is closed.
    zip_source_keep(w.out.get());
}

}  // namespace

void write_copy(const std::string& src, const std::string& dst, const std::vector<Content>& replacements,
                const Limits& limits) {
    fileio::refuse_overwrite(dst, {src});
    Archive in(src, limits);
    auto* sza = static_cast<zip_t*>(in.za_.get());

    Writer w;
    open_writer(w, dst);
    // Contents must outlive the writer, and stay where they are: libzip reads the buffers when it
    // closes the archive.
    std::vector<std::string> contents;
    contents.reserve(in.entries().size());
    std::set<std::string> written;
    for (const auto& e : in.entries()) {
        const Content* repl = nullptr;
        for (const Content& c : replacements)
            if (c.name == e.name) {
                repl = &c;
                break;
            }
        zip_int64_t idx = -1;
        if (repl) {
            // A replacement is the caller's and outlives the writer: it is not copied.
            idx = w.add(*repl);
        } else if (e.method == ZIP_CM_STORE || e.method == ZIP_CM_DEFLATE) {
            // An unchanged entry keeps its compressed bytes; it is still inflated once, to the
            // void, so that damaged data or a wrong checksum ends the copy as a read would.
            in.inflate_index(e.index, nullptr);
            idx = w.add_copy(e.name, sza, e.index);
        } else {
            contents.push_back(in.read_index(e.index));
            idx = w.add(e.name, contents.back());
        }
        auto di = static_cast<zip_uint64_t>(idx);
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(sza, e.index, 0, &st);
        if (st.valid & ZIP_STAT_MTIME) zip_file_set_mtime(w.za.get(), di, st.mtime, 0);
        zip_set_file_compression(w.za.get(), di, e.method == ZIP_CM_STORE ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 kDeflateLevel);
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
    for (const Content& c : replacements) {
        if (written.count(c.name)) continue;
        zip_int64_t idx = w.add(c);
        zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, kDeflateLevel);
        written.insert(c.name);
    }
    w.finish();
}

void write_new(const std::string& dst, const std::vector<std::pair<std::string, std::string>>& entries) {
    Writer w;
    open_writer(w, dst);
    for (const auto& [k, v] : entries) {
        zip_int64_t idx = w.add(k, v);
        zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, kDeflateLevel);
    }
    w.finish();
}

void write_new_produced(const std::string& dst, const std::vector<Content>& entries) {
    Writer w;
    open_writer(w, dst);
    for (const Content& c : entries) {
        zip_int64_t idx = w.add(c);
        zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, kDeflateLevel);
    }
    w.finish();
}

}  // namespace vlm::zip
