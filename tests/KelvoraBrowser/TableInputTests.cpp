// The file table as a user meets it: clicks, right-clicks, header clicks and
// keys delivered where Qt delivers them, and the entries that Extract then
// writes.

#include "BrowserFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/Strings.h"
#include "Platform/AppKit/Controls.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"
#include "tests/support/WidgetDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <set>

namespace {
using Names = std::set<std::string>;
// The five top-level names of the fixture archive as a set: the docs folder plus four files.
// Extract is expected to write exactly these when nothing is chosen, and its size is the row count
// of the root listing.
const Names everything{"docs", "a.txt", "b.txt", "c.txt", "d.txt"};
} // namespace

// Each test starts with its own zip open: a docs folder holding x.txt and y.txt, and four root
// files whose sizes run in a different order from their names.
class TableInputTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Sizes are out of name order on purpose: by ascending size the files read b, d, c, a,
        // against a, b, c, d by name, so a sort on either column moves rows.
        archive = makeArchive("table.zip", {{"docs/x.txt", 1}, {"docs/y.txt", 2}, {"a.txt", 40}, {"b.txt", 10},
                                            {"c.txt", 30}, {"d.txt", 20}});
        open({archive});
        // The tests address rows by number and assume docs is row 0 and a.txt to d.txt are rows 1
        // to 4; the setup stops here if the listing differs.
        ASSERT_EQ(listedNames(), (std::vector<std::string>{"docs", "a.txt", "b.txt", "c.txt", "d.txt"}));
    }

    void TearDown() override
    {
        // A context menu left open by a failed case is hidden before the base teardown; rowMenu
        // yields null when the table has no menu, so the check is guarded.
        if (QMenu* menu = rowMenu(); menu && menu->isVisible())
            menu->hide();
        BrowserTest::TearDown();
    }

    // A zip written by Python's zipfile: each file of the given size.
    std::string makeArchive(const std::string& name, const std::vector<std::pair<std::string, int>>& files)
    {
        // The static counter gives every call a scratch folder of its own (table-1, table-2, ...),
        // so archives made within one test run never share a folder.
        static int archives = 0;
        const auto folder = scratch("table-" + std::to_string(++archives));
        // Paths and the archive name are pasted inside single-quoted Python literals, so they must
        // not contain a quote or backslash. Each entry's content is size bytes of 'x'; for example
        // {"a.txt", 40} stores 40 bytes.
        std::string script = "import zipfile\nwith zipfile.ZipFile('" + name + "', 'w') as z:\n";
        for (const auto& [path, size] : files)
            script += "    z.writestr('" + path + "', b'x' * " + std::to_string(size) + ")\n";
        // The script runs inside the scratch folder, so the relative archive name lands there and
        // the returned path points at it.
        run(folder, {"python3", "-c", script});
        return folder + "/" + name;
    }

    // Mouse events go to the rows viewport, not the view, since that is where Qt delivers them for
    // a scroll area.
    QWidget* viewport() const { return browser->tableView->rowsViewport(); }
    QPoint centreOf(int row) const { return browser->tableView->rectOfRow(row).center(); }
    // The menu object may not exist before the first right-click, so the Qt menu is only reached
    // through a non-null table menu.
    QMenu* rowMenu() const { return browser->tableView->menu() ? browser->tableView->menu()->qtMenu() : nullptr; }

    // Looks the name up in the current listing, so the index follows sorting and navigation; after
    // setup rowOf("c.txt") is 3, and a missing name gives -1.
    int rowOf(const std::string& name) const
    {
        const auto names = listedNames();
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }

    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, centreOf(row));
    }

    // A plain click precedes the double-click event, matching the press, release and double-click
    // sequence Qt sees from a real double click.
    void doubleClick(int row)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(row));
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, centreOf(row));
    }

    // A right press, the context menu Qt sends with it, the release.
    void rightClick(int row)
    {
        // The three events go through sendEvent, so each is handled synchronously and in the order
        // press, context menu, release. Each carries both viewport and global coordinates of the
        // row's centre.
        const QPoint at = centreOf(row);
        const QPoint global = viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, {});
        QApplication::sendEvent(viewport(), &press);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global);
        QApplication::sendEvent(viewport(), &menu);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton, {});
        QApplication::sendEvent(viewport(), &release);
    }

    bool menuShown()
    {
        // Polls for up to two seconds because the menu need not be visible by the time the
        // right-click returns; false means it never appeared.
        return TestSupport::waitUntil([&] { return rowMenu() && rowMenu()->isVisible(); }, std::chrono::seconds(2));
    }

    // Index 0 is the menu's Open item and index 1 its Extract item, as the tests below use them.
    bool menuItemEnabled(int index) { return rowMenu()->actions().at(index)->isEnabled(); }

    void chooseMenuItem(int index)
    {
        // An ASSERT inside a void helper only leaves the helper; the calling test keeps running
        // and the failure is still recorded.
        ASSERT_TRUE(menuShown());
        QMenu* menu = rowMenu();
        // Clicks the centre of the chosen action's rectangle inside the menu, as a pointer would.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(index)).center());
    }

    QWidget* toolbarButton(const std::string& identifier)
    {
        // Returns null when the toolbar lacks the item; an item with its own view yields that
        // view's widget, otherwise the QToolBar's button for the item's action.
        auto item = window->toolbar()->itemWithIdentifier(identifier);
        if (!item)
            return nullptr;
        if (item->view())
            return item->view()->widget();
        return window->toolbar()->qtToolBar()->widgetForAction(item->qtAction());
    }

    void pressExtract()
    {
        QWidget* button = toolbarButton(BrowserToolbar::unarchive);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    AppKit::SegmentedControl* navigation()
    {
        auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::navigation);
        // The dynamic_cast yields null when the navigation item's view is not a segmented control,
        // which the toolbar test asserts against.
        return item ? dynamic_cast<AppKit::SegmentedControl*>(item->view().get()) : nullptr;
    }

    void clickSegment(int segment)
    {
        // The segments are found as button children of the control's widget; the tests treat
        // segment 0 as back and 1 as forward.
        const auto buttons = navigation()->widget()->findChildren<QAbstractButton*>();
        ASSERT_GT(buttons.size(), segment);
        QTest::mouseClick(buttons.at(segment), Qt::LeftButton);
    }

    // What the extraction the input starts writes at the top of a fresh folder.
    Names extracted(const std::function<void()>& input)
    {
        // The counter gives each extraction an empty destination, so the entries read back are
        // only what this extraction wrote.
        static int extractions = 0;
        const auto destination = scratch("table-out-" + std::to_string(++extractions));
        input();
        // The input is expected to raise a destination panel; choosePanelPath answers it with the
        // fresh folder. If no panel came, the case fails with an empty set rather than waiting
        // forever.
        if (!choosePanelPath(destination)) {
            ADD_FAILURE() << "no destination panel";
            return {};
        }
        // Extraction runs as a background task, so the folder is read only after every task has
        // finished.
        waitForNoTasks();
        Names names;
        // AllEntries keeps folders such as docs, and NoDotAndDotDot drops the . and .. entries;
        // only the top level is read.
        for (const QString& name : QDir(QString::fromStdString(destination)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            names.insert(name.toStdString());
        return names;
    }

    Names selectedNames() const
    {
        Names names;
        // Each selected row index is looked up in browser->items, so this relies on items being
        // held in displayed row order, which the sort test leans on.
        for (int row : browser->tableView->selectedRowIndexes())
            names.insert(browser->items.at(static_cast<size_t>(row))->name());
        return names;
    }

    QWidget* focused() const { return QApplication::focusWidget(); }

    void focusTable()
    {
        // The offscreen platform has no window manager to keep the focus in
        // the window while the task list comes and goes; a user's click would.
        window->makeKeyAndOrderFront();
        // QApplication::focusWidget reports the table only once its window is active, so
        // activation is awaited before setting focus and waiting for it to take.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->widget()->isActiveWindow(); }));
        browser->tableView->widget()->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return focused() == browser->tableView->widget(); }));
    }

    std::string archive;
};

