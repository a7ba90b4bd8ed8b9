// Where the keyboard goes in a browser window: Tab walks the window's
// controls with the table as one stop, and every way of reaching a folder
// leaves the focus in the list so the arrow keys work at once.

#include "BrowserFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/SearchResultViewController.h"
#include "Platform/AppKit/Controls.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"
#include "tests/support/WidgetDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>

#include <algorithm>

// Fixture that builds a small zip (top.txt beside a Docs folder holding notes.txt and a Deep
// folder with report.txt), opens it and waits until the window is active. The tests read
// QApplication::focusWidget, which is null while the window is not active.
class KeyboardFocusTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        const auto folder = scratch("focus");
        writeFile(folder + "/src/Docs/Deep/report.txt", "deep report\n");
        writeFile(folder + "/src/Docs/notes.txt", "notes\n");
        writeFile(folder + "/src/top.txt", "top\n");
        run(folder + "/src", {"zip", "-qr", "../focus.zip", "Docs", "top.txt"});
        // Both panes get width, so the preview container is laid out and can take part in the Tab
        // chain the first test walks.
        browser->splitView->setSizes({400, 400});
        open({folder + "/focus.zip"});
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->widget()->isActiveWindow(); }));
    }

    QWidget* table() const { return browser->tableView->widget(); }
    QWidget* viewport() const { return browser->tableView->rowsViewport(); }

    AppKit::SearchField* searchField()
    {
        auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::search);
        // Null when the toolbar has no search item or its view is not a search field; callers
        // dereference the result directly.
        return item ? dynamic_cast<AppKit::SearchField*>(item->view().get()) : nullptr;
    }

    int rowOf(const std::string& name) const
    {
        const auto names = listedNames();
        const auto found = std::find(names.begin(), names.end(), name);
        // Index of the name in the listed order, or -1 when it is absent.
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }

    void clickRow(const std::string& name)
    {
        // Clicks the centre of the row's rectangle in the rows viewport, so the click lands on the
        // row as a user's would.
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, browser->tableView->rectOfRow(rowOf(name)).center());
    }

    void doubleClickRow(const std::string& name)
    {
        const QPoint at = browser->tableView->rectOfRow(rowOf(name)).center();
        // Sends a complete first click before the double-click event and a release after it, so
        // the view gets a full press/release pair before and after the double-click.
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        // Keys go to whichever widget holds the focus rather than to the window, so each press
        // tests where the focus really is.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the window has a focused widget";
        QTest::keyClick(focused, key, modifiers);
    }

    bool focusInList()
    {
        // Polls, because the focus can reach the table only after the navigation call has
        // returned.
        return TestSupport::waitUntil([&] { return QApplication::focusWidget() == table(); });
    }

    // Pressing Tab (or Shift+Tab) from the table until the focus is back in
    // it: the widgets visited in between.
    std::vector<QWidget*> walk(Qt::KeyboardModifiers modifiers)
    {
        std::vector<QWidget*> visited;
        // At most 40 presses: a chain that never leads back to the table ends the walk instead of
        // looping, and the caller then finds the focus elsewhere.
        for (int i = 0; i < 40; ++i) {
            key(Qt::Key_Tab, modifiers);
            QWidget* focused = QApplication::focusWidget();
            // Stops on the table itself, so the table is never in the result and a walk that
            // returns at once yields an empty list.
            if (!focused || focused == table())
                break;
            visited.push_back(focused);
        }
        return visited;
    }

    static bool holds(const std::vector<QWidget*>& visited, QWidget* container)
    {
        // A container counts as reached when it or any widget inside it took the focus, since a
        // control may hand the focus to a child.
        return std::any_of(visited.begin(), visited.end(),
                           [&](QWidget* w) { return w == container || container->isAncestorOf(w); });
    }
};

