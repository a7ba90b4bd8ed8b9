/*
 * Provides test fixtures: shell and Python runs through popen, pax tar archives written by
 * Python's tarfile, small file helpers, tree listings, and blocking wrappers around archiver
 * tasks. analyze, extract and extractEverything share one pattern. The completion captures a
 * shared result and an atomic flag, the task is resumed, and waitUntil polls the flag for up to 60
 * seconds. Completions are delivered on the main queue. Both listTree overloads produce the same
 * sorted, slash-suffixed shape, so a disk tree can be compared directly with an analysed one.
 */
#include "tests/Brackwen/ArchiveFixtures.h"

#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace Fixtures {

// Wraps text in single quotes for the shell and rewrites each embedded quote as '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Run run(const std::string& command, const std::string& directory)
{
    // The && means the command only runs if the cd succeeded; an empty directory runs it in the
    // current one.
    std::string full = directory.empty() ? command : "cd " + Fixtures::quoted(directory) + " && " + command;
    Run result;
    // Appending 2>&1 merges stderr into the captured output. If popen fails, the Run keeps status
    // -1 and empty output.
    FILE* pipe = ::popen((full + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = ::pclose(pipe);
    // A child killed by a signal also reports -1, so -1 cannot tell a signal apart from a popen
    // failure.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string makeTar(const std::string& dir, const std::string& body)
{
    // The helper definitions come before body, so body must be top-level Python statements that
    // may call f, d, l, special or use t directly. t.close() after body finalises the archive.
    // t.tar is relative, and lands in dir because the script runs there.
    std::string script = "import tarfile, io\n"
                         "t = tarfile.open('t.tar', 'w', format=tarfile.PAX_FORMAT, encoding='utf-8', errors='surrogateescape')\n"
                         "def f(name, data=b'x', mode=0o644):\n"
                         "    i = tarfile.TarInfo(name); i.size = len(data); i.mode = mode; t.addfile(i, io.BytesIO(data))\n"
                         "def d(name, mode=0o755):\n"
                         "    i = tarfile.TarInfo(name); i.type = tarfile.DIRTYPE; i.mode = mode; t.addfile(i)\n"
                         "def l(name, target, kind=tarfile.LNKTYPE):\n"
                         "    i = tarfile.TarInfo(name); i.type = kind; i.linkname = target; t.addfile(i)\n"
                         "def special(name, kind):\n"
                         "    i = tarfile.TarInfo(name); i.type = kind; i.devmajor = 1; i.devminor = 3; t.addfile(i)\n" +
                         body + "t.close()\n";
    const Run made = python(script, dir);
    // EXPECT rather than ASSERT: the test continues and the path is returned even if the script
    // failed, with its output printed.
    EXPECT_EQ(made.status, 0) << made.output;
    return dir + "/t.tar";
}

Run python(const std::string& script, const std::string& directory)
{
    // Every call overwrites the same fixture.py in the scratch folder.
    std::string file = TestSupport::scratchDirectory() + "/fixture.py";
    writeFile(file, script);
    return run("python3 " + Fixtures::quoted(file), directory);
}

void writeFile(const std::string& path, const std::string& content)
{
    // Missing parent folders are created first. A write failure on the temporary stream is not
    // reported.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string randomBytes(size_t size, unsigned seed)
{
    // The same seed always gives the same bytes. Each byte is the low byte of one generator
    // output.
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

std::string makeFolder(const std::string& name)
{
    std::string path = TestSupport::scratchDirectory() + "/" + name;
    // Removing first guarantees the folder starts empty even if an earlier run left files behind.
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::vector<std::string> listTree(const std::string& root)
{
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().lexically_relative(root).string();
        // Symlinks to folders are listed without the slash and are not descended into, since the
        // iterator does not follow them by default.
        paths.push_back(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> listTree(const ZODArchiveDirectoryPtr& root)
{
    std::vector<std::string> paths;
    std::function<void(const ZODArchiveDirectory&)> walk = [&](const ZODArchiveDirectory& d) {
        for (const auto& sub : d.directories()) {
            // A null root yields an empty list.
            paths.push_back(sub->normalizedPath() + "/");
            walk(*sub);
        }
        for (const auto& f : d.files())
            paths.push_back(f->normalizedPath());
    };
    if (root)
        walk(*root);
    std::sort(paths.begin(), paths.end());
    return paths;
}

Analysis analyze(const std::vector<std::string>& paths, ZODArchiver::PasswordHandler password,
                 ZODArchiver::EncodingHandler encoding)
{
    // Shared pointers keep result and flag alive for the completion even if the wait ends first.
    // On a timeout, whatever result holds at that moment is returned.
    auto result = std::make_shared<Analysis>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto task = ZODArchiver::analyzeArchiveInPaths(
        paths, std::move(password), std::move(encoding),
        [result, done](ZODArchiveDirectoryPtr root, Foundation::ErrorPtr error, ZODArchiverTaskPtr) {
            result->root = std::move(root);
            result->error = std::move(error);
            done->store(true);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    task->resume();
    TestSupport::waitUntil([&] { return done->load(); }, std::chrono::seconds(60));
    return *result;
}

Foundation::ErrorPtr extract(const std::vector<std::string>& paths, const std::string& destination,
                             const ZODArchiveDirectoryPtr& directory, std::optional<std::vector<std::string>> names,
                             ExtractOptions options)
{
    std::vector<std::string> items;
    // Without names, the items are every direct subfolder name followed by every file name of
    // directory.
    if (names)
        items = *names;
    else {
        for (const auto& d : directory->directories())
            items.push_back(d->name());
        for (const auto& f : directory->files())
            items.push_back(f->name());
    }
    // Stays null on success; on failure it receives the completion's error.
    auto error = std::make_shared<Foundation::ErrorPtr>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The size and item count always describe the whole directory, even when names selects only
    // some children.
    auto task = ZODArchiver::decompressArchiveInPaths(
        paths, destination, directory, items, directory->size(), directory->itemCount(), options.password,
        options.encoding, options.progress, options.passwordHandler, options.conflictHandler,
        [error, done](bool success, Foundation::ErrorPtr e, ZODArchiverTaskPtr) {
            *error = success ? nullptr : e;
            done->store(true);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    task->resume();
    TestSupport::waitUntil([&] { return done->load(); }, std::chrono::seconds(60));
    return *error;
}

EverythingRun extractEverything(const std::vector<std::string>& volumes, const std::string& destination)
{
    auto result = std::make_shared<EverythingRun>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto task = ZODArchiver::decompressEntireArchiveInPaths(
        volumes, destination, 0, nullptr, [](const std::string&) { return uint64_t(1); },
        [result, done](std::vector<std::string> items, Foundation::ErrorPtr error, ZODArchiverTaskPtr) {
            result->items = std::move(items);
            result->error = std::move(error);
            done->store(true);
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    task->resume();
    TestSupport::waitUntil([&] { return done->load(); }, std::chrono::seconds(60));
    return *result;
}

int64_t codeOf(const Foundation::ErrorPtr& error)
{
    // A null error maps to 0, so success and "no code" compare equal.
    return error ? error->code() : 0;
}

std::string why(const Foundation::ErrorPtr& error)
{
    if (!error)
        return "no error";
    // Produces "code description (underlying message) path", with empty strings wherever a key is
    // absent.
    return std::to_string(error->code()) + " " + error->localizedDescription() + " (" +
           error->stringForKey(ZODArchiverUnderlyingMessageKey) + ") " + error->stringForKey(Foundation::NSFilePathErrorKey);
}

std::vector<std::string> volumesStartingWith(const std::string& dir, const std::string& prefix)
{
    std::vector<std::string> volumes;
    // Only direct entries of dir are scanned, not subfolders.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(prefix))
            volumes.push_back(e.path().string());
    // The sort is plain string order, so a.part10 comes before a.part2 unless the numbers are
    // zero-padded.
    std::sort(volumes.begin(), volumes.end());
    return volumes;
}

} // namespace Fixtures
