#pragma once
// Decodes a gzip, bzip2 or zstd stream on a thread of its own, ahead of the
// libarchive handle that reads the archive inside it, so that decompressing
// overlaps parsing the archive and writing its files. The thread reads the
// compressed bytes through a libarchive handle of its own (every filter, the
// raw format): errors keep libarchive's own words. A bzip2 stream that can
// be read again from its start is decoded on every core (Bzip2Decoder.h),
// and handed to that handle where it gives up. What it has decoded and
// the reader has not yet given back stays within a budget of bytes: when
// the files are written more slowly than the stream decodes, the thread
// waits rather than holding more.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct archive;

namespace Brackwen {

class Bzip2Decoder;

class DecodeAhead {
public:
    static constexpr size_t blockSize = 1 << 20;
    // Enough for the thread to stay ahead while the reader writes a block.
    static constexpr size_t defaultBudget = 4 * blockSize;

    // The next compressed bytes into `into` (room for blockSize): their
    // count, 0 at the end, -1 with the error set on `a`. Called in start(),
    // then on the decoding thread only.
    using Source = std::function<long(struct archive* a, char* into)>;
    // Makes the source start again from the first compressed byte; false
    // with the error set on `a`.
    using Rewind = std::function<bool(struct archive* a)>;

    // True when `head` (the first bytes of a file) opens a gzip, bzip2 or
    // zstd stream.
    static bool startsStream(const unsigned char* head, size_t size);

    // Decodes the first block on the calling thread, then goes on on its
    // own, holding at most `budget` decoded bytes (at least a block). Null
    // when the stream does not decode that far (nothing to decompress,
    // damage or a read error early on): the caller then reads it directly,
    // and meets the error where it always did.
    static std::unique_ptr<DecodeAhead> start(Source source, Rewind rewind = {}, size_t budget = defaultBudget);

    // Stops the thread, also when it waits for room.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // A read callback for the handle that reads the decoded stream: the next
    // block, valid until the next call; 0 at the end; -1 with the decoding
    // thread's error set on `a`, once every good byte before it is read.
    long read(struct archive* a, const void** buffer);
    // The errno of the failed volume read that read() has handed on, else 0.
    int readErrno() const { return handedReadErrno_; }

    // The decoded bytes held: handed out and not given back, or waiting.
    size_t heldBytes();
    // Whether the thread waits for the reader to give bytes back.
    bool waitsForRoom();

private:
    enum class Fill { more, ended, failed, stopped };
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    DecodeAhead(Source source, Rewind rewind, size_t budget);
    bool openHandle();
    bool decodeBzip2Blocks();
    bool handBackBzip2();
    Fill fail();
    Fill fill(Block& block);
    void run();
    static long sourceCallback(struct archive*, void* self, const void** buffer);

    Source source_;
    Rewind rewind_;
    // Decoding blocks on every core; until it gives up, handle_ only takes
    // the source's errors. The handle then skips what it handed out.
    std::unique_ptr<Bzip2Decoder> bzip2_;
    uint64_t skip_ = 0;
    const size_t budget_;
    std::unique_ptr<char[]> input_;
    struct archive* handle_ = nullptr;
    int sourceErrno_ = 0;
    // Decoded bytes libarchive handed out that no block has room for yet.
    const char* pending_ = nullptr;
    size_t pendingSize_ = 0;
    bool holding_ = false; // the reader's, with the two below
    Block reading_;
    int handedReadErrno_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Under the mutex: the blocks decoded and not yet handed out, oldest
    // first; the buffers given back; the bytes of those blocks and of the
    // one the reader holds; the end, with the error it met if any.
    std::deque<Block> ready_;
    std::vector<std::unique_ptr<char[]>> spare_;
    size_t held_ = 0;
    bool waiting_ = false;
    bool ended_ = false;
    bool failed_ = false;
    int errorNumber_ = 0;
    std::string message_;
    int failedReadErrno_ = 0;
    // Set under the mutex, read also while filling a block.
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};

} // namespace Brackwen
