#pragma once
// Decodes a bzip2 file (one stream or several one after another) on every
// core: the blocks are found by their marks and decoded side by side (see
// Bzip2Blocks.h), and handed out in order once their CRC and, at each
// stream's end, the combined CRC agree. A mark can also occur by chance
// inside a block; the two halves it makes then fail to decode. Whatever is
// not understood, damage and truncation included, makes it give up where it
// met it, after every good byte before: the caller then decodes the rest in
// one thread and reports what that meets.

#include "Brackwen/Bzip2Blocks.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Brackwen {

class Bzip2Decoder {
public:
    // The next compressed bytes into `into` (room for the read size): their
    // count, 0 at the end, -1 on a failure.
    using Read = std::function<long(char* into)>;

    Bzip2Decoder(Read read, size_t readSize, int threads);
    ~Bzip2Decoder();
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    enum class Next { data, ended, gaveUp };
    // The next decoded bytes, valid until the next call.
    Next next(const char** data, size_t* size);
    // Every byte next() has handed out.
    uint64_t handedOut() const { return handedOut_; }

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };
    // A block to decode, a stream's end, the end of the input, or where
    // the input stops being understood.
    struct Item {
        enum class Kind { block, streamEnd, end, unknown } kind = Kind::block;
        uint64_t index = 0; // of blocks, in order
        std::vector<uint8_t> input;
        uint64_t from = 0, to = 0; // the block's bits in input
        int level = 9;
        uint32_t crc = 0; // the block's, or the stream's combined CRC
        // The decoding thread's until done is set under the mutex.
        std::vector<Chunk> output;
        bool ok = false;
        bool done = false;
    };
    using ItemPtr = std::shared_ptr<Item>;

    bool produce();
    bool mergeWithNext();
    void push(Item::Kind kind, uint32_t crc = 0);
    void pushBlock(uint64_t end);
    bool readMore();
    void decode(Item& item);
    bool takeRoom(const Item& item, size_t bytes);
    void giveRoom(size_t bytes);

    Read read_;
    size_t readSize_;
    size_t budget_;
    size_t maxItems_;

    // The scanner's, on the caller's thread: compressed bytes from the
    // start of the block (or stream header) being looked at.
    std::vector<uint8_t> buffer_;
    enum class Phase { header, block, finished } phase_ = Phase::header;
    uint64_t start_ = 0; // bits in buffer_
    uint64_t scanned_ = 0;
    int level_ = 9;
    bool inputEnded_ = false;
    bool inputFailed_ = false;
    uint64_t streams_ = 0;
    uint64_t blocks_ = 0;

    // The caller's: items in order, the one partly handed out first.
    std::deque<ItemPtr> items_;
    size_t handing_ = 0; // chunks of items_.front() handed out
    uint32_t combined_ = 0;
    uint64_t handedOut_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Under the mutex: decoded bytes held, the block handed out next (whose
    // decoding never waits for room), stopping.
    size_t held_ = 0;
    uint64_t head_ = 0;
    bool stopping_ = false;

    std::unique_ptr<Bzip2::TaskPool> pool_;
};

} // namespace Brackwen