// The entries Extract names after each way of choosing rows; a click's row
// counts only for the action that click sent.
TEST_F(TableInputTest, ExtractNamesTheEntriesTheUserChose)
{
    // fromMenu picks Extract from the row's context menu (item 1) instead of the toolbar button;
    // expected is the set of top-level names the extraction writes.
    struct Case {
        const char* name;
        std::function<void()> choose;
        bool fromMenu;
        Names expected;
    };
    // The cases show the rules: a click or a selection limits Extract, clearing it restores
    // everything, a right-click adds its row to the current selection for the menu's action only,
    // and a dismissed menu leaves no trace for the toolbar.
    const std::vector<Case> cases = {
        {"nothing chosen", [] {}, false, everything},
        {"click", [this] { click(2); }, false, {"b.txt"}},
        {"click then ctrl-click it off",
         [this] {
             click(2);
             click(2, Qt::ControlModifier);
         },
         false, everything},
        {"ctrl-click adds",
         [this] {
             click(1);
             click(4, Qt::ControlModifier);
         },
         false, {"a.txt", "d.txt"}},
        {"shift-click spans",
         [this] {
             click(1);
             click(3, Qt::ShiftModifier);
         },
         false, {"a.txt", "b.txt", "c.txt"}},
        {"right-click on the first row", [this] { rightClick(0); }, true, {"docs"}},
        {"right-click on a later row", [this] { rightClick(3); }, true, {"c.txt"}},
        {"right-click beside a selection",
         [this] {
             click(1);
             click(4, Qt::ControlModifier);
             rightClick(2);
         },
         true, {"a.txt", "d.txt", "b.txt"}},
        {"toolbar after a right-click's menu was dismissed",
         [this] {
             rightClick(3);
             ASSERT_TRUE(menuShown());
             QTest::keyClick(rowMenu(), Qt::Key_Escape);
             TestSupport::drainEvents();
         },
         false, everything},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no selection; the clickedRow check below then proves the
        // right-clicked row was released after its action, so no case sees the previous one's row.
        browser->tableView->deselectAll();
        const Names names = extracted([&] {
            c.choose();
            if (c.fromMenu)
                chooseMenuItem(1);
            else
                pressExtract();
        });
        EXPECT_EQ(names, c.expected);
        EXPECT_EQ(browser->tableView->clickedRow(), -1) << "no click outlives its action";
    }
}

