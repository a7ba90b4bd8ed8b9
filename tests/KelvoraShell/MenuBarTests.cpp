// The browser's menu bar and preview pane, used as a user does: menu items
// chosen from the window's own bar, the pane's divider left where the user
// put it.

#include "ShellFixture.h"

#include "Kelvora/FileViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

class MenuBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        AppKit::Application::shared().setMainMenu(delegate->makeMainMenu());
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        AppKit::Application::shared().setMainMenu(nullptr);
    }

    // A browser window showing a one-file zip, in front.
    std::pair<AppKit::WindowPtr, FileViewControllerPtr> openBrowser()
    {
        delegate->openArchives({makeZip("menu.zip")});
        auto window = browserWindows().front();
        auto browser = std::dynamic_pointer_cast<FileViewController>(window->contentViewController());
        EXPECT_TRUE(TestSupport::waitUntil([&] { return browser->currentDirectory && window->isKeyWindow(); }));
        return {window, browser};
    }

    // Opens the menu of the window's bar as a click on its title does.
    static QMenu* openMenu(const AppKit::WindowPtr& window, const char* menuKey)
    {
        auto* bar = window->widget()->menuWidget();
        for (QAction* top : bar ? bar->actions() : QList<QAction*>()) {
            if (top->text().toStdString() == localizedString(menuKey) && top->menu()) {
                emit top->menu()->aboutToShow();
                return top->menu();
            }
        }
        return nullptr;
    }

    // The item of the opened menu with the text.
    static QAction* menuAction(const AppKit::WindowPtr& window, const char* menuKey, const char* itemKey)
    {
        QMenu* menu = openMenu(window, menuKey);
        for (QAction* action : menu ? menu->actions() : QList<QAction*>())
            if (action->text().toStdString() == localizedString(itemKey))
                return action;
        return nullptr;
    }

    static int paneWidth(const FileViewControllerPtr& browser) { return browser->splitView->sizes().value(1); }
};

TEST_F(MenuBarTest, TheBarHoldsTheStandardMenusAndNoItemOfThemIsInert)
{
    auto [window, browser] = openBrowser();
    auto* bar = window->widget()->menuWidget();
    ASSERT_TRUE(bar);
    std::vector<std::string> titles;
    for (QAction* top : bar->actions())
        titles.push_back(top->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{localizedString("MENU_FILE"), localizedString("MENU_EDIT"),
                                                localizedString("MENU_VIEW"), localizedString("MENU_WINDOW"),
                                                localizedString("MENU_HELP")}));
    // Every item reaches a responder that handles it, in a browser with an archive.
    for (const auto& top : AppKit::Application::shared().mainMenu()->items())
        for (const auto& item : top->submenu()->items())
            if (!item->isSeparator())
                EXPECT_TRUE(AppKit::Application::shared().targetForAction(item->action())) << item->title();
}

TEST_F(MenuBarTest, ItemsActOnTheKeyBrowser)
{
    auto [window, browser] = openBrowser();
    auto* table = window->widget()->findChild<QTableView*>();
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->model()->rowCount() > 0);

    QAction* selectAll = menuAction(window, "MENU_EDIT", "MENU_SELECT_ALL");
    ASSERT_TRUE(selectAll && selectAll->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), table->model()->rowCount());

    QAction* toolbar = menuAction(window, "MENU_VIEW", "MENU_SHOW_TOOLBAR");
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(toolbar->isChecked());
    toolbar->trigger();
    EXPECT_FALSE(window->toolbar()->isVisible());
    EXPECT_FALSE(menuAction(window, "MENU_VIEW", "MENU_SHOW_TOOLBAR")->isChecked());
    menuAction(window, "MENU_VIEW", "MENU_SHOW_TOOLBAR")->trigger();
    EXPECT_TRUE(window->toolbar()->isVisible());

    QAction* minimize = menuAction(window, "MENU_WINDOW", "MENU_MINIMIZE");
    ASSERT_TRUE(minimize && minimize->isEnabled());
    minimize->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return window->isMiniaturized(); }, std::chrono::seconds(5)));

    // The Window menu lists each open window and brings the chosen one forward.
    delegate->newDocument();
    auto other = browserWindows().front();
    ASSERT_NE(other, window);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other->isKeyWindow(); }));
    QAction* listed = nullptr;
    QMenu* windowMenu = openMenu(window, "MENU_WINDOW");
    ASSERT_TRUE(windowMenu);
    for (QAction* action : windowMenu->actions())
        if (action->isCheckable() && !action->isChecked())
            listed = action;
    ASSERT_TRUE(listed);
    listed->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return window->isKeyWindow(); }));

    QAction* about = menuAction(window, "MENU_HELP", "MENU_ABOUT");
    ASSERT_TRUE(about);
    about->trigger();
    auto* shown = shownAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(messageText(shown), "Kelvora");
    pressButton(shown, localizedString("COMMON_OK"));
}

