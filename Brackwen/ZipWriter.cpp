/*
 * Writes a zip archive from a CompressPlan. Each source is cut into DeflateJobs: an entry of up to
 * 1 MiB, or any non-regular file, becomes one job whose sizes go in the local header. Larger files
 * become 256 KiB blocks, each primed with the previous block's tail, with sizes in a data
 * descriptor. Jobs go to a DeflatePool in batches. emit writes their results in the order the jobs
 * were made, pairing each with the front of units_. After the last job, the central directory and
 * end records are appended and the output is flushed and closed.
 */
#include "Brackwen/ZipWriter.h"

#include "Brackwen/OutputWriter.h"
#include "Brackwen/ParallelDeflate.h"
#include "Brackwen/ZODArchiverError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace Brackwen {

namespace {

using VoidResult = Foundation::Result<Foundation::Void, Foundation::ErrorPtr>;

// Entries up to this size need no data descriptor, because their CRC and sizes are known when the
// local header is written.
constexpr size_t kWholeEntry = 1 << 20; // up to this, one job and sizes in the local header
constexpr size_t kBlock = 256 * 1024;   // the blocks of larger entries
constexpr size_t kSample = 64 * 1024;   // what decides whether a large entry is stored
constexpr size_t kBatchEntries = 512;
constexpr size_t kOutputChunk = 1 << 20;
// kMax32 is the saturated 32-bit value that tells readers to look in the zip64 fields.
constexpr uint32_t kMax32 = 0xffffffffu;
// A deflated entry can outgrow its input a little: past this, an entry
// whose final size is unknown gets zip64 sizes.
constexpr uint64_t kZip64Entry = 0xff000000u;

constexpr uint16_t kMethodStore = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kFlagDescriptor = 1 << 3;
constexpr uint16_t kFlagUtf8 = 1 << 11;
// The high byte 3 marks a Unix host, which lets readers take the mode from the external
// attributes; the low byte is the spec version times ten.
constexpr uint16_t kMadeByUnix = (3 << 8) | 30;

// Appends little-endian integers to a byte vector; u32 and u64 are built from two halves, low half
// first.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t>& out) : out_(out) {}
    Bytes& u16(uint32_t v)
    {
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    Bytes& raw(const void* p, size_t n)
    {
        auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
        return *this;
    }

private:
    std::vector<uint8_t>& out_;
};

struct DosTime {
    uint16_t time = 0;
    uint16_t date = (1 << 5) | 1; // 1980-01-01, the earliest there is
};

// tm_year counts from 1900, so 80 is the first DOS year. Years before it fall back to the default,
// and years after 207 clamp to the last value. Seconds are stored halved: 45 s becomes 22, which
// is 44 s.
DosTime dosTime(time_t t)
{
    struct tm tm {};
    DosTime d;
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80)
        return d;
    if (tm.tm_year > 207) // the last there is: 2107-12-31 23:59:58
        return {uint16_t((23 << 11) | (59 << 5) | 29), uint16_t((127 << 9) | (12 << 5) | 31)};
    d.date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    d.time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return d;
}

struct Entry {
    std::string name;
    mode_t mode = 0;
    int64_t mtime = 0;
    uint32_t uid = 0, gid = 0;
    uint16_t method = kMethodStore;
    bool descriptor = false; // sizes follow the data
    bool zip64 = false;      // zip64 sizes in the local header and the descriptor
    // Shared with each of this entry's jobs as crcOnly. It is settled before a job is queued and
    // read again in emit to choose between the job's input and output.
    std::shared_ptr<std::atomic<bool>> stored;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
};

// One per job, queued in job order: which entry the job belongs to, and whether it is that entry's
// first and/or last block.
struct Unit {
    size_t entry;
    bool first;
    bool last;
};

bool needsUtf8Flag(const std::string& name)
{
    // Pure-ASCII names get no UTF-8 flag; any byte of 0x80 or above sets it.
    return std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) >= 0x80; });
}

// The extended timestamp field holds a signed 32-bit time, so later or earlier times are clamped.
// For example, 2^31 becomes INT32_MAX.
int32_t unixTime(int64_t t) { return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)); }

