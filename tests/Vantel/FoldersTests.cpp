/*
 * Checks the Vantel path helpers and the application folders against the environment the test
 * runner sets up. Table tests feed `FileUtils::getFolderPath`, `removalWouldTake` and
 * `savePanelFolder` real or made-up paths. Where a symlink or neighbouring folder matters, the
 * tests first build a small tree under `TMPDIR`. The folder tests compare `documents`, `library`,
 * `applicationSupport` and `temp` with paths built from `XDG_DATA_HOME`, `XDG_CACHE_HOME` and
 * `TMPDIR`. Some tests point these variables at regular files to force the failure and fallback
 * paths, and `ScopedEnv` restores each variable when the test ends.
 */
#include "Vantel/FileUtils.h"
#include "Vantel/URLFolders.h"

#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace FM = Foundation::FileManager;
using Vantel::FileUtils;

namespace {

// An unset variable reads as an empty string, so with no `TMPDIR` the scratch roots become
// absolute paths such as "/removal".
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Points an environment variable elsewhere for one test.
class ScopedEnv {
public:
    // The old value is read before `setenv` overwrites it (overwrite flag 1), so the destructor
    // can put it back.
    ScopedEnv(const char* name, const std::string& value) : name_(name), old_(env(name)) { setenv(name, value.c_str(), 1); }
    // A variable that was unset before comes back set to an empty string, not removed.
    ~ScopedEnv() { setenv(name_, old_.c_str(), 1); }

private:
    // Only the pointer is kept, so the name must outlive the object; every use here passes a
    // string literal.
    const char* name_;
    std::string old_;
};

void writeFile(const std::string& path)
{
    // The temporary stream creates or truncates the file, writes one byte and closes at the end of
    // the statement, so the file exists before the next line runs.
    std::ofstream(path) << "x";
}

// One table row: the paths given, and the folder expected, or `nullopt` when the paths share no
// single parent.
struct FolderCase {
    std::vector<std::string> paths;
    std::optional<std::string> result;
};

// gtest finds this printer through argument-dependent lookup and prints only the paths when a case
// fails.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.paths);
}

// Fixture for the table-driven cases of `getFolderPath`; each row comes from `GetParam()`.
class GetFolderPath : public ::testing::TestWithParam<FolderCase> {};

TEST_P(GetFolderPath, GivesTheCommonParent)
{
    EXPECT_EQ(FileUtils::getFolderPath(GetParam().paths), GetParam().result);
}