TEST_F(MenuBarTest, AboutIsAWindowOfItsOwnCentredOnTheScreenWithTheApplicationsIcon)
{
    auto [window, browser] = openBrowser();
    window->setFrame(QRect(10, 10, 500, 400));
    QAction* about = menuAction(window, "MENU_HELP", "MENU_ABOUT");
    ASSERT_TRUE(about);
    about->trigger();
    auto* shown = shownAlert();
    ASSERT_TRUE(shown);
    QPointer<QWidget> aboutWindow = shown->window();
    EXPECT_NE(aboutWindow, window->widget());
    EXPECT_EQ(aboutWindow->parentWidget(), nullptr);
    const QRect screen = aboutWindow->screen()->availableGeometry();
    EXPECT_LE((aboutWindow->frameGeometry().center() - screen.center()).manhattanLength(), 4);
    auto* icon = shown->findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_TRUE(icon);
    const QPixmap expected = QIcon(QStringLiteral(":/icons/kelvora-128.png")).pixmap(icon->pixmap().size());
    EXPECT_EQ(icon->pixmap().toImage(), expected.toImage());
    pressButton(shown, localizedString("COMMON_OK"));
    EXPECT_TRUE(!aboutWindow || !aboutWindow->isVisible());
}

// Nothing of the application stays without a window: closing the last one
// ends it, through the quit question while tasks are registered. A question
// answered Cancel leaves a window to quit from.
TEST_F(MenuBarTest, ClosingTheLastWindowEndsTheApplicationThroughTheQuitQuestion)
{
    auto task = std::make_shared<FakeTask>();
    TaskManager::shared()->add(task, true);
    // Each round: Ctrl+W on the only browser once it has the keys, then the
    // question's answer.
    const char* answers[] = {"COMMON_CANCEL", "ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING_CONFIRM"};
    size_t asked = 0;
    size_t closes = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* question = shownAlert()) {
            if (asked < std::size(answers))
                pressButton(question, localizedString(answers[asked++]));
            return;
        }
        const auto windows = browserWindows();
        if (closes == asked && windows.size() == 1 && QApplication::activeWindow() == windows.front()->widget()) {
            ++closes;
            QTest::keyClick(windows.front()->widget(), Qt::Key_W, Qt::ControlModifier);
        }
    });
    user.start(20);
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });

    // Launches with one empty browser and runs until the application ends.
    EXPECT_EQ(AppKit::Application::shared().run(), 0);
    EXPECT_EQ(asked, std::size(answers));
    EXPECT_FALSE(task->cancelled);
    TaskManager::shared()->remove(task);
}

TEST_F(MenuBarTest, PreviewPaneStartsAtAThirdTogglesFromTheViewMenuAndIsKeptAcrossLaunches)
{
    auto [window, browser] = openBrowser();
    const int total = browser->splitView->sizes().value(0) + paneWidth(browser);
    EXPECT_NEAR(paneWidth(browser), total / 3, total / 20);

    QAction* toggle = menuAction(window, "MENU_VIEW", "MENU_SHOW_PREVIEW");
    ASSERT_TRUE(toggle && toggle->isChecked());
    // The user drags the divider, then hides the pane.
    QList<int> sizes = browser->splitView->sizes();
    sizes[0] += sizes[1] - 150;
    sizes[1] = 150;
    browser->splitView->setSizes(sizes);
    emit browser->splitView->splitterMoved(sizes[0], 1);
    toggle->trigger();
    EXPECT_EQ(paneWidth(browser), 0);
    EXPECT_FALSE(menuAction(window, "MENU_VIEW", "MENU_SHOW_PREVIEW")->isChecked());

    // The next launch's browser comes back as the user left it.
    delegate->newDocument();
    auto next = browserWindows().front();
    auto nextBrowser = std::dynamic_pointer_cast<FileViewController>(next->contentViewController());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return next->isKeyWindow(); }));
    TestSupport::drainEvents();
    EXPECT_EQ(paneWidth(nextBrowser), 0);
    menuAction(next, "MENU_VIEW", "MENU_SHOW_PREVIEW")->trigger();
    EXPECT_EQ(paneWidth(nextBrowser), 150);
}

} // namespace
