#pragma once
// The work of one extraction, one object per run on the work thread. Its
// parts are in files by concern, named with each group below; the entry
// points are in ArchiveExtraction.cpp.

#include "Brackwen/ArchiveExtraction.h"
#include "Brackwen/DiskPlacement.h"
#include "Brackwen/EntryOwners.h"
#include "Brackwen/ParallelFileWriter.h"
#include "Brackwen/Rar5Headers.h"
#include "Brackwen/StoredNames.h"
#include "Brackwen/VolumeReader.h"

#include <sys/stat.h>

#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct archive;
struct archive_entry;

namespace Brackwen {

struct SevenZipListing;

class Extraction {
public:
    Extraction(ArchiverTaskImpl& task, const ExtractionRequest& request) : task_(task), request_(request) {}

    Foundation::ErrorPtr run();

private:
    enum class Outcome { next, reopen, stop };
    struct FolderFix {
        std::vector<std::string> components;
        mode_t mode;
        struct timespec times[2];
    };

    // The selection, passphrases and the outcome of one entry (ArchiveExtraction.cpp).

    Foundation::ErrorPtr resolveSelection();
    static std::string joined(const std::vector<std::string_view>& parts);
    void record(Foundation::ErrorPtr error);
    static const char* passphraseCallback(struct archive*, void* self);
    // The passphrase in use when an encrypted entry read back intact.
    std::string currentPassphrase() const { return asked_ ? answer_ : confirmed_.value_or(std::string()); }
    // Whether a passphrase was given or answered at all: without one, an
    // encrypted entry that does not open wants one rather than a better one.
    bool passphraseTried() const
    {
        return everAsked_ || confirmed_ || (request_.predefinedPassword && !request_.predefinedPassword->empty());
    }
    Outcome failed(Foundation::ErrorPtr error);
    // The data of an entry did not read back intact.
    Outcome dataFailed(struct archive* a, struct archive_entry* entry, int r, Foundation::ErrorPtr& fatal);

    // The entry loop (ExtractionEntries.cpp).

    Outcome readAll(VolumeReader& reader, Foundation::ErrorPtr& fatal);
    // The names on disk of the entry stored as `parts`, below the folder
    // extracted from; false when it is not below it or a name is not one a
    // file can have.
    bool namesOnDisk(const std::vector<std::string_view>& parts, std::vector<std::string>& names);
    // The name a stored name is written under, and the text it is shown as.
    std::string nameOnDisk(std::string_view raw);
    std::string shownName(std::string_view raw);
    // What the block headers of a RAR 5 tell (read once, on its first entry).
    const Rar5Headers* rar5Headers(struct archive* a);
    // `storedPath`: the name the entry is stored under.
    Outcome extractEntry(VolumeReader& reader, struct archive_entry* entry, const std::string& storedPath,
                         Foundation::ErrorPtr& fatal);

    // What is in an entry's way (ExtractionConflicts.cpp).

    enum class Conflict { write, skip, cancel, refuse };
    // What to do with the item at `name` in the folder, if any. The archive
    // being read (by any of its names) is never replaced: `refuse`.
    Conflict resolveConflict(int folderFd, const std::string& name);
    Foundation::ErrorPtr archiveInTheWay(size_t count) const;
    // The folder dest/target_[0..count), made where missing; -1 with
    // `outcome` set when the entry is not to be written. An item in the way,
    // also one an earlier entry wrote, is a conflict like any other:
    // replaced by the folder, or kept and everything below it skipped.
    int folderOf(size_t count, Outcome& outcome);
    // Whether the user kept an item in the way of a folder on this path.
    bool isBelowSkipped() const;

    // Links (ExtractionLinks.cpp).

    // Links the earlier entry `hardlink` names to a temporary name beside
    // target_ (in the folder folderFd, opened anew); false when the entry
    // ended otherwise (outcome says how to go on).
    bool placeHardLink(const char* hardlink, const std::string& shown, int& folderFd, std::string& temporary,
                       Outcome& outcome);
    // Makes a symbolic link to `linkTarget` under a temporary name beside
    // target_; false when the entry ended otherwise.
    bool placeSymbolicLink(const char* linkTarget, int folderFd, std::string& temporary, Outcome& outcome);
    static bool isSameFile(int folderFd, const std::string& a, const std::string& b);
    // Makes a pipe or device node under a temporary name beside target_;
    // false when the entry ended otherwise.
    bool placeNode(struct archive_entry* entry, const std::string& shown, int folderFd, std::string& temporary,
                   Outcome& outcome);
    // A hard link that carries its file's data (cpio's newc keeps it with
    // the last link of a set) is written as a file of its own.
    static bool carriesData(struct archive_entry* entry);
    // target_ is now a name of the file the earlier entry `hardlink` names;
    // when it got the data, every earlier name of the set is linked to it.
    void joinLinkSet(const char* hardlink, bool gotData);
    // Links every name of `set` that is still of its first name's file to
    // target_ instead.
    void relinkSet(const std::vector<std::vector<std::string>>& set);

