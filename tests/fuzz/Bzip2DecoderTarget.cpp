// Any bytes as a bzip2 file, decoded on several threads: what the decoder
// hands out is what libbz2 alone decodes from the start (it may give up
// early, never differ), and a decoding that ends has decoded it all.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/Bzip2Decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t outputLimit = 64 << 20;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bzip2_decoder_fuzzer: %s\n", what);
    std::abort();
}

// libbz2 on one thread, stream after stream as bzip2 -d reads them; clean
// when every byte was part of a good stream.
struct Reference {
    std::vector<char> output;
    bool clean = false;
};

Reference decodeAlone(const uint8_t* data, size_t size)
{
    Reference r;
    size_t at = 0;
    std::vector<char> out(1 << 16);
    while (at < size) {
        bz_stream s{};
        if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
            return r;
        s.next_in = const_cast<char*>(reinterpret_cast<const char*>(data + at));
        s.avail_in = unsigned(size - at);
        int status;
        do {
            s.next_out = out.data();
            s.avail_out = unsigned(out.size());
            status = BZ2_bzDecompress(&s);
            r.output.insert(r.output.end(), out.data(), out.data() + (out.size() - s.avail_out));
        } while (status == BZ_OK && r.output.size() < outputLimit && (s.avail_in > 0 || s.avail_out == 0));
        at = size - s.avail_in;
        BZ2_bzDecompressEnd(&s);
        if (status != BZ_STREAM_END)
            return r;
    }
    r.clean = size > 0;
    return r;
}

} // namespace

void FuzzTarget::initialize() {}

void FuzzTarget::run(const uint8_t* input, size_t inputSize)
{
    Choices choices(input, inputSize);
    const size_t readSize = 1 + size_t(choices.next()) * 41;
    const int threads = 1 + choices.next() % 4;
    const uint8_t* data = input;
    const size_t size = inputSize;

    size_t read = 0;
    Brackwen::Bzip2Decoder decoder(
        [&](char* into) {
            const size_t n = std::min(readSize, size - read);
            std::memcpy(into, data + read, n);
            read += n;
            return long(n);
        },
        readSize, threads);
    const Reference reference = decodeAlone(data, size);
    size_t out = 0;
    const char* chunk;
    size_t length;
    Brackwen::Bzip2Decoder::Next next;
    while ((next = decoder.next(&chunk, &length)) == Brackwen::Bzip2Decoder::Next::data) {
        if (out + length > reference.output.size() || std::memcmp(chunk, reference.output.data() + out, length) != 0)
            fail("handed out bytes that libbz2 does not decode there");
        out += length;
        if (out >= outputLimit)
            return;
    }
    if (decoder.handedOut() != out)
        fail("the count of bytes handed out is wrong");
    if (next == Brackwen::Bzip2Decoder::Next::ended && (!reference.clean || out != reference.output.size()))
        fail("ended without decoding everything libbz2 does");
}
