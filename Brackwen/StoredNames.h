#pragma once
// The bytes an entry's name is stored as. libarchive turns the UTF-8 names
// of pax tars and zips into NFC, so two entries whose names differ only in
// their normal form (café in NFC and in NFD: two files on Linux) would be
// handed out as one name. For an uncompressed tar and a single-file zip the
// stored name is read from the archive itself; 7zz lists a 7z's.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct archive;

namespace Brackwen {

class StoredNames {
public:
    // `isCancelled` ends the reading a stored name may take (a second pass
    // over a compressed tar, 7zz's listing of a 7z).
    StoredNames(std::vector<std::string> paths, std::function<bool()> isCancelled);
    ~StoredNames();
    StoredNames(const StoredNames&) = delete;
    StoredNames& operator=(const StoredNames&) = delete;

    // The stored name of the entry whose header `a` has just read, given by
    // libarchive as `given`: `given` itself when it is the same or the
    // stored one cannot be told.
    std::string of(struct archive* a, const char* given);
    // The same for the target of a hard link, given as `given`.
    std::string linkOf(struct archive* a, const char* given);

private:
    enum class Source { unknown, none, tar, decodedTar, listed };
    struct TarNames {
        std::string path;
        std::optional<std::string> link;
    };
    void choose(struct archive* a);
    // The names in the tar headers at `position` (the last asked kept).
    const TarNames* tarNames(int64_t position);
    std::optional<TarNames> readTarNames(int64_t position);
    bool readTar(int64_t offset, char* into, size_t size);
    bool readJoined(int64_t offset, char* into, size_t size);
    bool readDecoded(int64_t offset, char* into, size_t size);
    void keepListed(std::string name);

    std::vector<std::string> paths_;
    std::function<bool()> isCancelled_;
    std::vector<int64_t> sizes_;
    Source source_ = Source::unknown;
    int64_t tarPosition_ = -1;
    std::optional<TarNames> tarNames_;
    struct archive* decoded_ = nullptr; // the decompressed tar, read on as headers are asked for
    int64_t decodedAt_ = 0;
    bool decodedFailed_ = false;
    // Listed names not yet handed out, by their NFC form, in archive order.
    std::map<std::string, std::deque<std::string>> listedNames_;
};

// The NFC form of UTF-8 text.
std::string composedForm(const std::string& text);

} // namespace Brackwen
