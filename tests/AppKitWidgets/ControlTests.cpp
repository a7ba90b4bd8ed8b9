/*
 * Google Test cases for the AppKit-style path bar, scroll view, split view, search field,
 * popovers, view controller presentation and table drag-and-drop, run on real Qt widgets. Recorder
 * serves as an action target, logging each sender and running an optional hook so a test can act
 * from inside the action. SplitFixture and PopoverFixture build, before each test, a two-pane
 * split and a window with an anchor view. TestSupport helpers send clicks, keys and drops and wait
 * on the event loop, so most checks follow a wait rather than the call that caused them.
 */
#include "Platform/AppKit/PathControl.h"
#include "Platform/AppKit/Popover.h"
#include "Platform/AppKit/ScrollView.h"
#include "Platform/AppKit/SearchField.h"
#include "Platform/AppKit/SplitView.h"
#include "Platform/AppKit/TableView.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/AppKit/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/WidgetDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QKeyEvent>

using namespace AppKit;

namespace {

// Registers a handler for one selector that logs the sender and then runs onAction if set.
struct Recorder : Responder {
    std::vector<Responder*> senders;
    explicit Recorder(const Selector& action)
    {
        setActionHandler(action, [this](Responder* sender) {
            senders.push_back(sender);
            if (onAction)
                onAction();
        });
    }
    // The handler reads this at call time, so assigning it after construction still takes effect.
    std::function<void()> onAction;
};

// Builds path items carrying only a title, for setPathItems.
std::vector<PathControlItemPtr> items(std::initializer_list<const char*> titles)
{
    std::vector<PathControlItemPtr> out;
    for (const char* t : titles)
        out.push_back(std::make_shared<PathControlItem>(PathControlItem{t, {}}));
    return out;
}

} // namespace

TEST(PathControl, ClickSetsClickedItemAndSurvivesItemsReplacedByTheAction)
{
    auto control = PathControl::make();
    auto target = std::make_shared<Recorder>("pathControlSingleClick:");
    control->setTarget(target);
    control->setAction("pathControlSingleClick:");
    const auto first = items({"archive.zip", "docs", "deep"});
    control->setPathItems(first);
    control->widget()->show();

    std::vector<PathControlItemPtr> seen;
    // The browser rebuilds the bar from inside its action, as it does when
    // the user goes up the path.
    target->onAction = [&] {
        // Read inside the action, before the items are replaced.
        seen.push_back(control->clickedPathItem());
        control->setPathItems({first[0]});
    };
    // Clicking item 1 (docs) must report exactly that item and this control as sender, even though
    // the action shrinks the bar to one item.
    ASSERT_TRUE(TestSupport::clickPathItem(*control, 1));
    TestSupport::drainEvents();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], first[1]);
    EXPECT_EQ(target->senders[0], control.get());
    EXPECT_EQ(control->pathItems().size(), 1u);

    // Index 1 no longer exists and -1 never does; neither may fire the action.
    EXPECT_FALSE(TestSupport::clickPathItem(*control, 1));
    EXPECT_FALSE(control->clickItem(-1));
    EXPECT_EQ(seen.size(), 1u);
}

TEST(PathControl, LongPathScrolledToItsEndInsideAScrollView)
{
    auto container = ScrollView::make();
    container->setHasHorizontalScroller(true);
    container->setHasVerticalScroller(false);
    auto control = PathControl::make();
    container->setDocumentView(control);
    container->widget()->resize(120, 40);
    container->widget()->show();
    // Set after the control sits in the 120-px scroll view, so the path is wider than what shows.
    control->setPathItems(items({"a-rather-long-archive-name.tar.gz", "first folder", "second folder", "last"}));

    container->layoutSubtreeIfNeeded();
    const int pathWidth = control->frame().width();
    const int visible = container->contentSize().width();
    ASSERT_GT(pathWidth, visible);
    // Scrolling to path width minus visible width puts the path's end at the right edge; e.g. a
    // 300-px path in a 100-px view scrolls to x = 200.
    container->scrollToPoint({std::max(0, pathWidth - visible), 0});
    EXPECT_EQ(container->documentVisibleOrigin().x(), pathWidth - visible);
}

