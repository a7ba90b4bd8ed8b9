/*
 * Exercises the browser's toolbar search end to end on real archives built by Python. The fixture
 * opens a seven-file zip, and tests drive the search field by setting its text, which triggers the
 * search just as typing does. Each test then waits for the result controller's spinner to stop
 * before it checks three things: the raw results, the result table, and browser state such as the
 * current directory, path history and toolbar items. The cases cover name matching in any case,
 * column sorting, choosing a result, leaving the search by clearing or Escape, superseded queries,
 * replacing the list when another archive opens, the tree walk's order and cancellation, and
 * persisted column layout.
 */
#include "BrowserFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Kelvora/SearchResultViewController.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"
#include "tests/support/WidgetDriver.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTest>
#include <QTableView>

#include <algorithm>
#include <set>
#include <thread>

namespace {

// Expected values compare against this form, e.g. "Docs/Report.PDF" with no leading slash.
std::string pathOf(const ZODArchiveModelPtr& entry)
{
    return entry->normalizedPath();
}

// Keeps the input order, so tests can check result ordering as well as membership.
std::vector<std::string> pathsOf(const std::vector<ZODArchiveModelPtr>& entries)
{
    std::vector<std::string> paths;
    for (const auto& entry : entries)
        paths.push_back(pathOf(entry));
    return paths;
}

} // namespace

class SearchTest : public BrowserTest {
protected:
    // The base fixture must be set up first, because opening the archive needs its browser and
    // window.
    void SetUp() override
    {
        BrowserTest::SetUp();
        // The sizes matter for the Size column: 3000 bytes shows as "3 KB" and 100 as "100 bytes",
        // and sorting the "report" hits by size gives 20, 100, 3000.
        archive = makeArchive("search.zip", {{"Docs/Report.PDF", 3000},
                                             {"Docs/notes.txt", 10},
                                             {"Docs/Deep/Inner/REPORT-final.txt", 20},
                                             {"Music/track01.mp3", 50},
                                             {"Music/Docs2/readme.md", 5},
                                             {"photo.JPG", 7},
                                             {"report.txt", 100}});
        open({archive});
    }

    // A zip written by Python's zipfile: each file of the given size.
    std::string makeArchive(const std::string& name, const std::vector<std::pair<std::string, int>>& files)
    {
        // The script runs with this folder as its working directory, so the relative archive name
        // lands here and the returned path joins the two.
        const auto folder = scratch("search");
        std::string script = "import zipfile\nwith zipfile.ZipFile('" + name + "', 'w') as z:\n";
        for (const auto& [path, size] : files)
            script += "    z.writestr('" + path + "', b'x' * " + std::to_string(size) + ")\n";
        run(folder, {"python3", "-c", script});
        return folder + "/" + name;
    }

    AppKit::SearchField* field()
    {
        auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::search);
        // Yields nullptr either when the toolbar has no search item or when that item's view is
        // not a SearchField.
        return item ? dynamic_cast<AppKit::SearchField*>(item->view().get()) : nullptr;
    }

    // Types into the toolbar's field as the user does: every change sends its action.
    void type(const std::string& text)
    {
        // A failing assertion here ends only this helper, not the calling test.
        ASSERT_NE(field(), nullptr);
        // Setting the text to "" is how tests empty the field and leave the search.
        field()->lineEdit()->setText(QString::fromStdString(text));
    }

    const SearchResultViewControllerPtr& list() const { return browser->searchResultViewController; }

    void waitForResults()
    {
        // Fails the test if the spinner is still animating when waitUntil gives up.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !list()->progressIndicator()->isAnimating(); }));
    }

    // Indexes rawSearchResults, whose order the table rows follow, so the returned index can be
    // double-clicked as a row; -1 when no result has that name.
    int rowNamed(const std::string& name) const
    {
        const auto& results = list()->rawSearchResults();
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i]->name() == name)
                return static_cast<int>(i);
        return -1;
    }

    bool toolbarItemEnabled(const char* identifier)
    {
        auto item = window->toolbar()->itemWithIdentifier(identifier);
        return item && item->isEnabled();
    }

    // The root entry is written as "/" rather than by its name.
    std::vector<std::string> historyNames() const
    {
        std::vector<std::string> names;
        for (const auto& directory : browser->pathHistory)
            names.push_back(directory->isRoot() ? "/" : directory->name());
        return names;
    }

    std::string archive;
};

