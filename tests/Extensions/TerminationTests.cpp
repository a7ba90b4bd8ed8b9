// The action programs as the desktop ends them: a termination signal while
// a run is under way leaves none of its copies in the temporary folder.

#include "Platform/Foundation/FileManager.h"
#include "tests/Extensions/ExtensionTestSupport.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ExtensionTests;

// Every file below the folder.
std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (!it->is_directory())
            files.push_back(it->path().string());
    return files;
}

TEST(ActionProgramTermination, SigtermWhileARunIsUnderWayRemovesItsCopies)
{
    const std::string folder = makeFolder("shared");
    writeFile(folder + "/src/readme.txt", "read me");
    ASSERT_TRUE(run("cd " + quoted(folder + "/src") + " && zip -q ../shared.zip readme.txt"));
    const std::string temporary = Foundation::FileManager::urlForDirectory(
                                      Foundation::FileManager::SearchPathDirectory::itemReplacementDirectory)
                                      .value()
                                      .path();

    QProcess program;
    program.start(SELLWICK_BINARY, {QString::fromStdString(folder + "/shared.zip")});
    ASSERT_TRUE(program.waitForStarted());
    // The run has copied the shared archive: it analyses it, or asks where
    // to extract it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !filesUnder(temporary).empty(); }, std::chrono::seconds(30)));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(filesUnder(temporary), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(folder + "/shared.zip"));
}

} // namespace
