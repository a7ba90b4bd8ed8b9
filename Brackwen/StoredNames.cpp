#include "Brackwen/StoredNames.h"

#include "Brackwen/SevenZipBackend.h"
#include "Brackwen/ZipDirectory.h"

#include "Platform/Foundation/StringEncoding.h"

#include <QString>

#include <archive.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

namespace {

constexpr size_t block = 512;
// No sound pax header comes near this; a larger one is not read.
constexpr int64_t extendedHeaderLimit = int64_t(1) << 20;

bool isAscii(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}

std::string field(const char* header, size_t offset, size_t size)
{
    const char* start = header + offset;
    return std::string(start, strnlen(start, size));
}

// A tar number: octal digits, or base 256 when the first byte has its top bit.
int64_t tarNumber(const char* p, size_t size)
{
    int64_t value = 0;
    if (static_cast<unsigned char>(p[0]) & 0x80) {
        for (size_t i = 1; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(p[i]);
        return value;
    }
    for (size_t i = 0; i < size && (p[i] == ' ' || (p[i] >= '0' && p[i] <= '7')); ++i)
        if (p[i] != ' ')
            value = value * 8 + (p[i] - '0');
    return value;
}

// The value of `key` in pax records ("<length> <key>=<value>\n" each).
std::optional<std::string> paxValue(const std::string& records, const std::string& key)
{
    std::optional<std::string> found;
    size_t at = 0;
    while (at < records.size()) {
        const size_t space = records.find(' ', at);
        if (space == std::string::npos)
            break;
        const size_t length = std::strtoull(records.c_str() + at, nullptr, 10);
        if (length == 0 || at + length > records.size())
            break;
        const std::string record = records.substr(space + 1, at + length - space - 2);
        const size_t equals = record.find('=');
        if (equals != std::string::npos && record.compare(0, equals, key) == 0)
            found = record.substr(equals + 1);
        at += length;
    }
    return found;
}

} // namespace

std::string composedForm(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

StoredNames::StoredNames(std::vector<std::string> paths) : paths_(std::move(paths)) {}

std::string StoredNames::of(struct archive* a, const char* given)
{
    // Only names beyond ASCII have other normal forms.
    if (isAscii(given) || !Foundation::isValidUTF8(given))
        return given;
    if (source_ == Source::unknown)
        choose(a);
    std::optional<std::string> stored;
    if (source_ == Source::tar) {
        stored = tarName(archive_read_header_position(a));
    } else if (source_ == Source::listed) {
        auto names = listedNames_.find(given);
        if (names != listedNames_.end() && !names->second.empty()) {
            stored = std::move(names->second.front());
            names->second.pop_front();
        }
    }
    // Whatever was read must be a form of the given name, or it is not taken.
    if (!stored || *stored == given || !Foundation::isValidUTF8(*stored) || composedForm(*stored) != given)
        return given;
    return *stored;
}

void StoredNames::choose(struct archive* a)
{
    source_ = Source::none;
    for (const auto& path : paths_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return;
        sizes_.push_back(st.st_size);
    }
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    if (format == ARCHIVE_FORMAT_TAR && archive_filter_count(a) == 1) {
        // Positions are the file's own only when nothing was decompressed.
        char header[block];
        if (readJoined(0, header, block) && std::memcmp(header + 257, "ustar", 5) == 0)
            source_ = Source::tar;
    } else if (format == ARCHIVE_FORMAT_ZIP && paths_.size() == 1) {
        const auto beyondAscii = [](const std::string& name) { return !isAscii(name.c_str()); };
        source_ = Source::listed;
        for (auto& name : zipLocalNames(paths_.front(), beyondAscii))
            keepListed(std::move(name));
    } else if (format == ARCHIVE_FORMAT_7ZIP && !sevenZipProgram().empty()) {
        // 7zz lists the names as stored, in the archive's order.
        SevenZipControl control;
        control.isCancelled = [] { return false; };
        auto listing = sevenZipList(paths_, std::nullopt, control);
        if (listing.isFailure())
            return;
        source_ = Source::listed;
        for (auto& entry : listing.value().entries)
            if (!isAscii(entry.path.c_str()))
                keepListed(std::move(entry.path));
    }
}

bool StoredNames::readJoined(int64_t offset, char* into, size_t size)
{
    for (size_t i = 0; i < paths_.size() && size > 0; ++i) {
        if (offset >= sizes_[i]) {
            offset -= sizes_[i];
            continue;
        }
        const int fd = ::open(paths_[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const size_t part = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), sizes_[i] - offset));
        const ssize_t n = ::pread(fd, into, part, offset);
        ::close(fd);
        if (n != static_cast<ssize_t>(part))
            return false;
        into += part;
        size -= part;
        offset = 0;
    }
    return size == 0;
}

std::optional<std::string> StoredNames::tarName(int64_t position)
{
    std::optional<std::string> paxPath, longName;
    char header[block];
    // The extension headers before the entry's own (pax, GNU long names).
    for (int headers = 0; headers < 16; ++headers) {
        if (position < 0 || !readJoined(position, header, block))
            return std::nullopt;
        const char type = header[156];
        const int64_t size = tarNumber(header + 124, 12);
        if (size < 0)
            return std::nullopt;
        if (type == 'x' || type == 'X' || type == 'L') {
            if (size > extendedHeaderLimit)
                return std::nullopt;
            std::string content(static_cast<size_t>(size), '\0');
            if (!readJoined(position + static_cast<int64_t>(block), content.data(), content.size()))
                return std::nullopt;
            if (type == 'L')
                longName = std::string(content.c_str());
            else if (auto path = paxValue(content, "path"))
                paxPath = std::move(path);
        } else if (type != 'g' && type != 'K') {
            if (paxPath)
                return paxPath;
            if (longName)
                return longName;
            std::string name = field(header, 0, 100);
            const std::string prefix = std::memcmp(header + 257, "ustar", 5) == 0 ? field(header, 345, 155) : std::string();
            return prefix.empty() ? name : prefix + "/" + name;
        }
        position += static_cast<int64_t>(block) + (size + static_cast<int64_t>(block) - 1) / static_cast<int64_t>(block) * static_cast<int64_t>(block);
    }
    return std::nullopt;
}

void StoredNames::keepListed(std::string name)
{
    if (Foundation::isValidUTF8(name))
        listedNames_[composedForm(name)].push_back(std::move(name));
}

} // namespace Brackwen