TEST_F(TableInputTest, ContextMenuEnablesItsItemsForTheRowUnderThePointer)
{
    // openEnabled and extractEnabled give the expected state of menu items 0 and 1 when the menu
    // opens at the case's point.
    struct Case {
        const char* name;
        std::function<void()> open;
        bool openEnabled;
        bool extractEnabled;
    };
    const std::vector<Case> cases = {
        {"first row", [this] { rightClick(0); }, true, true},
        {"last row", [this] { rightClick(4); }, true, true},
        {"below the rows, nothing selected",
         [this] {
             // A context menu event alone, with no press, at x = 5 and 3 pixels above the
             // viewport's bottom edge, which the case takes to be past the last of the five rows.
             const QPoint at(5, viewport()->height() - 3);
             QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
             QApplication::sendEvent(viewport(), &event);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser->tableView->deselectAll();
        c.open();
        ASSERT_TRUE(menuShown());
        EXPECT_EQ(menuItemEnabled(0), c.openEnabled);
        EXPECT_EQ(menuItemEnabled(1), c.extractEnabled);
        QTest::keyClick(rowMenu(), Qt::Key_Escape);
        // The loop waits for the menu to close, so the next case's menuShown cannot succeed on the
        // menu still showing from this one.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !rowMenu()->isVisible(); }));
    }

    // "Open" from the menu enters the folder under the pointer.
    rightClick(rowOf("docs"));
    chooseMenuItem(0);
    // Entering docs replaces the listing with its two files.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"x.txt", "y.txt"}));
}

TEST_F(TableInputTest, ContextMenuShowsWithThePreviewPaneOpen)
{
    // Equal splitter sizes leave room for the preview pane, which the checkbox then turns on, so
    // the menu is tested with the pane showing.
    browser->splitView->setSizes({400, 400});
    auto checkbox = browser->previewContainerView->previewCheckbox();
    QTest::mouseClick(checkbox->widget(), Qt::LeftButton);
    ASSERT_EQ(checkbox->state(), AppKit::ControlStateValueOn);

    rightClick(rowOf("b.txt"));
    ASSERT_TRUE(menuShown());
    EXPECT_TRUE(menuItemEnabled(0));
    EXPECT_EQ(extracted([&] { chooseMenuItem(1); }), Names{"b.txt"});
    QTest::mouseClick(checkbox->widget(), Qt::LeftButton);
    // After the pane is switched off, the test waits for previewSempahore to clear before ending.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !browser->previewSempahore; }));
}

// Entering a folder, going back or forward, the path bar and a new archive
// each list rows that nobody chose yet.
TEST_F(TableInputTest, ANewListingStartsWithNothingSelected)
{
    struct Case {
        const char* name;
        std::function<void()> list;
        Names listed;
    };
    // The cases run in order and build on each other: back needs the folder entered by the first
    // case, forward needs that back step, and the last case leaves the other archive open for the
    // extraction after the loop.
    const std::vector<Case> cases = {
        {"double-click a folder", [this] { doubleClick(rowOf("docs")); }, {"x.txt", "y.txt"}},
        {"back", [this] { clickSegment(0); }, everything},
        {"forward", [this] { clickSegment(1); }, {"x.txt", "y.txt"}},
        {"path bar", [this] { ASSERT_TRUE(TestSupport::clickPathItem(*browser->pathControl, 0)); },
         everything},
        {"another archive",
         [this] {
             open({makeArchive("other.zip", {{"p.txt", 1}, {"q.txt", 2}, {"r.txt", 3}})});
         },
         {"p.txt", "q.txt", "r.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 0 is clicked first in every case, so each new listing has a selection to drop.
        click(0);
        ASSERT_FALSE(selectedNames().empty());
        c.list();
        const auto names = listedNames();
        const Names listed(names.begin(), names.end());
        EXPECT_EQ(listed, c.listed);
        EXPECT_TRUE(selectedNames().empty());
        // The description label must not mention a selection; the label text is printed if it
        // does.
        EXPECT_EQ(browser->descriptionLabel->text().toStdString().find("selected"), std::string::npos)
            << browser->descriptionLabel->text().toStdString();
    }
    // With the other archive open and nothing selected, Extract writes all three of its files.
    EXPECT_EQ(extracted([&] { pressExtract(); }), (Names{"p.txt", "q.txt", "r.txt"}));
}

TEST_F(TableInputTest, SelectionFollowsItsEntriesThroughASort)
{
    auto* header = static_cast<QTableView*>(browser->tableView->widget())->horizontalHeader();
    // Finds the column's section by identifier and clicks the middle of that section in header
    // viewport coordinates, as a pointer would.
    const auto clickHeader = [&](const char* identifier) {
        const auto& columns = browser->tableView->tableColumns();
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [&](const auto& column) { return column->identifier() == identifier; });
        const int section = static_cast<int>(it - columns.begin());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
    };
    // b.txt and c.txt are chosen because their sizes, 10 and 30, sit apart in a size sort.
    click(rowOf("b.txt"));
    click(rowOf("c.txt"), Qt::ControlModifier);
    const std::string description = browser->descriptionLabel->text().toStdString();
    // Clicking size twice sorts by size and then reverses it; clicking name twice does the same by
    // name. Each click must change the row order while the same two entries stay selected and the
    // description text stays the same.
    for (const char* column : {"size", "size", "name", "name"}) {
        SCOPED_TRACE(column);
        const auto before = listedNames();
        clickHeader(column);
        ASSERT_NE(listedNames(), before) << "the sort changed the order";
        EXPECT_EQ(selectedNames(), (Names{"b.txt", "c.txt"}));
        EXPECT_EQ(browser->descriptionLabel->text().toStdString(), description);
    }
    // Extract after the sorts still writes only the two entries chosen before them.
    EXPECT_EQ(extracted([&] { pressExtract(); }), (Names{"b.txt", "c.txt"}));
}

// The toolbar follows the history, the selection and the listing by itself.
TEST_F(TableInputTest, ToolbarFollowsHistorySelectionAndANewArchive)
{
    auto* control = navigation();
    ASSERT_NE(control, nullptr);
    // The pair reads (back enabled, forward enabled); it starts (false, false) with an empty
    // history.
    const auto segments = [&] { return std::make_pair(control->isEnabledForSegment(0), control->isEnabledForSegment(1)); };
    EXPECT_EQ(segments(), std::make_pair(false, false));
    doubleClick(rowOf("docs"));
    EXPECT_EQ(segments(), std::make_pair(true, false));
    clickSegment(0);
    EXPECT_EQ(listedNames().size(), everything.size());
    EXPECT_EQ(segments(), std::make_pair(false, true));

    auto unarchive = window->toolbar()->itemWithIdentifier(BrowserToolbar::unarchive);
    click(rowOf("a.txt"));
    // With a row selected the Extract tooltip offers the selection; ctrl-clicking the same row
    // clears it and the tooltip returns to extracting all.
    EXPECT_EQ(unarchive->toolTip(), localizedString("ACTION_UNARCHIVE_SELECTED"));
    click(rowOf("a.txt"), Qt::ControlModifier);
    EXPECT_EQ(unarchive->toolTip(), localizedString("ACTION_UNARCHIVE_ALL"));

    // Opening another archive starts a new history, so both segments disable while the control
    // itself stays enabled.
    open({makeArchive("second.zip", {{"s.txt", 1}})});
    EXPECT_EQ(segments(), std::make_pair(false, false));
    EXPECT_TRUE(navigation()->widget()->isEnabled());
}

TEST_F(TableInputTest, KeysOpenGoBackAndForwardAndFindTheSearchField)
{
    // Key presses go to whatever widget holds focus, so the table is focused before any key is
    // sent.
    focusTable();
    click(rowOf("docs"));
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"x.txt", "y.txt"}));

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        size_t listed;
    };
    // Applied in order from inside docs: Backspace goes back to the five root entries, Alt+Right
    // forward to docs' two, Alt+Left back again, Alt+Right forward again.
    const Case cases[] = {
        {"backspace", Qt::Key_Backspace, {}, everything.size()},
        {"alt+right", Qt::Key_Right, Qt::AltModifier, 2},
        {"alt+left", Qt::Key_Left, Qt::AltModifier, everything.size()},
        {"alt+right again", Qt::Key_Right, Qt::AltModifier, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(focused(), c.key, c.modifiers);
        EXPECT_EQ(listedNames().size(), c.listed);
    }

    // Enter on the keypad opens as well; with nothing selected it does nothing.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    // The new root listing has nothing selected, so plain Enter must leave the five rows in place.
    QTest::keyClick(focused(), Qt::Key_Enter);
    EXPECT_EQ(listedNames().size(), everything.size());
    click(rowOf("docs"));
    QTest::keyClick(focused(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(listedNames().size(), 2u);

    auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::search);
    auto* field = dynamic_cast<AppKit::SearchField*>(item->view().get());
    ASSERT_NE(field, nullptr);
    // Ctrl+F moves focus to the search field's line edit; the wait allows the focus change to
    // arrive after the key event.
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return focused() == field->lineEdit(); }));
    // Backspace in the field edits the text and goes nowhere.
    QTest::keyClicks(focused(), "xy");
    // Typing "xy" then one Backspace leaves "x", so the key edits the field.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    EXPECT_EQ(field->stringValue(), "x");
    QTest::keyClick(focused(), Qt::Key_Backspace);
    // The second Backspace empties the field, and the history index must still read 1, so the key
    // did not reach the table's going back.
    EXPECT_EQ(browser->pathHistoryIndex, 1);
}

