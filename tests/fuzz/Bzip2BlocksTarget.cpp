// Any bytes as bzip2 bits: every mark the finder gives is a mark, and each
// stretch between two of them copies bit for bit into a stream of its own
// that libbz2 takes or refuses without harm.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/Bzip2Blocks.h"

#include <bzlib.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Brackwen::Bzip2;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bzip2_blocks_fuzzer: %s\n", what);
    std::abort();
}

bool isMark(const uint8_t* data, uint64_t at)
{
    const uint64_t bits = readBits(data, at, kMarkBits);
    return bits == kBlockMark || bits == kEndMark;
}

} // namespace

void FuzzTarget::initialize() {}

void FuzzTarget::run(const uint8_t* input, size_t inputSize)
{
    Choices choices(input, inputSize);
    const int level = 1 + choices.next() % 9;
    const uint64_t start = choices.next() % 64;
    const uint8_t* data = input;
    const uint64_t end = uint64_t(inputSize) * 8;

    std::vector<uint64_t> marks;
    for (uint64_t at = std::min(start, end); (at = findMark(data, at, end)) < end; ++at) {
        if (at + kMarkBits > end || !isMark(data, at))
            fail("the finder gave a bit where no mark starts");
        marks.push_back(at);
    }
    // Nothing is passed over: no mark starts between two the finder gave.
    for (uint64_t at = std::min(start, end); at + kMarkBits <= end && marks.size() < 4096; ++at)
        if (isMark(data, at) && !std::binary_search(marks.begin(), marks.end(), at))
            fail("the finder passed a mark over");
    marks.push_back(end);

    for (size_t i = 0; i + 1 < marks.size() && i < 64; ++i) {
        const uint64_t from = marks[i], to = marks[i + 1];
        if (to - from < kMarkBits + 32)
            continue;
        std::vector<uint8_t> stream = singleBlockStream(data, from, to, level);
        // The stream: the header, the block's bits as they were, the end
        // mark and the block's CRC.
        if (stream.size() * 8 < kHeaderBits + (to - from) + kMarkBits + 32)
            fail("the stream is shorter than its parts");
        for (uint64_t b = 0; b < to - from; b += 57) {
            const int count = int(std::min<uint64_t>(57, to - from - b));
            if (readBits(stream.data(), kHeaderBits + b, count) != readBits(data, from + b, count))
                fail("the block's bits were not copied as they were");
        }
        if (readBits(stream.data(), kHeaderBits + (to - from), kMarkBits) != kEndMark)
            fail("the stream does not end with the end mark");
        static std::vector<char> out(1 << 20);
        unsigned outSize = unsigned(out.size());
        BZ2_bzBuffToBuffDecompress(out.data(), &outSize, reinterpret_cast<char*>(stream.data()),
                                   unsigned(stream.size()), 0, 0);
    }

    // Bits appended in pieces read back as they were.
    BitWriter writer;
    std::vector<uint8_t> whole;
    uint64_t written = 0;
    for (uint64_t at = 0; at < end;) {
        const uint64_t count = std::min<uint64_t>(end - at, 1 + (data[at / 8] * 7u) % 200);
        writer.append(data, at, count);
        at += count;
        written += count;
        if (data[(at - 1) / 8] & 1) {
            std::vector<uint8_t> taken;
            writer.takeWholeBytes(taken);
            whole.insert(whole.end(), taken.begin(), taken.end());
        }
    }
    if (whole.size() * 8 + writer.bitCount() != written)
        fail("the writer lost or gained bits");
    whole.insert(whole.end(), writer.bytes().begin(), writer.bytes().end());
    for (uint64_t b = 0; b < end; b += 57) {
        const int count = int(std::min<uint64_t>(57, end - b));
        if (readBits(whole.data(), b, count) != readBits(data, b, count))
            fail("appended bits read back otherwise");
    }
}