TEST_F(SearchTest, ResultsAreTheEntriesWhoseOwnNameHoldsTheTextInAnyCase)
{
    const struct {
        const char* query;
        std::set<std::string> expected;
    } cases[] = {
        // Lower case finds upper case, at every depth.
        {"report", {"Docs/Deep/Inner/REPORT-final.txt", "Docs/Report.PDF", "report.txt"}},
        // Folders by their own name only, not for what they hold.
        {"DOC", {"Docs", "Music/Docs2"}},
        {"jpg", {"photo.JPG"}},
        {"inner/", {}},
        // The archive's root is never a result.
        {"search", {}},
        {"zzz", {}},
    };
    // Each query replaces the previous one in the same field, so every case also checks that a new
    // query fully replaces the last one's results.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        type(c.query);
        EXPECT_TRUE(browser->isShowingSearchResults());
        // While results show, the folder listing container stays hidden.
        EXPECT_TRUE(browser->resultContainerView->isHidden());
        waitForResults();
        const auto paths = pathsOf(list()->rawSearchResults());
        EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), c.expected);
        // The set comparison alone would hide duplicates; the size check catches them.
        EXPECT_EQ(paths.size(), c.expected.size());
        EXPECT_EQ(list()->tableView()->numberOfRowsShown(), static_cast<int>(c.expected.size()));
        EXPECT_TRUE(list()->progressIndicator()->isHidden());
        // Exactly one of the result scroll view and the no-result message is visible, depending on
        // whether anything matched.
        EXPECT_EQ(list()->scrollView()->isHidden(), c.expected.empty());
        EXPECT_EQ(list()->noResultTextField()->isHidden(), !c.expected.empty());
        if (c.expected.empty()) {
            EXPECT_EQ(list()->noResultTextField()->stringValue(),
                      std::string("No results matching “") + c.query + "”");
        }
        // Navigation and extraction wait until the file list is back.
        EXPECT_FALSE(toolbarItemEnabled(BrowserToolbar::navigation));
        // Both toolbar items stay disabled even after the results arrive.
        EXPECT_FALSE(toolbarItemEnabled(BrowserToolbar::unarchive));
    }
}

TEST_F(SearchTest, ResultsShowInTheTableSortedByItsColumns)
{
    type("report");
    waitForResults();
    auto table = list()->tableView();
    auto* view = qobject_cast<QTableView*>(table->widget());
    ASSERT_NE(view, nullptr);
    // Name, Kind, Size; sorted by name to begin with.
    const auto& columns = table->tableColumns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0]->identifier(), "Name");
    EXPECT_EQ(columns[1]->identifier(), "Kind");
    EXPECT_EQ(columns[2]->identifier(), "Size");
    // Reads the text the model supplies for the default display role at that cell.
    auto shown = [&](int row, int column) { return view->model()->index(row, column).data().toString().toStdString(); };
    // "report" gives three hits, one per row.
    for (int row = 0; row < 3; ++row) {
        const auto& entry = list()->rawSearchResults()[static_cast<size_t>(row)];
        EXPECT_EQ(shown(row, 0), entry->name());
        EXPECT_EQ(shown(row, 1), entry->typeDescription());
    }
    EXPECT_EQ(shown(rowNamed("report.txt"), 2), "100 bytes");
    EXPECT_EQ(shown(rowNamed("Report.PDF"), 2), "3 KB");

    // A click on the Size header re-sorts the current results, smallest first.
    QHeaderView* header = view->horizontalHeader();
    // The centre of the Size section, in header viewport coordinates.
    const QPoint at(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);
    // A press and release at the same point is a click; sending both straight to the viewport
    // avoids needing real mouse input.
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(header->viewport(), &release);
    // Ascending size order: REPORT-final.txt (20), report.txt (100), Report.PDF (3000).
    EXPECT_EQ(pathsOf(list()->rawSearchResults()),
              (std::vector<std::string>{"Docs/Deep/Inner/REPORT-final.txt", "report.txt", "Docs/Report.PDF"}));
    EXPECT_EQ(shown(0, 0), "REPORT-final.txt");

    // A double click opens what that row shows now.
    ASSERT_TRUE(TestSupport::doubleClickRow(*table, 2));
    ASSERT_NE(browser->currentDirectory, nullptr);
    EXPECT_EQ(browser->currentDirectory->name(), "Docs");
    ASSERT_EQ(browser->tableView->selectedRowIndexes().size(), 1u);
    EXPECT_EQ(browser->items[static_cast<size_t>(browser->tableView->selectedRow())]->name(), "Report.PDF");
}

