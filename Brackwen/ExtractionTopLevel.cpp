// What the extraction made as a whole: its top-level items, the folders
// fixed last, a hand-over to 7zz, a zip that listed more than it held, and
// the device nodes not made.

#include "Brackwen/Extraction.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/EngineFormats.h"
#include "Brackwen/SevenZipHandOver.h"
#include "Brackwen/ZipDirectory.h"

namespace Brackwen {

// Only for a zip read through libarchive once headers were counted: compares the central
// directory's entry count, read from the last volume, with the headers read. For example, 10
// listed and 7 read gives "the other 3"; up to 20 written paths are named, then "and N more".
void Extraction::checkEveryListedEntryRead(VolumeReader& reader)
{
    if (!headersRead_ || reader.isRaw() || !isZip(reader.handle()))
        return;
    const auto listed = zipListedEntryCount(request_.paths.back());
    if (!listed || *listed <= *headersRead_)
        return;
    std::string message = "The archive lists " + std::to_string(*listed) + " entries but holds only " +
        std::to_string(*headersRead_) + "; the other " + std::to_string(*listed - *headersRead_) +
        " were not extracted.";
    if (!writtenPaths_.empty()) {
        message += " Extracted:";
        for (size_t i = 0; i < writtenPaths_.size(); ++i)
            message += (i ? ", " : " ") + writtenPaths_[i];
        if (writtenCount_ > writtenPaths_.size())
            message += " and " + std::to_string(writtenCount_ - writtenPaths_.size()) + " more";
        message += ".";
    }
    record(engineError(ZODArchiverErrorDamaged, request_.paths.front(), message));
}

// Reports every device node refused for lack of privilege in one error; 23 refused gives 20 names
// and "and 3 more".
void Extraction::noteUnmadeDevices()
{
    if (unmadeCount_ == 0)
        return;
    std::string names;
    for (size_t i = 0; i < unmadeDevices_.size(); ++i)
        names += (i ? ", " : "") + unmadeDevices_[i];
    if (unmadeCount_ > unmadeDevices_.size())
        names += " and " + std::to_string(unmadeCount_ - unmadeDevices_.size()) + " more";
    record(engineError(ZODArchiverErrorCannotWrite, placement_.destination(),
                       "Only the system administrator may make device nodes; not written: " + names));
}

// Counts every written file but keeps only the first 20 names for messages.
void Extraction::noteFileWritten(const std::string& path)
{
    constexpr size_t namedLimit = 20;
    if (writtenCount_++ < namedLimit)
        writtenPaths_.push_back(path);
}

// Sets folder times and modes last, since writing into a folder changes its times, walking the
// recorded folders newest first. Owner read, write and search are always kept. Failures are
// ignored and missing folders skipped.
void Extraction::fixFolders()
{
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        Foundation::ErrorPtr error;
        int fd = placement_.folder(it->components, it->components.size(), false, &error);
        if (fd < 0)
            continue;
        ::futimens(fd, it->times);
        ::fchmod(fd, it->mode | S_IRWXU);
    }
}

// Hands the whole request to 7zz, which reports its top-level items through noteWritten; returning
// stop ends the entry loop.
Extraction::Outcome Extraction::delegateToSevenZip(const SevenZipListing* listing)
{
    delegated_ = extractThroughSevenZip(task_, request_, confirmed_, progressTotal_,
                                        [this](const std::string& item, bool isFolder) { noteWritten(item, isFolder); },
                                        listing);
    return Outcome::stop;
}

// Reports each top-level item once, as folder or file, and only when the caller asked for the
// list.
void Extraction::noteWritten(const std::string& item, bool isFolder)
{
    if (!request_.extracted || !topLevel_.insert(item).second)
        return;
    (isFolder ? request_.extracted->folders : request_.extracted->files).push_back(item);
}

} // namespace Brackwen
