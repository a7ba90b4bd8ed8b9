/*
 * Recovers the stored spelling of an entry's name when it differs from the given name only by
 * Unicode normalization. of and linkOf return ASCII names, and names that are not valid UTF-8,
 * unchanged. Otherwise the first call picks a source through choose: tar headers read straight
 * from the joined volumes, tar headers read through a second decompressing reader, or stored names
 * listed from the zip's local headers or by 7zz and grouped by composed form. Tar names are read
 * at libarchive's current header position and cached for that position. checked takes a stored
 * name only when its composed form equals the given name.
 */
#include "Brackwen/StoredNames.h"

#include "Brackwen/SevenZipBackend.h"
#include "Brackwen/ZipDirectory.h"

#include "Platform/Foundation/StringEncoding.h"

#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

namespace {

// Tar works in blocks of this size: each header starts on a block boundary, and an entry's content
// is padded up to the next boundary.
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
    // Example: octal "0000644 " gives 420, with spaces skipped and a NUL ending the digits. When
    // the top bit is set, the bytes after the first form the value big-endian and the first byte's
    // other bits are not used.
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
    // Each record's length counts its own digits and the trailing newline. Example: "12
    // path=a/b\n" is 12 bytes, and substr from just past the space for 12-2-2 bytes gives
    // "path=a/b". A later record for the same key overrides an earlier one; a zero length, or one
    // that runs past the end, stops the scan with what was found so far.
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

// Only names beyond ASCII have other normal forms.
bool mayHaveOtherForms(const char* given)
{
    return !isAscii(given) && Foundation::isValidUTF8(given);
}

// Whatever was read must be a form of the given name, or it is not taken.
std::string checked(const char* given, const std::optional<std::string>& stored)
{
    // The stored name is used only when it differs from the given one, is valid UTF-8 and composes
    // to exactly the given text; a name read from an unrelated header or list slot fails this test
    // and the given name is kept.
    if (!stored || *stored == given || !Foundation::isValidUTF8(*stored) || composedForm(*stored) != given)
        return given;
    return *stored;
}

} // namespace

std::string composedForm(const std::string& text)
{
    // Qt's NFC: for example, 'e' followed by a combining acute accent becomes the single
    // precomposed character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

StoredNames::StoredNames(std::vector<std::string> paths, std::function<bool()> isCancelled)
    : paths_(std::move(paths)), isCancelled_(std::move(isCancelled))
{
}

StoredNames::~StoredNames()
{
    // decoded_ exists only after readDecoded has run.
    if (decoded_)
        archive_read_free(decoded_);
}

std::string StoredNames::linkOf(struct archive* a, const char* given)
{
    // Link targets are looked up only in tar headers; listed sources carry paths alone, so their
    // given target is kept.
    if (!mayHaveOtherForms(given))
        return given;
    // The source is chosen once, on the first name beyond ASCII, from the reader's format and
    // filters at that time.
    if (source_ == Source::unknown)
        choose(a);
    if (source_ != Source::tar && source_ != Source::decodedTar)
        return given;
    const TarNames* names = tarNames(archive_read_header_position(a));
    return checked(given, names ? names->link : std::nullopt);
}

std::string StoredNames::of(struct archive* a, const char* given)
{
    if (!mayHaveOtherForms(given))
        return given;
    if (source_ == Source::unknown)
        choose(a);
    std::optional<std::string> stored;
    if (source_ == Source::tar || source_ == Source::decodedTar) {
        if (const TarNames* names = tarNames(archive_read_header_position(a)))
            stored = names->path;
    } else if (source_ == Source::listed) {
        // Listed names are keyed by composed form. Several stored spellings with one composed form
        // are handed out first in, first out, so the nth entry with that name gets the nth stored
        // spelling; a missing or exhausted list keeps the given name.
        auto names = listedNames_.find(given);
        if (names != listedNames_.end() && !names->second.empty()) {
            stored = std::move(names->second.front());
            names->second.pop_front();
        }
    }
    return checked(given, stored);
}

void StoredNames::choose(struct archive* a)
{
    // none is set first, so any early return below (a volume that cannot be stat'd, a failed 7zz
    // listing) makes every later call return the given name without trying again.
    source_ = Source::none;
    for (const auto& path : paths_) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return;
        // sizes_ lines up with paths_ and lets readJoined treat the volumes as one file.
        sizes_.push_back(st.st_size);
    }
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    if (format == ARCHIVE_FORMAT_TAR) {
        // Positions are the file's own only when nothing was decompressed;
        // else the headers are read from a second, decompressing reader
        // that follows the first.
        char header[block];
        // One filter means nothing was decompressed, and the ustar magic in the first header
        // confirms that the offsets index the files. Any other tar, compressed or not, is read
        // through the decoding reader.
        if (archive_filter_count(a) == 1 && readJoined(0, header, block) && std::memcmp(header + 257, "ustar", 5) == 0)
            source_ = Source::tar;
        else
            source_ = Source::decodedTar;
    } else if (format == ARCHIVE_FORMAT_ZIP && paths_.size() == 1) {
        // Zip is handled only for a single file, whose local headers zipLocalNames reads. Only
        // names beyond ASCII are kept, since only those can have other forms.
        const auto beyondAscii = [](const std::string& name) { return !isAscii(name.c_str()); };
        source_ = Source::listed;
        for (auto& name : zipLocalNames(paths_.front(), beyondAscii))
            keepListed(std::move(name));
    } else if (format == ARCHIVE_FORMAT_7ZIP && !sevenZipProgram().empty()) {
        // 7zz lists the names as stored, in the archive's order.
        SevenZipControl control;
        control.isCancelled = isCancelled_;
        // No passphrase is passed; a failed or cancelled listing leaves the source as none.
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
    // Example: two volumes of 100 bytes, offset 150, size 20: the first volume is skipped and the
    // offset becomes 50, then 20 bytes come from the second. A read that crosses a boundary
    // continues at offset 0 of the next volume. Running out of volumes leaves size above 0 and
    // fails.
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
        // A short read counts as a failure, so a header is never built from partly filled bytes.
        if (n != static_cast<ssize_t>(part))
            return false;
        into += part;
        size -= part;
        offset = 0;
    }
    return size == 0;
}

