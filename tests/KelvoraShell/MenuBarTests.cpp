// The browser's menu bar and preview pane, used as a user does: menu items
// chosen from the window's own bar, the pane's divider left where the user
// put it.

#include "ShellFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/DocumentTypes.h"
#include "Kelvora/FileViewController.h"
#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Helpers that drive a browser only through its own menu bar: openMenu and menuAction find entries
// by their localized text, and paneWidth reads the preview pane's share of the browser's splitter.
class MenuBarTest : public MenuBarShellTest {
protected:
    // A browser window showing a one-file zip, in front.
    std::pair<AppKit::WindowPtr, FileViewControllerPtr> openBrowser()
    {
        // front() is taken as the window just opened; ItemsActOnTheKeyBrowser relies on the same
        // order when its ASSERT_NE tells a second window from the first.
        delegate->openArchives({makeZip("menu.zip")});
        auto window = browserWindows().front();
        auto browser = std::dynamic_pointer_cast<FileViewController>(window->contentViewController());
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. A failure here still returns the pair, so the caller's later checks fail
        // instead.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return browser->currentDirectory && window->isKeyWindow(); }));
        // Lets queued events from loading and activation run before the caller acts on the window.
        TestSupport::drainEvents();
        return {window, browser};
    }

    // The offscreen platform has no window manager to keep the focus in the
    // window while the task list comes and goes; a user's click would.
    static void activate(const AppKit::WindowPtr& window)
    {
        // Raises the window and makes it key again, then waits until Qt reports it active, so key
        // presses sent next reach this window's widgets.
        window->makeKeyAndOrderFront();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return window->widget()->isActiveWindow(); }));
    }

    // Opens the menu of the window's bar as a click on its title does.
    static QMenu* openMenu(const AppKit::WindowPtr& window, const char* menuKey)
    {
        // A window without a bar gives an empty loop here, so the helper returns nullptr.
        auto* bar = window->widget()->menuWidget();
        for (QAction* top : bar ? bar->actions() : QList<QAction*>()) {
            // Only a top-level entry whose text matches and that has a submenu counts; a titled
            // action without a menu is skipped.
            if (top->text().toStdString() == localizedString(menuKey) && top->menu()) {
                // Emitting aboutToShow runs whatever refreshes the menu before display, such as
                // enabling items or setting check marks, without putting the menu on screen. This
                // is why callers fetch an item again through menuAction after a change instead of
                // reusing the old pointer.
                emit top->menu()->aboutToShow();
                return top->menu();
            }
        }
        return nullptr;
    }

    // The item of the opened menu with the text.
    static QAction* menuAction(const AppKit::WindowPtr& window, const char* menuKey, const char* itemKey)
    {
        // A missing menu gives an empty list, so the search ends with nullptr rather than
        // dereferencing it.
        QMenu* menu = openMenu(window, menuKey);
        for (QAction* action : menu ? menu->actions() : QList<QAction*>())
            if (action->text().toStdString() == localizedString(itemKey))
                return action;
        return nullptr;
    }

    // Section 1 of the splitter is the preview pane; QList::value gives 0 when the section does
    // not exist.
    static int paneWidth(const FileViewControllerPtr& browser) { return browser->splitView->sizes().value(1); }
};

