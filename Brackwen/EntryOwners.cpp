/*
 * Stores each claimed disk path with its owner's key and a flags byte in append-only byte chunks,
 * indexed by an open-addressed hash table with linear probing. record() turns a slot value back
 * into views into its chunk. claim() looks a path up and inserts it when absent, growing the table
 * first; markWritten and isWritten set or read the flags byte in place. Records never move and are
 * never removed, so those views stay valid while the object lives.
 */
#include "Brackwen/EntryOwners.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Brackwen {

namespace {

constexpr size_t chunkBytes = size_t(1) << 20;
// The table starts at 1024 slots and doubles, so its size stays a power of two and `& mask`
// replaces a modulo.
constexpr size_t firstSlots = 1024;

// Seven bits per byte, lowest first, with the high bit set while more bytes follow: 300 is written
// as 0xAC 0x02, and 0 as one zero byte.
size_t putLength(unsigned char* at, size_t length)
{
    size_t n = 0;
    do {
        at[n++] = static_cast<unsigned char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
        length >>= 7;
    } while (length);
    return n;
}

size_t getLength(const unsigned char*& at)
{
    size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char byte = *at++;
        length |= size_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return length;
    }
}

size_t hashOf(std::string_view path) { return std::hash<std::string_view>{}(path); }

} // namespace

EntryOwners::Record EntryOwners::record(uint64_t slotValue) const
{
    const uint64_t place = slotValue - 1;
    const unsigned char* at = chunks_[place >> 32].get() + (place & 0xFFFFFFFF);
    Record r;
    const size_t pathLength = getLength(at);
    r.path = {reinterpret_cast<const char*>(at), pathLength};
    at += pathLength;
    // The flags pointer is writable so that markWritten can set bits in the chunk through this
    // const method.
    r.flags = const_cast<unsigned char*>(at++);
    if (*r.flags & ownKey) {
        const size_t keyLength = getLength(at);
        r.key = {reinterpret_cast<const char*>(at), keyLength};
    } else {
        r.key = r.path;
    }
    return r;
}

uint64_t EntryOwners::find(std::string_view diskPath) const
{
    if (slots_.empty())
        return 0;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(diskPath) & mask;; i = (i + 1) & mask) {
        const uint64_t value = slots_[i];
        if (value == 0 || record(value).path == diskPath)
            return value;
    }
}

uint64_t EntryOwners::append(std::string_view diskPath, std::string_view key)
{
    const bool ownKeyNeeded = key != diskPath;
    const size_t most = 2 * sizeof(size_t) + 2 + diskPath.size() + (ownKeyNeeded ? key.size() : 0);
    if (chunks_.empty() || chunkUsed_ + most > chunkSize_) {
        // A record larger than a chunk gets a chunk of its own size; whatever the previous chunk
        // had left is not used again.
        chunkSize_ = std::max(chunkBytes, most);
        chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(chunkSize_));
        chunkUsed_ = 0;
    }
    unsigned char* start = chunks_.back().get() + chunkUsed_;
    unsigned char* at = start;
    at += putLength(at, diskPath.size());
    std::memcpy(at, diskPath.data(), diskPath.size());
    at += diskPath.size();
    *at++ = ownKeyNeeded ? ownKey : 0;
    if (ownKeyNeeded) {
        at += putLength(at, key.size());
        std::memcpy(at, key.data(), key.size());
        at += key.size();
    }
    const uint64_t place = (uint64_t(chunks_.size() - 1) << 32) | chunkUsed_;
    chunkUsed_ += size_t(at - start);
    return place + 1;
}

void EntryOwners::grow()
{
    // The larger empty table is made in `old` and swapped in, leaving the previous slots in `old`
    // to be rehashed from their stored paths.
    std::vector<uint64_t> old(slots_.empty() ? firstSlots : slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const uint64_t value : old) {
        if (value == 0)
            continue;
        size_t i = hashOf(record(value).path) & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = value;
    }
}

bool EntryOwners::claim(std::string_view diskPath, std::string_view key, bool& first)
{
    if (const uint64_t value = find(diskPath)) {
        first = false;
        return record(value).key == key;
    }
    first = true;
    // Kept under 70% full: probes stay short.
    if ((count_ + 1) * 10 > slots_.size() * 7)
        grow();
    const size_t mask = slots_.size() - 1;
    size_t i = hashOf(diskPath) & mask;
    while (slots_[i] != 0)
        i = (i + 1) & mask;
    slots_[i] = append(diskPath, key);
    ++count_;
    return true;
}

void EntryOwners::markWritten(std::string_view diskPath)
{
    if (const uint64_t value = find(diskPath))
        *record(value).flags |= written;
}

bool EntryOwners::isWritten(std::string_view diskPath, std::string_view key) const
{
    const uint64_t value = find(diskPath);
    if (value == 0)
        return false;
    const Record r = record(value);
    return (*r.flags & written) && r.key == key;
}

} // namespace Brackwen