// The Menu key (as the platform delivers it) and Shift+F10 open the menu
// for the selected row.
TEST_F(TableInputTest, KeyboardOpensTheContextMenuForTheSelectedRow)
{
    focusTable();
    struct Case {
        const char* name;
        std::function<void()> press;
    };
    const std::vector<Case> cases = {
        {"menu key",
         [this] {
             // A keyboard-reason context menu event at a fixed point near the widget's top-left
             // corner, not over c.txt, so the menu must follow the selected row instead of the
             // position.
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), focused()->mapToGlobal(QPoint(5, 5)));
             QApplication::sendEvent(focused(), &event);
         }},
        {"shift+f10", [this] { QTest::keyClick(focused(), Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click(rowOf("c.txt"));
        c.press();
        ASSERT_TRUE(menuShown());
        EXPECT_TRUE(menuItemEnabled(0));
        EXPECT_EQ(extracted([&] { chooseMenuItem(1); }), Names{"c.txt"});
        // The menu and the extraction task draw focus away, so the table is focused again before
        // the next case.
        focusTable();
    }
}

// The date reads without weekday and fits its column; a wider window
// widens the names, not the dates.
TEST_F(TableInputTest, DatesFitTheirColumnAndTheNamesTakeTheRoom)
{
    auto* table = static_cast<QTableView*>(browser->tableView->widget());
    const auto& columns = browser->tableView->tableColumns();
    const auto sectionOf = [&](const char* identifier) {
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [&](const auto& column) { return column->identifier() == identifier; });
        return static_cast<int>(it - columns.begin());
    };
    const int name = sectionOf("name");
    const int date = sectionOf("modificationTime");
    // Reads the displayed date text of a.txt's modification-time cell straight from the model.
    const QString text = table->model()->data(table->model()->index(rowOf("a.txt"), date)).toString();
    const QLocale locale;
    // QLocale numbers the days 1 to 7, so every long weekday name of the current locale is checked
    // against the text.
    for (int day = 1; day <= 7; ++day)
        EXPECT_FALSE(text.contains(locale.dayName(day, QLocale::LongFormat))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(" at "))) << text.toStdString();
    // The date section must be at least as wide as the date text in the table's font.
    EXPECT_GE(table->horizontalHeader()->sectionSize(date), table->fontMetrics().horizontalAdvance(text));

    const int nameWidth = table->horizontalHeader()->sectionSize(name);
    const int dateWidth = table->horizontalHeader()->sectionSize(date);
    // Widening the window by 300 pixels must give the name column at least 250 of them while the
    // date column keeps its width.
    window->widget()->resize(window->widget()->width() + 300, window->widget()->height());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->horizontalHeader()->sectionSize(name) >= nameWidth + 250; }))
        << table->horizontalHeader()->sectionSize(name) << " from " << nameWidth;
    EXPECT_EQ(table->horizontalHeader()->sectionSize(date), dateWidth);
    int total = 0;
    for (int section = 0; section < table->horizontalHeader()->count(); ++section)
        total += table->horizontalHeader()->sectionSize(section);
    // The sections' widths summed must fit inside the viewport, so the last column does not run
    // past the rows.
    EXPECT_LE(total, table->viewport()->width()) << "no column hangs past the rows";
}

