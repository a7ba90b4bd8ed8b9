#include "Platform/AppKit/Workspace.h"
#include "Platform/StoreKit/StoreReviewController.h"
#include "tests/support/DesktopApplications.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

using namespace AppKit;

namespace {

TEST(Workspace, RevealFallsBackToTheFoldersApplicationWithoutAFileManager)
{
    struct Case {
        const char* name;
        bool fileManager;   // answers on the bus
        bool folderHandler; // an application is set up for folders
        bool shown;
        bool folderOpened;
    };
    const Case cases[] = {
        {"the file manager shows it", true, false, true, false},
        {"the folder opens instead", false, true, true, true},
        {"nothing can show it", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::DesktopApplications applications;
        if (c.folderHandler)
            applications.install("files", {"inode/directory"});
        std::vector<std::string> opened;
        std::vector<std::vector<std::string>> shown;
        Workspace::shared().setLauncher({
            [&](const std::string& url) { opened.push_back(url); return true; },
            [&](const std::vector<std::string>& urls) { shown.push_back(urls); return c.fileManager; },
        });
        const QString dir = QDir::tempPath() + "/a b";
        QDir().mkpath(dir);
        EXPECT_EQ(Workspace::shared().activateFileViewerSelectingURLs({(dir + "/x.zip").toStdString()}), c.shown);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], std::vector<std::string>{"file://" + QDir::tempPath().toStdString() + "/a%20b/x.zip"});
        if (c.folderOpened)
            EXPECT_EQ(opened, std::vector<std::string>{"file://" + QDir::tempPath().toStdString() + "/a%20b"});
        else
            EXPECT_TRUE(opened.empty());
    }
    Workspace::shared().setLauncher({});
}

// The desktop's default application for a type, as the freedesktop rules
// decide it: the user's chosen default when it is installed, else the first
// associated application, else that of a broader type.
TEST(Workspace, DefaultApplicationFollowsTheDesktopsAssociations)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::vector<std::string>>> installed;
        std::string mimeApps;
        std::string type;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"none installed", {}, "", "text/plain", std::nullopt},
        {"the one associated", {{"editor", {"text/plain"}}}, "", "text/plain", "editor.desktop"},
        {"the user's default",
         {{"editor", {"text/plain"}}, {"viewer", {"text/plain"}}},
         "[Default Applications]\ntext/plain=viewer.desktop\n",
         "text/plain",
         "viewer.desktop"},
        {"a default that is not installed",
         {{"editor", {"text/plain"}}},
         "[Default Applications]\ntext/plain=gone.desktop;\n",
         "text/plain",
         "editor.desktop"},
        {"an association the user removed",
         {{"editor", {"text/plain"}}},
         "[Removed Associations]\ntext/plain=editor.desktop;\n",
         "text/plain",
         std::nullopt},
        {"an association the user added",
         {{"editor", {"image/png"}}},
         "[Added Associations]\ntext/plain=editor.desktop;\n",
         "text/plain",
         "editor.desktop"},
        {"a broader type", {{"editor", {"text/plain"}}}, "", "text/x-csrc", "editor.desktop"},
        {"folders", {{"files", {"inode/directory"}}}, "", "inode/directory", "files.desktop"},
        {"not folders for a file type", {{"files", {"inode/directory"}}}, "", "text/plain", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::DesktopApplications applications;
        for (const auto& [id, types] : c.installed)
            applications.install(id, types);
        if (!c.mimeApps.empty())
            applications.addToUserMimeApps(c.mimeApps);
        EXPECT_EQ(Workspace::shared().defaultApplicationForType(c.type), c.expected);
    }
}

TEST(Workspace, OpenFileRefusesMissingFilesAndReviewIsCounted)
{
    TestSupport::DesktopApplications applications;
    std::vector<std::string> opened;
    Workspace::shared().setLauncher({[&](const std::string& url) { opened.push_back(url); return true; }, {}});
    const QString path = QDir::tempPath() + "/notes.txt";
    EXPECT_FALSE(Workspace::shared().openFile(path.toStdString()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Nothing is set up for the type: not handed to the desktop at all.
    EXPECT_FALSE(Workspace::shared().openFile(path.toStdString()));
    EXPECT_TRUE(opened.empty());
    applications.install("editor", {"text/plain"});
    EXPECT_TRUE(Workspace::shared().openFile(path.toStdString()));
    EXPECT_EQ(opened.size(), 1u);
    Workspace::shared().setLauncher({});

    EXPECT_EQ(StoreKit::SKStoreReviewController::requestCount(), 0);
    StoreKit::SKStoreReviewController::requestReview();
    EXPECT_EQ(StoreKit::SKStoreReviewController::requestCount(), 1);
}

} // namespace