bool StoredNames::readDecoded(int64_t offset, char* into, size_t size)
{
    if (!decoded_) {
        // The raw format with every filter yields the decompressed stream as one entry, so offsets
        // here are positions in the uncompressed tar.
        decoded_ = archive_read_new();
        archive_read_support_filter_all(decoded_);
        archive_read_support_format_raw(decoded_);
        std::vector<const char*> names;
        for (const auto& path : paths_)
            names.push_back(path.c_str());
        names.push_back(nullptr);
        struct archive_entry* entry = nullptr;
        if (archive_read_open_filenames(decoded_, names.data(), size_t(1) << 16) != ARCHIVE_OK ||
            archive_read_next_header(decoded_, &entry) != ARCHIVE_OK)
            decodedFailed_ = true;
    }
    // It only reads on: a header is never before the one read last.
    if (decodedFailed_ || offset < decodedAt_)
        return false;
    // Bytes up to the wanted offset are read and thrown away in steps of 16384, with cancellation
    // checked between steps; decodedAt_ records how far the stream has been read.
    char skipped[16384];
    while (decodedAt_ < offset) {
        if (isCancelled_())
            return false;
        const int64_t wanted = std::min<int64_t>(sizeof skipped, offset - decodedAt_);
        const la_ssize_t n = archive_read_data(decoded_, skipped, static_cast<size_t>(wanted));
        // End of data or an error marks the reader failed for good, so this and every later read
        // returns false.
        if (n <= 0)
            return !(decodedFailed_ = true);
        decodedAt_ += n;
    }
    while (size > 0) {
        // archive_read_data can return fewer bytes than asked, so the loop repeats until the
        // header is filled.
        const la_ssize_t n = archive_read_data(decoded_, into, size);
        if (n <= 0)
            return !(decodedFailed_ = true);
        decodedAt_ += n;
        into += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool StoredNames::readTar(int64_t offset, char* into, size_t size)
{
    return source_ == Source::tar ? readJoined(offset, into, size) : readDecoded(offset, into, size);
}

const StoredNames::TarNames* StoredNames::tarNames(int64_t position)
{
    // Only one entry's names are cached: of and linkOf on the same header share one read, and a
    // new position replaces the cache. A failed read is cached too, as nullopt.
    if (position != tarPosition_) {
        tarPosition_ = position;
        tarNames_ = readTarNames(position);
    }
    return tarNames_ ? &*tarNames_ : nullptr;
}

std::optional<StoredNames::TarNames> StoredNames::readTarNames(int64_t position)
{
    // Walks from the given position through up to 16 extension headers to the entry's own header.
    // Pax path and linkpath win over GNU long names, and those win over the ustar prefix and name
    // fields; global pax headers ('g') are stepped over.
    std::optional<std::string> paxPath, paxLink, longName, longLink;
    char header[block];
    // The extension headers before the entry's own (pax, GNU long names).
    for (int headers = 0; headers < 16; ++headers) {
        if (position < 0 || !readTar(position, header, block))
            return std::nullopt;
        const char type = header[156];
        const int64_t size = tarNumber(header + 124, 12);
        if (size < 0)
            return std::nullopt;
        if (type == 'x' || type == 'X' || type == 'L' || type == 'K') {
            if (size > extendedHeaderLimit)
                return std::nullopt;
            std::string content(static_cast<size_t>(size), '\0');
            if (!readTar(position + static_cast<int64_t>(block), content.data(), content.size()))
                return std::nullopt;
            if (type == 'L')
                longName = std::string(content.c_str());
            else if (type == 'K')
                longLink = std::string(content.c_str());
            else {
                if (auto path = paxValue(content, "path"))
                    paxPath = std::move(path);
                if (auto link = paxValue(content, "linkpath"))
                    paxLink = std::move(link);
            }
        } else if (type != 'g') {
            TarNames names;
            // The prefix field is read only under the ustar magic; any other header uses the name
            // field alone.
            const bool ustar = std::memcmp(header + 257, "ustar", 5) == 0;
            const std::string prefix = ustar ? field(header, 345, 155) : std::string();
            const std::string name = field(header, 0, 100);
            // Example: prefix "docs" and name "a.txt" give "docs/a.txt"; with an empty prefix the
            // result is just "a.txt".
            names.path = paxPath ? *paxPath : longName ? *longName : prefix.empty() ? name : prefix + "/" + name;
            names.link = paxLink ? *paxLink : longLink ? *longLink : field(header, 157, 100);
            return names;
        }
        constexpr int64_t blockSize = block;
        // Steps over this header and its padded content: a 300-byte pax content takes one header
        // block plus one content block, so position grows by 1024.
        position += blockSize + (size + blockSize - 1) / blockSize * blockSize;
    }
    // Sixteen extension headers with no entry header after them give nothing, so a damaged run
    // cannot be read without end.
    return std::nullopt;
}

void StoredNames::keepListed(std::string name)
{
    // Names that are not valid UTF-8 are left out, since checked would refuse them anyway.
    if (Foundation::isValidUTF8(name))
        listedNames_[composedForm(name)].push_back(std::move(name));
}

} // namespace Brackwen
