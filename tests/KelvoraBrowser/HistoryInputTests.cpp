// Back and forward as a user goes there: a folder entered by mouse, key or
// path bar, with and without a file shown in the preview pane, and left
// again by key or by the toolbar.

#include "BrowserFixture.h"

#include "Kelvora/BrowserToolbarIdentifiers.h"
#include "Platform/AppKit/Controls.h"
#include "Platform/AppKit/Toolbar.h"
#include "tests/support/EventLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>

#include <functional>

namespace {
// The root and folder1 listings in listedNames order, folders first, as every assertion compares
// them.
const std::vector<std::string> rootListing{"folder1", "top.txt"};
const std::vector<std::string> folderListing{"sub", "inner.txt"};
} // namespace

// Builds a fresh history.zip in SetUp for each test and drives the list, keys, path bar and
// navigation toolbar as input events.
class HistoryInputTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        const auto folder = scratch("history");
        writeFile(folder + "/src/folder1/inner.txt", "inner\n");
        writeFile(folder + "/src/folder1/sub/deep.txt", "deep\n");
        writeFile(folder + "/src/top.txt", "top\n");
        // -r recurses, so folder1/sub/deep.txt is included for the path-bar case.
        run(folder + "/src", {"zip", "-qr", "../history.zip", "folder1", "top.txt"});
        archive = folder + "/history.zip";
        // The pane dragged open beside the list.
        browser->splitView->setSizes({400, 400});
    }

    void TearDown() override
    {
        // Leaves the preview checkbox off before the base fixture tears down.
        if (previewCheckbox()->state() == AppKit::ControlStateValueOn)
            QTest::mouseClick(previewCheckbox()->widget(), Qt::LeftButton);
        BrowserTest::TearDown();
    }

    const std::shared_ptr<AppKit::Button>& previewCheckbox()
    {
        return browser->previewContainerView->previewCheckbox();
    }

    QWidget* viewport() const { return browser->tableView->rowsViewport(); }

    // Records a non-fatal failure and returns -1 when the name is not listed. centreOf then asks
    // for the rect of row -1.
    int rowOf(const std::string& name) const
    {
        const auto names = listedNames();
        const auto found = std::find(names.begin(), names.end(), name);
        EXPECT_NE(found, names.end()) << name;
        return found == names.end() ? -1 : static_cast<int>(found - names.begin());
    }

    // In viewport coordinates, where the click helpers send their events.
    QPoint centreOf(const std::string& name) const { return browser->tableView->rectOfRow(rowOf(name)).center(); }

    void click(const std::string& name) { QTest::mouseClick(viewport(), Qt::LeftButton, {}, centreOf(name)); }

    // What the window system sends for a double-click: press, release, the
    // second press as a double-click, release.
    void doubleClick(const std::string& name)
    {
        const QPoint at = centreOf(name);
        QTest::mousePress(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at);
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "the window has a focused widget";
        QTest::keyClick(focused, key, modifiers);
    }

    // Returns null if the toolbar item, the segmented control or the index-th button is missing.
    // Index 0 is Back and index 1 is Forward, as the tests use them.
    QAbstractButton* segment(int index)
    {
        auto item = window->toolbar()->itemWithIdentifier(BrowserToolbar::navigation);
        auto* control = item ? dynamic_cast<AppKit::SegmentedControl*>(item->view().get()) : nullptr;
        const auto buttons = control ? control->widget()->findChildren<QAbstractButton*>() : QList<QAbstractButton*>();
        return index < buttons.size() ? buttons.at(index) : nullptr;
    }

    // Enabled as the user sees it: the segment and the control holding it.
    bool segmentEnabled(int index)
    {
        QAbstractButton* button = segment(index);
        // isEnabledTo also checks the ancestors up to the window, so a disabled control hides an
        // enabled segment.
        return button && button->isEnabledTo(window->widget());
    }

    void clickSegment(int index)
    {
        QAbstractButton* button = segment(index);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Turns the pane's previews on and shows the file in it.
    void preview(const std::string& name, const std::string& text)
    {
        // The click only toggles the checkbox when it is off; an already-on checkbox stays on.
        if (previewCheckbox()->state() != AppKit::ControlStateValueOn)
            QTest::mouseClick(previewCheckbox()->widget(), Qt::LeftButton);
        ASSERT_EQ(previewCheckbox()->state(), AppKit::ControlStateValueOn);
        click(name);
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return browser->previewContainerView->previewView()->displayedText() == text; }))
            << "the pane shows " << name;
    }

    // The offscreen platform has no window manager to keep the focus in the
    // window while the task list comes and goes; a user's click would.
    void activateWindow()
    {
        window->makeKeyAndOrderFront();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window->widget()->isActiveWindow(); }));
    }

    std::string archive;
};

// Three ways in, with and without a preview, times three ways back, gives 18 runs.
TEST_F(HistoryInputTest, BackReturnsToTheRootHoweverTheFolderWasEntered)
{
    struct Entering {
        const char* name;
        // Gets to where the input is given and names the file chosen there.
        std::function<void()> before;
        std::string file;
        std::string fileText;
        std::function<void()> enter;
        // Backs from the folder entered to the root.
        int backs;
    };
    const std::vector<Entering> enterings = {
        {"double-click", [] {}, "top.txt", "top\n", [this] { doubleClick("folder1"); }, 1},
        {"return",
         [] {},
         "top.txt",
         "top\n",
         [this] {
             click("folder1");
             key(Qt::Key_Return);
         },
         1},
        {"path bar",
         [this] {
             doubleClick("folder1");
             doubleClick("sub");
         },
         "deep.txt",
         "deep\n",
         [this] {
             QWidget* item = browser->pathControl->itemWidget(1);
             ASSERT_NE(item, nullptr);
             QTest::mouseClick(item, Qt::LeftButton);
         },
         3},
    };
    struct Leaving {
        const char* name;
        std::function<void()> back;
    };
    const std::vector<Leaving> leavings = {
        {"backspace", [this] { key(Qt::Key_Backspace); }},
        {"alt+left", [this] { key(Qt::Key_Left, Qt::AltModifier); }},
        {"toolbar back", [this] { clickSegment(0); }},
    };
    for (const auto& entering : enterings)
        for (const bool previewing : {false, true})
            for (const auto& leaving : leavings) {
                SCOPED_TRACE(std::string(entering.name) + (previewing ? ", previewing" : "") + ", " + leaving.name);
                // Previews are switched off so every run starts with the pane empty.
                if (previewCheckbox()->state() == AppKit::ControlStateValueOn)
                    QTest::mouseClick(previewCheckbox()->widget(), Qt::LeftButton);
                // Reopening the archive resets the listing to the root for each run.
                open({archive});
                ASSERT_EQ(listedNames(), rootListing);
                activateWindow();
                entering.before();
                if (previewing)
                    preview(entering.file, entering.fileText);
                else
                    click(entering.file);
                entering.enter();
                ASSERT_EQ(listedNames(), folderListing);
                EXPECT_TRUE(segmentEnabled(0)) << "Back is offered";
                for (int i = 0; i < entering.backs; ++i)
                    leaving.back();
                EXPECT_EQ(listedNames(), rootListing);
                EXPECT_FALSE(segmentEnabled(0)) << "Back at the root";
                EXPECT_TRUE(segmentEnabled(1)) << "Forward at the root";
                // Forward from the root returns to folder1 in every case, the first step of the
                // history.
                clickSegment(1);
                EXPECT_EQ(listedNames(), folderListing);
            }
}