Foundation::ErrorPtr outputError(int err)
{
    // ENOSPC and EDQUOT both report a full disk; every other errno becomes a generic write failure
    // carrying strerror's text.
    int64_t code = (err == ENOSPC || err == EDQUOT) ? ZODArchiverErrorDiskFull : ZODArchiverErrorCannotWrite;
    return ZODArchiverMakeError(code, {{ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
}

// Used when read hits end of file before the size fstat gave, meaning the file shrank between stat
// and read.
Foundation::ErrorPtr changedWhileRead(const std::string& path)
{
    return ZODArchiverMakeError(ZODArchiverErrorSourceNotReadable,
                                {{Foundation::NSFilePathErrorKey, path},
                                 {ZODArchiverUnderlyingMessageKey, std::string("file changed while being read")}});
}

class ZipWriter {
public:
    ZipWriter(int fd, const StreamCompression& compression, const WriterControl& control)
        : writer_(fd), pool_(compression.threads), level_(deflateLevelFor(compression.level)), control_(control)
    {
    }

    // Order matters: all jobs are queued, the partly filled last batch is submitted, every pending
    // batch is drained and written, and only then do the central directory and end records follow,
    // since they need every entry's final CRC, sizes and offset.
    VoidResult run(const CompressPlan& plan)
    {
        entries_.reserve(plan.entries.size());
        for (const auto& source : plan.entries) {
            if (cancelled())
                return VoidResult::failure(ZODArchiverMakeError(ZODArchiverErrorCancelled));
            if (auto error = addEntry(source))
                return VoidResult::failure(std::move(error));
        }
        submitBatch();
        while (pool_.pending() > 0) {
            if (cancelled())
                return VoidResult::failure(ZODArchiverMakeError(ZODArchiverErrorCancelled));
            if (auto error = emit(*pool_.takeNext()))
                return VoidResult::failure(std::move(error));
        }
        writeCentralDirectory();
        // errno here is whatever the failed push or close left.
        if (!flush() || !writer_.close())
            return VoidResult::failure(outputError(errno));
        return VoidResult::success({});
    }

private:
    bool cancelled() const { return control_.isCancelled && control_.isCancelled(); }

    Foundation::ErrorPtr addEntry(const CompressSource& source)
    {
        Entry e;
        struct stat st;
        OpenedSource opened;
        if (auto error = openSource(source, st, opened))
            return error;
        const mode_t type = st.st_mode & S_IFMT;
        const int fd = opened.fd();

        e.name = source.entryName;
        // Directory entries always end in '/', which is how readers tell them apart from empty
        // files.
        if (type == S_IFDIR && (e.name.empty() || e.name.back() != '/'))
            e.name += '/';
        // Keeps the permission, setuid, setgid and sticky bits together with the file type, which
        // the central directory shifts into the upper 16 bits of the external attributes.
        e.mode = (st.st_mode & 07777) | type;
        e.mtime = st.st_mtim.tv_sec;
        e.uid = st.st_uid;
        e.gid = st.st_gid;
        e.stored = std::make_shared<std::atomic<bool>>(true);
        const size_t index = entries_.size();

        // Symlinks and directories take this path too: one job, first and last at once. A
        // symlink's data is its target text; a directory or empty file has empty input and stays
        // stored.
        if (type != S_IFREG || st.st_size <= int64_t(kWholeEntry)) {
            DeflateJob job = newJob(index, true, true);
            if (type == S_IFLNK)
                job.input.assign(source.linkTarget.begin(), source.linkTarget.end());
            else if (type == S_IFREG && st.st_size > 0) {
                if (auto error = readBlock(fd, source.diskPath, size_t(st.st_size), job.input))
                    return error;
                e.stored->store(false);
            }
            job.crcOnly = e.stored;
            entries_.push_back(std::move(e));
            return add(std::move(job));
        }

        e.descriptor = true;
        // Decided from the stat size before anything is compressed, because the local header is
        // written before the final compressed size is known.
        e.zip64 = uint64_t(st.st_size) >= kZip64Entry;
        entries_.push_back(std::move(e));
        std::vector<uint8_t> window;
        // Each block is its own job. The block's first flag is true only when the window is still
        // empty, so only the first block writes the local header, and last is set once `left`
        // reaches 0.
        for (uint64_t left = uint64_t(st.st_size); left > 0;) {
            if (cancelled())
                return ZODArchiverMakeError(ZODArchiverErrorCancelled);
            const size_t n = size_t(std::min<uint64_t>(left, kBlock));
            left -= n;
            DeflateJob job = newJob(index, window.empty(), left == 0);
            if (auto error = readBlock(fd, source.diskPath, n, job.input))
                return error;
            // The method is chosen once, from the first block, and then applies to every later
            // block through the shared flag.
            if (window.empty())
                decideMethod(entries_[index], job.input);
            job.crcOnly = entries_[index].stored;
            job.dictionary = std::move(window);
            // The last min(n, kDeflateWindow) bytes of this block become the next block's
            // dictionary, which lets blocks deflated in parallel still refer back across the block
            // boundary.
            window.assign(job.input.end() - ptrdiff_t(std::min(n, kDeflateWindow)), job.input.end());
            if (auto error = add(std::move(job)))
                return error;
        }
        return nullptr;
    }

    // A large entry is stored when a sample from its start does not shrink.
    void decideMethod(Entry& e, const std::vector<uint8_t>& first)
    {
        const size_t n = std::min(first.size(), kSample);
        std::vector<uint8_t> sample;
        // Only up to 64 KiB of the first block is tried. For example, if a 64 KiB sample deflates
        // to 70 KiB, the whole entry is stored.
        const bool shrinks = deflateWhole(first.data(), n, level_, sample) && sample.size() < n;
        e.stored->store(!shrinks);
        e.method = shrinks ? kMethodDeflate : kMethodStore;
    }

    DeflateJob newJob(size_t entry, bool first, bool last)
    {
        // Units are queued in the same order as jobs are created; emit relies on this to match
        // each finished job to its entry.
        units_.push_back({entry, first, last});
        DeflateJob job;
        job.level = level_;
        job.last = last;
        return job;
    }

    Foundation::ErrorPtr readBlock(int fd, const std::string& path, size_t size, std::vector<uint8_t>& into)
    {
        into.resize(size);
        size_t filled = 0;
        while (filled < size) {
            ssize_t n = ::read(fd, into.data() + filled, size - filled);
            // EINTR is retried. A real error becomes a source error for this path, and 0 bytes
            // means the file ended early.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return sourceError(errno, path);
            if (n == 0)
                return changedWhileRead(path);
            filled += size_t(n);
        }
        // Progress counts input bytes as they are read, not as they are written.
        if (control_.addBytes)
            control_.addBytes(int64_t(size));
        return nullptr;
    }

    // Jobs go to the pool a block's worth at a time; whatever is done is
    // written, and once a few batches per thread are in flight the reader
    // waits for the oldest.
    Foundation::ErrorPtr add(DeflateJob job)
    {
        if (!batch_)
            batch_ = std::make_shared<DeflateBatch>();
        batch_->inputBytes += job.input.size();
        batch_->jobs.push_back(std::move(job));
        // A batch is sent once it holds at least 256 KiB of input or 512 jobs, so runs of small
        // files do not each cost a pool submission.
        if (batch_->inputBytes < kBlock && batch_->jobs.size() < kBatchEntries)
            return nullptr;
        submitBatch();
        while (auto done = pool_.takeNextIfDone())
            if (auto error = emit(*done))
                return error;
        // Back-pressure: once more than four batches per thread are pending, the reader blocks on
        // the oldest, which bounds the memory held in flight.
        while (pool_.pending() > size_t(4 * pool_.threads()))
            if (auto error = emit(*pool_.takeNext()))
                return error;
        return nullptr;
    }

    void submitBatch()
    {
        if (batch_)
            pool_.submit(std::move(batch_));
        batch_ = nullptr;
    }

    Foundation::ErrorPtr emit(const DeflateBatch& batch)
    {
        for (const DeflateJob& job : batch.jobs)
            if (auto error = emit(job))
                return error;
        return nullptr;
    }

    Foundation::ErrorPtr emit(const DeflateJob& job)
    {
        const Unit unit = units_.front();
        units_.pop_front();
        Entry& e = entries_[unit.entry];
        if (!job.ok)
            return ZODArchiverMakeError(ZODArchiverErrorCannotWrite,
                                        {{ZODArchiverUnderlyingMessageKey, std::string("deflate failed")}});
        const bool stored = e.stored->load();
        const std::vector<uint8_t>& data = stored ? job.input : job.output;
        // The first block of an entry fixes the entry's offset: the number of archive bytes
        // written before it.
        if (unit.first) {
            e.offset = offset_;
            if (!e.descriptor) {
                // A whole entry: stored when deflating did not make it smaller.
                e.method = (!stored && job.output.size() < job.input.size()) ? kMethodDeflate : kMethodStore;
                e.crc = job.crc;
                e.size = job.input.size();
                e.compressedSize = e.method == kMethodDeflate ? job.output.size() : job.input.size();
                writeLocalHeader(e);
                append(e.method == kMethodDeflate ? job.output : job.input);
                return flushIfFull();
            }
            writeLocalHeader(e);
        }
        // The CRC starts at 0, and crc32_combine(0, c, n) equals c, so the first block needs no
        // special case. Each later block extends the running CRC by its input length.
        e.crc = uint32_t(crc32_combine(e.crc, job.crc, z_off_t(job.input.size())));
        e.size += job.input.size();
        e.compressedSize += data.size();
        append(data);
        if (unit.last) {
            Bytes b(out_);
            // Descriptor: signature, CRC, then compressed and uncompressed sizes, 4 bytes each or
            // 8 for zip64. That makes 16 or 24 bytes in total, which is the amount added to
            // offset_.
            b.u32(0x08074b50).u32(e.crc);
            if (e.zip64)
                b.u64(e.compressedSize).u64(e.size);
            else
                b.u32(uint32_t(e.compressedSize)).u32(uint32_t(e.size));
            offset_ += e.zip64 ? 24 : 16;
        }
        return flushIfFull();
    }

    uint16_t flags(const Entry& e) const
    {
        return uint16_t((e.descriptor ? kFlagDescriptor : 0) | (needsUtf8Flag(e.name) ? kFlagUtf8 : 0));
    }

    void writeTimesAndOwner(Bytes& b, const Entry& e)
    {
        // The extended timestamp field is a 4-byte header plus a flag byte and a 4-byte mtime (9
        // bytes). The uid/gid field is a 4-byte header plus version 1, a size byte and uid, a size
        // byte and gid (15 bytes). These are the 9 + 15 counted in the headers' extra lengths.
        b.u16(0x5455).u16(5).raw("\x01", 1).u32(uint32_t(unixTime(e.mtime)));
        b.u16(0x7875).u16(11).raw("\x01\x04", 2).u32(e.uid).raw("\x04", 1).u32(e.gid);
    }

    void writeLocalHeader(const Entry& e)
    {
        const size_t start = out_.size();
        const DosTime t = dosTime(time_t(e.mtime));
        Bytes b(out_);
        // Version 45 is needed only when zip64 fields appear; otherwise 20.
        b.u32(0x04034b50).u16(e.zip64 ? 45 : 20).u16(flags(e)).u16(e.method).u16(t.time).u16(t.date);
        if (e.descriptor)
            b.u32(0).u32(e.zip64 ? kMax32 : 0).u32(e.zip64 ? kMax32 : 0);
        else
            b.u32(e.crc).u32(uint32_t(e.compressedSize)).u32(uint32_t(e.size));
        // The extra length must match exactly what follows: 24 bytes for the two fields above,
        // plus 4 + 16 for the zip64 field.
        b.u16(uint16_t(e.name.size())).u16(uint16_t(9 + 15 + (e.zip64 ? 20 : 0)));
        b.raw(e.name.data(), e.name.size());
        writeTimesAndOwner(b, e);
        if (e.zip64)
            b.u16(0x0001).u16(16).u64(0).u64(0);
        offset_ += out_.size() - start;
    }

    void writeCentralDirectory()
    {
        const uint64_t directoryOffset = offset_;
        for (const Entry& e : entries_) {
            const size_t start = out_.size();
            const DosTime t = dosTime(time_t(e.mtime));
            // An entry's zip64 flag in the local header does not decide this; the central
            // directory uses zip64 only for values that actually reach kMax32.
            const bool bigSize = e.size >= kMax32 || e.compressedSize >= kMax32;
            const bool bigOffset = e.offset >= kMax32;
            // The zip64 field takes 16 bytes for the two sizes and/or 8 for the offset. For
            // example, a big offset alone gives 8, and an extra length of 24 + 4 + 8 = 36.
            const uint16_t zip64Length = uint16_t((bigSize ? 16 : 0) + (bigOffset ? 8 : 0));
            const uint32_t dosAttributes = S_ISDIR(e.mode) ? 0x10 : 0;
            Bytes b(out_);
            b.u32(0x02014b50).u16(kMadeByUnix).u16(e.zip64 || zip64Length ? 45 : 20).u16(flags(e)).u16(e.method);
            b.u16(t.time).u16(t.date).u32(e.crc);
            b.u32(bigSize ? kMax32 : uint32_t(e.compressedSize)).u32(bigSize ? kMax32 : uint32_t(e.size));
            b.u16(uint16_t(e.name.size())).u16(uint16_t(9 + 15 + (zip64Length ? 4 + zip64Length : 0)));
            // The three zeros are the comment length, disk start and internal attributes. Bit 0x10
            // is the DOS directory attribute, set for directories.
            b.u16(0).u16(0).u16(0).u32((uint32_t(e.mode) << 16) | dosAttributes);
            b.u32(bigOffset ? kMax32 : uint32_t(e.offset));
            b.raw(e.name.data(), e.name.size());
            if (zip64Length) {
                b.u16(0x0001).u16(zip64Length);
                // Size before compressed size, then offset: the order in which the zip64 field
                // lists saturated values.
                if (bigSize)
                    b.u64(e.size).u64(e.compressedSize);
                if (bigOffset)
                    b.u64(e.offset);
            }
            writeTimesAndOwner(b, e);
            offset_ += out_.size() - start;
            // The directory is flushed in chunks, so a huge listing is not held in memory at once.
            // A failure here resurfaces in run's final flush.
            if (out_.size() >= kOutputChunk)
                flush();
        }
        const uint64_t directorySize = offset_ - directoryOffset;
        const uint64_t count = entries_.size();
        Bytes b(out_);
        // A zip64 end record and its locator are added only when the count or a position would not
        // fit the classic record. The record's own length is 44, and the locator points to where
        // that record starts.
        if (count >= 0xffff || directoryOffset >= kMax32 || directorySize >= kMax32) {
            const uint64_t recordOffset = offset_;
            b.u32(0x06064b50).u64(44).u16(kMadeByUnix).u16(45).u32(0).u32(0);
            b.u64(count).u64(count).u64(directorySize).u64(directoryOffset);
            b.u32(0x07064b50).u32(0).u64(recordOffset).u32(1);
        }
        // The classic end record still follows, with any overflowing value saturated, which is
        // what sends readers to the zip64 record.
        const uint16_t count16 = uint16_t(std::min<uint64_t>(count, 0xffff));
        b.u32(0x06054b50).u16(0).u16(0).u16(count16).u16(count16);
        b.u32(uint32_t(std::min<uint64_t>(directorySize, kMax32)));
        b.u32(uint32_t(std::min<uint64_t>(directoryOffset, kMax32))).u16(0);
    }

    void append(const std::vector<uint8_t>& data)
    {
        out_.insert(out_.end(), data.begin(), data.end());
        offset_ += data.size();
    }

    // Data is held in out_ until it reaches 1 MiB, so writes stay large; a failed flush reports
    // the errno it left.
    Foundation::ErrorPtr flushIfFull() { return out_.size() < kOutputChunk || flush() ? nullptr : outputError(errno); }

    // A failed write fails every later one too (OutputWriter), so the end
    // of the archive reports it even when a flush on the way did not.
    bool flush()
    {
        if (!writer_.push(out_))
            return false;
        out_.clear();
        return true;
    }

    OutputWriter writer_;
    DeflatePool pool_;
    // The zlib level derived from the plan's compression setting; it is used both for jobs and for
    // the sample in decideMethod.
    int level_;
    const WriterControl& control_;
    std::vector<Entry> entries_;
    DeflateBatchPtr batch_;  // filling, not yet in the pool
    std::deque<Unit> units_; // the entry of each job, in the order of the jobs
    std::vector<uint8_t> out_;
    // The archive position of the next byte appended. It counts bytes already flushed, so it is
    // not the same as out_.size().
    uint64_t offset_ = 0;
};

} // namespace

VoidResult writeZip(int fd, const CompressPlan& plan, const StreamCompression& compression, const WriterControl& control)
{
    return ZipWriter(fd, compression, control).run(plan);
}

} // namespace Brackwen