namespace {

struct PreviewOnly : SplitViewDelegate {
    const View* collapsible = nullptr;
    // Allows collapsing only the one view stored in collapsible, compared by address.
    bool splitViewCanCollapseSubview(SplitView&, const View& subview) override { return &subview == collapsible; }
};

struct SplitFixture : ::testing::Test {
    void SetUp() override
    {
        // The table is pane 0 and the preview pane 1, which the splitter indices below rely on.
        split->addArrangedSubview(table);
        split->addArrangedSubview(preview);
        split->widget()->resize(600, 300);
        split->widget()->show();
        delegate->collapsible = preview.get();
    }
    SplitViewPtr split = SplitView::make();
    ViewPtr table = View::make();
    ViewPtr preview = View::make();
    std::shared_ptr<PreviewOnly> delegate = std::make_shared<PreviewOnly>();
};

} // namespace

TEST_F(SplitFixture, OnlyThePaneTheDelegateAllowsCollapses)
{
    EXPECT_FALSE(split->collapse(*preview)) << "no delegate: nothing collapses";
    split->setDelegate(delegate);
    // With the delegate set, only the preview collapses.
    EXPECT_FALSE(split->collapse(*table));
    EXPECT_FALSE(split->isSubviewCollapsed(*table));
    ASSERT_TRUE(split->collapse(*preview));
    EXPECT_TRUE(split->isSubviewCollapsed(*preview));
    EXPECT_FALSE(split->isSubviewCollapsed(*table));
    split->expand(*preview);
    EXPECT_FALSE(split->isSubviewCollapsed(*preview));

    // Moving the divider to either edge collapses only the preview.
    split->setPositionOfDivider(0, 0);
    EXPECT_FALSE(split->isSubviewCollapsed(*table));
    split->setPositionOfDivider(10000, 0);
    EXPECT_TRUE(split->isSubviewCollapsed(*preview));

    // Dragging a divider obeys the same rule.
    auto* splitter = static_cast<QSplitter*>(split->widget());
    // The same answers reach the splitter, so a mouse drag follows the rule too.
    EXPECT_FALSE(splitter->isCollapsible(0));
    EXPECT_TRUE(splitter->isCollapsible(1));
}

TEST_F(SplitFixture, DelegateIsAskedAgainWhenADividerIsGrabbed)
{
    split->setDelegate(delegate);
    auto* splitter = static_cast<QSplitter*>(split->widget());
    // The answer changes with no call; the press on the divider between panes 0 and 1 must make
    // the split view ask again, flipping which pane may collapse.
    delegate->collapsible = table.get();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), splitter->handle(1)->mapToGlobal(QPointF(1, 1)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(splitter->handle(1), &press);
    EXPECT_TRUE(splitter->isCollapsible(0));
    EXPECT_FALSE(splitter->isCollapsible(1));
}

TEST(SearchField, ActionOnEveryChangeAndOnEnterButNotOnSetter)
{
    auto field = SearchField::make();
    auto target = std::make_shared<Recorder>("executeSearch:");
    std::vector<std::string> texts;
    target->onAction = [&] { texts.push_back(field->stringValue()); };
    field->setTarget(target);
    field->setAction("executeSearch:");
    field->setPlaceholderString("Search");
    field->widget()->show();

    // Setting the text fires nothing; each key then fires with the text so far, Return fires with
    // it unchanged, and clearing fires with an empty string.
    field->setStringValue("quiet");
    for (auto [key, text] : {std::pair{Qt::Key_A, "a"}, {Qt::Key_B, "b"}, {Qt::Key_Return, "\r"}}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(field->lineEdit(), &event);
    }
    field->lineEdit()->clear();
    EXPECT_EQ(texts, (std::vector<std::string>{"quieta", "quietab", "quietab", ""}));
    EXPECT_EQ(target->senders.front(), field.get());
    EXPECT_EQ(field->placeholderString(), "Search");
}

