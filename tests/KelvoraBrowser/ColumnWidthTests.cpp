// Long names in the window as it opens: the name column, in the file list
// and in the search results, takes the room the other columns can spare.

#include "BrowserFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QTest>

namespace {
const std::vector<std::string> longNames{"README.md", "日本語のファイル名.txt",
                                         "Installation guide for the second edition.pdf"};
// What the window as it opens shows in full.
const std::vector<std::string> shownInFull{"README.md", "日本語のファイル名.txt"};
} // namespace

class ColumnWidthTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        const auto folder = scratch("columns");
        std::vector<std::string> command{"zip", "-q", "../columns.zip"};
        for (const auto& name : longNames) {
            writeFile(folder + "/src/" + name, "x");
            command.push_back(name);
        }
        run(folder + "/src", command);
        open({folder + "/columns.zip"});
        TestSupport::drainEvents();
    }

    static QTableView* qtTable(const AppKit::TableView& table) { return static_cast<QTableView*>(table.widget()); }

    static int section(const AppKit::TableView& table, const std::string& identifier)
    {
        const auto& columns = table.tableColumns();
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->identifier() == identifier)
                return qtTable(table)->horizontalHeader()->sectionSize(static_cast<int>(i));
        ADD_FAILURE() << "no column " << identifier;
        return 0;
    }

    // What a name needs to show in full: the icon, the text and the margins.
    static int widthShowing(const AppKit::TableView& table, const std::string& name)
    {
        const QTableView* view = qtTable(table);
        return view->iconSize().width() + view->fontMetrics().horizontalAdvance(QString::fromStdString(name)) + 24;
    }

    void resizeWindow(int width)
    {
        window->widget()->resize(width, window->widget()->height());
        TestSupport::drainEvents();
    }
};

TEST_F(ColumnWidthTest, NamesShowInFullInTheWindowAsItOpens)
{
    const auto& table = *browser->tableView;
    const int name = section(table, "name");
    for (const auto& shown : shownInFull)
        EXPECT_GE(name, widthShowing(table, shown)) << shown;
    for (const char* other : {"size", "kind", "modificationTime"})
        EXPECT_GT(name, section(table, other)) << other;
    int total = 0;
    for (int i = 0; i < qtTable(table)->horizontalHeader()->count(); ++i)
        total += qtTable(table)->horizontalHeader()->sectionSize(i);
    EXPECT_LE(total, qtTable(table)->viewport()->width()) << "every column in view";

    // A narrower window takes from the names only down to what still reads
    // as a name; the kind gives way next.
    const int kind = section(table, "kind");
    resizeWindow(window->widget()->width() - 200);
    EXPECT_GE(section(table, "name"), widthShowing(table, "日本語のファイル名.txt"));
    EXPECT_LT(section(table, "kind"), kind);
    resizeWindow(window->widget()->width() + 200);
    EXPECT_EQ(section(table, "name"), name);
    EXPECT_EQ(section(table, "kind"), kind);
}

TEST_F(ColumnWidthTest, SearchResultNamesTakeTheRoom)
{
    auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::search);
    auto* field = dynamic_cast<AppKit::SearchField*>(item->view().get());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field->lineEdit(), ".");
    const auto& list = browser->searchResultViewController;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->rawSearchResults().size() == longNames.size(); }));
    TestSupport::drainEvents();
    const auto& table = *list->tableView();
    const int name = section(table, "Name");
    for (const auto& shown : longNames)
        EXPECT_GE(name, widthShowing(table, shown)) << shown;
    // The other columns keep their own widths; the rest is the names'.
    for (const char* other : {"Size", "Kind"})
        EXPECT_EQ(section(table, other), table.tableColumnWithIdentifier(other)->width) << other;

    resizeWindow(window->widget()->width() + 100);
    EXPECT_EQ(section(table, "Name"), name + 100);
    for (const char* other : {"Size", "Kind"})
        EXPECT_EQ(section(table, other), table.tableColumnWithIdentifier(other)->width) << other;
    resizeWindow(window->widget()->width() - 100);
}
