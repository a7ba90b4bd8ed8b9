// Any bytes as a zip's central directory and local headers: the walks read
// within the file and give no more entries than it can hold.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/ZipDirectory.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "zip_directory_fuzzer: %s\n", what);
    std::abort();
}

} // namespace

void FuzzTarget::initialize() {}

void FuzzTarget::run(const uint8_t* data, size_t size)
{
    const auto path = scratchFolder() / "input.zip";
    writeFile(path, data, size);
    Brackwen::zipListedEntryCount(path.string());
    // A local header takes 30 bytes at least, a directory record 46.
    const auto names = Brackwen::zipLocalNames(path.string(), [](const std::string&) { return true; });
    if (names.size() * 30 > size)
        fail("more local names than the file holds headers");
    if (const auto crcs = Brackwen::zipEntryCrcs(path.string()); crcs && crcs->size() * 76 > size)
        fail("more CRCs than the file holds entries");
}
