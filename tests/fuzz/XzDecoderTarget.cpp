// Any bytes as an .xz file: decoded on threads in pieces fed as they come,
// it gives what the in-line decoder gives from the same bytes; the index
// reader takes any file.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/XzDecoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The output cap keeps an input that inflates hugely from running long or exhausting memory.
constexpr size_t outputLimit = 64 << 20;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "xz_decoder_fuzzer: %s\n", what);
    std::abort();
}

struct Decoded {
    std::vector<unsigned char> output;
    bool ended = false;
    bool failed = false;
};

// Feeds the next piece whenever the decoder asks for input, then calls `finish` once every byte
// has been fed. A negative `decode` result marks a failure, which must come with a message.
Decoded decode(bool threaded, const uint8_t* data, size_t size, size_t piece)
{
    Decoded d;
    Brackwen::XzDecoder decoder(threaded);
    std::vector<unsigned char> out(1 << 16);
    size_t at = 0;
    while (d.output.size() < outputLimit) {
        if (decoder.needsInput()) {
            if (at == size) {
                decoder.finish();
            } else {
                const size_t n = std::min(piece, size - at);
                decoder.feed(data + at, n);
                at += n;
            }
        }
        const long n = decoder.decode(out.data(), out.size());
        if (n < 0) {
            d.failed = true;
            if (!decoder.message())
                fail("an error without a message");
            break;
        }
        d.output.insert(d.output.end(), out.begin(), out.begin() + n);
        if (decoder.ended()) {
            d.ended = true;
            break;
        }
    }
    return d;
}

} // namespace

void FuzzTarget::initialize() {}

void FuzzTarget::run(const uint8_t* input, size_t inputSize)
{
    Choices choices(input, inputSize);
    // The piece size runs from 1 to 1+255*97=24736 bytes.
    const size_t piece = 1 + size_t(choices.next()) * 97;
    const uint8_t* data = input;
    const size_t size = inputSize;

    const auto path = scratchFolder() / "input.xz";
    writeFile(path, data, size);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only crash-free behaviour is checked here; the result is ignored.
    Brackwen::XzDecoder::isStored(fd, int64_t(size), int64_t(size));
    ::close(fd);

    // Only inputs that begin an .xz stream reach the comparison.
    if (!Brackwen::XzDecoder::startsStream(data, size))
        return;
    const Decoded threaded = decode(true, data, size, piece);
    // The in-line decoder gets the whole input in one piece, which must be at least 1 byte long.
    const Decoded inLine = decode(false, data, size, size ? size : 1);
    const size_t common = std::min(threaded.output.size(), inLine.output.size());
    // Either decoder may stop earlier than the other, so only the shared prefix must match.
    if (!std::equal(threaded.output.begin(), threaded.output.begin() + long(common), inLine.output.begin()))
        fail("the threaded decoder gave other bytes");
    // Both must end or both not end, and once ended, their outputs must be identical.
    if (threaded.ended != inLine.ended || (threaded.ended && threaded.output != inLine.output))
        fail("the threaded decoder ended otherwise");
}
