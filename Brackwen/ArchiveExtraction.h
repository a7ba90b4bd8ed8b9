#pragma once
// The extraction work of ZODArchiver::decompressArchiveInPaths.

#include "Brackwen/ArchiverTaskImpl.h"
#include "Brackwen/ZODArchiver.h"
#include "Platform/Foundation/StringEncoding.h"

namespace Brackwen {

// The top-level items an extraction of everything wrote, under the names it
// wrote them by, each once, in archive order.
struct ExtractedItems {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

struct ExtractionRequest {
    std::vector<std::string> paths;
    std::string destination;
    ZODArchiveDirectoryPtr directory;
    std::vector<std::string> items;
    int64_t approximateByteCount = 0;
    std::optional<std::string> predefinedPassword;
    // 0: none chosen; with `everything`, names that are not UTF-8 take the
    // archive's likely encoding, else keep their stored bytes.
    uint64_t predefinedEncoding = 0;
    ZODArchiver::PasswordHandler passwordHandler;
    ZODArchiver::ConflictHandler conflictHandler;
    // Every entry rather than the named children of `directory` (then
    // unused): the archive is read once, with no tree built first.
    bool everything = false;
    ExtractedItems* extracted = nullptr; // filled when everything is set
};

Foundation::ErrorPtr runExtraction(ArchiverTaskImpl& task, const ExtractionRequest& request);

// What the encoding chooser would preselect for the archive's names that
// are not valid UTF-8, from one more reading of its headers; none when no
// encoding reads them all, or no name needs one.
std::optional<Foundation::StringEncoding> likelyEncodingOfArchive(ArchiverTaskImpl& task,
                                                                  const std::vector<std::string>& paths);

} // namespace Brackwen