TEST_F(KeyboardFocusTest, TabWalksTheWindowsControlsWithTheTableAsOneStop)
{
    // The walk starts from the table with one row selected, so the test can check that the
    // selection survives the round trip.
    clickRow("top.txt");
    ASSERT_EQ(QApplication::focusWidget(), table());

    // The same checks run forward with Tab and backward with Shift+Tab.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(modifiers == Qt::ShiftModifier ? "Shift+Tab" : "Tab");
        const auto visited = walk(modifiers);
        ASSERT_FALSE(visited.empty()) << "the focus leaves the table";
        EXPECT_EQ(QApplication::focusWidget(), table()) << "and comes back to it";
        EXPECT_TRUE(holds(visited, searchField()->widget())) << "the search field is reachable";
        EXPECT_TRUE(holds(visited, browser->pathControl->widget())) << "the path bar is reachable";
        EXPECT_TRUE(holds(visited, browser->previewContainerView->widget())) << "the preview is reachable";
        // Leaving and re-entering the table must not change which row is selected.
        EXPECT_EQ(browser->tableView->selectedRowIndexes(), (AppKit::IndexSet{rowOf("top.txt")}));
    }
}

TEST_F(KeyboardFocusTest, EveryWayToAFolderLeavesTheFocusInTheList)
{
    // Each navigation starts with the focus in the search field, so a passing focusInList shows
    // that the navigation itself moved the focus to the list.
    auto focusOnSearchField = [&] {
        QTest::mouseClick(searchField()->lineEdit(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), searchField()->lineEdit());
    };

    // A folder opened by double-click.
    doubleClickRow("Docs");
    ASSERT_EQ(browser->currentDirectory->name(), "Docs");
    EXPECT_TRUE(focusInList());

    // The path bar's root item.
    focusOnSearchField();
    // Item 0 of the path bar is the archive's root.
    ASSERT_TRUE(TestSupport::clickPathItem(*browser->pathControl, 0));
    ASSERT_TRUE(browser->currentDirectory->isRoot());
    EXPECT_TRUE(focusInList());

    // Back and forward from the toolbar.
    auto segment = [&](int index) {
        auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::navigation);
        auto* control = dynamic_cast<AppKit::SegmentedControl*>(item->view().get());
        return control->widget()->findChildren<QAbstractButton*>().at(index);
    };
    focusOnSearchField();
    // After Docs and then the root, segment 0 leads back to Docs, the earlier entry of the
    // history.
    QTest::mouseClick(segment(0), Qt::LeftButton);
    ASSERT_EQ(browser->currentDirectory->name(), "Docs");
    EXPECT_TRUE(focusInList());

    // A search result, chosen by mouse: the arrow keys move in its folder.
    focusOnSearchField();
    QTest::keyClicks(QApplication::focusWidget(), "report");
    auto& results = browser->searchResultViewController;
    // The search is treated as finished when its progress indicator stops animating.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !results->progressIndicator()->isAnimating(); }));
    ASSERT_TRUE(TestSupport::doubleClickRow(*results->tableView(), 0));
    ASSERT_EQ(browser->currentDirectory->name(), "Deep");
    ASSERT_TRUE(focusInList());

    QTest::mouseClick(searchField()->lineEdit(), Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "t");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !results->progressIndicator()->isAnimating(); }));
    const auto rows = results->tableView()->numberOfRowsShown();
    int notes = -1;
    // Keeps the last result row whose entry is notes.txt. Raw results are read by row index, so
    // they must be in the order the table shows.
    for (int row = 0; row < rows; ++row)
        if (results->rawSearchResults()[static_cast<size_t>(row)]->name() == "notes.txt")
            notes = row;
    ASSERT_GE(notes, 0);
    ASSERT_TRUE(TestSupport::doubleClickRow(*results->tableView(), notes));
    ASSERT_EQ(browser->currentDirectory->name(), "Docs");
    ASSERT_TRUE(focusInList());
    ASSERT_EQ(browser->tableView->selectedRowIndexes(), (AppKit::IndexSet{rowOf("notes.txt")}));
    // In Docs the folder Deep is listed before notes.txt, so Up from notes.txt selects Deep, which
    // only happens if the list holds the focus.
    key(Qt::Key_Up);
    EXPECT_EQ(browser->tableView->selectedRowIndexes(), (AppKit::IndexSet{rowOf("Deep")}));
}