TEST_F(SearchTest, ChoosingAResultShowsItSelectedInItsFolder)
{
    type("report");
    waitForResults();
    auto table = list()->tableView();

    // Empty space below the rows: nothing happens.
    QWidget* viewport = table->rowsViewport();
    // 20 pixels below the last row's bottom edge.
    const QPoint below(10, table->rectOfRow(table->numberOfRowsShown() - 1).bottom() + 20);
    // Keeps the point inside the viewport, so the double click hits empty table space rather than
    // missing the table.
    ASSERT_LT(below.y(), viewport->height());
    QMouseEvent dbl(QEvent::MouseButtonDblClick, below, viewport->mapToGlobal(below), Qt::LeftButton,
                    Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dbl);
    EXPECT_TRUE(browser->isShowingSearchResults());
    EXPECT_EQ(field()->stringValue(), "report");

    const int row = rowNamed("REPORT-final.txt");
    ASSERT_TRUE(TestSupport::doubleClickRow(*table, row));
    // Choosing a result empties the field and returns to the folder listing.
    EXPECT_EQ(field()->stringValue(), "");
    EXPECT_FALSE(browser->isShowingSearchResults());
    EXPECT_FALSE(browser->resultContainerView->isHidden());
    EXPECT_FALSE(list()->view()->widget()->isVisible());
    ASSERT_NE(browser->currentDirectory, nullptr);
    EXPECT_EQ(browser->currentDirectory->normalizedPath(), "Docs/Deep/Inner");
    // The path bar's chain: root, Docs, Deep, Inner.
    EXPECT_EQ(browser->stack.size(), 4u);
    // Only the chosen folder is pushed after root; Docs and Deep, though on the path, do not enter
    // the history.
    EXPECT_EQ(historyNames(), (std::vector<std::string>{"/", "Inner"}));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"REPORT-final.txt"}));
    EXPECT_EQ(browser->tableView->selectedRowIndexes(), (AppKit::IndexSet{0}));
    EXPECT_TRUE(toolbarItemEnabled(BrowserToolbar::navigation));
    EXPECT_TRUE(toolbarItemEnabled(BrowserToolbar::unarchive));

    // A result in the folder already shown leaves the history as it is.
    browser->goBack();
    type("report");
    waitForResults();
    // report.txt lives in root, the folder now shown.
    ASSERT_TRUE(TestSupport::doubleClickRow(*list()->tableView(), rowNamed("report.txt")));
    EXPECT_EQ(browser->currentDirectory, browser->rootDirectory);
    // The forward entry Inner survives and the index stays 0, so nothing is pushed or truncated.
    EXPECT_EQ(historyNames(), (std::vector<std::string>{"/", "Inner"}));
    EXPECT_EQ(browser->pathHistoryIndex, 0);
    const auto selected = browser->tableView->selectedRowIndexes();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(browser->items[static_cast<size_t>(*selected.begin())]->name(), "report.txt");
}

TEST_F(SearchTest, ClearingTheFieldShowsTheFolderListingAgain)
{
    // The listing is captured inside Docs, so the check shows that leaving the search restores
    // this folder rather than the root.
    enter("Docs");
    const auto listed = listedNames();
    type("notes");
    waitForResults();
    ASSERT_EQ(list()->rawSearchResults().size(), 1u);
    type("");
    EXPECT_FALSE(browser->isShowingSearchResults());
    EXPECT_FALSE(browser->resultContainerView->isHidden());
    EXPECT_EQ(listedNames(), listed);
    EXPECT_EQ(browser->currentDirectory->name(), "Docs");
    // Clearing also drops the old results and cancels the last walk.
    EXPECT_TRUE(list()->rawSearchResults().empty());
    EXPECT_EQ(list()->tableView()->numberOfRowsShown(), 0);
    EXPECT_TRUE(list()->currentOperation()->isCancelled());
    EXPECT_TRUE(toolbarItemEnabled(BrowserToolbar::unarchive));
}

