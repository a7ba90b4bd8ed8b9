/*
 * Drives the preferences pane through the application delegate and checks its window, its controls
 * and the cache clearing it starts. PreferencesTest reaches the pane by asking the delegate to
 * show preferences and then casting the window's content view controller, so each test works with
 * the window the delegate holds. Fixture helpers put a nested folder with a zip and a dot file
 * into the temporary folder and the application's Inbox, and can make one file unremovable.
 * TearDown undoes that lock before the shell's own TearDown closes every window. Clearing is
 * checked by polling the file system and the visible alert until they settle.
 */
#include "ShellFixture.h"

#include "Kelvora/PreferencesViewController.h"
#include "Platform/AppKit/Application.h"
#include "Kelvora/Strings.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/StringEncoding.h"
#include "Vantel/SharedSettings.h"
#include "Vantel/URLFolders.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PreferencesTest : public ShellTest {
protected:
    // Calls showPreferences before reading the controller so the window exists and is visible; the
    // dynamic cast gives null if the window's content is a controller of another type.
    std::shared_ptr<PreferencesViewController> pane()
    {
        delegate->showPreferences();
        return std::dynamic_pointer_cast<PreferencesViewController>(
            delegate->preferencesWindowController()->window()->contentViewController());
    }

    static std::string temporaryFolder()
    {
        // Yields the path of the directory the file manager returns for item replacement; value()
        // is read without a check, so the lookup is expected to succeed.
        return Foundation::FileManager::urlForDirectory(
                   Foundation::FileManager::SearchPathDirectory::itemReplacementDirectory)
            .value()
            .path();
    }
    // The Inbox under the documents location Vantel reports; a later test checks that it lies
    // under XDG_DATA_HOME, not in the user's own Documents.
    static std::string inboxFolder() { return Vantel::documents()->path() + "/Inbox"; }

    // Leaves a file two folders deep and a dot file at the top, so a folder that ends up empty
    // shows that clearing recursed and did not skip hidden entries.
    static void fill(const std::string& folder)
    {
        fs::create_directories(folder + "/job/nested");
        std::ofstream(folder + "/job/nested/archive.zip") << "zip";
        std::ofstream(folder + "/.hidden") << "hidden";
    }

    // Makes the file impossible to remove, also for root. False where the
    // file system or the process cannot set the immutable flag.
    bool lock(const std::string& file)
    {
        // Root ignores directory permissions, so only the immutable attribute keeps it from
        // removing the file; chattr fails where the file system lacks that attribute, and the
        // caller then skips the test.
        if (geteuid() == 0) {
            if (std::system(("chattr +i '" + file + "' 2>/dev/null").c_str()) != 0)
                return false;
        } else {
            // Otherwise it is enough to drop write permission from the parent directory, because
            // removing an entry needs write access to the folder that holds it; this blocks
            // removal of every entry in that folder.
            fs::permissions(fs::path(file).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        }
        // Remembered so TearDown can undo the lock; without that step, the folder could not be
        // cleaned up afterwards.
        locked_ = file;
        return true;
    }

    void TearDown() override
    {
        if (!locked_.empty()) {
            // The unlock takes the same branch as the lock: with the same effective user id it
            // either runs chattr -i or gives the parent back full owner permissions.
            if (geteuid() == 0)
                (void)std::system(("chattr -i '" + locked_ + "'").c_str());
            else
                fs::permissions(fs::path(locked_).parent_path(), fs::perms::owner_all);
        }
        // Called last, so the base fixture closes its windows only after the lock is gone.
        ShellTest::TearDown();
    }

private:
    std::string locked_;
};

TEST_F(PreferencesTest, WindowIsBuiltOnceWithItsTitleAndNotResizable)
{
    auto controller = pane();
    auto window = delegate->preferencesWindowController()->window();
    EXPECT_EQ(window->title(), localizedString("PREFERENCES_WINDOW_TITLE"));
    EXPECT_FALSE(window->styleMask() & AppKit::StyleMask::resizable);
    EXPECT_EQ(window->frameAutosaveName(), "PreferenceWindow");
    EXPECT_TRUE(window->isVisible());
    // A second show must reuse the window object the first show made rather than create another.
    delegate->showPreferences();
    EXPECT_EQ(delegate->preferencesWindowController()->window(), window);
}

