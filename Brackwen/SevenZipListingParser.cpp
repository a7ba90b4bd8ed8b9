/*
 * Turns `7zz l -slt` text into a SevenZipListing. feed buffers chunks and hands each complete line
 * to line, which takes only the archive's first Type before the dashed separator; after it, each
 * Path key opens a new entry and the keys that follow fill it in. flush pushes the open entry into
 * the listing, and it runs at the next Path, at a blank line and in finish, so either one can end
 * an entry's block. finish must come last: it reads a final line that has no newline and moves the
 * listing out. A passphrase prompt, in a line or in the unfinished tail, sets askedPassword.
 */
#include "Brackwen/SevenZipListingParser.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace Brackwen {

namespace {

bool contains(std::string_view text, const char* needle) { return text.find(needle) != std::string_view::npos; }

int64_t parseTime(const std::string& text)
{
    std::tm tm{};
    // A value that does not match the full date-and-time form gives 0 instead of an error.
    if (!strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
        return 0;
    // The listing runs in UTC (see sevenZipList).
    return int64_t(timegm(&tm));
}

// Example: "A -rw-r--r--" gives S_IFREG with owner read and write and group and other read; the
// letters before the space have no D, so isDirectory stays as it was. The two flags are only ever
// raised, never cleared, so a mark made by an earlier Folder line is kept.
uint32_t parseMode(const std::string& attributes, bool* isDirectory, bool* isLink)
{
    // "D drwxr-xr-x", "A -rw-r--r--", or Windows letters alone.
    std::string letters = attributes.substr(0, attributes.find(' '));
    *isDirectory = *isDirectory || contains(letters, "D");
    size_t space = attributes.find(' ');
    // With no space, or fewer than ten mode characters after it (Windows letters alone), the mode
    // is 0, though a D among the letters still marks a folder.
    if (space == std::string::npos || attributes.size() < space + 11)
        return 0;
    std::string unix = attributes.substr(space + 1, 10);
    uint32_t mode = 0;
    switch (unix[0]) {
    case 'd': mode = S_IFDIR; *isDirectory = true; break;
    case 'l': mode = S_IFLNK; *isLink = true; break;
    case '-': mode = S_IFREG; break;
    default: return 0;
    }
    // Each of the nine characters after the type character adds its bit when it is not '-', so 's'
    // or 't' count as execute bits and no set-id or sticky bit is produced.
    static const uint32_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (int i = 0; i < 9; ++i)
        if (unix[size_t(i) + 1] != '-')
            mode |= bits[i];
    return mode;
}

// A byte count; nullopt unless it is all digits and fits.
std::optional<int64_t> parseCount(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // errno is cleared first because strtoll only sets it on failure; digits past the long long
    // range give ERANGE and so nullopt.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return int64_t(value);
}

} // namespace

void SevenZipListingParser::feed(std::string_view chunk)
{
    pending_.append(chunk);
    size_t start = 0;
    // Only complete lines are handled. start ends just past the last newline, and the bytes after
    // it stay in pending_ for the next chunk, so a line cut between chunks is read once, whole.
    for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1)
        line(std::string_view(pending_).substr(start, nl - start));
    pending_.erase(0, start);
    // The prompt waits without a newline, so the unfinished tail is searched as well.
    if (contains(pending_, "Enter password"))
        askedPassword = true;
}

SevenZipListing SevenZipListingParser::finish()
{
    if (!pending_.empty())
        line(pending_);
    flush();
    return std::move(listing_);
}

void SevenZipListingParser::line(std::string_view l)
{
    // Dropping a trailing carriage return lets CRLF output read the same.
    if (!l.empty() && l.back() == '\r')
        l.remove_suffix(1);
    if (l.find("Enter password") != std::string_view::npos) {
        askedPassword = true;
        return;
    }
    if (l == "----------") {
        inEntries_ = true;
        return;
    }
    // Example: "Packed Size = 1024" splits into key "Packed Size" and value "1024". A line with no
    // " = " carries no data, and only a blank one closes the open entry.
    size_t eq = l.find(" = ");
    if (eq == std::string_view::npos) {
        if (l.empty())
            flush();
        return;
    }
    std::string key(l.substr(0, eq));
    std::string value(l.substr(eq + 3));
    if (!inEntries_) {
        if (key == "Type" && listing_.type.empty())
            listing_.type = value;
        return;
    }
    // Path opens each entry and flushes the previous one, so entries with no blank line between
    // them are still split apart; keys that come before any Path are dropped.
    if (key == "Path") {
        flush();
        current_ = SevenZipEntry{};
        current_->path = value;
    } else if (!current_) {
        return;
    } else if (key == "Size") {
        // An unreadable Size becomes 0, but an unreadable Packed Size becomes -1, which keeps it
        // apart from a real zero.
        current_->size = parseCount(value).value_or(0);
    } else if (key == "Packed Size") {
        current_->packedSize = parseCount(value).value_or(-1);
    } else if (key == "Modified") {
        current_->modificationTime = parseTime(value);
    } else if (key == "Attributes") {
        current_->mode = parseMode(value, &current_->isDirectory, &current_->isSymbolicLink);
    } else if (key == "Folder") {
        // Folder and Attributes can each mark a directory, in either order; one is enough.
        current_->isDirectory = current_->isDirectory || value == "+";
    } else if (key == "Encrypted") {
        current_->isEncrypted = value == "+";
    } else if (key == "Symbolic Link" && !value.empty()) {
        current_->isSymbolicLink = true;
    }
}

void SevenZipListingParser::flush()
{
    // flush can run with no entry open, for example on two blank lines or in finish after a blank
    // line; it then adds nothing.
    if (current_)
        listing_.entries.push_back(std::move(*current_));
    current_.reset();
}

} // namespace Brackwen
