/*
 * Builds the compressor for a tar stream and sends its output through an OutputWriter on the given
 * descriptor. Each compressor turns write calls into compressed chunks of up to kOutput bytes, and
 * pushOutput hands each chunk to the writer. finish drains the codec, checks isCancelled between
 * chunks, and then closes the writer. Zstd and xz use their libraries' own worker threads, with
 * job sizes from blockSizeFor. Gzip cuts the input into 256 KiB blocks, deflates them on a
 * DeflatePool, and joins their outputs, CRCs and lengths into one member. makeStreamCompressor
 * runs any setUp first, so every later write and finish works on a ready codec.
 */
#include "Brackwen/StreamCompressor.h"

#include "Brackwen/Bzip2Compressor.h"
#include "Brackwen/OutputWriter.h"
#include "Brackwen/ParallelDeflate.h"
#include "Brackwen/ZODArchiverError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <lzma.h>
#include <string>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace Brackwen {

namespace {

// Size of every output chunk handed to the writer. The gzip writer also uses it as the point at
// which it flushes its pending bytes.
constexpr size_t kOutput = 1 << 20;
constexpr int64_t kMinBlock = 1 << 20;

// Hands the filled part of `out` to the writer and makes `out` a whole
// empty chunk again.
bool pushOutput(OutputWriter& writer, std::vector<uint8_t>& out, size_t filled)
{
    // Shrinking to `filled` makes the writer see only the bytes the codec produced. Growing back
    // afterwards gives the next codec call a whole kOutput of room.
    out.resize(filled);
    if (!writer.push(out))
        return false;
    out.resize(kOutput);
    return true;
}

Foundation::ErrorPtr outputError(int err)
{
    // Only a full disk or an exhausted quota counts as disk full. Any other errno is a plain write
    // failure, and strerror's text goes along with it.
    int64_t code = (err == ENOSPC || err == EDQUOT) ? ZODArchiverErrorDiskFull : ZODArchiverErrorCannotWrite;
    return ZODArchiverMakeError(code, {{ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
}

Foundation::ErrorPtr codecError(const char* message)
{
    return ZODArchiverMakeError(ZODArchiverErrorCannotWrite, {{ZODArchiverUnderlyingMessageKey, std::string(message)}});
}

// One block per thread for small inputs, never below 1 MiB (smaller blocks
// cost ratio and gain nothing) nor above `largest`.
int64_t blockSizeFor(int64_t expectedBytes, int threads, int64_t largest)
{
    // Example: 10 MiB expected on 4 threads gives 10 MiB / 4 + 1, about 2.5 MiB, which lies inside
    // the bounds. With 1 MiB on 8 threads the 128 KiB + 1 is raised to 1 MiB. A thread count of 0
    // or less divides by 1. Taking the larger of kMinBlock and `largest` keeps the clamp's lower
    // bound at or below its upper one.
    return std::clamp<int64_t>(expectedBytes / std::max(1, threads) + 1, kMinBlock, std::max(kMinBlock, largest));
}

class ZstdCompressor final : public StreamCompressor {
public:
    ZstdCompressor(int fd) : writer_(fd), out_(kOutput) {}
    ~ZstdCompressor() override { ZSTD_freeCCtx(cctx_); }

    bool setUp(const StreamCompression& s, int64_t expectedBytes)
    {
        cctx_ = ZSTD_createCCtx();
        // The checksum flag makes every zstd frame carry a checksum of its content.
        if (!cctx_ || ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, s.level))
            || ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 1)))
            return false;
        // A library built without threads refuses workers: one thread then.
        if (s.threads > 1 && !ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_nbWorkers, s.threads)))
            ZSTD_CCtx_setParameter(cctx_, ZSTD_c_jobSize, int(blockSizeFor(expectedBytes, s.threads, 8 << 20)));
        return true;
    }

    bool write(const void* data, size_t size) override
    {
        // zstd may hold input back internally, so one call need not produce output. The loop ends
        // only when all of `data` is consumed, and an empty output is never pushed.
        ZSTD_inBuffer in{data, size, 0};
        while (in.pos < in.size) {
            ZSTD_outBuffer out{out_.data(), out_.size(), 0};
            size_t r = ZSTD_compressStream2(cctx_, &out, &in, ZSTD_e_continue);
            if (ZSTD_isError(r)) {
                // zstd errors carry no errno, and callers read errno after a false return, so EIO
                // stands in for them.
                errno = EIO;
                return false;
            }
            if (out.pos > 0 && !pushOutput(writer_, out_, out.pos))
                return false;
        }
        return true;
    }

    Foundation::ErrorPtr finish(const std::function<bool()>& isCancelled) override
    {
        // Ending with empty input makes zstd flush everything it still buffers. The loop repeats
        // while the returned count of bytes left to flush is above zero.
        ZSTD_inBuffer in{nullptr, 0, 0};
        for (;;) {
            if (isCancelled && isCancelled())
                return ZODArchiverMakeError(ZODArchiverErrorCancelled);
            ZSTD_outBuffer out{out_.data(), out_.size(), 0};
            size_t left = ZSTD_compressStream2(cctx_, &out, &in, ZSTD_e_end);
            if (ZSTD_isError(left))
                return codecError(ZSTD_getErrorName(left));
            if (!pushOutput(writer_, out_, out.pos))
                return outputError(errno);
            // Zero left means the frame is complete. close then waits until the writer has written
            // everything.
            if (left == 0)
                return writer_.close() ? nullptr : outputError(errno);
        }
    }

