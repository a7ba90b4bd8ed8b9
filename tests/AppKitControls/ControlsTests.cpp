/*
 * Google Test cases for the AppKit-style controls and panels built on Qt widgets. The control
 * cases check that actions fire for user-style operations (performClick, performSelectItemAtIndex,
 * performClickOnSegment) but not for setters or disabled items, that an action stops with its
 * owning object even when the widget lives on, how a label yields width, and that a progress bar
 * clamps its value. The panel cases drive real Qt dialogs through TestSupport helpers and wait for
 * the completion callbacks before checking results; touch makes the files they choose in the
 * system temporary folder.
 */
#include "Platform/AppKit/Controls.h"
#include "Platform/AppKit/Panels.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QMainWindow>

#include <algorithm>
#include <fstream>

using namespace AppKit;

TEST(Controls, ActionsRunForTheUserNotForCode)
{
    int clicks = 0;
    auto checkbox = Button::checkboxWithTitle("Check", [&] { ++clicks; });
    // A setter, so the count stays 0 even though the state changes.
    checkbox->setState(ControlStateValueOn);
    EXPECT_EQ(clicks, 0);
    // A click toggles On to Off and counts once.
    checkbox->performClick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(checkbox->state(), ControlStateValueOff);
    // Disabled, a click does nothing.
    checkbox->setEnabled(false);
    checkbox->performClick();
    EXPECT_EQ(clicks, 1);

    int chosen = 0;
    auto popUp = PopUpButton::make([&] { ++chosen; });
    popUp->addItemsWithTitles({"a", "b", "c"});
    popUp->selectItemAtIndex(2);
    EXPECT_EQ(chosen, 0);
    // Choosing the disabled item 1 keeps item 2 selected and fires nothing; only the enabled item
    // 0 counts.
    popUp->setItemEnabled(1, false);
    popUp->performSelectItemAtIndex(1);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 2);
    popUp->performSelectItemAtIndex(0);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "a");

    int segments = 0;
    auto segmented = SegmentedControl::segmentedControlWithLabels({"one", "two"}, [&] { ++segments; });
    segmented->setSelectedSegment(0);
    // Moving from segment 0 to 1 is one user change, so one action.
    segmented->performClickOnSegment(1);
    EXPECT_EQ(segmented->selectedSegment(), 1);
    EXPECT_EQ(segments, 1);
}

TEST(Controls, ActionOutlivedByItsWidgetIsNotCalled)
{
    auto parent = View::make();
    QPointer<QWidget> widget;
    bool called = false;
    {
        // The button object leaves scope, but its widget, reparented to parent, survives; clicking
        // it directly must not run the handler.
        auto button = Button::buttonWithTitle("Go", [&] { called = true; });
        button->widget()->setParent(parent->widget());
        widget = button->widget();
    }
    ASSERT_TRUE(widget);
    static_cast<QAbstractButton*>(widget.data())->click();
    EXPECT_FALSE(called);
}

TEST(Controls, OneLineLabelTakesItsWholeTextWhenThereIsRoomAndGivesWayWhenThereIsNot)
{
    const std::string text = "Compression level of the new archive:";
    // At 600 px the label fits its text; at 120 px it must shrink so the row stays within its
    // width. The branch below uses twice the text's width, so a wide font still lands in the right
    // case.
    for (int width : {600, 120}) {
        SCOPED_TRACE(width);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto label = TextField::labelWithString(text);
        auto field = TextField::textFieldWithString("");
        layout->addWidget(label->widget());
        layout->addWidget(field->widget());
        row.resize(width, 40);
        row.show();
        QApplication::processEvents();
        const int needed = label->widget()->fontMetrics().horizontalAdvance(QString::fromStdString(text));
        if (width > needed * 2) {
            EXPECT_GE(label->widget()->width(), needed);
        } else {
            EXPECT_LT(label->widget()->width(), needed);
            EXPECT_LE(row.width(), width);
        }
        // Shrinking changes only the widget's width; the stored text stays whole.
        EXPECT_EQ(label->stringValue(), text);
    }
}