// For example, "/a/b/x" and "/a/c/y" have different parents, so the result is `nullopt`, and a
// bare "x.rar" gives "". A trailing slash in "/a/b/" makes b the item, so the result is "/a".
// Composed and decomposed "é" count as the same parent and come back in the first path's form.
// Case differences and an unresolved "." both give `nullopt`. The name generator yields case0 to
// case11.
INSTANTIATE_TEST_SUITE_P(Table, GetFolderPath, ::testing::Values(
    FolderCase{{}, std::nullopt},
    FolderCase{{"/a/b/x.rar"}, "/a/b"},
    FolderCase{{"/a/b/x.part1.rar", "/a/b/x.part2.rar"}, "/a/b"},
    FolderCase{{"/a/b/x", "/a/c/y"}, std::nullopt},
    FolderCase{{"/a/b/x", "/a/c/y", "/a/b/z"}, std::nullopt},
    FolderCase{{"x.rar"}, ""},
    FolderCase{{"/a/b/"}, "/a"},
    FolderCase{{"/x"}, "/"},
    FolderCase{{"/"}, "/"},
    FolderCase{{"/caf\u00e9/x", "/cafe\u0301/y"}, "/caf\u00e9"},
    FolderCase{{"/a/B/x", "/a/b/y"}, std::nullopt},
    FolderCase{{"/a/./x", "/a/y"}, std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Removing a source must never take the archive saved over it or into it.
TEST(FileUtils, RemovalWouldTakeTheItemItselfAndWhatIsBelowIt)
{
    // Each run builds its tree under this root; the folders must exist for the symlink and ".."
    // rows to resolve.
    const std::string root = env("TMPDIR") + "/removal";
    QDir().mkpath(QString::fromStdString(root + "/Docs/sub"));
    QDir().mkpath(QString::fromStdString(root + "/Other"));
    writeFile(root + "/notes.zip");
    ::symlink((root + "/Docs").c_str(), (root + "/link").c_str());
    // Each row holds the item to remove, the saved path, and whether removing the item would take
    // that path. "/Doc" against "/Docs/a.zip" is false because the match must end at a path
    // component. "link/a.zip" resolves through the symlink into Docs, so removing Docs takes it.
    const struct {
        std::string item;
        std::string path;
        bool takes;
    } rows[] = {
        {root + "/notes.zip", root + "/notes.zip", true},
        {root + "/Docs", root + "/Docs/sub/a.zip", true},
        {root + "/Docs/", root + "/Docs/a.zip", true},
        {root + "/Other/../Docs", root + "/Docs/a.zip", true},
        {root + "/Docs", root + "/link/a.zip", true},
        {root + "/Doc", root + "/Docs/a.zip", false},
        {root + "/Docs/sub", root + "/Docs/a.zip", false},
        {root + "/notes.zip", root + "/notes.zip.tmp", false},
        // Removing the link leaves the folder it points to.
        {root + "/link", root + "/Docs/a.zip", false},
    };
    // `SCOPED_TRACE` labels any failure with the row's item and path.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item + " / " + row.path);
        EXPECT_EQ(Vantel::FileUtils::removalWouldTake(row.item, row.path), row.takes);
    }
}

// A save panel never starts where Clear Caches deletes what is saved.
TEST(FileUtils, SavePanelFolderIsNeverOneTheApplicationEmpties)
{
    // Both application folders are taken from the code under test, so the rows follow wherever the
    // environment places them.
    const std::string temporary = Vantel::temp(std::nullopt).value().path();
    const std::string documents = Vantel::documents()->path();
    const std::string outside = env("TMPDIR") + "/user-files";
    QDir().mkpath(QString::fromStdString(temporary + "/job/deeper"));
    QDir().mkpath(QString::fromStdString(documents + "/Inbox"));
    QDir().mkpath(QString::fromStdString(outside));
    // A neighbour whose name only begins like the temporary folder's.
    QDir().mkpath(QString::fromStdString(temporary + "Elsewhere"));
    ::symlink(temporary.c_str(), (outside + "/link-to-temporary").c_str());
    // The expected folder is `nullopt` wherever the panel must not open in the paths' folder.
    struct Row {
        std::vector<std::string> paths;
        std::optional<std::string> folder;
    };
    // Any path inside the temporary or documents folder gives `nullopt`, and so does one reached
    // through a symlink into the temporary folder. "<temporary>Elsewhere" is returned because the
    // match must end at a path component. A mix of outside and temporary paths, and an empty list,
    // give `nullopt`.
    const Row rows[] = {
        {{temporary + "/job/hello.txt"}, std::nullopt},
        {{temporary + "/job/a.txt", temporary + "/job/b.txt"}, std::nullopt},
        {{temporary + "/job/deeper/c.txt"}, std::nullopt},
        {{temporary + "/job"}, std::nullopt},
        {{documents + "/Inbox/d.txt"}, std::nullopt},
        {{documents + "/e.txt"}, std::nullopt},
        {{outside + "/link-to-temporary/job/f.txt"}, std::nullopt},
        {{outside + "/g.txt", outside + "/h.txt"}, outside},
        {{temporary + "Elsewhere/i.txt"}, temporary + "Elsewhere"},
        {{outside + "/j.txt", temporary + "/job/k.txt"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.paths));
        EXPECT_EQ(FileUtils::savePanelFolder(row.paths), row.folder);
    }
}

// `rfind(prefix, 0)` returns 0 only when the path starts with the prefix, so checking for a value
// other than 0 rules out the user's home Documents.
TEST(URLFolders, UserFoldersAreMadeInTheSandbox)
{
    const std::string home = QDir::homePath().toStdString();
    // The application's own documents folder, never the user's.
    auto docs = Vantel::documents();
    ASSERT_TRUE(docs);
    EXPECT_EQ(docs->path(), env("XDG_DATA_HOME") + "/7QXK3LM2PA.com.tarnu.Kelvora/Documents");
    EXPECT_NE(docs->path().rfind(home + "/Documents", 0), 0u);
    EXPECT_TRUE(docs->hasDirectoryPath());
    bool isDir = false;
    // `fileExists` fills `isDir`, so the check needs both an existing entry and a directory.
    EXPECT_TRUE(FM::fileExists(docs->path(), &isDir) && isDir);

    ASSERT_TRUE(Vantel::library());
    // Library and Application Support are both `XDG_DATA_HOME` itself, with no subfolder.
    EXPECT_EQ(Vantel::library()->path(), env("XDG_DATA_HOME"));
    ASSERT_TRUE(Vantel::applicationSupport());
    EXPECT_EQ(Vantel::applicationSupport()->path(), env("XDG_DATA_HOME"));
}

TEST(URLFolders, UserFolderThatCannotBeMadeIsAbsent)
{
    // A regular file sits where a parent folder would have to be, so nothing under
    // "<blocker>/share" can be created and all three folders come back empty.
    const std::string blocker = env("TMPDIR") + "/not-a-folder";
    writeFile(blocker);
    ScopedEnv data("XDG_DATA_HOME", blocker + "/share");
    EXPECT_FALSE(Vantel::documents());
    EXPECT_FALSE(Vantel::library());
    EXPECT_FALSE(Vantel::applicationSupport());
}

// The temporary folder sits under `XDG_CACHE_HOME`, carries mode 0700 once the type bits are
// masked off, and a second call returns an equal value.
TEST(URLFolders, TempIsTheSharedItemReplacementFolderWithOwnerOnlyAccess)
{
    auto temp = Vantel::temp(std::nullopt);
    ASSERT_TRUE(temp.isSuccess());
    EXPECT_EQ(temp.value().path(), env("XDG_CACHE_HOME") + "/7QXK3LM2PA.com.tarnu.Kelvora/TemporaryItems");
    struct stat st;
    ASSERT_EQ(::stat(temp.value().path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Vantel::temp(std::nullopt).value(), temp.value());
}

// `cache_` is built before `SetUp` runs, so `XDG_CACHE_HOME` points at the path first and the file
// appears there right after. With the cache path made a file, `temp` falls back to `TMPDIR`.
class TempFallback : public ::testing::Test {
protected:
    void SetUp() override { writeFile(env("TMPDIR") + "/cache-file"); }
    // `env("TMPDIR")` is read when the fixture is constructed, before any test changes `TMPDIR`.
    ScopedEnv cache_{"XDG_CACHE_HOME", env("TMPDIR") + "/cache-file"};
};

TEST_F(TempFallback, UsesTheExistingTemporaryFolder)
{
    auto temp = Vantel::temp(std::nullopt);
    ASSERT_TRUE(temp.isSuccess());
    EXPECT_EQ(temp.value().path(), env("TMPDIR"));
}

TEST_F(TempFallback, CreatesAMissingTemporaryFolderWithItsParents)
{
    // Two levels are missing, so the pass requires `temp` to create the parent folders as well.
    const std::string missing = env("TMPDIR") + "/gone/deeper";
    ScopedEnv tmp("TMPDIR", missing);
    auto temp = Vantel::temp(std::nullopt);
    ASSERT_TRUE(temp.isSuccess());
    EXPECT_EQ(temp.value().path(), missing);
    bool isDir = false;
    EXPECT_TRUE(FM::fileExists(missing, &isDir) && isDir);
}

// `TMPDIR` names a regular file, so creating the folder fails with the POSIX `EEXIST` error, and
// that path appears under `NSFilePathErrorKey`.
TEST_F(TempFallback, TemporaryPathThatIsAFileFailsWithTheCreationError)
{
    const std::string file = env("TMPDIR") + "/tmp-file";
    writeFile(file);
    ScopedEnv tmp("TMPDIR", file);
    auto temp = Vantel::temp(std::nullopt);
    ASSERT_TRUE(temp.isFailure());
    EXPECT_EQ(temp.error()->domain(), Foundation::NSPOSIXErrorDomain);
    EXPECT_EQ(temp.error()->code(), EEXIST);
    EXPECT_EQ(temp.error()->stringForKey(Foundation::NSFilePathErrorKey), file);
}

} // namespace