// Escape in the focused field leaves the search, as emptying it does; in an
// empty field it leaves the folder as it is.
TEST_F(SearchTest, EscapeInTheFieldLeavesTheSearch)
{
    enter("Docs");
    const auto listed = listedNames();
    QLineEdit* edit = field()->lineEdit();
    // The offscreen platform has no window manager to keep the focus in the
    // window while the task list comes and goes; a user's click would.
    window->makeKeyAndOrderFront();
    // Keyboard focus and shortcuts only work in the active window, so this waits for activation
    // first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->widget()->isActiveWindow(); }));
    // Ctrl+F from the file table must move focus into the search field.
    QTest::keyClick(browser->tableView->widget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == edit; }));
    // Each keystroke changes the text, so this starts a run of superseding queries ending at
    // "report".
    QTest::keyClicks(QApplication::focusWidget(), "report");
    waitForResults();
    ASSERT_TRUE(browser->isShowingSearchResults());
    ASSERT_FALSE(list()->rawSearchResults().empty());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(field()->stringValue(), "");
    EXPECT_FALSE(browser->isShowingSearchResults());
    EXPECT_FALSE(browser->resultContainerView->isHidden());
    EXPECT_EQ(listedNames(), listed);
    EXPECT_TRUE(list()->currentOperation()->isCancelled());
    EXPECT_TRUE(toolbarItemEnabled(BrowserToolbar::navigation));

    // The field is now empty, so this second Escape must not leave or change the folder.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(browser->currentDirectory->name(), "Docs");
    EXPECT_EQ(listedNames(), listed);
}

TEST_F(SearchTest, EachQuerySupersedesTheOneBeforeSoOnlyTheLastOneIsShown)
{
    // Large enough that a walk is still running when the next key comes.
    const auto folder = scratch("many");
    // 300 folders of 100 files each, 30,000 entries, so a walk takes long enough to overlap the
    // next query.
    run(folder, {"python3", "-c",
                 "import io, tarfile\n"
                 "with tarfile.open('many.tar', 'w') as t:\n"
                 "    for d in range(300):\n"
                 "        for f in range(100):\n"
                 "            t.addfile(tarfile.TarInfo(f'd{d}/f{f}.txt'), io.BytesIO(b''))\n"});
    open({folder + "/many.tar"});

    std::vector<std::vector<std::string>> delivered;
    // Records the arranged names each time the result array changes, so the test can count
    // deliveries and see their contents.
    const auto observer = list()->searchResults()->addObserver([&] {
        std::vector<std::string> names;
        for (const auto& object : list()->searchResults()->arrangedObjects())
            names.push_back(object->valueForKey("name").toString().toStdString());
        delivered.push_back(names);
    });

    type("f");
    // The operation is captured after each query so the test can later check it was cancelled.
    const auto first = list()->currentOperation();
    type("f1");
    const auto second = list()->currentOperation();
    type("f12");
    EXPECT_TRUE(first->isCancelled());
    EXPECT_TRUE(second->isCancelled());
    waitForResults();
    TestSupport::drainEvents();
    // Only the last of the three queries may reach the array.
    ASSERT_EQ(delivered.size(), 1u);
    // Files are named f0 to f99, so "f12" matches only f12.txt, once in each of the 300 folders.
    EXPECT_EQ(delivered.front().size(), 300u);
    EXPECT_TRUE(std::all_of(delivered.front().begin(), delivered.front().end(),
                            [](const std::string& name) { return name == "f12.txt"; }));

    // A walk that finished and posted its results before the next key: the
    // posted results are dropped on the main thread.
    type("f13");
    const auto finished = list()->currentOperation();
    // Spins without running the event loop for up to 20 seconds, so the walk can finish and post
    // its results while the main thread does not handle them yet.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished->isFinished() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_TRUE(finished->isFinished());
    type("f14");
    waitForResults();
    TestSupport::drainEvents();
    // The finished "f13" walk's posted results are discarded, and only "f14" adds a delivery.
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered.back().front(), "f14.txt");

    // Emptying the field while a walk runs: it never shows, the spinner stops.
    type("d1");
    type("");
    // The spinner stops as soon as the field empties, before any event processing.
    EXPECT_FALSE(list()->progressIndicator()->isAnimating());
    EXPECT_FALSE(browser->isShowingSearchResults());
    // Gives a still-running "d1" walk time to post, to show its results are not delivered.
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    // The one new delivery is the emptied array; "d1" never appears.
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_TRUE(delivered.back().empty());
    EXPECT_TRUE(list()->scrollView()->isHidden());
    EXPECT_TRUE(list()->noResultTextField()->isHidden());
    // The observer captures locals by reference, so it must be removed before they go out of
    // scope.
    list()->searchResults()->removeObserver(observer);
}

