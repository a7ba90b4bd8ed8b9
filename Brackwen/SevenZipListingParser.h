#pragma once
// Reads `7zz l -slt` output as it arrives, in chunks cut anywhere: archive
// properties first, then one block of "Key = Value" lines per entry after
// the "----------" line.

#include "Brackwen/SevenZipBackend.h"

#include <optional>
#include <string>
#include <string_view>

namespace Brackwen {

class SevenZipListingParser {
public:
    void feed(std::string_view chunk);
    SevenZipListing finish();
    // 7zz asked for a passphrase (its headers are encrypted).
    bool askedPassword = false;

private:
    void line(std::string_view l);
    void flush();

    std::string pending_;
    bool inEntries_ = false;
    std::optional<SevenZipEntry> current_;
    SevenZipListing listing_;
};

} // namespace Brackwen
