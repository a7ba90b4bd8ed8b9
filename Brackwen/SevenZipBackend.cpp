/*
 * Drives the 7zz command-line program as a child process to list, extract and compress archives.
 * Its error output is mapped onto engine error codes. Extraction lists the archive unless a
 * listing is given, then picks the entries and extracts them into an owned staging folder inside
 * the destination. Links get a second 7zz run that writes their targets to standard output, and
 * are made by hand. SevenZipPlacement then moves the staged tree into the destination. After that
 * the refusals are reported in a fixed order of precedence. Compression writes its item and
 * exclusion names to list files in an owned folder beside the archive, and removes a partial
 * archive when 7zz fails.
 */
#include "Brackwen/SevenZipBackend.h"

#include "Brackwen/EngineErrors.h"
#include "Brackwen/OwnedFolders.h"
#include "Brackwen/SevenZipListingParser.h"
#include "Brackwen/SevenZipPlacement.h"
#include "Brackwen/SevenZipProcess.h"
#include "Brackwen/SevenZipSelection.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Brackwen {

namespace {

using VoidResult = Foundation::Result<Foundation::Void, Foundation::ErrorPtr>;

bool contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// The first line 7zz flagged as an error, for the user information.
std::string firstMessage(const std::string& errorOutput)
{
    // Returns the first line starting with "ERROR:" or "WARNING:". Failing that, it returns the
    // first non-empty line, or an empty string when there is none.
    std::istringstream lines(errorOutput);
    std::string line;
    std::string first;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        if (first.empty())
            first = line;
        if (line.rfind("ERROR:", 0) == 0 || line.rfind("WARNING:", 0) == 0)
            return line;
    }
    return first;
}

// Maps how 7zz ended onto an engine error; none when it succeeded.
Foundation::ErrorPtr errorFor(const ProcessOutcome& outcome, bool hadPassphrase, const std::string& path,
                              const std::string& output = {})
{
    // Cancellation wins over any exit code, since a killed run ends with one of its own.
    if (outcome.cancelled)
        return ZODArchiverMakeError(ZODArchiverErrorCancelled);
    if (outcome.exitCode == 0)
        return nullptr;
    const std::string& err = outcome.errorOutput;
    int64_t code = ZODArchiverErrorUnknown;
    // The checks run in order and the first match decides. For example, output holding both "Wrong
    // password" and "CRC Failed" maps to a passphrase error. `output` is searched only for the
    // prompt text, and a listing passes it when its parser saw one.
    if (contains(err, "Wrong password") || contains(err, "Break signaled")
        || contains(output, "Enter password"))
        code = hadPassphrase ? ZODArchiverErrorWrongPassphrase : ZODArchiverErrorPassphraseRequired;
    else if (contains(err, "Dangerous link path"))
        code = ZODArchiverErrorUnsafeEntry;
    else if (contains(err, "Missing volume") || contains(err, "Unexpected end of archive"))
        code = ZODArchiverErrorUnexpectedEnd;
    else if (contains(err, "Can't open as archive") || contains(err, "Cannot open the file as archive"))
        code = ZODArchiverErrorUnsupportedFormat;
    else if (contains(err, "Data Error") || contains(err, "CRC Failed") || contains(err, "Headers Error"))
        code = ZODArchiverErrorDamaged;
    else if (contains(err, "No space left") || contains(err, "not enough space") || contains(err, "Disk quota"))
        code = ZODArchiverErrorDiskFull;
    else if (contains(err, "File too large") || outcome.signal == SIGXFSZ)
        code = ZODArchiverErrorCannotWrite;
    else if (contains(err, "No such file") || contains(err, "cannot find"))
        code = ZODArchiverErrorFileNotFound;
    else if (contains(err, "Permission denied"))
        code = ZODArchiverErrorFileNotReadable;
    // 7zz ends a passphrase prompt it cannot answer with "Break signaled":
    // the code says all there is to say.
    if (code == ZODArchiverErrorPassphraseRequired || code == ZODArchiverErrorWrongPassphrase)
        return ZODArchiverMakeError(code, {{Foundation::NSFilePathErrorKey, path}});
    // Any other code keeps the first message 7zz printed. A nonzero exit that matches nothing
    // stays Unknown.
    return ZODArchiverMakeError(code, {{Foundation::NSFilePathErrorKey, path},
                                       {ZODArchiverUnderlyingMessageKey, firstMessage(err)}});
}

