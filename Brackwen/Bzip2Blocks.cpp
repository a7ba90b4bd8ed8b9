/*
 * Bit-level tools for splitting and joining bzip2 streams. readBits and findMark read and search
 * at any bit position. BitWriter builds a bit string that need not end on a byte.
 * singleBlockStream wraps one block's bits as a stream of its own for libbz2 to decode.
 * compressBlocks has libbz2 compress a chunk and checks that each result is a one-block stream
 * whose block bits and CRC the caller can splice. TaskPool is the plain worker pool these jobs run
 * on.
 */
#include "Brackwen/Bzip2Blocks.h"

#include <algorithm>
#include <array>
#include <bzlib.h>
#include <cstring>

namespace Brackwen::Bzip2 {

namespace {

// The byte after the one a mark starts in is whole within the mark, for any
// of the eight bit positions it may start at: a byte that none of the
// sixteen possible values matches starts no mark, which skips most bytes.
constexpr std::array<bool, 256> kSecondByte = [] {
    // A mark starting at bit `shift` of a byte covers the whole next byte with its bits 8-shift to
    // 15-shift, that is (mark >> (32 + shift)) & 0xFF; each shift adds one value for each mark.
    std::array<bool, 256> table{};
    for (int shift = 0; shift < 8; ++shift) {
        table[(kBlockMark >> (32 + shift)) & 0xFF] = true;
        table[(kEndMark >> (32 + shift)) & 0xFF] = true;
    }
    return table;
}();

// libbz2's block holds this many bytes after its first run-length coding
// (runs of 4 to 255 equal bytes become five).
size_t blockCapacity(int level)
{
    // For example, level 9 gives 900 000 - 19 = 899 981 bytes.
    return size_t(level) * 100000 - 19;
}

enum class Outcome { oneBlock, moreBlocks, failed };

Outcome compressOneBlock(const uint8_t* data, size_t size, int level, CompressedBlock& block)
{
    // Room for the input plus a 1% margin and 600 bytes; when libbz2 needs more, the call fails
    // and so does the block.
    block.stream.resize(size + size / 100 + 600);
    auto length = unsigned(block.stream.size());
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(block.stream.data()), &length,
                                 const_cast<char*>(reinterpret_cast<const char*>(data)), unsigned(size), level, 0, 0)
        != BZ_OK)
        return Outcome::failed;
    block.stream.resize(length);
    const uint64_t bits = uint64_t(length) * 8;
    // A usable stream holds at least the header, a block mark right after it, the end mark and 64
    // more bits. A block mark anywhere other than bit 32 is rejected.
    if (bits < kHeaderBits + 2 * kMarkBits + 64 || readBits(block.stream.data(), kHeaderBits, kMarkBits) != kBlockMark)
        return Outcome::failed;
    // The 32 bits after the block mark are that block's CRC.
    block.crc = uint32_t(readBits(block.stream.data(), kHeaderBits + kMarkBits, 32));
    // The end-of-stream mark and the stream's CRC come last, then zero bits
    // up to a byte. With one block that CRC is the block's: not so, there
    // are more.
    for (int pad = 0; pad < 8; ++pad) {
        // Tries each padding from 0 to 7 bits. For example, 100 bytes give 800 bits; with pad 3,
        // end = 800 - 3 - 48 - 32 = 717. It matches when an end mark sits there, the stream CRC
        // after it equals the block's CRC, and the pad bits are zero.
        const uint64_t end = bits - pad - kMarkBits - 32;
        if (readBits(block.stream.data(), end, kMarkBits) == kEndMark
            && readBits(block.stream.data(), end + kMarkBits, 32) == block.crc
            && readBits(block.stream.data(), bits - pad, pad) == 0) {
            block.end = end;
            return Outcome::oneBlock;
        }
    }
    return Outcome::moreBlocks;
}

} // namespace

uint64_t readBits(const uint8_t* data, uint64_t at, int count)
{
    // Nothing is read for zero bits, so a position at the very end of the data touches no byte.
    if (count == 0)
        return 0;
    const uint8_t* p = data + at / 8;
    const int need = int(at % 8) + count;
    // For example, at = 13 and count = 10: reading starts at byte 1, need = 5 + 10 = 15, so two
    // bytes are read, shifted right by 1 and masked to 10 bits. count ≤ 57 keeps need within 64
    // bits.
    const int bytes = (need + 7) / 8;
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    value >>= bytes * 8 - need;
    return value & ((uint64_t(1) << count) - 1);
}

uint64_t findMark(const uint8_t* data, uint64_t from, uint64_t end)
{
    if (end < from + kMarkBits)
        return end;
    const uint64_t last = end - kMarkBits;
    // byte * 8 ≤ last means a mark starting in this byte fits before `end`, so data[byte + 1] lies
    // inside it. A byte whose next byte is not in kSecondByte is skipped without any bit reads.
    for (uint64_t byte = from / 8; byte * 8 <= last; ++byte) {
        if (!kSecondByte[data[byte + 1]])
            continue;
        // Only positions in this byte that are no earlier than `from` and no later than `last`.
        for (uint64_t at = std::max(byte * 8, from); at < byte * 8 + 8 && at <= last; ++at) {
            const uint64_t mark = readBits(data, at, kMarkBits);
            if (mark == kBlockMark || mark == kEndMark)
                return at;
        }
    }
    return end;
}

