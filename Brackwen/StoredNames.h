#pragma once
// The bytes an entry's name is stored as. libarchive turns the UTF-8 names
// of pax tars and zips into NFC, so two entries whose names differ only in
// their normal form (café in NFC and in NFD: two files on Linux) would be
// handed out as one name. For an uncompressed tar and a single-file zip the
// stored name is read from the archive itself; 7zz lists a 7z's.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct archive;

namespace Brackwen {

class StoredNames {
public:
    explicit StoredNames(std::vector<std::string> paths);

    // The stored name of the entry whose header `a` has just read, given by
    // libarchive as `given`: `given` itself when it is the same or the
    // stored one cannot be told.
    std::string of(struct archive* a, const char* given);

private:
    enum class Source { unknown, none, tar, listed };
    void choose(struct archive* a);
    std::optional<std::string> tarName(int64_t position);
    bool readJoined(int64_t offset, char* into, size_t size);
    void keepListed(std::string name);

    std::vector<std::string> paths_;
    std::vector<int64_t> sizes_;
    Source source_ = Source::unknown;
    // Listed names not yet handed out, by their NFC form, in archive order.
    std::map<std::string, std::deque<std::string>> listedNames_;
};

// The NFC form of UTF-8 text.
std::string composedForm(const std::string& text);

} // namespace Brackwen
