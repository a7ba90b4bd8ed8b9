/*
 * Cuts the tar stream into chunks of maxBlockInput(level) bytes. Each full chunk becomes a Job
 * that compressBlocks handles on the pool, and jobs_ keeps the jobs in the order they were
 * submitted. Jobs are emitted from the front only: their block bits, without each stream's header,
 * are appended to out_, each block CRC is folded into combined_, and output goes to the
 * OutputWriter in steps of about 1 MB. finish() submits the last partial chunk, emits every job,
 * then writes the end mark and the combined CRC once. Only compressBlocks and the job flags are
 * touched by pool threads; everything else runs on the caller's thread.
 */
#include "Brackwen/Bzip2Compressor.h"

#include "Brackwen/Bzip2Blocks.h"
#include "Brackwen/OutputWriter.h"
#include "Brackwen/ZODArchiverError.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace Brackwen {

namespace {

using namespace Bzip2;

constexpr size_t kOutput = 1 << 20;

class Bzip2Compressor final : public StreamCompressor {
public:
    // The level is clamped to 1–9 before chunk_ is derived from it. The stream header goes into
    // out_ first, so the first block follows at bit 32.
    Bzip2Compressor(int fd, const StreamCompression& s)
        : writer_(fd), level_(std::clamp(s.level, 1, 9)), chunk_(maxBlockInput(level_)), pool_(s.threads)
    {
        out_.put(uint32_t('B') << 24 | uint32_t('Z') << 16 | uint32_t('h') << 8 | uint32_t('0' + level_), 32);
        input_.reserve(chunk_);
    }

    bool write(const void* data, size_t size) override
    {
        auto* p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            // Fills the current chunk and submits it once full, so every job but the last holds
            // exactly chunk_ bytes.
            const size_t n = std::min(size, chunk_ - input_.size());
            input_.insert(input_.end(), p, p + n);
            p += n;
            size -= n;
            if (input_.size() == chunk_ && !submit())
                return false;
        }
        return true;
    }

    Foundation::ErrorPtr finish(const std::function<bool()>& isCancelled) override
    {
        // With no input at all there are no jobs, and the stream is just header, end mark and a
        // combined CRC of 0.
        if (!input_.empty() && !submit())
            return failure();
        while (!jobs_.empty()) {
            // Cancellation is checked between emits; a job already handed to the pool is still
            // waited for when it is emitted.
            if (isCancelled && isCancelled())
                return ZODArchiverMakeError(ZODArchiverErrorCancelled);
            if (!emitOldest())
                return failure();
        }
        out_.put(kEndMark >> 16, 32);
        out_.put(kEndMark & 0xFFFF, 16);
        out_.put(combined_, 32);
        if (!pushOutput(out_.bytes()))
            return failure();
        return writer_.close() ? nullptr : failure();
    }

private:
    struct Job {
        std::vector<uint8_t> input;
        std::vector<CompressedBlock> blocks;
        bool ok = false;
        bool done = false; // under the mutex
    };

    bool submit()
    {
        auto job = std::make_shared<Job>();
        job->input = std::move(input_);
        input_ = {};
        input_.reserve(chunk_);
        jobs_.push_back(job);
        pool_.submit([this, job] {
            const bool ok = compressBlocks(job->input.data(), job->input.size(), level_, job->blocks);
            // The input is freed once compressed, before the job waits in the queue to be emitted.
            job->input = {};
            {
                std::lock_guard lock(mutex_);
                job->ok = ok;
                job->done = true;
            }
            done_.notify_all();
        });
        // Blocks go out as soon as they are ready; beyond a few per thread
        // the tar writer waits for the oldest.
        for (;;) {
            bool ready = false;
            {
                std::lock_guard lock(mutex_);
                ready = jobs_.front()->done;
            }
            // Returns while the oldest job is still running and at most 3 × threads jobs are
            // queued (12 with 4 threads); otherwise it emits the oldest, waiting for it if needed.
            if (!ready && jobs_.size() <= size_t(3 * pool_.threads()))
                return true;
            if (!emitOldest())
                return false;
            if (jobs_.empty())
                return true;
        }
    }

    bool emitOldest()
    {
        const std::shared_ptr<Job> job = jobs_.front();
        jobs_.pop_front();
        {
            std::unique_lock lock(mutex_);
            // ok and done are written under mutex_ by the worker, so they are read after this
            // wait.
            done_.wait(lock, [&] { return job->done; });
        }
        if (!job->ok) {
            // failed_ makes failure() report a bzip2 failure rather than the errno text.
            failed_ = true;
            errno = ENOMEM;
            return false;
        }
        for (const CompressedBlock& block : job->blocks) {
            // Skips each block stream's 32-bit header and copies from its block mark up to
            // block.end, dropping that stream's own end mark and CRC.
            out_.append(block.stream.data(), kHeaderBits, block.end - kHeaderBits);
            combined_ = foldCrc(combined_, block.crc);
        }
        // Writes only once out_ holds kOutput bytes; takeWholeBytes leaves the partial last byte
        // in out_ for the next block's bits.
        if (out_.bytes().size() < kOutput)
            return true;
        out_.takeWholeBytes(pending_);
        return pushOutput(pending_);
    }

    bool pushOutput(std::vector<uint8_t>& bytes)
    {
        if (!writer_.push(bytes))
            return false;
        // Cleared only after a successful push.
        bytes.clear();
        return true;
    }

    Foundation::ErrorPtr failure() const
    {
        if (failed_)
            return ZODArchiverMakeError(ZODArchiverErrorCannotWrite,
                                        {{ZODArchiverUnderlyingMessageKey, std::string("bzip2 compression failed")}});
        // errno comes from the last failing push or close; ENOSPC or EDQUOT is reported as a full
        // disk.
        const int err = errno;
        const int64_t code = (err == ENOSPC || err == EDQUOT) ? ZODArchiverErrorDiskFull : ZODArchiverErrorCannotWrite;
        return ZODArchiverMakeError(code, {{ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
    }

    OutputWriter writer_;
    int level_;
    size_t chunk_;
    std::vector<uint8_t> input_;
    std::deque<std::shared_ptr<Job>> jobs_;
    BitWriter out_;
    std::vector<uint8_t> pending_;
    uint32_t combined_ = 0;
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
    // Last: stopped first, while what its tasks touch is still there.
    TaskPool pool_;
};

} // namespace

std::unique_ptr<StreamCompressor> makeBzip2Compressor(const StreamCompression& settings, int fd)
{
    return std::make_unique<Bzip2Compressor>(fd, settings);
}

} // namespace Brackwen
