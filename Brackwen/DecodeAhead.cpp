/*
 * Decodes a compressed stream on a worker thread, in blocks of blockSize, ahead of the reader.
 * start() opens a private libarchive handle over the source (every filter, raw format) and, for a
 * rewindable bzip2 stream, switches to Bzip2Decoder. It fills the first block on the calling
 * thread and only then starts run(). run() waits until a whole block fits within the budget, fills
 * it outside the lock and queues it. read() hands the queued blocks out one at a time, taking back
 * the previous one's buffer. An error met while filling is kept by fail() and given out by read()
 * only after every earlier block.
 */
#include "Brackwen/DecodeAhead.h"

#include "Brackwen/Bzip2Decoder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace Brackwen {

bool DecodeAhead::startsStream(const unsigned char* head, size_t size)
{
    if (size >= 2 && head[0] == 0x1F && head[1] == 0x8B)
        return true;
    // The three letters are followed by a block-size digit, so a head shorter than four bytes
    // never matches.
    if (size >= 4 && std::memcmp(head, "BZh", 3) == 0 && head[3] >= '1' && head[3] <= '9')
        return true;
    static const unsigned char zstd[4] = {0x28, 0xB5, 0x2F, 0xFD};
    return size >= 4 && std::memcmp(head, zstd, 4) == 0;
}

// The budget is raised to at least one block, or run() would wait for room forever.
DecodeAhead::DecodeAhead(Source source, Rewind rewind, size_t budget)
    : source_(std::move(source)), rewind_(std::move(rewind)), budget_(std::max(budget, blockSize)),
      input_(std::make_unique_for_overwrite<char[]>(blockSize))
{
}

bool DecodeAhead::openHandle()
{
    // Called again by handBackBzip2 after a rewind, so the earlier handle is freed first.
    if (handle_)
        archive_read_free(handle_);
    handle_ = archive_read_new();
    archive_read_support_filter_all(handle_);
    archive_read_support_format_raw(handle_);
    struct archive_entry* entry = nullptr;
    // With no compression filter the count stays below 2: plain data gives false, and start()
    // returns null.
    return archive_read_open(handle_, this, nullptr, sourceCallback, nullptr) == ARCHIVE_OK
        && archive_filter_count(handle_) >= 2 && archive_read_next_header(handle_, &entry) == ARCHIVE_OK;
}

bool DecodeAhead::decodeBzip2Blocks()
{
    // Only a rewindable stream whose one filter is bzip2 is taken over; any other stream keeps the
    // opened handle and succeeds.
    if (!rewind_ || archive_filter_count(handle_) != 2 || archive_filter_code(handle_, 0) != ARCHIVE_FILTER_BZIP2)
        return true;
    archive_read_free(handle_);
    // The fresh handle is never opened here; until a hand-back it only carries the source's
    // errors.
    handle_ = archive_read_new();
    if (!rewind_(handle_))
        return false;
    bzip2_ = std::make_unique<Bzip2Decoder>([this](char* into) { return source_(handle_, into); }, blockSize,
                                            int(std::max(1u, std::thread::hardware_concurrency())));
    return true;
}

// The handle decodes the stream again from its start, in one thread, and
// meets the damage (or whatever else made the blocks give up) itself.
bool DecodeAhead::handBackBzip2()
{
    // The bytes Bzip2Decoder already put into blocks are skipped by the reopened handle, so the
    // reader never sees them twice.
    skip_ = bzip2_->handedOut();
    bzip2_.reset();
    if (!rewind_(handle_)) {
        sourceErrno_ = archive_errno(handle_);
        return false;
    }
    return openHandle();
}

std::unique_ptr<DecodeAhead> DecodeAhead::start(Source source, Rewind rewind, size_t budget)
{
    std::unique_ptr<DecodeAhead> d(new DecodeAhead(std::move(source), std::move(rewind), budget));
    if (!d->openHandle() || !d->decodeBzip2Blocks())
        return nullptr;
    // Filling the first block synchronously lets start() return null when not even that much
    // decodes.
    Block first{std::make_unique_for_overwrite<char[]>(blockSize), 0};
    const Fill fill = d->fill(first);
    if (fill == Fill::failed)
        return nullptr;
    d->held_ = first.size;
    d->ready_.push_back(std::move(first));
    // A stream that ends within one block needs no thread; read() hands that block out, then
    // returns 0.
    if (fill == Fill::ended)
        d->ended_ = true;
    else
        d->worker_ = std::thread([raw = d.get()] { raw->run(); });
    return d;
}

DecodeAhead::~DecodeAhead()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker between testing its wait predicate and sleeping
        // cannot miss the notify.
        stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
    if (handle_)
        archive_read_free(handle_);
}