// The order of the top-level titles is checked as well as their presence.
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
    // The list needs at least one row, or Select All would pass trivially with zero selected.
    ASSERT_TRUE(table->model()->rowCount() > 0);

    QAction* selectAll = menuAction(window, "MENU_EDIT", "MENU_SELECT_ALL");
    ASSERT_TRUE(selectAll && selectAll->isEnabled());
    selectAll->trigger();
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), table->model()->rowCount());

    // The toolbar starts shown, so the item starts checked. It is triggered twice, hiding and then
    // showing the toolbar again, so later tests see it visible.
    QAction* toolbar = menuAction(window, "MENU_VIEW", "MENU_SHOW_TOOLBAR");
    ASSERT_TRUE(toolbar);
    EXPECT_TRUE(toolbar->isChecked());
    toolbar->trigger();
    EXPECT_FALSE(window->toolbar()->isVisible());
    // Fetched again so the menu's refresh sets the check mark from the toolbar's new state.
    EXPECT_FALSE(menuAction(window, "MENU_VIEW", "MENU_SHOW_TOOLBAR")->isChecked());
    menuAction(window, "MENU_VIEW", "MENU_SHOW_TOOLBAR")->trigger();
    EXPECT_TRUE(window->toolbar()->isVisible());

    QAction* minimize = menuAction(window, "MENU_WINDOW", "MENU_MINIMIZE");
    ASSERT_TRUE(minimize && minimize->isEnabled());
    minimize->trigger();
    // Minimizing may go through the window system asynchronously, so this waits for up to five
    // seconds.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return window->isMiniaturized(); }, std::chrono::seconds(5)));

    // The Window menu lists each open window and brings the chosen one forward.
    delegate->newDocument();
    auto other = browserWindows().front();
    ASSERT_NE(other, window);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other->isKeyWindow(); }));
    QAction* listed = nullptr;
    QMenu* windowMenu = openMenu(window, "MENU_WINDOW");
    ASSERT_TRUE(windowMenu);
    // Keeps the last checkable, unchecked entry. With two windows open and the new one key, that
    // entry is taken to be the first window's, and the wait below confirms that choosing it makes
    // that window key again.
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
    // Places the browser in a corner, so an About window centred on the browser could not also
    // pass as centred on the screen.
    window->setFrame(QRect(10, 10, 500, 400));
    QAction* about = menuAction(window, "MENU_HELP", "MENU_ABOUT");
    ASSERT_TRUE(about);
    about->trigger();
    auto* shown = shownAlert();
    ASSERT_TRUE(shown);
    // QPointer becomes null if the About window is deleted once answered, which the last check
    // allows for.
    QPointer<QWidget> aboutWindow = shown->window();
    EXPECT_NE(aboutWindow, window->widget());
    EXPECT_EQ(aboutWindow->parentWidget(), nullptr);
    const QRect screen = aboutWindow->screen()->availableGeometry();
    // The frame's centre may be up to 4 pixels (Manhattan distance) from the centre of the
    // available screen area, to absorb rounding.
    EXPECT_LE((aboutWindow->frameGeometry().center() - screen.center()).manhattanLength(), 4);
    auto* icon = shown->findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_TRUE(icon);
    // The expected image is rendered from the resource icon at the label's own pixmap size, so the
    // two images can be compared pixel for pixel.
    const QPixmap expected = QIcon(QStringLiteral(":/icons/kelvora-128.png")).pixmap(icon->pixmap().size());
    EXPECT_EQ(icon->pixmap().toImage(), expected.toImage());
    // Name, version and what the program is for, under a title that says
    // whose About this is.
    EXPECT_EQ(messageText(shown), "Kelvora");
    EXPECT_EQ(informativeText(shown), "Version 1.0\n" + localizedString("ABOUT_DESCRIPTION"));
    // Fails if the description lookup only gives back its key.
    EXPECT_NE(localizedString("ABOUT_DESCRIPTION"), "ABOUT_DESCRIPTION");
    EXPECT_EQ(aboutWindow->windowTitle().toStdString(), "About Kelvora");
    pressButton(shown, localizedString("COMMON_OK"));
    EXPECT_TRUE(!aboutWindow || !aboutWindow->isVisible());
}

// Nothing of the application stays without a window: closing the last one
// ends it, through the quit question while tasks are registered. A question
// answered Cancel leaves a window to quit from.
TEST_F(MenuBarTest, ClosingTheLastWindowEndsTheApplicationThroughTheQuitQuestion)
{
    auto task = std::make_shared<FakeTask>();
    // The task goes straight to the shared TaskManager and not to a browser, so the quit question
    // comes from the registered count alone.
    TaskManager::shared()->add(task, true);
    // Each round: Ctrl+W on the only browser once it has the keys, then the
    // question's answer.
    const char* answers[] = {"COMMON_CANCEL", "ALERT_MESSAGE_QUIT_WITH_TASK_RUNNING_CONFIRM"};
    size_t asked = 0;
    size_t closes = 0;
    QTimer user;
    // Ticks every 20 ms. Trace: asked=0, closes=0 sends Ctrl+W and sets closes=1; the question is
    // answered Cancel, asked=1; closes==asked allows a second Ctrl+W, closes=2; Confirm sets
    // asked=2 and the run loop ends. The closes==asked gate allows only one Ctrl+W per answered
    // question.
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
    // Watchdog: after 20 seconds the loop exits with 99, so a hang fails the check on run()
    // instead of blocking the suite.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });

    // Launches with one empty browser and runs until the application ends.
    EXPECT_EQ(AppKit::Application::shared().run(), 0);
    EXPECT_EQ(asked, std::size(answers));
    // Quitting neither cancels the task nor waits for it.
    EXPECT_FALSE(task->cancelled);
    // Unregisters the task so TaskManager counts seen by later tests start at zero.
    TaskManager::shared()->remove(task);
}

