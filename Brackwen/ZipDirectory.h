#pragma once
// What a zip's end-of-central-directory record says, read without
// libarchive: libarchive keeps one entry per local header, so entries of the
// central directory that share a header vanish without a word.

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

} // namespace Brackwen
