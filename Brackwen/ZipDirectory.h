#pragma once
// What a zip's central directory says, read without libarchive: libarchive
// keeps one entry per local header, so entries of the central directory that
// share a header vanish without a word; and it checks CRCs with zlib's slow
// CRC-32, which the caller can do faster once it knows them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Brackwen {

// The number of entries the central directory of the zip at `path` (its
// last volume) lists, zip64 included; nullopt when no record is found.
std::optional<uint64_t> zipListedEntryCount(const std::string& path);

// The names the local headers of a single-file zip give, one per header,
// in the order of the headers (as libarchive hands the entries out); only
// of the entries whose central directory name passes `wanted`.
std::vector<std::string> zipLocalNames(const std::string& path, bool (*wanted)(const std::string& name));

struct ZipEntryCrc {
    std::string name;
    uint32_t crc = 0;
};

// The CRC-32 of every entry of a single-file zip, in the order of the local
// headers, once the central directory, each local header and each data
// descriptor agree on it. nullopt for anything libarchive could read
// another way or check otherwise: several disks, encryption, methods other
// than stored and deflated, links, names not in ASCII or given again in
// Unicode, headers shared or disagreeing.
std::optional<std::vector<ZipEntryCrc>> zipEntryCrcs(const std::string& path);

} // namespace Brackwen