long DecodeAhead::sourceCallback(struct archive* a, void* self, const void** buffer)
{
    auto* d = static_cast<DecodeAhead*>(self);
    *buffer = d->input_.get();
    const long n = d->source_(a, d->input_.get());
    // The errno is captured at once, before libarchive can change it; fail() keeps it as
    // failedReadErrno_.
    if (n < 0)
        d->sourceErrno_ = archive_errno(a);
    return n;
}

DecodeAhead::Fill DecodeAhead::fail()
{
    const char* message = archive_error_string(handle_);
    errorNumber_ = archive_errno(handle_);
    // The message is copied because the string belongs to the handle and changes with its next
    // call.
    message_ = message ? message : "";
    failedReadErrno_ = sourceErrno_;
    return Fill::failed;
}

DecodeAhead::Fill DecodeAhead::fill(Block& block)
{
    block.size = 0;
    while (block.size < blockSize) {
        // Checked on every round, so the destructor never waits for a whole block to be decoded.
        if (stopping_.load(std::memory_order_relaxed))
            return Fill::stopped;
        if (pendingSize_ == 0) {
            if (bzip2_) {
                const auto next = bzip2_->next(&pending_, &pendingSize_);
                if (next == Bzip2Decoder::Next::ended)
                    return Fill::ended;
                if (next == Bzip2Decoder::Next::gaveUp && !handBackBzip2())
                    return fail();
                // Goes round again to copy the new slice, or to read from the handle after a
                // hand-back.
                continue;
            }
            const void* data = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(handle_, &data, &size, &offset);
            if (r == ARCHIVE_EOF)
                return Fill::ended;
            // Warnings pass, and their data is kept.
            if (r < ARCHIVE_WARN)
                return fail();
            // skip_ can span many data blocks: with 3 MiB to skip and 64 KiB read, all 64 KiB are
            // dropped and 3 MiB minus 64 KiB remain.
            const size_t skipped = size_t(std::min<uint64_t>(skip_, size));
            skip_ -= skipped;
            pending_ = static_cast<const char*>(data) + skipped;
            pendingSize_ = size - skipped;
        }
        // What does not fit stays in pending_ for the next block.
        const size_t n = std::min(pendingSize_, blockSize - block.size);
        std::memcpy(block.data.get() + block.size, pending_, n);
        block.size += n;
        pending_ += n;
        pendingSize_ -= n;
    }
    // Only a full block gives more; ended and failed may leave a partial block, which is still
    // queued.
    return Fill::more;
}

void DecodeAhead::run()
{
    for (;;) {
        Block block;
        {
            std::unique_lock lock(mutex_);
            // Room for a whole block: what it decodes never takes the bytes
            // held past the budget.
            waiting_ = held_ + blockSize > budget_;
            changed_.wait(lock, [this] { return held_ + blockSize <= budget_ || stopping_; });
            waiting_ = false;
            if (stopping_)
                return;
            if (spare_.empty()) {
                block.data = std::make_unique_for_overwrite<char[]>(blockSize);
            } else {
                block.data = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        // Filled without the lock, so the reader can take and give back blocks meanwhile.
        const Fill fill = this->fill(block);
        if (fill == Fill::stopped)
            return;
        {
            std::lock_guard lock(mutex_);
            // An empty block is not queued, since read() returning 0 means the end.
            if (block.size > 0) {
                held_ += block.size;
                ready_.push_back(std::move(block));
            }
            // A failure also ends the stream, so read()'s wait returns; failed_ tells the two
            // apart.
            ended_ = fill != Fill::more;
            failed_ = fill == Fill::failed;
        }
        changed_.notify_all();
        if (fill != Fill::more)
            return;
    }
}

long DecodeAhead::read(struct archive* a, const void** buffer)
{
    std::unique_lock lock(mutex_);
    // The block handed out last time is given back here, since it stays valid until this call; its
    // bytes leave held_, which may let the worker go on.
    if (holding_) {
        holding_ = false;
        held_ -= reading_.size;
        spare_.push_back(std::move(reading_.data));
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    if (!ready_.empty()) {
        reading_ = std::move(ready_.front());
        ready_.pop_front();
        holding_ = true;
        *buffer = reading_.data.get();
        return long(reading_.size);
    }
    // After the end, every later call gives the same 0 or -1.
    if (!failed_)
        return 0;
    // The failed volume read's errno reaches the caller through readErrno().
    handedReadErrno_ = failedReadErrno_;
    archive_set_error(a, errorNumber_, "%s", message_.c_str());
    return -1;
}

size_t DecodeAhead::heldBytes()
{
    std::lock_guard lock(mutex_);
    return held_;
}

bool DecodeAhead::waitsForRoom()
{
    std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace Brackwen