TEST_F(MenuBarTest, PreviewPaneStartsAtAThirdTogglesFromTheViewMenuAndIsKeptAcrossLaunches)
{
    auto [window, browser] = openBrowser();
    // Total width of the list and the pane together. The pane should be a third of it, within a
    // twentieth: for a total of 900, 300 ± 45.
    const int total = browser->splitView->sizes().value(0) + paneWidth(browser);
    EXPECT_NEAR(paneWidth(browser), total / 3, total / 20);

    QAction* toggle = menuAction(window, "MENU_VIEW", "MENU_SHOW_PREVIEW");
    ASSERT_TRUE(toggle && toggle->isChecked());
    // The user drags the divider, then hides the pane.
    QList<int> sizes = browser->splitView->sizes();
    // Moves everything above 150 pixels from the pane to the list, keeping the total: for example
    // [600, 300] becomes [750, 150].
    sizes[0] += sizes[1] - 150;
    sizes[1] = 150;
    browser->splitView->setSizes(sizes);
    // QSplitter::setSizes does not emit splitterMoved, so it is emitted by hand, as a user's drag
    // of divider 1 would emit it.
    emit browser->splitView->splitterMoved(sizes[0], 1);
    toggle->trigger();
    // Hiding the pane collapses it to zero width, and the refreshed item shows no check.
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
    // Showing the pane again restores the width the user dragged to (150), not the default third.
    EXPECT_EQ(paneWidth(nextBrowser), 150);
}

// The toolbar's buttons read as what they do, and each action is within
// reach of the keyboard from the file list.
TEST_F(MenuBarTest, ToolbarItemsShowTheirLabelsAndEveryActionHasAKey)
{
    auto [window, browser] = openBrowser();
    QToolBar* bar = window->toolbar()->qtToolBar();
    // Returns nullptr for an unknown identifier or a widget that is not a QToolButton; each caller
    // asserts on the result.
    const auto button = [&](const char* identifier) {
        auto item = window->toolbar()->itemWithIdentifier(identifier);
        if (!item)
            return static_cast<QToolButton*>(nullptr);
        // An item with a custom view supplies its own widget; otherwise the widget is the one the
        // QToolBar made for the item's action.
        QWidget* widget = item->view() ? item->view()->widget() : bar->widgetForAction(item->qtAction());
        return qobject_cast<QToolButton*>(widget);
    };
    struct Labelled {
        const char* identifier;
        const char* label;
        // The unarchive item's tip says what it would extract.
        const char* toolTip;
    };
    const Labelled labelled[] = {
        {BrowserToolbar::archive, "TOOLBAR_LABEL_CREATE_ARCHIVE", "TOOLBAR_LABEL_CREATE_ARCHIVE"},
        {BrowserToolbar::unarchive, "TOOLBAR_LABEL_UNARCHIVE", "ACTION_UNARCHIVE_ALL"},
        {BrowserToolbar::tasks, "TOOLBAR_LABEL_TASKS", "TOOLBAR_LABEL_TASKS"},
    };
    for (const auto& item : labelled) {
        SCOPED_TRACE(item.identifier);
        QToolButton* shown = button(item.identifier);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->text().toStdString(), localizedString(item.label));
        EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_FALSE(shown->icon().isNull());
        // The button must be at least as wide as its icon plus its text, so the label is not cut
        // off.
        EXPECT_GE(shown->width(), shown->iconSize().width() + shown->fontMetrics().horizontalAdvance(shown->text()));
        EXPECT_EQ(shown->toolTip().toStdString(), localizedString(item.toolTip));
    }
    // Renders both icons at 22 pixels, so that archive and unarchive cannot share one image.
    const auto pixels = [&](const char* identifier) { return button(identifier)->icon().pixmap(22).toImage(); };
    EXPECT_NE(pixels(BrowserToolbar::archive), pixels(BrowserToolbar::unarchive));

    auto* table = window->widget()->findChild<QTableView*>();
    ASSERT_TRUE(table);
    // Every shortcut is sent from the file list with the list focused in the active window, which
    // checks that the keys work from there and not only from the toolbar.
    const auto pressInList = [&](QKeySequence keys) {
        activate(window);
        table->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == table; }));
        QTest::keySequence(QApplication::focusWidget(), keys);
    };

    // Extract asks where to, as the toolbar button does.
    pressInList(QKeySequence(Qt::ControlModifier | Qt::Key_E));
    // The extract shortcut must open a panel, which is then cancelled so nothing is written.
    EXPECT_TRUE(TestSupport::cancelPanel(window));
    TestSupport::drainEvents();

    pressInList(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_T));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->isTaskPopoverShown(); }));
    ASSERT_TRUE(QApplication::activePopupWidget());
    // Escape goes to the popup itself, which is what a user's key press would reach.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !browser->isTaskPopoverShown(); }));

    auto search = window->toolbar()->itemWithIdentifier(BrowserToolbar::search);
    auto* field = dynamic_cast<AppKit::SearchField*>(search->view().get());
    ASSERT_TRUE(field);
    pressInList(QKeySequence(QKeySequence::Find));
    // Find moves the focus into the search field's line edit.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == field->lineEdit(); }));

    pressInList(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_N));
    auto makeArchive = delegate->ddWindowController()->window();
    // The make-archive window must both appear and take the keys.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return makeArchive->isVisible() && makeArchive->isKeyWindow(); }));

    // The keys are written beside their menu items.
    const std::pair<const char*, const char*> items[] = {
        {"MENU_FILE", "MENU_MAKE_ARCHIVE"}, {"MENU_FILE", "TOOLBAR_LABEL_UNARCHIVE"}, {"MENU_VIEW", "TOOLBAR_LABEL_TASKS"}};
    // Each of these actions must also show its shortcut beside its item in the menu.
    for (const auto& [menu, item] : items) {
        QAction* action = menuAction(window, menu, item);
        ASSERT_TRUE(action) << item;
        EXPECT_FALSE(action->shortcut().isEmpty()) << item;
    }
}