namespace {

// Counts appearance callbacks to check the content is told each time it shows or hides.
struct Counting : ViewController {
    int appeared = 0;
    int disappeared = 0;
    void viewDidAppear() override { ++appeared; }
    void viewDidDisappear() override { ++disappeared; }
};

struct PopoverFixture : ::testing::Test {
    void SetUp() override
    {
        // A 400x300 window whose content holds an 80x24 anchor at the top; popovers need a visible
        // anchor, so setup waits for it.
        window = Window::make({400, 300});
        window->setContentViewController(host);
        anchor = View::make();
        anchor->setFixedSize({80, 24});
        host->view()->addSubview(anchor, Placement::top());
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return anchor->widget()->isVisible(); }));
        content->setPreferredContentSize({200, 120});
    }
    void TearDown() override { window->close(); }
    bool contentShown() const
    {
        QWidget* w = content->view()->widget();
        // Visible and not its own top-level window, so it is placed inside the popup.
        return w->isVisible() && w->window() != w;
    }
    WindowPtr window;
    std::shared_ptr<ViewController> host = std::make_shared<ViewController>();
    std::shared_ptr<Counting> content = std::make_shared<Counting>();
    ViewPtr anchor;
};

} // namespace

TEST_F(PopoverFixture, TransientPopoverClosesOnClickOutsideOrEscapeAndCanBeShownAgain)
{
    auto popover = Popover::make();
    popover->setContentViewController(content);
    popover->setBehavior(PopoverBehavior::transient);
    int closed = 0;
    popover->didClose = [&] { ++closed; };

    // A transient popover closes on an outside click or Escape, each time calling didClose and the
    // content's disappear hook, and can be shown again from another edge; the content view
    // survives closing.
    popover->show({}, anchor, RectEdge::maxY);
    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(content->appeared, 1);
    ASSERT_TRUE(TestSupport::clickOutside(*popover));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !popover->isShown(); }));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(content->disappeared, 1);
    ASSERT_NE(content->view()->widget(), nullptr) << "the content outlives the popup";

    popover->show({}, anchor, RectEdge::minY);
    ASSERT_TRUE(popover->isShown());
    ASSERT_TRUE(TestSupport::pressEscape(*popover));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !popover->isShown(); }));
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(content->appeared, 2);
}

TEST_F(PopoverFixture, ApplicationDefinedPopoverIgnoresClicksOutside)
{
    auto popover = Popover::make();
    popover->setContentViewController(content);
    popover->show({}, anchor, RectEdge::maxY);
    ASSERT_TRUE(popover->isShown());
    // With no behavior set, outside clicks and Escape are ignored and only close() hides it.
    TestSupport::clickOutside(*popover);
    TestSupport::pressEscape(*popover);
    TestSupport::drainEvents();
    EXPECT_TRUE(popover->isShown());
    popover->close();
    EXPECT_FALSE(popover->isShown());
}

// The task list a starting task shows must never cover the question the
// task then asks.
TEST_F(PopoverFixture, ApplicationDefinedPopoverGivesWayToAQuestion)
{
    auto popover = Popover::make();
    popover->setContentViewController(content);
    popover->show({}, anchor, RectEdge::maxY);
    ASSERT_TRUE(popover->isShown());

    auto sheet = Window::make({200, 100});
    // Beginning a sheet must hide the popover, and while the sheet is up show() is refused; once
    // it ends, the popover shows normally.
    window->beginSheet(sheet, [](ModalResponse) {});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !popover->isShown(); })) << "the sheet is covered";
    popover->show({}, anchor, RectEdge::maxY);
    TestSupport::drainEvents();
    EXPECT_FALSE(popover->isShown()) << "shown over a question already up";

    window->endSheet(sheet, ModalResponseCancel);
    popover->show({}, anchor, RectEdge::maxY);
    EXPECT_TRUE(popover->isShown());
    popover->close();
}

