/*
 * Implements the shared shell fixture and the helpers the shell tests use to find windows, make
 * files and read alerts. SetUp installs a fresh AppDelegate as the shared application's delegate.
 * TearDown closes every window and drains events, so the next test starts with none open. Alerts
 * are found among all widgets by object name and are read through named child labels and button
 * properties.
 */
#include "ShellFixture.h"

#include "Kelvora/FileViewController.h"
#include "Kelvora/TaskManager.h"
#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include <cstdlib>
#include <fstream>

void ShellTest::SetUp()
{
    delegate = std::make_shared<AppDelegate>();
    AppKit::Application::shared().setDelegate(delegate);
}

void ShellTest::TearDown()
{
    for (const auto& window : AppKit::Window::orderedWindows())
        window->close();
    TestSupport::drainEvents();
}

void MenuBarShellTest::SetUp()
{
    ShellTest::SetUp();
    AppKit::Application::shared().setMainMenu(delegate->makeMainMenu());
}

void MenuBarShellTest::TearDown()
{
    // The menu is removed after the base TearDown has closed the windows, the reverse of SetUp's
    // order.
    ShellTest::TearDown();
    AppKit::Application::shared().setMainMenu(nullptr);
}

std::vector<AppKit::WindowPtr> ShellTest::browserWindows()
{
    std::vector<AppKit::WindowPtr> result;
    for (const auto& window : AppKit::Application::shared().orderedWindows())
        if (window->isVisible() && std::dynamic_pointer_cast<FileViewController>(window->contentViewController()))
            result.push_back(window);
    return result;
}

std::string ShellTest::writeFile(const std::string& name, const std::string& contents)
{
    const std::string path = TestSupport::scratchDirectory() + "/" + name;
    std::ofstream(path) << contents;
    return path;
}

std::string ShellTest::makeZip(const std::string& name)
{
    const std::string dir = TestSupport::scratchDirectory();
    writeFile("inside.txt", "inside");
    // Runs the external zip tool inside the scratch folder, so the archive holds inside.txt
    // without a path; a nonzero exit fails the test, but the path is returned anyway.
    const std::string command = "cd '" + dir + "' && zip -q '" + name + "' inside.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return dir + "/" + name;
}

FakeTask::FakeTask()
    : progress_(Foundation::Progress::make(100))
{
    // Cancelling the progress calls cancel(), so both routes end in the same state.
    progress_->setCancellationHandler([this] { cancel(); });
}

void FakeTask::cancel()
{
    // A repeated cancel is ignored, so onCancel runs once even when both the progress and the task
    // are cancelled.
    if (cancelled)
        return;
    cancelled = true;
    if (onCancel)
        onCancel();
}

QWidget* shownAlert()
{
    for (auto* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("alert") && widget->isVisible())
            return widget;
    return nullptr;
}

AppKit::AlertStyle alertStyle(QWidget* alert)
{
    return static_cast<AppKit::AlertStyle>(alert->property("alertStyle").toInt());
}

std::string messageText(QWidget* alert)
{
    auto* label = alert->findChild<QLabel*>(QStringLiteral("messageText"));
    return label ? label->text().toStdString() : std::string();
}

std::string informativeText(QWidget* alert)
{
    auto* label = alert->findChild<QLabel*>(QStringLiteral("informativeText"));
    return label ? label->text().toStdString() : std::string();
}

std::vector<std::string> buttonTitles(QWidget* alert)
{
    // Buttons without a sheetButtonIndex property are left out; sorting the pairs by index puts
    // the titles in the order the buttons were added.
    std::vector<std::pair<int, std::string>> ordered;
    for (auto* button : alert->findChildren<QPushButton*>())
        if (button->property("sheetButtonIndex").isValid())
            ordered.emplace_back(button->property("sheetButtonIndex").toInt(), button->text().toStdString());
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::string> titles;
    for (auto& [index, title] : ordered)
        titles.push_back(title);
    return titles;
}

void pressButton(QWidget* alert, const std::string& title)
{
    for (auto* button : alert->findChildren<QPushButton*>())
        if (button->text().toStdString() == title) {
            button->click();
            return;
        }
    // Reached only when no button has that title; the failure is recorded and the test goes on.
    ADD_FAILURE() << "no button " << title;
}