// Open lists the archives the application opens (a set's numbered volumes
// too), in any letter case, and leaves everything else one filter away.
TEST_F(MenuBarTest, OpenOffersTheArchivesTheApplicationOpensFirst)
{
    auto [window, browser] = openBrowser();
    const QString folder = QString::fromStdString(TestSupport::scratchDirectory()) + QStringLiteral("/open-filter");
    QDir().mkpath(folder);
    // An upper-case name and a numbered volume sit among the listed names, for letter case and
    // multi-volume sets.
    QStringList archives{"B.ZIP", "d.7z.001"};
    // One sample per document-type extension. Duplicates are dropped and the list is sorted, so it
    // can be compared directly with the dialog's sorted listing.
    for (const auto& extension : documentTypeExtensions())
        archives << QStringLiteral("sample.") + QString::fromStdString(extension);
    archives.removeDuplicates();
    archives.sort();
    for (const QString& name : archives)
        writeFile("open-filter/" + name.toStdString());
    // notes.txt must be hidden by the archive filter and appear only under the all-files filter.
    writeFile("open-filter/notes.txt");

    auto* table = window->widget()->findChild<QTableView*>();
    ASSERT_TRUE(table);
    activate(window);
    table->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == table; }));
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QKeySequence::Open));
    QFileDialog* dialog = nullptr;
    // Looks for a visible QFileDialog child of the browser, so only a Qt dialog parented to the
    // window is found here.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (auto* candidate : window->widget()->findChildren<QFileDialog*>())
            if (candidate->isVisible())
                dialog = candidate;
        return dialog != nullptr;
    }));
    const QStringList filters = dialog->nameFilters();
    // Exactly two filters: archives first, then a catch-all ending in "(*)". The first filter's
    // text must begin with the selected one, so it is the default.
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters.at(0).startsWith(dialog->selectedNameFilter())) << dialog->selectedNameFilter().toStdString();
    EXPECT_TRUE(filters.at(1).endsWith(QStringLiteral("(*)"))) << filters.at(1).toStdString();

    const auto listed = [&] {
        // Reads the names under the dialog's current root in its "listView" item view; a missing
        // view gives an empty list.
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QStringList names;
        for (int row = 0; view && row < view->model()->rowCount(view->rootIndex()); ++row)
            names << view->model()->index(row, 0, view->rootIndex()).data().toString();
        names.sort();
        return names;
    };
    dialog->setDirectory(folder);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return listed() == archives; })) << listed().join(' ').toStdString();
    dialog->selectNameFilter(filters.at(1));
    // The all-files filter adds exactly one entry, notes.txt.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return listed().size() == archives.size() + 1; }))
        << listed().join(' ').toStdString();
    // Cancels the dialog so no archive is opened.
    EXPECT_TRUE(TestSupport::cancelPanel(window));
}

} // namespace