private:
    OutputWriter writer_;
    ZSTD_CCtx* cctx_ = nullptr;
    std::vector<uint8_t> out_;
};

class XzCompressor final : public StreamCompressor {
public:
    XzCompressor(int fd) : writer_(fd), out_(kOutput) {}
    ~XzCompressor() override { lzma_end(&stream_); }

    bool setUp(const StreamCompression& s, int64_t expectedBytes)
    {
        // lzma_lzma_preset returns true for a level it does not know. The preset is read here only
        // for its dictionary size.
        lzma_options_lzma preset;
        if (lzma_lzma_preset(&preset, uint32_t(s.level)))
            return false;
        lzma_mt mt{};
        mt.threads = uint32_t(std::max(1, s.threads));
        mt.preset = uint32_t(s.level);
        mt.check = LZMA_CHECK_CRC64;
        // liblzma's own choice, three dictionaries, is the upper bound.
        mt.block_size = uint64_t(blockSizeFor(expectedBytes, s.threads, 3 * int64_t(preset.dict_size)));
        return lzma_stream_encoder_mt(&stream_, &mt) == LZMA_OK;
    }

    bool write(const void* data, size_t size) override
    {
        // liblzma consumes input in steps. step is repeated until avail_in reaches zero, and each
        // pass gets a fresh full output chunk.
        stream_.next_in = static_cast<const uint8_t*>(data);
        stream_.avail_in = size;
        while (stream_.avail_in > 0) {
            if (!step(LZMA_RUN))
                return false;
        }
        return true;
    }

    Foundation::ErrorPtr finish(const std::function<bool()>& isCancelled) override
    {
        for (;;) {
            if (isCancelled && isCancelled())
                return ZODArchiverMakeError(ZODArchiverErrorCancelled);
            stream_.next_out = out_.data();
            stream_.avail_out = out_.size();
            // LZMA_FINISH is repeated until LZMA_STREAM_END, which is when liblzma has emitted the
            // whole stream, index and footer included.
            lzma_ret r = lzma_code(&stream_, LZMA_FINISH);
            if (r != LZMA_OK && r != LZMA_STREAM_END)
                return codecError("xz compression failed");
            if (!pushOutput(writer_, out_, out_.size() - stream_.avail_out))
                return outputError(errno);
            if (r == LZMA_STREAM_END)
                return writer_.close() ? nullptr : outputError(errno);
        }
    }

private:
    bool step(lzma_action action)
    {
        stream_.next_out = out_.data();
        stream_.avail_out = out_.size();
        lzma_ret r = lzma_code(&stream_, action);
        if (r != LZMA_OK && r != LZMA_STREAM_END) {
            // Only a memory error maps to ENOMEM. Every other liblzma failure becomes EIO, because
            // callers look at errno.
            errno = r == LZMA_MEM_ERROR ? ENOMEM : EIO;
            return false;
        }
        const size_t filled = out_.size() - stream_.avail_out;
        return filled == 0 || pushOutput(writer_, out_, filled);
    }

    OutputWriter writer_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    std::vector<uint8_t> out_;
};