TEST(Controls, ProgressIndicatorClampsToItsRange)
{
    auto bar = ProgressIndicator::make();
    // A new bar starts indeterminate.
    EXPECT_TRUE(bar->isIndeterminate());
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    bar->setMaxValue(1);
    // Range 0 to 1: 1.5 clamps to 1 and -2 to 0.
    bar->setDoubleValue(1.5);
    EXPECT_DOUBLE_EQ(bar->doubleValue(), 1.0);
    bar->setDoubleValue(-2);
    EXPECT_DOUBLE_EQ(bar->doubleValue(), 0.0);
}

namespace {
std::string touch(const QString& path)
{
    // Writes one byte, replacing any earlier file, and returns the path for the panel helpers.
    std::ofstream(path.toStdString()) << "x";
    return path.toStdString();
}
} // namespace

TEST(Panels, OpenPanelGivesTheChosenFilesOnce)
{
    const QString folder = QDir::tempPath();
    const auto a = touch(folder + "/a.txt");
    const auto b = touch(folder + "/b.txt");
    auto window = Window::make();
    window->makeKeyAndOrderFront();
    auto panel = OpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    int calls = 0;
    ModalResponse response = -1;
    panel->beginSheetModal(window, [&](ModalResponse r) {
        ++calls;
        response = r;
    });
    // Accepting both files must call back once with OK and report exactly a and b; sorting removes
    // any order the dialog gives.
    ASSERT_TRUE(TestSupport::acceptOpenPanel(window, {a, b}));
    ASSERT_TRUE(TestSupport::waitFor([&] { return calls > 0; }));
    EXPECT_EQ(response, ModalResponseOK);
    std::vector<std::string> urls = panel->urls();
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{a, b}));

    // The same panel, shown again and cancelled, calls back a second time and clears the earlier
    // choice.
    panel->beginSheetModal(window, [&](ModalResponse r) {
        ++calls;
        response = r;
    });
    ASSERT_TRUE(TestSupport::cancelPanel(window));
    ASSERT_TRUE(TestSupport::waitFor([&] { return calls == 2; }));
    EXPECT_EQ(response, ModalResponseCancel);
    EXPECT_TRUE(panel->urls().empty());
}

// Qt's own title for choosing a folder ("Find Directory") is not one a
// Linux user knows; a panel its caller named keeps that name.
TEST(Panels, AFolderPanelIsTitledForWhatItChooses)
{
    auto window = Window::make();
    window->makeKeyAndOrderFront();
    const struct {
        const char* title; // given by the caller, or none
        const char* shown;
    } cases[] = {{nullptr, "Choose a Folder"}, {"Extract To", "Extract To"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto panel = OpenPanel::openPanel();
        panel->setCanChooseDirectories(true);
        panel->setCanChooseFiles(false);
        if (c.title)
            panel->setTitle(c.title);
        bool done = false;
        panel->beginSheetModal(window, [&](ModalResponse) { done = true; });
        QFileDialog* dialog = nullptr;
        // The last visible file dialog under the window is taken as this case's.
        for (auto* shown : window->widget()->findChildren<QFileDialog*>())
            if (shown->isVisible())
                dialog = shown;
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.shown);
        ASSERT_TRUE(TestSupport::cancelPanel(window));
        // Each case waits for its own cancel, so the next case does not find the previous dialog.
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }));
    }
}

TEST(Panels, SavePanelAsksBeforeReplacing)
{
    // Made first so the save panel meets an existing name and asks about replacing it.
    const auto existing = touch(QDir::tempPath() + "/taken.zip");
    auto window = Window::make();
    window->makeKeyAndOrderFront();
    auto panel = SavePanel::savePanel();
    int calls = 0;
    panel->beginSheetModal(window, [&](ModalResponse r) {
        ++calls;
        EXPECT_EQ(r, ModalResponseOK);
    });
    ASSERT_TRUE(TestSupport::acceptSavePanel(window, existing));
    // Declining leaves the panel open and the callback uncalled; the second acceptance, confirmed,
    // completes once with the chosen path.
    ASSERT_TRUE(TestSupport::answerReplaceQuestion(window, false));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(TestSupport::acceptSavePanel(window, existing));
    ASSERT_TRUE(TestSupport::answerReplaceQuestion(window, true));
    ASSERT_TRUE(TestSupport::waitFor([&] { return calls == 1; }));
    EXPECT_EQ(panel->url(), existing);
}