// Asked for from a window (its key, as a user presses it), Settings open
// over that window, wherever it is, as a window of their own without the
// application's menu bar; Ctrl+W or Escape closes them.
TEST_F(PreferencesTest, SettingsOpenCentredOnTheWindowTheyWereAskedFrom)
{
    // Installed so that the key press below goes through the menu's action, as it does in the
    // running program.
    AppKit::Application::shared().setMainMenu(delegate->makeMainMenu());
    delegate->openArchives({});
    auto browser = browserWindows().front();
    for (const QRect frame : {QRect(60, 50, 760, 480), QRect(420, 260, 700, 460)}) {
        SCOPED_TRACE(frame.x());
        browser->setFrame(frame);
        browser->makeKeyAndOrderFront();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->widget()->isActiveWindow(); }));
        // Keys go to the focus widget if there is one and otherwise to the browser's own widget,
        // so the shortcut is delivered inside the active window.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : browser->widget();
        QTest::keySequence(focused, QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
        ASSERT_TRUE(delegate->preferencesWindowController());
        auto settings = delegate->preferencesWindowController()->window();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->isVisible(); }));
        // A tolerance of 2 pixels of Manhattan distance allows for integer rounding of the two
        // centres.
        const QPoint offset = settings->frame().center() - browser->frame().center();
        EXPECT_LE(offset.manhattanLength(), 2) << "centred on the browser";
        const QWidget* bar = settings->widget()->menuWidget();
        // A null menu widget and one with no actions both count as having no menu bar.
        EXPECT_TRUE(!bar || bar->actions().isEmpty()) << "no menu bar of its own";
        // Without the menu bar its keys still close it.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->window() == settings->widget();
        }));
        // With x 60 the first frame closes with the platform's Close sequence and with x 420 the
        // second uses Escape, so each key is tried once.
        const QKeySequence close = frame.x() < 100 ? QKeySequence(QKeySequence::Close) : QKeySequence(Qt::Key_Escape);
        QTest::keySequence(QApplication::focusWidget(), close);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !settings->isVisible(); }));
        // Draining lets the close finish before the next frame, so the next key press opens
        // Settings afresh.
        TestSupport::drainEvents();
    }
    AppKit::Application::shared().setMainMenu(nullptr);
}

TEST_F(PreferencesTest, ClearCachesButtonKeepsTheDesktopsMarginsFromTheWindowEdges)
{
    // As the application runs: every window carries the menu bar.
    AppKit::Application::shared().setMainMenu(delegate->makeMainMenu());
    auto controller = pane();
    auto window = delegate->preferencesWindowController()->window();
    TestSupport::drainEvents();
    QWidget* frame = window->widget();
    QPushButton* button = controller->clearCachesButton();
    ASSERT_TRUE(button->isVisible());
    // The button's rectangle in the window widget's coordinates, so that it can be compared with
    // the window's height and the style's layout margins.
    const QRect inWindow(button->mapTo(frame, QPoint(0, 0)), button->size());
    const QStyle* style = frame->style();
    // height - bottom - 1 is the gap below the button, because QRect::bottom is the last pixel
    // row: a 300-pixel window with a button ending at row 280 leaves 19 pixels.
    EXPECT_GE(frame->height() - inWindow.bottom() - 1, style->pixelMetric(QStyle::PM_LayoutBottomMargin));
    EXPECT_GE(inWindow.left(), style->pixelMetric(QStyle::PM_LayoutLeftMargin));
    EXPECT_GT(frame->height() - inWindow.bottom() - 1, 0);
    EXPECT_TRUE(frame->rect().contains(inWindow));
    AppKit::Application::shared().setMainMenu(nullptr);
}

TEST_F(PreferencesTest, PopUpShowsTheStoredEncodingAndTheFirstEntryStoresZero)
{
    // Stored before the pane is made, so the pop-up has to read the setting when it loads.
    Vantel::SharedSettings().setFallbackEncoding(Foundation::Encoding::ShiftJIS);
    auto controller = pane();
    auto* popUp = controller->encodingPopUpButton();
    const auto& encodings = controller->encodings();
    ASSERT_GT(encodings.size(), 2u);
    // Entry 0 carries encoding 0, the "none" choice, and its title is the localized NONE string.
    EXPECT_EQ(encodings.front().encoding, 0u);
    EXPECT_EQ(popUp->itemText(0).toStdString(), localizedString("PREFERENCES_FALLBACK_ENCODING_NONE"));
    ASSERT_GE(popUp->currentIndex(), 0);
    EXPECT_EQ(encodings[static_cast<size_t>(popUp->currentIndex())].encoding, Foundation::Encoding::ShiftJIS);

    // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's choice
    // would send it; the pane stores the choice when activated fires.
    popUp->setCurrentIndex(0);
    emit popUp->activated(0);
    EXPECT_EQ(Vantel::SharedSettings().fallbackEncoding(), 0u);
    // Checks the stored form too: the key holds the value's decimal text.
    EXPECT_EQ(Vantel::shared()->stringForKey(Vantel::kFallbackEncodingKey), "0");
}