void BitWriter::put(uint64_t value, int count)
{
    while (count > 0) {
        if (fill_ == 0)
            bytes_.push_back(0);
        const int room = 8 - fill_;
        const int n = std::min(room, count);
        // Takes the n highest bits still to be written. For example, with fill_ = 5, put(0b1011,
        // 4) puts 101 in the low 3 bits of the current byte, then 1 at the top of a new byte.
        const auto bits = uint8_t((value >> (count - n)) & ((1u << n) - 1));
        bytes_.back() |= uint8_t(bits << (room - n));
        count -= n;
        fill_ = (fill_ + n) % 8;
    }
}

void BitWriter::append(const uint8_t* data, uint64_t from, uint64_t count)
{
    // First tops up the partial last byte, so the rest can be written as whole bytes.
    if (fill_ != 0 && count > 0) {
        const int n = int(std::min<uint64_t>(8 - fill_, count));
        put(readBits(data, from, n), n);
        from += n;
        count -= n;
    }
    if (const uint64_t whole = count / 8; whole > 0) {
        const size_t at = bytes_.size();
        bytes_.resize(at + whole);
        const uint8_t* source = data + from / 8;
        uint8_t* target = bytes_.data() + at;
        const int shift = int(from % 8);
        // When the source position is also byte-aligned the bytes are copied as they are;
        // otherwise each output byte joins the end of one source byte with the start of the next.
        if (shift == 0) {
            std::memcpy(target, source, whole);
        } else {
            for (uint64_t i = 0; i < whole; ++i)
                target[i] = uint8_t(source[i] << shift | source[i + 1] >> (8 - shift));
        }
        from += whole * 8;
        count -= whole * 8;
    }
    if (count > 0)
        put(readBits(data, from, int(count)), int(count));
}

void BitWriter::takeWholeBytes(std::vector<uint8_t>& into)
{
    // The partial last byte stays behind, so later puts continue its bits.
    const auto whole = ptrdiff_t(bytes_.size() - (fill_ ? 1 : 0));
    into.assign(bytes_.begin(), bytes_.begin() + whole);
    bytes_.erase(bytes_.begin(), bytes_.begin() + whole);
}

std::vector<uint8_t> singleBlockStream(const uint8_t* data, uint64_t from, uint64_t to, int level)
{
    BitWriter w;
    w.bytes().reserve((to - from) / 8 + 24);
    w.put(uint32_t('B') << 24 | uint32_t('Z') << 16 | uint32_t('h') << 8 | uint32_t('0' + level), 32);
    w.append(data, from, to - from);
    // The 48-bit end mark goes in two puts, since put takes at most 32 bits.
    w.put(kEndMark >> 16, 32);
    w.put(kEndMark & 0xFFFF, 16);
    // The stream's CRC is the block's own CRC, read after its mark: folding one CRC into 0 gives
    // that CRC unchanged.
    w.put(readBits(data, from + kMarkBits, 32), 32);
    return std::move(w.bytes());
}

size_t maxBlockInput(int level)
{
    return blockCapacity(level) - 1;
}

bool compressBlocks(const uint8_t* data, size_t size, int level, std::vector<CompressedBlock>& blocks)
{
    // Empty input adds no block.
    if (size == 0)
        return true;
    const Outcome outcome = compressOneBlock(data, size, level, blocks.emplace_back());
    if (outcome == Outcome::oneBlock)
        return true;
    // The input came out as several blocks: the attempt is dropped and each half is compressed
    // again. Splitting is tried only when size × 5/4 reaches the capacity. At level 9, 899 980
    // bytes (1 124 975 after the ×5/4) splits into two halves of 449 990; 700 000 bytes (875 000)
    // returns false.
    blocks.pop_back();
    // libbz2's first run-length coding makes runs of four bytes five, so a
    // block's worth of input can take two blocks, never less than four
    // fifths of one.
    if (outcome == Outcome::failed || size * 5 / 4 < blockCapacity(level))
        return false;
    // The first half's blocks are appended before the second's, which keeps the stream order.
    const size_t half = size / 2;
    return compressBlocks(data, half, level, blocks) && compressBlocks(data + half, size - half, level, blocks);
}

TaskPool::TaskPool(int threads)
{
    // At least one worker, even for zero or negative counts.
    for (int i = 0; i < std::max(1, threads); ++i)
        workers_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Queued tasks are dropped under the lock; tasks already running finish before the joins
        // below return.
        queue_.clear();
    }
    work_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void TaskPool::submit(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    work_.notify_one();
}

void TaskPool::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Run outside the lock, so the workers run their tasks side by side.
        task();
    }
}

} // namespace Brackwen::Bzip2