TEST_F(PopoverFixture, PresentedPopoverEndsByDismissOrByTheUser)
{
    host->present(content, {}, anchor, RectEdge::maxY, PopoverBehavior::transient);
    ASSERT_TRUE(contentShown());
    EXPECT_EQ(content->presentingViewController(), host);
    // Presenting what is already up does nothing (the tasks button pressed twice).
    host->present(content, {}, anchor, RectEdge::maxY, PopoverBehavior::transient);
    EXPECT_EQ(host->presentedViewControllers().size(), 1u);

    // dismiss removes the content from the host's presented list and clears its presenter.
    content->dismiss();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !contentShown(); }));
    EXPECT_TRUE(host->presentedViewControllers().empty());
    EXPECT_EQ(content->presentingViewController(), nullptr);

    host->present(content, {}, anchor, RectEdge::maxY, PopoverBehavior::transient);
    ASSERT_TRUE(contentShown());
    QWidget* popup = content->view()->widget()->window();
    // A press at (-5, -5), just past the popup's top-left corner, is a click outside and ends the
    // transient presentation, the content's second disappearance.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(-5, -5), popup->mapToGlobal(QPointF(-5, -5)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(popup, &press);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return host->presentedViewControllers().empty(); }));
    EXPECT_EQ(content->disappeared, 2);
}

TEST(WidgetDriver, DropsFilesOnATableAndDoubleClicksItsRows)
{
    auto table = TableView::make();
    table->addTableColumn(std::make_shared<TableColumn>("name"));
    table->numberOfRows = [] { return 3; };
    // Three rows, "row 0" to "row 2"; every drop is accepted as a copy and its file paths
    // recorded.
    table->viewForRow = [](const TableColumn&, int row) { return TableCellView{"row " + std::to_string(row), {}}; };
    table->registerForDraggedTypes({"public.item"});
    std::vector<std::string> dropped;
    table->validateDrop = [](const DraggingInfo&, int, TableViewDropOperation) { return DragOperation::copy; };
    table->acceptDrop = [&](const DraggingInfo& info, int, TableViewDropOperation) {
        dropped = info.pasteboard->filePaths();
        return true;
    };
    std::vector<int> doubleClicked;
    table->doubleAction = [&] { doubleClicked.push_back(table->clickedRow()); };
    table->widget()->resize(300, 200);
    table->widget()->show();
    table->reloadData();

    EXPECT_TRUE(TestSupport::dropFiles(*table, {"/tmp/one.zip", "/tmp/two words.rar"}));
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/one.zip", "/tmp/two words.rar"}));
    EXPECT_TRUE(TestSupport::doubleClickRow(*table, 2));
    // Row 3 is past the last row, so the driver reports failure and no double action runs.
    EXPECT_FALSE(TestSupport::doubleClickRow(*table, 3));
    EXPECT_EQ(doubleClicked, std::vector<int>{2});
}

TEST(Popover, AnchorWindowDeletedWhileShownEndsItAndKeepsTheContent)
{
    auto content = std::make_shared<Counting>();
    auto popover = Popover::make();
    popover->setContentViewController(content);
    popover->setBehavior(PopoverBehavior::transient);
    int closed = 0;
    popover->didClose = [&] { ++closed; };
    {
        auto anchor = View::make();
        anchor->widget()->resize(100, 40);
        anchor->widget()->show();
        popover->show({}, anchor, RectEdge::maxX);
        ASSERT_TRUE(popover->isShown());
    }
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(content->disappeared, 1);
    ASSERT_NE(content->view()->widget(), nullptr);
    EXPECT_EQ(content->view()->widget()->parent(), nullptr);
}
