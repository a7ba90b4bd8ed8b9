#pragma once
// The block structure of a bzip2 stream, for coding its blocks on several
// threads. The blocks of a stream stand alone but for the stream's combined
// CRC (each block's CRC folded in, in order), yet libbz2 codes whole streams
// only. So a block is decoded as a stream of its own: "BZh" and the level,
// the block's bits, the end-of-stream mark and the block's CRC as the
// stream's. And the blocks of streams compressed apart are joined bit by bit
// into one stream.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Brackwen::Bzip2 {

// The 48-bit marks that open a block and end a stream; neither is aligned
// to a byte.
constexpr uint64_t kBlockMark = 0x314159265359;
constexpr uint64_t kEndMark = 0x177245385090;
constexpr int kMarkBits = 48;
// "BZh" and the level digit.
constexpr int kHeaderBits = 32;

inline uint32_t foldCrc(uint32_t combined, uint32_t blockCrc)
{
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

// `count` (at most 57) bits of `data` from bit `at` on, the first one the
// most significant.
uint64_t readBits(const uint8_t* data, uint64_t at, int count);

// The first bit in [from, end) where a block or end-of-stream mark starts
// and fits before `end`; `end` when there is none. In compressed data the
// marks can also appear by chance.
uint64_t findMark(const uint8_t* data, uint64_t from, uint64_t end);

// A bit string, most significant bit first, kept in bytes whose last one is
// padded with zero bits.
class BitWriter {
public:
    void put(uint64_t value, int count); // count ≤ 32
    void append(const uint8_t* data, uint64_t from, uint64_t count);
    std::vector<uint8_t>& bytes() { return bytes_; }
    // Moves the whole bytes out into `into`, keeping a last partial one.
    void takeWholeBytes(std::vector<uint8_t>& into);
    uint64_t bitCount() const { return bytes_.size() * 8 - (fill_ ? 8 - fill_ : 0); }

private:
    std::vector<uint8_t> bytes_;
    int fill_ = 0; // bits used in the last byte, 0 when it is whole
};

// A stream of one block: the block at bits [from, to) of `data`, its mark
// included, of a stream of `level` (1 to 9).
std::vector<uint8_t> singleBlockStream(const uint8_t* data, uint64_t from, uint64_t to, int level);

// Input compressed into blocks, each a stream of its own, in order.
struct CompressedBlock {
    std::vector<uint8_t> stream;
    uint64_t end = 0; // the bit where the block ends and the end-of-stream mark starts
    uint32_t crc = 0;
};

// Compresses `size` bytes (at most maxBlockInput(level)) into one block or
// more; false when libbz2 fails.
bool compressBlocks(const uint8_t* data, size_t size, int level, std::vector<CompressedBlock>& blocks);
// The most input one call to compressBlocks takes.
size_t maxBlockInput(int level);

// Runs tasks on a set of threads, oldest first. The tasks queued but not
// started when it is destroyed are dropped; the running ones are waited for.
class TaskPool {
public:
    explicit TaskPool(int threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    int threads() const { return int(workers_.size()); }
    void submit(std::function<void()> task);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

} // namespace Brackwen::Bzip2
