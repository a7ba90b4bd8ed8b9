/*
 * Fixture for the archive browser tests. SetUp makes an archive window and its file view and shows
 * the window. open loads an archive and returns once the new root is listed and no task runs;
 * enter moves into a subfolder the way a user would. TearDown waits for tasks, ends any sheets and
 * closes the window. The file, folder and process helpers build test archives on disk.
 */
#include "BrowserFixture.h"

#include "Kelvora/TaskManager.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>

void BrowserTest::SetUp()
{
    controller = ArchiveWindowController::make();
    window = controller->window();
    browser = controller->fileViewController();
    ASSERT_TRUE(window && browser);
    window->makeKeyAndOrderFront();
}

void BrowserTest::TearDown()
{
    waitForNoTasks();
    // Keeps ending sheets until none is attached, so a sheet left up by a failed test does not
    // carry into the close.
    while (auto sheet = window->attachedSheet())
        window->endSheet(sheet);
    window->close();
    TestSupport::drainEvents();
}

void BrowserTest::waitForNoTasks()
{
    EXPECT_TRUE(TestSupport::waitUntil([&] { return browser->tasks.empty(); }));
}

void BrowserTest::open(const std::vector<std::string>& paths)
{
    const auto before = browser->rootDirectory;
    browser->loadArchive(paths, true);
    // Waits for both the new root and an empty task list: with either alone, a test could read the
    // previous listing or race the analysis task.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->rootDirectory != before && browser->tasks.empty(); }));
    // What the end of the analysis posted (the task list going) runs too.
    TestSupport::drainEvents();
}

void BrowserTest::enter(const std::string& name)
{
    // Updates the path control, pushes history and shows the folder, the same steps a double-click
    // takes; a missing name fails the test.
    for (const auto& directory : browser->currentDirectory->directories())
        if (directory->name() == name) {
            browser->updatePathControl(directory);
            browser->pushHistory(directory);
            browser->showDirectory(directory);
            return;
        }
    FAIL() << "no folder " << name;
}

std::vector<std::string> BrowserTest::listedNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : browser->items)
        names.push_back(entry->name());
    return names;
}

std::string BrowserTest::sheetMessage()
{
    QLabel* label = nullptr;
    TestSupport::waitUntil([&] {
        auto sheet = window->attachedSheet();
        label = sheet ? sheet->widget()->findChild<QLabel*>(QStringLiteral("messageText")) : nullptr;
        return label != nullptr;
    });
    return label ? label->text().toStdString() : std::string();
}

bool BrowserTest::choosePanelPath(const std::string& path)
{
    return TestSupport::acceptOpenPanel(window, {path});
}

std::string BrowserTest::scratch(const std::string& name)
{
    const QString path = QString::fromStdString(TestSupport::scratchDirectory()) + QLatin1Char('/')
        + QString::fromStdString(name);
    QDir().mkpath(path);
    return path.toStdString();
}

void BrowserTest::run(const std::string& folder, const std::vector<std::string>& arguments)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder));
    QStringList rest;
    // The first argument is the program and the rest are its arguments, so arguments must not be
    // empty.
    for (size_t i = 1; i < arguments.size(); ++i)
        rest << QString::fromStdString(arguments[i]);
    process.start(QString::fromStdString(arguments.front()), rest);
    ASSERT_TRUE(process.waitForFinished(60000)) << arguments.front();
    // A nonzero exit fails the test with the tool's stderr.
    ASSERT_EQ(process.exitCode(), 0) << arguments.front() << ": " << process.readAllStandardError().toStdString();
}

void BrowserTest::writeFile(const std::string& path, const std::string& contents)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents.data(), static_cast<qint64>(contents.size()));
}

std::string BrowserTest::readFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}