// Every search column keeps to its limits however wide the window, and a
// result's tip names its folder.
TEST_F(TableInputTest, SearchResultsKeepTheirColumnWidthsAndShowTheirFolders)
{
    auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::search);
    auto* field = dynamic_cast<AppKit::SearchField*>(item->view().get());
    ASSERT_NE(field, nullptr);
    // "y.txt" matches only docs/y.txt, so the wait ends on one result, and its tooltip names the
    // folder holding it.
    QTest::keyClicks(field->lineEdit(), "y.txt");
    const auto& list = browser->searchResultViewController;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->rawSearchResults().size() == 1; }));
    auto* table = static_cast<QTableView*>(list->tableView()->widget());
    const auto tip = table->model()->data(table->model()->index(0, 0), Qt::ToolTipRole).toString();
    EXPECT_EQ(tip.toStdString(), "docs");

    // Ctrl+A selects the field's text, so the next typing replaces it; b.txt lies at the root,
    // whose tooltip is "/".
    QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field->lineEdit(), "b.txt");
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return list->rawSearchResults().size() == 1 && list->rawSearchResults()[0]->name() == "b.txt"; }));
    EXPECT_EQ(table->model()->data(table->model()->index(0, 0), Qt::ToolTipRole).toString().toStdString(), "/");

    // At each window width every search column must stay within its minWidth and maxWidth, and
    // section 2 at most 160 pixels.
    for (int width : {700, 1000, 2400}) {
        SCOPED_TRACE(width);
        window->widget()->resize(width, window->widget()->height());
        TestSupport::drainEvents();
        const auto& columns = list->tableView()->tableColumns();
        for (size_t section = 0; section < columns.size(); ++section) {
            const int size = table->horizontalHeader()->sectionSize(static_cast<int>(section));
            EXPECT_GE(size, columns[section]->minWidth) << columns[section]->identifier();
            EXPECT_LE(size, columns[section]->maxWidth) << columns[section]->identifier();
        }
        EXPECT_LE(table->horizontalHeader()->sectionSize(2), 160);
    }
}
