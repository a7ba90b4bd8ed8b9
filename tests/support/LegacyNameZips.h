#pragma once
// Zips whose entry names are bytes of a legacy encoding without the UTF-8
// flag, as DOS and Windows archivers write them, and the names they hold.

#include <string>
#include <vector>

namespace TestSupport {

struct LegacyNameZip {
    std::string codec;              // Python's codec name of the bytes
    std::vector<std::string> names; // the entry paths as text; each file holds its own path
};

// One zip per encoding family that old archivers write names in.
const std::vector<LegacyNameZip>& legacyNameZips();

// Writes the zip byte by byte (stored entries, flag bits all clear) into the
// folder as "<codec>.zip"; returns its path, or empty when Python failed.
std::string writeLegacyNameZip(const LegacyNameZip& zip, const std::string& folder);

} // namespace TestSupport
