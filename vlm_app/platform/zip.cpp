#include "vlm_app/platform/zip.hpp"

#include "vlm_app/platform/cpus.hpp"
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
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

namespace vlm::zip {
namespace {

// What a libzip error code says about the archive, or about its entry `part` when one is named.
std::string problem(int code, const std::string& part = "") {
    const std::string who = part.empty() ? "" : part + " ";
    const std::string subject = part.empty() ? "压缩包" : part + " ";
    switch (code) {
        case ZIP_ER_CRC: return "压缩包已损坏：" + who + "校验和不符";
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA: return "压缩包已损坏：" + who + "压缩数据有误";
        case ZIP_ER_EOF: return "压缩包已损坏：" + who + "数据不完整";
        case ZIP_ER_INCONS: return part.empty() ? "压缩包已损坏：目录与内容不一致" : "压缩包已损坏：" + who + "与目录不一致";
        case ZIP_ER_EXISTS: return "压缩包已损坏：有重名的部件";
        // The file was there when it was opened: what is missing is data its directory points to.
        case ZIP_ER_NOENT: return part.empty() ? "压缩包已损坏：目录指向的数据不存在" : "压缩包已损坏：找不到 " + part + " 的数据";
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

std::mutex counts_mutex;
ReadCounts* counts_now = nullptr;

void count_open(const std::string& path) {
    std::lock_guard lock(counts_mutex);
    if (counts_now) ++counts_now->opened[path];
}

void count_read(const std::string& path, const std::string& name) {
    std::lock_guard lock(counts_mutex);
    if (counts_now) ++counts_now->read[path][name];
}

}  // namespace

void count_reads(ReadCounts* counts) {
    std::lock_guard lock(counts_mutex);
    counts_now = counts;
}

Archive::Archive(const std::string& path, const Limits& limits) : path_(path), limits_(limits) {
    if (!fileio::is_regular_file(path)) throw Error("文件不存在或无法读取：" + path);
    int err = 0;
    za_.reset(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za_) damaged(path, problem(err));
    count_open(path);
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

void Archive::close() {
    std::lock_guard lock(use_);
    za_.reset();
}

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
        std::lock_guard lock(use_);
        if (!za_) throw Error("压缩包已关闭：" + path_);
        count_read(path_, name);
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
    std::lock_guard lock(use_);
    if (!za_) throw Error("压缩包已关闭：" + path_);
    const std::string& name = index < entries_.size() ? entries_[index].name : path_;
    if (data) count_read(path_, name);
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
    // The blocks' forms in order, kept apart: one growing text would be held twice as it moves.
    std::vector<std::string> data;
    zip_uint64_t comp_size = 0;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    std::size_t piece = 0, pos = 0;  // where libzip reads next
    zip_error_t error;
    // While the last blocks may still be deflating.
    std::unique_ptr<DeflatePipe> pipe;
    Deflated() { zip_error_init(&error); }
    ~Deflated();
    Deflated(const Deflated&) = delete;
    Deflated& operator=(const Deflated&) = delete;

    // Deflates what `produce` hands over; `fail` throws the writer's error. The workers may still
    // be deflating the last blocks when it returns: settle() waits for them.
    template <class Fail>
    void deflate(const std::function<void(const Sink&)>& produce, Fail fail);
    // Waits until the entry is deflated; false when zlib refused the stream, an error of a
    // worker's own rethrown.
    bool settle();
    // The same wait, for libzip's calls, which cannot take an exception: its outcome is settle()'s.
    void wait() noexcept;

    static zip_int64_t callback(void* ud, void* buf, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* d = static_cast<Deflated*>(ud);
        switch (cmd) {
            case ZIP_SOURCE_OPEN:
                d->wait();
                d->piece = d->pos = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                zip_uint64_t n = 0;
                while (n < len && d->piece < d->data.size()) {
                    const std::string& p = d->data[d->piece];
                    const std::size_t k = static_cast<std::size_t>(std::min<zip_uint64_t>(len - n, p.size() - d->pos));
                    std::memcpy(static_cast<char*>(buf) + n, p.data() + d->pos, k);
                    n += k;
                    d->pos += k;
                    if (d->pos == p.size()) {
                        ++d->piece;
                        d->pos = 0;
                    }
                }
                return static_cast<zip_int64_t>(n);
            }
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                d->wait();
                auto* st = static_cast<zip_stat_t*>(buf);
                zip_stat_init(st);
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
                st->size = d->size;
                st->comp_size = d->comp_size;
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

// One deflate stream of zlib's, made again for each block it is given.
class BlockDeflater {
public:
    BlockDeflater() = default;
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;
    ~BlockDeflater() {
        if (open_) deflateEnd(&zs_);
    }
    // Appends the raw deflate form of `input` to `out`, back-references reaching into `dict`, the
    // text just before it; the last block ends the stream, the others end on a byte boundary so
    // that the next block's form follows them. False when zlib refuses.
    bool deflate(std::string_view dict, std::string_view input, bool last, std::string& out) {
        if (!open_) {
            if (deflateInit2(&zs_, static_cast<int>(kDeflateLevel), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
                Z_OK)
                return false;
            open_ = true;
        } else if (deflateReset(&zs_) != Z_OK) {
            return false;
        }
        if (!dict.empty() && deflateSetDictionary(&zs_, reinterpret_cast<const Bytef*>(dict.data()),
                                                  static_cast<uInt>(dict.size())) != Z_OK)
            return false;
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        zs_.avail_in = static_cast<uInt>(input.size());
        // A block's form mostly fits the room at once; the room is made once, not cleared per block.
        if (!room_) room_ = std::make_unique<char[]>(kRoom);
        int rc;
        do {
            zs_.next_out = reinterpret_cast<Bytef*>(room_.get());
            zs_.avail_out = static_cast<uInt>(kRoom);
            rc = ::deflate(&zs_, last ? Z_FINISH : Z_SYNC_FLUSH);
            if (rc == Z_STREAM_ERROR) return false;
            out.append(room_.get(), kRoom - zs_.avail_out);
        } while (zs_.avail_out == 0);
        // A flush asked again with no room left may find nothing more to give: no error.
        return (last ? rc == Z_STREAM_END : rc == Z_OK || rc == Z_BUF_ERROR) && zs_.avail_in == 0;
    }

private:
    static constexpr std::size_t kRoom = std::size_t(16) << 10;
    z_stream zs_{};
    bool open_ = false;
    std::unique_ptr<char[]> room_;
};

// Deflates an entry on worker threads while its producer goes on. The text is cut into blocks
// of a fixed size, each deflated on its own with the 16 KiB before it as its dictionary, and the
// blocks' forms are joined in order into one stream, as a parallel gzip does. A dictionary of the
// whole window would find hardly more (the entries are XML that repeats itself closely) and
// costs a tenth more deflate work, searched through at every block's start. Blocks are cut by
// size alone, so an entry's bytes do not depend on the threads or on how the text was handed
// over. Only a few blocks are held at once; the workers may finish the stream while later
// entries are made.
class DeflatePipe {
public:
    explicit DeflatePipe(Deflated& d) : d_(d), max_workers_(std::min(usable_cpus(), kMaxWorkers)) {
        filling_.reserve(kBlock);
    }
    DeflatePipe(const DeflatePipe&) = delete;
    DeflatePipe& operator=(const DeflatePipe&) = delete;
    // A producer that threw leaves the workers to be stopped here.
    ~DeflatePipe() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        join();
    }

    // False once the stream failed; an error of a worker's own is thrown here.
    bool put(std::string_view piece) {
        while (!piece.empty()) {
            const std::size_t n = std::min(piece.size(), kBlock - filling_.size());
            filling_.append(piece.data(), n);
            piece.remove_prefix(n);
            if (filling_.size() == kBlock && !hand_over(false)) return false;
        }
        return true;
    }
    // Hands over the last block, which the workers finish on their own; false when zlib refused
    // the stream so far.
    bool close() {
        if (!hand_over(true)) return false;
        std::string().swap(filling_);
        std::string().swap(dict_);
        return true;
    }
    // Waits for the workers to finish the stream.
    void wait() noexcept {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return (closed_ && queue_.empty() && busy_ == 0) || failed_ || error_; });
        lock.unlock();
        join();
    }
    // What the workers came to: false when zlib refused the stream, a worker's own error rethrown.
    bool outcome() {
        std::lock_guard<std::mutex> lock(m_);
        if (error_) std::rethrow_exception(error_);
        return !failed_;
    }

private:
    static constexpr std::size_t kBlock = std::size_t(128) << 10;
    static constexpr std::size_t kDict = std::size_t(16) << 10;
    static constexpr unsigned kMaxWorkers = 4;

    struct Job {
        std::size_t seq;
        std::string dict, input;
        bool last;
    };
    struct Done {
        std::string out;
        uLong crc;
        std::size_t size;
        bool ok;
    };

    // Queues the block being filled, with the text before it; waits while enough blocks are
    // under way.
    bool hand_over(bool last) {
        Job job{next_seq_++, dict_, {}, last};
        // The next block's dictionary is the end of this one, which is full.
        if (!last) dict_.assign(filling_, kBlock - kDict, kDict);
        job.input = std::move(filling_);
        filling_ = std::string();
        if (!last) filling_.reserve(kBlock);
        std::unique_lock<std::mutex> lock(m_);
        if (workers_.size() < std::min<std::size_t>(max_workers_, next_seq_) && !start_worker()) {
            // No thread to be had: the producer deflates the block itself.
            lock.unlock();
            Done done = run_job(inline_, job);
            lock.lock();
            finish_job(job.seq, std::move(done));
        } else {
            queue_.push_back(std::move(job));
            cv_.notify_all();
        }
        if (last) closed_ = true;
        cv_.wait(lock, [&] { return last || next_seq_ - emitted_ <= max_workers_ + 1 || failed_ || error_; });
        if (failed_ || error_) {
            lock.unlock();
            return outcome();
        }
        return true;
    }

    bool start_worker() {
        try {
            workers_.emplace_back([this] { run(); });
            return true;
        } catch (const std::system_error&) {
            return !workers_.empty();
        }
    }

    static Done run_job(BlockDeflater& z, const Job& job) {
        Done done{{}, crc32(0L, Z_NULL, 0), job.input.size(), true};
        if (!job.input.empty())
            done.crc = crc32(done.crc, reinterpret_cast<const Bytef*>(job.input.data()),
                             static_cast<uInt>(job.input.size()));
        done.ok = z.deflate(job.dict, job.input, job.last, done.out);
        return done;
    }

    // Under the lock: the blocks done so far join the entry in their order.
    void finish_job(std::size_t seq, Done done) {
        if (!done.ok) {
            failed_ = true;
            cv_.notify_all();
            return;
        }
        done_.emplace(seq, std::move(done));
        for (auto it = done_.find(emitted_); it != done_.end(); it = done_.find(emitted_)) {
            d_.comp_size += it->second.out.size();
            if (!it->second.out.empty()) d_.data.push_back(std::move(it->second.out));
            const z_off_t size = static_cast<z_off_t>(it->second.size);
            d_.crc = static_cast<zip_uint32_t>(crc32_combine(d_.crc, it->second.crc, size));
            d_.size += it->second.size;
            done_.erase(it);
            ++emitted_;
        }
        cv_.notify_all();
    }

    void run() {
        BlockDeflater z;
        bool busy = false;
        try {
            while (true) {
                Job job;
                {
                    std::unique_lock<std::mutex> lock(m_);
                    cv_.wait(lock, [&] { return !queue_.empty() || closed_ || stop_ || failed_ || error_; });
                    if (stop_ || failed_ || error_ || queue_.empty()) return;
                    job = std::move(queue_.front());
                    queue_.pop_front();
                    ++busy_;
                    busy = true;
                }
                Done done = run_job(z, job);
                std::lock_guard<std::mutex> lock(m_);
                --busy_;
                busy = false;
                finish_job(job.seq, std::move(done));
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(m_);
                if (busy) --busy_;
                error_ = std::current_exception();
            }
            cv_.notify_all();
        }
    }

    void join() noexcept {
        std::vector<std::thread> ws;
        {
            std::lock_guard<std::mutex> lock(m_);
            ws.swap(workers_);
        }
        for (std::thread& w : ws)
            if (w.joinable()) w.join();
    }

    Deflated& d_;
    const unsigned max_workers_;
    std::string filling_, dict_;
    std::size_t next_seq_ = 0, emitted_ = 0, busy_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    std::map<std::size_t, Done> done_;
    bool closed_ = false, stop_ = false, failed_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
    BlockDeflater inline_;
};

Deflated::~Deflated() {
    // The workers stop before the entry they write to goes.
    pipe.reset();
    zip_error_fini(&error);
}

template <class Fail>
void Deflated::deflate(const std::function<void(const Sink&)>& produce, Fail fail) {
    pipe = std::make_unique<DeflatePipe>(*this);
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

// Builds an archive for `dst` with `build`; an error on the way names the temporary file the
// writer could not remove.
template <class Build>
void build_archive(const std::string& dst, Build&& build) {
    Writer w;
    try {
        open_writer(w, dst);
        build(w);
        w.finish();
    } catch (const Error& e) {
        w.za.reset();
        const std::string left = w.file ? w.file->abandon() : "";
        if (left.empty()) throw;
        throw Error(e.what() + left);
    }
}

}  // namespace

void write_copy(const std::string& src, const std::string& dst, const std::vector<Content>& replacements,
                const Limits& limits) {
    fileio::refuse_overwrite(dst, {src});
    write_copy(Archive(src, limits), dst, replacements);
}

void write_copy(const Archive& in, const std::string& dst, const std::vector<Content>& replacements) {
    fileio::refuse_overwrite(dst, {in.path()});
    std::lock_guard lock(in.use_);
    if (!in.za_) throw Error("压缩包已关闭：" + in.path());
    auto* sza = static_cast<zip_t*>(in.za_.get());
    // What the run read before is not counted against the copy's bound.
    std::size_t total = 0;

    // Contents must outlive the writer, and stay where they are: libzip reads the buffers when it
    // closes the archive.
    std::vector<std::string> contents;
    build_archive(dst, [&](Writer& w) {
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
                read_entry(sza, e.index, in.path(), e.name, in.limits_, total, nullptr);
                idx = w.add_copy(e.name, sza, e.index);
            } else {
                count_read(in.path(), e.name);
                read_entry(sza, e.index, in.path(), e.name, in.limits_, total, &contents.emplace_back());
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
    });
}

void write_new(const std::string& dst, const std::vector<std::pair<std::string, std::string>>& entries) {
    build_archive(dst, [&](Writer& w) {
        for (const auto& [k, v] : entries) {
            zip_int64_t idx = w.add(k, v);
            zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, kDeflateLevel);
        }
    });
}

void write_new_produced(const std::string& dst, const std::vector<Content>& entries) {
    build_archive(dst, [&](Writer& w) {
        for (const Content& c : entries) {
            zip_int64_t idx = w.add(c);
            zip_set_file_compression(w.za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, kDeflateLevel);
        }
    });
}

}  // namespace vlm::zip
