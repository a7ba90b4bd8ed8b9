#pragma once
// The disk paths an extraction has given to its entries, each with the
// stored name of the entry that owns it and whether that entry's file was
// written. An archive of a million tiny files gives out a million paths:
// they are packed into large chunks and found through a table of offsets,
// where a map of strings would take more memory than the files' data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Brackwen {

class EntryOwners {
public:
    // Gives `diskPath` to the entry stored as `key` unless another entry
    // owns it (false then); `first` tells whether no entry owned it before.
    bool claim(std::string_view diskPath, std::string_view key, bool& first);
    // The owner of the claimed `diskPath` has written its file there.
    void markWritten(std::string_view diskPath);
    // Whether the entry stored as `key` owns `diskPath` and wrote its file.
    bool isWritten(std::string_view diskPath, std::string_view key) const;
    size_t size() const { return count_; }

private:
    // A record: the path's length and bytes, a flags byte, then the key's
    // length and bytes when the key is not the path itself.
    enum Flag : unsigned char { written = 1, ownKey = 2 };
    struct Record {
        std::string_view path;
        unsigned char* flags;
        std::string_view key;
    };
    // Slot values are a record's place plus one; 0 is an empty slot.
    uint64_t find(std::string_view diskPath) const;
    Record record(uint64_t slotValue) const;
    uint64_t append(std::string_view diskPath, std::string_view key);
    void grow();

    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    size_t chunkUsed_ = 0;
    size_t chunkSize_ = 0;
    std::vector<uint64_t> slots_;
    size_t count_ = 0;
};

} // namespace Brackwen
