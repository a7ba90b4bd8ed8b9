/*
 * Splits a bzip2 input into a queue of items on the reader's thread: blocks, stream ends, a clean
 * end or a point where it gave up. Each block is decoded on a pool as a one-block stream, and
 * next() hands the decoded chunks back in order. produce() finds block edges by searching for
 * marks. A mark can also occur inside compressed data by chance, so a block that fails to decode
 * is merged with the one after it and decoded again. A byte budget under mutex_ (held_ against
 * budget_) limits how much decoded output the workers hold; the block at head_, which next() waits
 * on, may always go past it. Each stream's CRC is checked against the fold of its blocks' CRCs.
 */
#include "Brackwen/Bzip2Decoder.h"

#include <algorithm>
#include <bzlib.h>
#include <cstring>

namespace Brackwen {

using namespace Bzip2;

namespace {

constexpr size_t kChunk = 1 << 20;

// A block holds at most level × 100 000 symbols of at most 20 bits, and its
// tables: a longer stretch without a mark is no bzip2 block.
uint64_t maxBlockBits(int level)
{
    // For example, level 9 gives (2 250 000 + 65 536) × 8 = 18 524 288 bits.
    return (uint64_t(level) * 100000 * 20 / 8 + 65536) * 8;
}

} // namespace

Bzip2Decoder::Bzip2Decoder(Read read, size_t readSize, int threads)
    : read_(std::move(read)), readSize_(readSize),
      // A few blocks per thread; one block can decode to 45 MB (runs of a
      // byte), so the room is counted in bytes.
      budget_(std::max<size_t>(16 << 20, size_t(threads) * (4 << 20))), maxItems_(size_t(3 * threads + 2)),
      pool_(std::make_unique<TaskPool>(threads))
{
}

Bzip2Decoder::~Bzip2Decoder()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so every worker waiting in takeRoom wakes and gives up. Resetting
        // the pool then joins the running decodes while the items and the mutex still exist.
        stopping_ = true;
    }
    changed_.notify_all();
    pool_.reset();
}

bool Bzip2Decoder::readMore()
{
    // An end or a failed read is kept, so no read is tried after it.
    if (inputEnded_ || inputFailed_)
        return false;
    // What lies before the block being looked at is in items already.
    if (const size_t drop = size_t(start_ / 8); drop > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(drop));
        start_ -= drop * 8;
        scanned_ -= drop * 8;
    }
    const size_t at = buffer_.size();
    buffer_.resize(at + readSize_);
    const long n = read_(reinterpret_cast<char*>(buffer_.data() + at));
    // A failed read (n < 0) appends nothing and is recorded apart from a plain end (n == 0).
    buffer_.resize(at + size_t(std::max(n, 0L)));
    inputFailed_ = n < 0;
    inputEnded_ = n == 0;
    return n > 0;
}

void Bzip2Decoder::push(Item::Kind kind, uint32_t crc)
{
    auto item = std::make_shared<Item>();
    item->kind = kind;
    item->crc = crc;
    items_.push_back(std::move(item));
    // An end or unknown item is the last one: produce() pushes nothing after it.
    if (kind == Item::Kind::end || kind == Item::Kind::unknown)
        phase_ = Phase::finished;
}

void Bzip2Decoder::pushBlock(uint64_t end)
{
    auto item = std::make_shared<Item>();
    const size_t first = size_t(start_ / 8);
    // The item gets its own copy of the bytes covering [start_, end), with from and to counted
    // from that copy. For example, start_ = 8195 and end = 20010 copy bytes 1024 to 2501, with
    // from = 3 and to = 11818.
    item->input.assign(buffer_.begin() + ptrdiff_t(first), buffer_.begin() + ptrdiff_t((end + 7) / 8));
    item->from = start_ - first * 8;
    item->to = end - first * 8;
    item->level = level_;
    item->index = blocks_++;
    item->crc = uint32_t(readBits(item->input.data(), item->from + kMarkBits, 32));
    items_.push_back(item);
    // Pushed before it is submitted, so items_ keeps block order while blocks decode in parallel;
    // index is what head_ is compared against.
    pool_->submit([this, item] { decode(*item); });
}

