#pragma once
// An extraction handed to the 7-Zip backend as a whole: a 7z that libarchive
// cannot decrypt or decode, or one whose decoding is long enough for 7zz's threads to pay.

#include "Brackwen/ArchiveExtraction.h"
#include "Brackwen/SevenZipBackend.h"

#include <functional>
#include <optional>
#include <string>

namespace Brackwen {

struct SevenZipHandOver {
    bool throughTheProgram = false;
    // The entries as 7zz would list them, when libarchive's reading of the
    // headers leaves no doubt that 7zz names them the same: no listing run.
    std::optional<SevenZipListing> listing;
};

// Whether the 7z in `paths` (`packedSize` bytes in all) is better extracted by
// 7zz than by libarchive: when an entry has encrypted data, which libarchive
// cannot decrypt, or data packed with a coder it cannot decode, or when 7zz is installed and the archive decompresses to
// much more than it holds, so that decoding is what the time goes to. Stored
// or incompressible data is copied by libarchive as fast, with a fraction of
// the memory. Only the headers are read (7z keeps them together).
SevenZipHandOver planSevenZipHandOver(const std::vector<std::string>& paths, int64_t packedSize);

// Extracts the request through 7zz, asking for the passphrase again while
// it is missing or wrong. `written` gets each top-level item 7zz is about
// to write (when the request collects them), with whether it is a folder.
// `listing` (may be null) spares 7zz listing the archive first.
Foundation::ErrorPtr extractThroughSevenZip(ArchiverTaskImpl& task, const ExtractionRequest& request,
                                            std::optional<std::string> passphrase, int64_t progressTotal,
                                            const std::function<void(const std::string&, bool)>& written,
                                            const SevenZipListing* listing);

} // namespace Brackwen