// One gzip member, its deflate stream cut into blocks that are compressed on
// every core (see ParallelDeflate.h); what gzip and tar read is the same as
// from a single-threaded gzip.
class GzipCompressor final : public StreamCompressor {
public:
    GzipCompressor(int fd, const StreamCompression& s)
        : writer_(fd), pool_(s.threads), level_(deflateLevelFor(s.level))
    {
        // No name, no time (the archive's own entries carry them), Unix.
        const uint8_t xfl = level_ == 9 ? 2 : level_ == 1 ? 4 : 0;
        // Magic, deflate method, no flags, a zero modification time, the extra flags and OS 3
        // (Unix). These ten bytes wait in pending_ and go out with the first flush.
        pending_ = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, xfl, 3};
        block_.reserve(kBlock);
    }

    bool write(const void* data, size_t size) override
    {
        auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // Input fills block_ up to kBlock, and each full block is handed to the pool at once.
            // A partial block waits for more input or for finish.
            const size_t n = std::min(size, kBlock - block_.size());
            block_.insert(block_.end(), p, p + n);
            p += n;
            size -= n;
            if (block_.size() == kBlock && !submit(false))
                return false;
        }
        return true;
    }

    Foundation::ErrorPtr finish(const std::function<bool()>& isCancelled) override
    {
        // failed_ tells a block that failed to deflate apart from a write failure, whose errno
        // comes from the writer.
        const auto failure = [this] { return failed_ ? codecError("gzip compression failed") : outputError(errno); };
        // The rest of the input, possibly empty, goes in as the last block, so its deflate output
        // is the one that ends the stream.
        if (!submit(true))
            return failure();
        // Every block still in the pool is emitted in submission order. Cancellation is checked
        // before waiting for each one.
        while (pool_.pending() > 0) {
            if (isCancelled && isCancelled())
                return ZODArchiverMakeError(ZODArchiverErrorCancelled);
            if (!emit(pool_.takeNext()->jobs.front()))
                return failure();
        }
        // The gzip trailer holds the CRC-32, then the input length modulo 2^32, both
        // little-endian.
        uint8_t trailer[8];
        for (int i = 0; i < 4; ++i) {
            trailer[i] = uint8_t(crc_ >> (8 * i));
            trailer[4 + i] = uint8_t(length_ >> (8 * i));
        }
        pending_.insert(pending_.end(), trailer, trailer + 8);
        if (!flush())
            return outputError(errno);
        return writer_.close() ? nullptr : outputError(errno);
    }

private:
    static constexpr size_t kBlock = 256 * 1024;

    bool submit(bool last)
    {
        auto batch = std::make_shared<DeflateBatch>();
        DeflateJob& job = batch->jobs.emplace_back();
        job.level = level_;
        job.last = last;
        // The previous block's window becomes this job's dictionary, so the block can refer back
        // to earlier data as one deflate stream would. The new window has to be copied from
        // block_'s tail before block_ is moved into the job.
        job.dictionary = std::move(window_);
        const size_t keep = std::min(block_.size(), kDeflateWindow);
        window_.assign(block_.end() - ptrdiff_t(keep), block_.end());
        job.input = std::move(block_);
        // Assigning an empty vector after the move leaves block_ in a known empty state before
        // reserving space for the next block.
        block_ = {};
        block_.reserve(kBlock);
        pool_.submit(std::move(batch));
        // Ready blocks go out as soon as they are; beyond a few per thread
        // the reader waits for the oldest.
        while (auto done = pool_.takeNextIfDone())
            if (!emit(done->jobs.front()))
                return false;
        // At most four pending blocks per thread are allowed. Beyond that the writer waits for the
        // next block in order, which bounds the memory the blocks hold.
        while (pool_.pending() > size_t(4 * pool_.threads()))
            if (!emit(pool_.takeNext()->jobs.front()))
                return false;
        return true;
    }

    bool emit(const DeflateJob& job)
    {
        if (!job.ok) {
            failed_ = true;
            errno = ENOMEM;
            return false;
        }
        // crc32_combine folds the block's own CRC into the running one using the block's length.
        // This gives the same CRC-32 as one pass over all the input.
        crc_ = uint32_t(crc32_combine(crc_, job.crc, z_off_t(job.input.size())));
        length_ += job.input.size();
        pending_.insert(pending_.end(), job.output.begin(), job.output.end());
        // Output collects in pending_ until it reaches kOutput, and only then goes to the writer.
        return pending_.size() < kOutput || flush();
    }

    bool flush()
    {
        if (!pushOutput(writer_, pending_, pending_.size()))
            return false;
        // pushOutput leaves pending_ at kOutput bytes, so clearing it is needed before appending
        // more.
        pending_.clear();
        return true;
    }

    OutputWriter writer_;
    DeflatePool pool_;
    int level_;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> window_;
    std::vector<uint8_t> pending_;
    uint32_t crc_ = 0;
    uint64_t length_ = 0;
    bool failed_ = false;
};

} // namespace

std::unique_ptr<StreamCompressor> makeStreamCompressor(const StreamCompression& settings, int fd,
                                                       int64_t expectedBytes)
{
    // Only zstd and xz use expectedBytes. None and Deflate have no stream compressor here and get
    // null.
    switch (settings.codec) {
    case StreamCodec::Zstd: {
        auto c = std::make_unique<ZstdCompressor>(fd);
        return c->setUp(settings, expectedBytes) ? std::move(c) : nullptr;
    }
    case StreamCodec::Xz: {
        auto c = std::make_unique<XzCompressor>(fd);
        return c->setUp(settings, expectedBytes) ? std::move(c) : nullptr;
    }
    case StreamCodec::Gzip:
        return std::make_unique<GzipCompressor>(fd, settings);
    case StreamCodec::Bzip2:
        return makeBzip2Compressor(settings, fd);
    case StreamCodec::None:
    case StreamCodec::Deflate:
        break;
    }
    return nullptr;
}

} // namespace Brackwen