TEST_F(PreferencesTest, CheckboxReflectsAndWritesTheSharedSetting)
{
    Vantel::SharedSettings().setDoNotAskForReorder(true);
    auto controller = pane();
    auto* box = controller->multiVolumeOpenDirectlyCheckBox();
    EXPECT_TRUE(box->isChecked());
    // Each click() toggles the box and emits its signals, so the setting must be written at once,
    // both off and on.
    box->click();
    EXPECT_FALSE(Vantel::SharedSettings().doNotAskForReorder());
    box->click();
    EXPECT_TRUE(Vantel::SharedSettings().doNotAskForReorder());
}

TEST_F(PreferencesTest, ClearCachesEmptiesTheTemporaryFolderAndInboxButKeepsThem)
{
    fill(temporaryFolder());
    fill(inboxFolder());
    auto controller = pane();
    controller->clearCachesButton()->click();
    // Clearing may finish later, so the test polls until both folders are empty and no alert is
    // up; an alert here would mean the clearing failed.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return fs::is_empty(temporaryFolder()) && fs::is_empty(inboxFolder()) && !shownAlert();
    }));
    // Only the contents go; the folders themselves must still exist.
    EXPECT_TRUE(fs::is_directory(temporaryFolder()));
    EXPECT_TRUE(fs::is_directory(inboxFolder()));
}

TEST_F(PreferencesTest, ClearCachesLeavesTheUsersOwnDocumentsAlone)
{
    // The user's documents folder, both where the desktop's user-dirs file
    // puts it and where it is without one, holds an Inbox of the user's own.
    const std::string home = qEnvironmentVariable("HOME").toStdString();
    // Papers is not the default name, so a clearer that found documents through user-dirs.dirs
    // would reach it, and one using the fallback would reach ~/Documents; both are filled and
    // checked.
    const std::string papers = home + "/Papers";
    fs::create_directories(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString());
    // The line follows the XDG user-dirs format, with $HOME left for the reader of the file to
    // expand.
    std::ofstream(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString() + "/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    for (const std::string& documents : {papers, home + "/Documents"}) {
        fs::create_directories(documents + "/Inbox/letters");
        std::ofstream(documents + "/Inbox/todo.txt") << "todo";
        std::ofstream(documents + "/Inbox/letters/dear.txt") << "dear";
    }
    fill(inboxFolder());
    fill(temporaryFolder());

    auto controller = pane();
    controller->clearCachesButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return fs::is_empty(temporaryFolder()) && fs::is_empty(inboxFolder()) && !shownAlert();
    }));
    for (const std::string& documents : {papers, home + "/Documents"}) {
        SCOPED_TRACE(documents);
        EXPECT_TRUE(fs::exists(documents + "/Inbox/todo.txt"));
        EXPECT_TRUE(fs::exists(documents + "/Inbox/letters/dear.txt"));
    }
    // The folder cleared is the application's own.
    EXPECT_EQ(inboxFolder().rfind(qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/", 0), 0u);
}

TEST_F(PreferencesTest, AFileThatCannotBeRemovedStopsWithAnAlertAndLeavesInboxAlone)
{
    const std::string temporary = temporaryFolder();
    // b-after must survive and the Inbox must stay full, so a failure ends the whole run: the
    // temporary folder is handled first, and clearing does not go on past the file it could not
    // remove.
    fs::create_directories(temporary + "/a-locked");
    std::ofstream(temporary + "/a-locked/keep") << "keep";
    std::ofstream(temporary + "/b-after") << "after";
    fill(inboxFolder());
    // lock returns false only as root when chattr fails; the test is then skipped rather than
    // failed.
    if (!lock(temporary + "/a-locked/keep"))
        GTEST_SKIP() << "this file system cannot make a file undeletable for root";

    auto controller = pane();
    controller->clearCachesButton()->click();
    QWidget* alert = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        alert = shownAlert();
        // Polls until a critical alert is shown; its informative text must then name the folder
        // that could not be removed.
        return alert && alertStyle(alert) == AppKit::AlertStyle::critical;
    }));
    EXPECT_NE(informativeText(alert).find("a-locked"), std::string::npos);
    EXPECT_TRUE(fs::exists(temporary + "/b-after"));
    EXPECT_FALSE(fs::is_empty(inboxFolder()));
    // Closes the alert with OK before TearDown unlocks the file.
    pressButton(alert, localizedString("COMMON_OK"));
}

TEST_F(PreferencesTest, ClearCachesDoesNothingWhileThePaneIsInNoWindow)
{
    fill(temporaryFolder());
    // Made directly, not through the delegate, so its view belongs to no window; view() loads it.
    auto controller = std::make_shared<PreferencesViewController>();
    controller->view();
    // Called directly instead of through the button; with no window it must leave the temporary
    // folder untouched.
    controller->clearCache();
    // Draining lets any queued work run before the folder is checked.
    TestSupport::drainEvents();
    EXPECT_FALSE(fs::is_empty(temporaryFolder()));
}

} // namespace