// Looks on in the input until one more item is pushed; false once the
// last one is.
bool Bzip2Decoder::produce()
{
    for (;;) {
        const uint64_t available = uint64_t(buffer_.size()) * 8;
        if (phase_ == Phase::finished)
            return false;
        if (phase_ == Phase::header) {
            // A header needs 32 bits plus one whole mark.
            if (available < start_ + kHeaderBits + kMarkBits) {
                if (readMore())
                    continue;
                // Ending where a stream could start is the only good end.
                const bool clean = !inputFailed_ && uint64_t(buffer_.size()) * 8 == start_ && streams_ > 0;
                push(clean ? Item::Kind::end : Item::Kind::unknown);
                return true;
            }
            const uint8_t* header = buffer_.data() + start_ / 8;
            if (std::memcmp(header, "BZh", 3) != 0 || header[3] < '1' || header[3] > '9') {
                push(Item::Kind::unknown);
                return true;
            }
            level_ = header[3] - '0';
            start_ += kHeaderBits;
            // The first mark after a header is either a block or, for a stream with no blocks, the
            // end mark.
            const uint64_t mark = readBits(buffer_.data(), start_, kMarkBits);
            if (mark == kBlockMark) {
                phase_ = Phase::block;
                // The search for the block's end starts after its mark and CRC.
                scanned_ = start_ + kMarkBits + 32;
                continue;
            }
            if (mark != kEndMark) {
                push(Item::Kind::unknown);
                return true;
            }
        } else {
            // The block's mark and CRC can hold no mark of a next one.
            const uint64_t at = findMark(buffer_.data(), scanned_, available);
            if (at == available) {
                // Every start up to available - 48 has been searched; the last 47 bits could begin
                // a mark that runs into data not yet read.
                if (available >= kMarkBits)
                    scanned_ = std::max(scanned_, available - kMarkBits + 1);
                // Gives up when the block would run past maxBlockBits(level_), or when the input
                // ends with no mark found.
                if (available - start_ > maxBlockBits(level_) || !readMore())
                    push(Item::Kind::unknown);
                else
                    continue;
                return true;
            }
            // A block ends where the next mark starts.
            pushBlock(at);
            start_ = at;
            if (readBits(buffer_.data(), at, kMarkBits) == kBlockMark) {
                scanned_ = at + kMarkBits + 32;
                return true;
            }
        }
        // An end-of-stream mark at start_, the stream's CRC after it, then
        // bits up to a byte.
        while (uint64_t(buffer_.size()) * 8 < start_ + kMarkBits + 32) {
            if (!readMore()) {
                push(Item::Kind::unknown);
                return true;
            }
        }
        push(Item::Kind::streamEnd, uint32_t(readBits(buffer_.data(), start_ + kMarkBits, 32)));
        ++streams_;
        // The next stream starts at the first byte boundary after the CRC. For example, start_ =
        // 1001 gives 1081, rounded up to 1088.
        start_ = (start_ + kMarkBits + 32 + 7) / 8 * 8;
        phase_ = Phase::header;
        return true;
    }
}

bool Bzip2Decoder::takeRoom(const Item& item, size_t bytes)
{
    std::unique_lock lock(mutex_);
    // Waits for room unless the item is head_. The head block must be able to go on even when
    // later blocks hold the whole budget, or next() would wait on it forever.
    changed_.wait(lock, [&] { return stopping_ || item.index == head_ || held_ + bytes <= budget_; });
    if (stopping_)
        return false;
    held_ += bytes;
    return true;
}