Foundation::ErrorPtr missingBackend()
{
    return ZODArchiverMakeError(ZODArchiverErrorBackendMissing, {{Foundation::NSFilePathErrorKey, std::string("7zz")}});
}

std::optional<std::string> usablePassphrase(const std::optional<std::string>& p)
{
    if (p && !p->empty())
        return p;
    return std::nullopt;
}

} // namespace

std::string sevenZipProgram()
{
    // An override is used as given and only needs to exist. When it does not exist the result is
    // empty, which callers report as a missing backend, without falling back to PATH.
    if (const char* forced = std::getenv("KELVORA_7ZZ"))
        return ::access(forced, F_OK) == 0 ? std::string(forced) : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH component means the current folder, as in the shell's lookup.
        std::string candidate = (dir.empty() ? "." : dir) + "/7zz";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

Foundation::Result<SevenZipListing, Foundation::ErrorPtr>
sevenZipList(const std::vector<std::string>& volumePaths, const std::optional<std::string>& passphrase,
             const SevenZipControl& control)
{
    using R = Foundation::Result<SevenZipListing, Foundation::ErrorPtr>;
    std::string program = sevenZipProgram();
    if (program.empty())
        return R::failure(missingBackend());
    if (volumePaths.empty())
        return R::failure(ZODArchiverMakeError(ZODArchiverErrorInvalidArgument));

    auto pw = usablePassphrase(passphrase);
    SevenZipListingParser parser;
    std::string outputHead;
    // "-slt" asks for the one-field-per-line listing the parser reads. "--" keeps a volume path
    // that starts with '-' from being taken as a switch. Only the first volume is named.
    ProcessRun run{program,
                   {"l", "-slt", "-sccUTF-8", "-bsp0", "-bse2", "--", volumePaths.front()},
                   pw,
                   control.isCancelled,
                   [&](std::string_view chunk) { parser.feed(chunk); }};
    // 7z times are universal, but 7zz prints them shifted by the zone's
    // offset of today, not of the entry's date: an hour off across summer
    // time. In UTC it prints them as stored (and, unlike without TZ, glibc
    // does not look at /etc/localtime again for each one).
    run.timeZone = "UTC0";
    auto ran = runProcess(run);
    if (ran.isFailure())
        return R::failure(ran.error());
    auto listing = parser.finish();
    // The exit status is mapped only after the parser has seen all the output, so a password
    // prompt it noticed can turn the failure into a passphrase error.
    if (auto error = errorFor(ran.value(), pw.has_value(), volumePaths.front(),
                              parser.askedPassword ? "Enter password" : ""))
        return R::failure(error);
    // A prompt during listing can only come from encrypted headers, since nothing else is
    // decrypted to list.
    listing.headersEncrypted = parser.askedPassword;
    return R::success(std::move(listing));
}

namespace {

Foundation::ErrorPtr stagingError(int err, const std::string& path)
{
    // A full disk and an exceeded quota both map to DiskFull. Any other errno is a write failure
    // carrying the system's message.
    return ZODArchiverMakeError(err == ENOSPC || err == EDQUOT ? ZODArchiverErrorDiskFull : ZODArchiverErrorCannotWrite,
                                {{Foundation::NSFilePathErrorKey, path},
                                 {ZODArchiverUnderlyingMessageKey, std::string(std::strerror(err))}});
}

// Makes the folders of `relative` below `root` that 7zz did not; false when
// one of them is taken by something that is not a folder.
bool makeStagedFolders(const std::string& root, const std::string& relative)
{
    std::string path = root;
    size_t start = 0;
    // Only the components before the last slash are made. For example, "a/b/link" makes root/a and
    // root/a/b. lstat does not follow links, so a symlink in the path counts as not a folder and
    // stops the walk.
    for (size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
        path += "/" + relative.substr(start, slash - start);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
        } else if (::mkdir(path.c_str(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

// Makes the selected links in the staged tree from the targets 7zz wrote
// out, one after another in archive order. Links are vetted later, with
// everything else, by the placement.
Foundation::ErrorPtr stageLinks(const std::string& program, const SevenZipExtraction& extraction,
                                const std::optional<std::string>& passphrase, const SevenZipSelection& selection,
                                const std::string& staging, const std::string& out, const SevenZipControl& control)
{
    // "-so" sends every selected entry's data to standard output, one after another in archive
    // order. For a link this is its target text, which the loop below cuts apart by the listed
    // sizes.
    std::vector<std::string> args = {"x", "-so", "-sccUTF-8", "-scsUTF-8", "-bso0", "-bsp0", "-bse2", "-spd"};
    std::vector<std::string> names;
    for (const auto* link : selection.links)
        names.push_back(link->path);
    if (!appendNameSwitches(args, "-i", staging + "/links", names))
        return stagingError(errno, staging);
    if (!appendNameSwitches(args, "-x", staging + "/below-links", selection.linkExcluded))
        return stagingError(errno, staging);
    args.push_back("--");
    args.push_back(extraction.volumePaths.front());

    std::string targets;
    ProcessRun run{program, args, passphrase, control.isCancelled,
                   [&](std::string_view chunk) { targets.append(chunk); }};
    auto ran = runProcess(run);
    if (ran.isFailure())
        return ran.error();
    if (auto error = errorFor(ran.value(), passphrase.has_value(), extraction.volumePaths.front()))
        return error;

    size_t offset = 0;
    for (const auto* link : selection.links) {
        // A negative listed size counts as zero.
        const size_t size = size_t(std::max<int64_t>(link->size, 0));
        // For example, links of sizes 5 and 7 take bytes [0, 5) and [5, 12). Output shorter than
        // the listing promised is reported as damage.
        if (offset + size > targets.size())
            return ZODArchiverMakeError(ZODArchiverErrorDamaged,
                                        {{Foundation::NSFilePathErrorKey, extraction.volumePaths.front()}});
        const std::string target = targets.substr(offset, size);
        offset += size;
        const std::string relative = cleanedEntryPath(link->path);
        // A link with no usable path, an empty target, a target with a NUL (which symlink could
        // not hold), or a parent taken by a non-folder is skipped without failing the run.
        if (relative.empty() || target.empty() || target.find('\0') != std::string::npos
            || !makeStagedFolders(out, relative))
            continue;
        const std::string path = out + "/" + relative;
        const std::string parent = path.substr(0, path.rfind('/'));
        struct stat parentStat, existing;
        // The parent's times are saved before the link is made, because adding a name to a folder
        // changes its modification time.
        const bool hadParent = ::lstat(parent.c_str(), &parentStat) == 0;
        if (::lstat(path.c_str(), &existing) == 0) {
            // An existing folder at the link's path is kept; anything else there is replaced.
            if (S_ISDIR(existing.st_mode))
                continue;
            ::unlink(path.c_str());
        }
        if (::symlink(target.c_str(), path.c_str()) != 0)
            return stagingError(errno, path);
        // AT_SYMLINK_NOFOLLOW sets the link's own times, not its target's. A failure here is
        // ignored.
        timespec times[2] = {{link->modificationTime, 0}, {link->modificationTime, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        if (hadParent) {
            timespec parentTimes[2] = {parentStat.st_atim, parentStat.st_mtim};
            ::utimensat(AT_FDCWD, parent.c_str(), parentTimes, AT_SYMLINK_NOFOLLOW);
        }
    }
    return nullptr;
}

} // namespace

VoidResult sevenZipExtract(const SevenZipExtraction& extraction, const SevenZipControl& control,
                           const SevenZipListing* listing)
{
    std::string program = sevenZipProgram();
    if (program.empty())
        return VoidResult::failure(missingBackend());
    if (extraction.volumePaths.empty())
        return VoidResult::failure(ZODArchiverMakeError(ZODArchiverErrorInvalidArgument));

    // Names and the folder are joined to staging and destination paths: no
    // component may climb out of them.
    auto plainName = [](const std::string& n) {
        // Each item name must be a single path component, because it is joined directly onto the
        // staging and destination paths.
        return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
    };
    for (const auto& name : extraction.itemNames)
        if (!plainName(name))
            return VoidResult::failure(ZODArchiverMakeError(ZODArchiverErrorUnsafeEntry,
                                                            {{Foundation::NSFilePathErrorKey, name}}));
    for (const auto& part : std::filesystem::path(extraction.archiveFolder))
        if (part == "..")
            return VoidResult::failure(ZODArchiverMakeError(
                ZODArchiverErrorUnsafeEntry, {{Foundation::NSFilePathErrorKey, extraction.archiveFolder}}));

    auto pw = usablePassphrase(extraction.passphrase);
    std::optional<SevenZipListing> listedHere;
    // A listing handed in by the caller saves a second 7zz run.
    if (!listing) {
        auto listed = sevenZipList(extraction.volumePaths, pw, control);
        if (listed.isFailure())
            return VoidResult::failure(listed.error());
        listedHere = std::move(listed.value());
        listing = &*listedHere;
    }
    if (control.listed)
        control.listed(*listing);
    const std::string folder = cleanedEntryPath(extraction.archiveFolder);
    const SevenZipSelection selection = selectSevenZipEntries(*listing, folder, extraction.itemNames);

    // Leftovers of killed runs are cleared before a new staging folder is made beside them.
    removeAbandonedFolders(extraction.destination);
    const std::string staging = makeOwnedFolder(extraction.destination, "staging");
    if (staging.empty())
        return VoidResult::failure(stagingError(errno, extraction.destination));
    // Removes the staging folder on every return, including success, after placement has moved out
    // what it takes.
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{staging};
    const std::string out = staging + "/out";
    if (::mkdir(out.c_str(), 0700) != 0)
        return VoidResult::failure(stagingError(errno, extraction.destination));

    Foundation::ErrorPtr unsafeError;
    // Skipped when only links were chosen, since they are made by stageLinks.
    if (selection.extractEverything || !selection.extracted.empty()) {
        // "-bsp1" sends progress to standard output, where the parser reads it. "-spd" turns
        // wildcards off so names match literally.
        std::vector<std::string> args = {"x", "-y", "-sccUTF-8", "-scsUTF-8", "-bso0", "-bsp1", "-bse2", "-spd",
                                         "-o" + out};
        if (!appendNameSwitches(args, "-i", staging + "/chosen", selection.extracted)
            || !appendNameSwitches(args, "-x", staging + "/left-out", selection.excluded))
            return VoidResult::failure(stagingError(errno, extraction.destination));
        args.push_back("--");
        args.push_back(extraction.volumePaths.front());

        SevenZipProgressParser progress;
        ProcessRun run{program, args, pw, control.isCancelled, [&](std::string_view chunk) {
                           if (auto f = progress.feed(chunk); f && control.progress)
                               control.progress(*f);
                       }};
        auto ran = runProcess(run);
        if (ran.isFailure())
            return VoidResult::failure(ran.error());
        auto error = errorFor(ran.value(), pw.has_value(), extraction.volumePaths.front());
        // A link the listing did not show as one: 7zz refuses it and goes
        // on; the rest is placed and the refusal reported at the end.
        if (error && error->code() != ZODArchiverErrorUnsafeEntry)
            return VoidResult::failure(error);
        // Kept and reported only after everything else has been placed and checked.
        unsafeError = error;
    }
    if (!selection.links.empty()) {
        if (auto error = stageLinks(program, extraction, pw, selection, staging, out, control))
            return VoidResult::failure(error);
    }

    const std::string root = out + (folder.empty() ? "" : "/" + folder);
    std::vector<std::string> names = extraction.itemNames;
    // With no names given, every top-level entry staged under the folder is placed. If the folder
    // cannot be read, the list stays empty and nothing is placed.
    if (names.empty()) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(root, ec))
            names.push_back(e.path().filename().string());
    }
    SevenZipPlacement placement(extraction.destination, extraction.conflictHandler, control.isCancelled,
                                extraction.volumePaths);
    for (const auto& name : names) {
        // A chosen name whose only entries climb out has nothing staged.
        struct stat st;
        // For example, a chosen name whose every entry climbs out of the destination was never
        // staged, so it is passed over here.
        if (::lstat((root + "/" + name).c_str(), &st) != 0)
            continue;
        if (auto placeError = placement.place(root + "/" + name, name))
            return VoidResult::failure(placeError);
    }
    // Refusals are reported only after all placement, in this order: unsafe paths, links leaving
    // the destination, the archive in the way, 7zz's own refusal, then names not found. Each
    // reports only its first path.
    if (!selection.unsafe.empty())
        return VoidResult::failure(engineError(ZODArchiverErrorUnsafeEntry, selection.unsafe.front(),
                                               "The entry's path leaves the destination folder."));
    if (!placement.refusedLinks().empty())
        return VoidResult::failure(engineError(ZODArchiverErrorUnsafeEntry, placement.refusedLinks().front(),
                                               "The link's target leaves the destination folder."));
    if (!placement.refusedForTheArchive().empty())
        return VoidResult::failure(engineError(ZODArchiverErrorCannotWrite, placement.refusedForTheArchive().front(),
                                               "The archive being read is in the way; it is never replaced by its own entries."));
    if (unsafeError)
        return VoidResult::failure(unsafeError);
    if (!selection.unmatched.empty())
        return VoidResult::failure(ZODArchiverMakeError(
            ZODArchiverErrorItemNotFound, {{Foundation::NSFilePathErrorKey, selection.unmatched.front()}}));
    return VoidResult::success({});
}

VoidResult sevenZipCompress(const SevenZipCompression& compression, const SevenZipControl& control)
{
    std::string program = sevenZipProgram();
    if (program.empty())
        return VoidResult::failure(missingBackend());
    auto pw = usablePassphrase(compression.passphrase);
    // Header encryption needs a passphrase to encrypt with.
    if (compression.encryptHeader && !pw)
        return VoidResult::failure(ZODArchiverMakeError(ZODArchiverErrorPassphraseRequired));

    std::vector<std::string> args = {"a", "-t7z", "-m0=LZMA2", "-mmt=on", "-mx=" + std::to_string(compression.level),
                                     "-snl", "-sccUTF-8", "-scsUTF-8", "-bso0", "-bsp1", "-bse2", "-spd"};
    // "-p" goes without a value, while the passphrase itself is handed to runProcess through the
    // run.
    if (pw)
        args.push_back("-p");
    if (pw && compression.encryptHeader)
        args.push_back("-mhe=on");

    // Hidden names are left out by exact path (wildcards are off, so names
    // with '*' or '?' stay literal): the walk collects them first.
    std::vector<std::string> items, excluded;
    for (std::string item : compression.items) {
        // Trailing slashes are dropped so that filename() gives the item's own name. A lone "/" is
        // kept.
        while (item.size() > 1 && item.back() == '/')
            item.pop_back();
        std::filesystem::path p(item);
        std::string top = p.filename().string();
        // An item that is itself hidden is left out entirely.
        if (compression.ignoreHiddenFiles && !top.empty() && top.front() == '.')
            continue;
        items.push_back(item);
        if (!compression.ignoreHiddenFiles)
            continue;
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(p, std::filesystem::directory_options::none, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            // A hidden entry is excluded as the item's name plus its path below the item, and its
            // subtree is not walked. For example, item "/src/proj" with "/src/proj/a/.git" gives
            // "proj/a/.git".
            if (name.front() == '.') {
                excluded.push_back(top + '/' + std::filesystem::relative(it->path(), p).string());
                it.disable_recursion_pending();
            }
        }
    }
    if (items.empty())
        return VoidResult::failure(ZODArchiverMakeError(ZODArchiverErrorInvalidArgument));
    std::filesystem::path archive(compression.archivePath);
    // Items and exclusions go through list files: any number of them fits.
    const std::string parent = archive.parent_path().empty() ? std::string(".") : archive.parent_path().string();
    const std::string lists = makeOwnedFolder(parent, "lists");
    if (lists.empty())
        return VoidResult::failure(stagingError(errno, parent));
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{lists};
    // 7zz walks the items itself: the archive being written, its lists and
    // the engine's private folder around it are left out wherever they lie
    // inside one of them.
    std::vector<std::string> owned = {compression.archivePath, lists};
    // When the archive is being written inside an owned folder before it is renamed, that whole
    // folder is left out too.
    if (isOwnedFolderName(archive.parent_path().filename().string()))
        owned.push_back(parent);
    for (const std::string& own : owned) {
        std::error_code ec;
        const auto ownPath = std::filesystem::weakly_canonical(std::filesystem::absolute(own), ec);
        for (const auto& item : items) {
            const auto source = std::filesystem::weakly_canonical(std::filesystem::absolute(item), ec);
            const auto inside = ownPath.lexically_relative(source);
            // An empty relative path, one starting with "..", or "." means the owned path is not
            // strictly inside this item. For example, item "/home/u" and lists
            // "/home/u/out/.kelvora-lists.1.2.x" give "u/out/.kelvora-lists.1.2.x".
            if (!ec && !inside.empty() && *inside.begin() != ".." && inside != ".")
                excluded.push_back(std::filesystem::path(item).filename().string() + '/' + inside.string());
        }
    }
    if (!appendNameSwitches(args, "-i", lists + "/items", items)
        || !appendNameSwitches(args, "-x", lists + "/hidden", excluded))
        return VoidResult::failure(stagingError(errno, lists));
    args.push_back("--");
    args.push_back(compression.archivePath);

    SevenZipProgressParser progress;
    ProcessRun run{program, args, pw, control.isCancelled, [&](std::string_view chunk) {
                       if (auto f = progress.feed(chunk); f && control.progress)
                           control.progress(*f);
                   }};
    auto ran = runProcess(run);
    Foundation::ErrorPtr error = ran.isFailure() ? ran.error()
                                                 : errorFor(ran.value(), pw.has_value(), compression.archivePath);
    if (error) {
        // Exit code 1 is a warning for a source 7zz could not read: still a failure.
        std::error_code ec;
        // A partial archive is removed, together with a possible ".tmp" file beside it. Removal
        // errors are ignored.
        std::filesystem::remove(archive, ec);
        std::filesystem::remove(compression.archivePath + ".tmp", ec);
        // Only an exit code of 1 that matched no known message is turned into SourceNotReadable.
        // Its path and message are kept.
        if (!ran.isFailure() && !ran.value().cancelled && ran.value().exitCode == 1
            && error->code() == ZODArchiverErrorUnknown)
            error = ZODArchiverMakeError(ZODArchiverErrorSourceNotReadable, error->userInfo());
        return VoidResult::failure(error);
    }
    return VoidResult::success({});
}

} // namespace Brackwen