    // File data, written in line or handed to the writer threads (ExtractionWriting.cpp).

    // Writes the entry's data to a new file, under its name when complete or
    // under `temporary` for the caller to rename; false when the entry ended
    // otherwise (outcome says how to go on).
    bool writeFile(VolumeReader& reader, struct archive_entry* entry, int folderFd, const std::string& name,
                   std::string& temporary, Outcome& outcome, Foundation::ErrorPtr& fatal);
    static unsigned writerThreads();
    // The CRC-32 the entry's data must have when libarchive left the zip's
    // CRCs to this run; false, recorded as damage, for an entry that the
    // directory does not place where libarchive handed it out.
    bool expectedCrc(const VolumeReader& reader, struct archive_entry* entry, std::optional<uint32_t>& crc);
    bool canQueue(struct archive_entry* entry) const;
    bool reusesQueuedPath() const;
    // Reads a small file's data whole and hands it to the writer threads;
    // the result is taken later, in the archive's order.
    Outcome queueFile(VolumeReader& reader, struct archive_entry* entry, int folderFd, const std::string& diskPath,
                      const std::string& folderPath, Foundation::ErrorPtr& fatal);
    // Takes the results of the files written so far (all of them, waiting,
    // when `all` is set), in the archive's order.
    Outcome takeWritten(bool all, Foundation::ErrorPtr& fatal);
    // Never set-user-id or set-group-id; the sticky bit keeps a shared
    // folder's files to their owners.
    static mode_t keptMode(mode_t perm) { return perm & 01777; }
    // No permission at all keeps the file to its owner: readable by them,
    // and never more open than the archive said.
    static mode_t fileMode(struct archive_entry* entry);
    static struct timespec timeOf(bool isSet, time_t seconds, long nanoseconds);

    // What the extraction made, as a whole (ExtractionTopLevel.cpp).

    // libarchive keeps one entry per local header of a zip: the entries of
    // its central directory past those were never seen, let alone written.
    void checkEveryListedEntryRead(VolumeReader& reader);
    // Names every device node the user may not make.
    void noteUnmadeDevices();
    void noteFileWritten(const std::string& path);
    // Folder times and modes last: writing into a folder changes its time.
    void fixFolders();
    // `listing`: the archive's entries when they are already known.
    Outcome delegateToSevenZip(const SevenZipListing* listing = nullptr);
    // The top-level item now exists.
    void noteWritten(const std::string& item, bool isFolder);

    ArchiverTaskImpl& task_;
    const ExtractionRequest& request_;
    std::unordered_set<std::string> topLevel_;
    int64_t progressTotal_ = 0;
    DiskPlacement placement_;
    std::vector<std::string> prefix_;
    std::unordered_set<std::string> selected_;
    // The stored paths the listing showed below the selection, folders
    // ending in "/": a damaged archive may hand out other entries when its
    // data is read than when it was listed with the data skipped.
    std::unordered_set<std::string> listed_;
    std::optional<Rar5Headers> rar5_;
    std::vector<std::string_view> parts_;
    std::vector<std::string_view> linkParts_;
    std::vector<std::string> target_;
    EntryOwners owners_;
    // Disk path → the names of its file made from hard links, shared by the set.
    std::unordered_map<std::string, std::shared_ptr<std::vector<std::vector<std::string>>>> linkSets_;
    std::unordered_set<std::string> skipped_; // disk paths kept in the way of a folder
    std::vector<std::pair<dev_t, ino_t>> volumes_; // the archive's files
    std::vector<std::string> writtenPaths_; // the first files and links written, to name them
    size_t writtenCount_ = 0;
    std::vector<std::string> unmadeDevices_; // the first ones' shown names
    size_t unmadeCount_ = 0;
    std::optional<size_t> headersRead_;     // of the last read, when it reached the end
    std::unique_ptr<StoredNames> storedNames_; // of the last read
    std::optional<Foundation::StringEncoding> likelyEncoding_; // 0 when none reads every name
    struct QueuedFile {
        std::vector<std::string> target;
        std::string diskPath;
    };
    std::unique_ptr<ParallelFileWriter> writer_;
    std::deque<QueuedFile> queued_; // in the writer's order
    std::unordered_set<std::string> queuedPaths_;
    std::shared_ptr<SharedFolder> sharedFolder_;
    std::string sharedFolderPath_;
    std::vector<FolderFix> folders_;
    enum class Policy { ask, replaceAll, skipAll } policy_ = Policy::ask;
    std::optional<std::string> confirmed_;
    std::string answer_;
    bool asked_ = false;
    bool everAsked_ = false;
    bool declined_ = false;
    size_t resumeIndex_ = 0;
    size_t entryIndex_ = 0;
    int64_t bytesDone_ = 0;
    Foundation::ErrorPtr firstError_;
    std::optional<Foundation::ErrorPtr> delegated_;
};

} // namespace Brackwen
