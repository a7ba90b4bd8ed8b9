// Any bytes cut into up to four volumes: the joined volumes read as the
// same bytes in one file do, entry for entry and byte for byte, seeking
// and skipping across the cuts included.

#include "tests/fuzz/FuzzBytes.h"
#include "tests/fuzz/FuzzTarget.h"

#include "Brackwen/VolumeReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "volume_reader_fuzzer: %s\n", what.c_str());
    std::abort();
}

// What a reader gives: the open's code, then per entry its header's code,
// name and size and its data's code and bytes (a checksum).
std::string readAll(const std::vector<std::string>& paths, bool skipData)
{
    // Returns one trace per reader; the two traces must match string for string.
    Brackwen::VolumeReader reader(paths);
    // A truthy result from `checkVolumes` means a volume cannot be read, which aborts the run.
    if (reader.checkVolumes())
        fail("a volume cannot be read");
    std::string trace;
    if (auto error = reader.open()) {
        trace += "open " + std::to_string(error->code());
        return trace;
    }
    struct archive* a = reader.handle();
    struct archive_entry* entry;
    uint64_t bytes = 0;
    // At most 256 entries are read, which keeps each input's run short.
    for (int entries = 0; entries < 256; ++entries) {
        const int r = archive_read_next_header(a, &entry);
        trace += "\nheader " + std::to_string(r);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            break;
        const char* name = archive_entry_pathname(entry);
        trace += " " + std::string(name ? name : "-") + " " + std::to_string(archive_entry_size(entry));
        // With `skipData`, the data of even-numbered entries is left unread, so the reader must
        // skip across the cuts.
        if (skipData && entries % 2 == 0)
            continue;
        const void* block;
        size_t length;
        la_int64_t offset;
        uint64_t sum = 0;
        int d;
        while ((d = archive_read_data_block(a, &block, &length, &offset)) == ARCHIVE_OK) {
            for (size_t i = 0; i < length; ++i)
                sum = sum * 31 + static_cast<const unsigned char*>(block)[i] + uint64_t(offset);
            bytes += length;
            // Past 16 MiB the reader stops early. Both readers take the same bytes, so both stop
            // at the same point.
            if (bytes > (16u << 20))
                return trace;
        }
        trace += " data " + std::to_string(d) + " " + std::to_string(sum);
        if (d != ARCHIVE_EOF && d != ARCHIVE_WARN)
            break;
        if (reader.position() > reader.totalSize())
            fail("read past the volumes' end");
    }
    return trace;
}

} // namespace

void FuzzTarget::initialize()
{
    ::setenv("LANG", "C.UTF-8", 1);
}

void FuzzTarget::run(const uint8_t* input, size_t inputSize)
{
    Choices choices(input, inputSize);
    // The number of volumes is 1 to 4; `cuts[0]` stays 0, and each later cut takes two bytes to
    // form a 16-bit length.
    const int count = 1 + choices.next() % 4;
    size_t cuts[4] = {};
    for (int i = 1; i < count; ++i) {
        const size_t high = choices.next();
        cuts[i] = high << 8 | choices.next();
    }
    const bool skipData = choices.next() & 1;
    const uint8_t* data = input;
    const size_t size = inputSize;

    const auto folder = scratchFolder();
    const std::string whole = (folder / "whole.bin").string();
    writeFile(whole, data, size);
    std::vector<std::string> volumes;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        // The last volume takes the rest of the bytes. Otherwise the cut is taken modulo size+1
        // and the end clamped to size. For example, with size 100, cuts 250 and 30 give
        // 250%101=48, so the volumes end at 48 and 78. A volume may be empty.
        const size_t end = i + 1 == count ? size : std::min(size, at + cuts[i + 1] % (size + 1));
        volumes.push_back((folder / ("volume." + std::to_string(i + 1))).string());
        writeFile(volumes.back(), data + at, end - at);
        at = end;
    }
    const std::string one = readAll({whole}, skipData);
    const std::string joined = readAll(volumes, skipData);
    if (one != joined)
        fail("the volumes read otherwise than the one file:\n" + one + "\n--- volumes:\n" + joined);
}