TEST_F(SearchTest, OpeningAnotherArchiveTakesTheShownListDown)
{
    type("report");
    waitForResults();
    // Holds the old controller so the test can see it is replaced and its view hidden.
    const auto old = list();
    const auto other = makeArchive("other.zip", {{"report/inside.txt", 1}});
    open({other});
    EXPECT_FALSE(browser->isShowingSearchResults());
    EXPECT_FALSE(browser->resultContainerView->isHidden());
    EXPECT_FALSE(old->view()->widget()->isVisible());
    EXPECT_EQ(field()->stringValue(), "");
    EXPECT_NE(list(), old);
    // The new list searches the newly opened archive's tree.
    EXPECT_EQ(list()->root(), browser->rootDirectory);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"report"}));

    // The new list answers the field and reports to this browser.
    type("inside");
    waitForResults();
    ASSERT_EQ(list()->rawSearchResults().size(), 1u);
    // Opening this result must navigate this browser, showing the new controller is wired to it.
    ASSERT_TRUE(TestSupport::doubleClickRow(*list()->tableView(), 0));
    EXPECT_EQ(browser->currentDirectory->name(), "report");
}

TEST_F(SearchTest, WalkListsEachFolderBeforeItsContentsAndStopsWhenCancelled)
{
    open({makeArchive("chain.zip", {{"Ax/B/fx.txt", 1}, {"Ax/gx.txt", 1}, {"hx.txt", 1}})});
    // A never-run operation serves only as the cancellation flag the walk checks.
    auto operation = Foundation::BlockOperation::make([] {});
    // Upper-case "X" matches the lower-case x in each name.
    const auto found = searchDirectoryTree(browser->rootDirectory, "X", *operation);
    ASSERT_TRUE(found.has_value());
    // Depth-first in listing order: Ax, then everything under it (B's fx.txt before gx.txt), then
    // hx.txt; B itself holds no x and is left out.
    EXPECT_EQ(pathsOf(*found), (std::vector<std::string>{"Ax", "Ax/B/fx.txt", "Ax/gx.txt", "hx.txt"}));

    operation->cancel();
    // Once cancelled, the walk returns no value instead of partial results.
    EXPECT_FALSE(searchDirectoryTree(browser->rootDirectory, "x", *operation).has_value());
}

TEST_F(SearchTest, ColumnWidthsPersistUnderTheAutosaveName)
{
    auto first = std::make_shared<SearchResultViewController>(browser->rootDirectory);
    // Calling view() creates the table and its header, so both exist before they are resized.
    first->view();
    auto* header = qobject_cast<QTableView*>(first->tableView()->widget())->horizontalHeader();
    // The Name column is widened to 420 and Size is moved to the front, changing both width and
    // order so the restore can be checked.
    header->resizeSection(0, 420);
    header->moveSection(2, 0);

    auto second = std::make_shared<SearchResultViewController>(browser->rootDirectory);
    second->view();
    auto* restored = qobject_cast<QTableView*>(second->tableView()->widget())->horizontalHeader();
    EXPECT_EQ(restored->sectionSize(0), 420);
    // Logical index 2 (Size) now sits at visual position 0, so the second controller restored the
    // column order as well as the width.
    EXPECT_EQ(restored->logicalIndex(0), 2);
}