void Bzip2Decoder::giveRoom(size_t bytes)
{
    if (bytes == 0)
        return;
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

void Bzip2Decoder::decode(Item& item)
{
    std::vector<uint8_t> stream = singleBlockStream(item.input.data(), item.from, item.to, item.level);
    bz_stream z{};
    bool ok = BZ2_bzDecompressInit(&z, 0, 0) == BZ_OK;
    if (ok) {
        z.next_in = reinterpret_cast<char*>(stream.data());
        z.avail_in = unsigned(stream.size());
        for (;;) {
            // Room for a whole chunk is taken before each call, and the part libbz2 leaves unused
            // is given back straight after.
            if (!takeRoom(item, kChunk)) {
                ok = false;
                break;
            }
            Chunk chunk{std::make_unique_for_overwrite<char[]>(kChunk), 0};
            z.next_out = chunk.data.get();
            z.avail_out = unsigned(kChunk);
            const int r = BZ2_bzDecompress(&z);
            const size_t produced = kChunk - z.avail_out;
            giveRoom(kChunk - produced);
            if (produced > 0)
                item.output.push_back({std::move(chunk.data), produced});
            // The block must end exactly where the next mark was found.
            if (r == BZ_STREAM_END) {
                // Input left over means the mark this block was cut at is not where the block
                // really ends.
                ok = z.avail_in == 0;
                break;
            }
            // A call that produced nothing with all input used cannot make progress, so the block
            // fails.
            if (r != BZ_OK || (produced == 0 && z.avail_in == 0)) {
                ok = false;
                break;
            }
        }
        BZ2_bzDecompressEnd(&z);
    }
    if (!ok) {
        // A failed block gives back its room and output, leaving the merged decode to produce it
        // again.
        size_t held = 0;
        for (const auto& chunk : item.output)
            held += chunk.size;
        item.output.clear();
        giveRoom(held);
    }
    {
        std::lock_guard lock(mutex_);
        item.ok = ok;
        item.done = true;
    }
    changed_.notify_all();
}

// The front block failed: the mark it ends at may be one by chance inside
// it, then the block goes on to the next mark. Decoded here, as the block
// handed out next.
bool Bzip2Decoder::mergeWithNext()
{
    while (items_.size() < 2 && produce()) {
    }
    // Only a following block can be merged; a stream end or unknown item cannot.
    if (items_.size() < 2 || items_[1]->kind != Item::Kind::block)
        return false;
    const Item& first = *items_[0];
    Item& second = *items_[1];
    {
        std::unique_lock lock(mutex_);
        // The second block's own output is not used, whether or not it decoded: the merged item
        // decodes its bits again.
        changed_.wait(lock, [&] { return second.done; });
    }
    size_t held = 0;
    for (const auto& chunk : second.output)
        held += chunk.size;
    giveRoom(held);
    // The second block's input starts with the byte the first one's ends in.
    const size_t kept = size_t(first.to / 8);
    auto merged = std::make_shared<Item>();
    merged->index = first.index;
    merged->level = first.level;
    merged->crc = first.crc;
    merged->from = first.from;
    merged->to = kept * 8 + second.to;
    // A merged stretch longer than a block can be means the data is no bzip2.
    if (merged->to - merged->from > maxBlockBits(merged->level))
        return false;
    merged->input.reserve(kept + second.input.size());
    merged->input.assign(first.input.begin(), first.input.begin() + ptrdiff_t(kept));
    merged->input.insert(merged->input.end(), second.input.begin(), second.input.end());
    items_.pop_front();
    items_.front() = merged;
    // Decoded on this thread; merged->index equals head_, so takeRoom never makes it wait for the
    // budget.
    decode(*merged);
    return true;
}

Bzip2Decoder::Next Bzip2Decoder::next(const char** data, size_t* size)
{
    // The chunk handed out last time is freed and its room returned, now that the caller has moved
    // on.
    if (handing_ > 0) {
        Chunk& last = items_.front()->output[handing_ - 1];
        last.data.reset();
        giveRoom(last.size);
    }
    for (;;) {
        // Keeps up to maxItems_ items ahead, so the pool has blocks to decode while this one is
        // handed out.
        while (items_.size() < maxItems_ && produce()) {
        }
        Item& item = *items_.front();
        switch (item.kind) {
        case Item::Kind::end:
            return Next::ended;
        case Item::Kind::unknown:
            return Next::gaveUp;
        case Item::Kind::streamEnd:
            // A stream's CRC must equal the fold of its blocks' CRCs; combined_ then restarts at 0
            // for the next stream.
            if (item.crc != combined_)
                return Next::gaveUp;
            combined_ = 0;
            items_.pop_front();
            continue;
        case Item::Kind::block:
            break;
        }
        {
            std::unique_lock lock(mutex_);
            // Making this block the head lets its takeRoom go past the budget; the notify wakes it
            // if it is already waiting.
            if (head_ != item.index) {
                head_ = item.index;
                changed_.notify_all();
            }
            changed_.wait(lock, [&] { return item.done; });
        }
        if (!item.ok) {
            // After a merge the loop waits on the merged item, which is now at the front.
            if (!mergeWithNext())
                return Next::gaveUp;
            continue;
        }
        if (handing_ < item.output.size()) {
            const Chunk& chunk = item.output[handing_++];
            *data = chunk.data.get();
            *size = chunk.size;
            handedOut_ += chunk.size;
            return Next::data;
        }
        // Once every chunk is handed out, the block's CRC is folded in and the next item comes to
        // the front.
        combined_ = foldCrc(combined_, item.crc);
        items_.pop_front();
        handing_ = 0;
    }
}

} // namespace Brackwen
