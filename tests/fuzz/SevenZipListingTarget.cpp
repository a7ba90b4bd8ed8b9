// Any bytes as 7zz's listing text, arriving in pieces cut anywhere: the
// listing is the one read from the text whole, and its entries' sizes are
// never negative.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/SevenZipListingParser.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "sevenzip_listing_fuzzer: %s\n", what);
    std::abort();
}

// Entries match only when every listed field is equal.
bool same(const Brackwen::SevenZipEntry& a, const Brackwen::SevenZipEntry& b)
{
    return a.path == b.path && a.size == b.size && a.packedSize == b.packedSize && a.isDirectory == b.isDirectory
        && a.isSymbolicLink == b.isSymbolicLink && a.isEncrypted == b.isEncrypted && a.mode == b.mode
        && a.modificationTime == b.modificationTime;
}

} // namespace

void FuzzTarget::initialize() {}

void FuzzTarget::run(const uint8_t* input, size_t inputSize)
{
    Choices choices(input, inputSize);
    // `next()` yields 0 to 255, so pieces are 1 to 256 bytes long; an empty input gives 1.
    const size_t piece = 1 + choices.next();
    // The choice byte stays part of the text being parsed.
    const std::string_view text(reinterpret_cast<const char*>(input), inputSize);

    Brackwen::SevenZipListingParser whole;
    whole.feed(text);
    const auto listing = whole.finish();
    Brackwen::SevenZipListingParser pieces;
    // `substr` clamps the last piece to whatever bytes remain.
    for (size_t at = 0; at < text.size(); at += piece)
        pieces.feed(text.substr(at, piece));
    const auto again = pieces.finish();

    // Whether a password was asked for must also match between the two parses.
    if (listing.type != again.type || whole.askedPassword != pieces.askedPassword
        || listing.entries.size() != again.entries.size())
        fail("the pieces read otherwise than the whole");
    for (size_t i = 0; i < listing.entries.size(); ++i) {
        if (!same(listing.entries[i], again.entries[i]))
            fail("an entry read otherwise in pieces");
        // Sizes must be at least 0; the packed size may be -1 but no lower.
        if (listing.entries[i].size < 0 || listing.entries[i].packedSize < -1)
            fail("a negative size");
    }
}
