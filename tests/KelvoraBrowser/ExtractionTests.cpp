/*
 * Drives the browser window through extraction and archive loading as a user would: passphrase
 * prompts, conflict questions and the destination panel are answered through the window's attached
 * sheet with Qt test events. The fixture's helpers start an extraction of the current selection
 * and then poll the event loop until a sheet, a field or the end of all tasks appears before
 * acting. Each test builds its archives under scratch folders with 7zz, zip or python3. It then
 * checks the prompt's message, the files written, the task list, and that no sheet is left once
 * the task ends.
 */
#include "BrowserFixture.h"

#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

// Adds prompt helpers to the browser fixture; each helper waits for the sheet it needs before
// sending input, so callers can chain answers without sleeping.
class ExtractionTest : public BrowserTest {
protected:
    // Extracts everything listed into the folder through the panel.
    void extractAllInto(const std::string& destination)
    {
        // This opens the destination panel, as the panel-title test shows, so it must come before
        // a path can be chosen in that panel.
        browser->unarchiveCurrentSelection();
        ASSERT_TRUE(choosePanelPath(destination));
    }

    // True once an attached sheet holds a line edit, which a passphrase prompt has and a conflict
    // question does not. False if waitUntil gives up first.
    bool promptShown()
    {
        return TestSupport::waitUntil([&] {
            auto sheet = window->attachedSheet();
            return sheet && sheet->widget()->findChild<QLineEdit*>();
        });
    }

    // Waits for a new prompt, types the text key by key into the field that
    // holds the focus and clicks the prompt's OK button; the prompt's message.
    std::string answerPrompt(const std::string& text)
    {
        std::string message;
        // Running the steps in a void lambda lets the fatal ASSERT macros return early. A failed
        // step then leaves message empty while the function still returns a string.
        [&] {
            // An empty field that holds the focus marks a fresh prompt rather than one still
            // closing after an earlier answer. It also makes sure the typed keys reach that field.
            ASSERT_TRUE(TestSupport::waitUntil([&] {
                auto sheet = window->attachedSheet();
                auto* field = sheet ? sheet->widget()->findChild<QLineEdit*>() : nullptr;
                return field && field->text().isEmpty() && QApplication::focusWidget() == field;
            }));
            message = sheetMessage();
            auto sheet = window->attachedSheet();
            QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
            // keyClicks goes to whatever widget has the focus, so this confirms every character
            // landed in the prompt's field.
            ASSERT_EQ(sheet->widget()->findChild<QLineEdit*>()->text().toStdString(), text);
            QPushButton* ok = nullptr;
            // The OK button is the one whose sheetButtonIndex is set and equals 0. The isValid
            // check skips buttons without the property, for which toInt() would also give 0.
            for (auto* button : sheet->widget()->findChildren<QPushButton*>())
                if (button->property("sheetButtonIndex").toInt() == 0 && button->property("sheetButtonIndex").isValid())
                    ok = button;
            ASSERT_NE(ok, nullptr);
            QTest::mouseClick(ok, Qt::LeftButton);
            // Waiting until the sheet differs from this one makes the next call see the following
            // prompt, not the one just answered.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return window->attachedSheet() != sheet; }));
        }();
        return message;
    }
};

// The message belongs to the prompt being answered and reports the previous attempt. So the answer
// "correct horse" is typed into a prompt that still carries the wrong-passphrase hint left by
// "still wrong".
TEST_F(ExtractionTest, APromptAfterAWrongPassphraseSaysItWasWrong)
{
    const auto folder = scratch("wrong");
    writeFile(folder + "/src/secret.txt", "the secret bytes\n");
    // Encrypted names: the analysis asks; encrypted data: the extraction asks.
    run(folder + "/src", {"7zz", "a", "-bd", "-mhe=on", "-pcorrect horse", "../names.7z", "secret.txt"});
    // ZIP AES encrypts contents only, so this archive lists without a passphrase and prompts only
    // when it is extracted.
    run(folder + "/src", {"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-pcorrect horse", "../data.zip", "secret.txt"});

    // The 7z archive has encrypted headers, so listing it prompts three times. The first prompt
    // shows the enter hint, and each later one says the answer before it was wrong.
    browser->loadArchive({folder + "/names.7z"}, true);
    EXPECT_EQ(answerPrompt("wrong"), localizedString("ALERT_MESSAGE_ENTER_PASSPHRASE_HINT"));
    EXPECT_EQ(answerPrompt("still wrong"), localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
    EXPECT_EQ(answerPrompt("correct horse"), localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
    waitForNoTasks();
    EXPECT_EQ(listedNames(), std::vector<std::string>{"secret.txt"});

    // Entries can be listed without a passphrase, so no prompt appears until the extraction
    // starts.
    open({folder + "/data.zip"});
    extractAllInto(scratch("wrong-out"));
    EXPECT_EQ(answerPrompt("wrong"), localizedString("ALERT_MESSAGE_ENTER_PASSPHRASE_HINT"));
    EXPECT_EQ(answerPrompt("correct horse"), localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
    waitForNoTasks();
    EXPECT_EQ(readFile(scratch("wrong-out") + "/secret.txt"), "the secret bytes\n");

    // A remembered passphrase that is wrong: the first prompt says so.
    browser->lastPassword = "wrong";
    extractAllInto(scratch("wrong-out2"));
    EXPECT_EQ(answerPrompt("correct horse"), localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
    waitForNoTasks();
    EXPECT_EQ(readFile(scratch("wrong-out2") + "/secret.txt"), "the secret bytes\n");
}

TEST_F(ExtractionTest, AESZipAsksOnceAndRemembersThePassphrase)
{
    const auto folder = scratch("aes");
    writeFile(folder + "/src/secret.txt", "the secret bytes\n");
    run(folder + "/src", {"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-pcorrect horse", "../aes.zip", "secret.txt"});
    open({folder + "/aes.zip"});

    extractAllInto(scratch("aes-out1"));
    // Only one prompt is expected; the answer below is accepted, and the engine then writes the
    // file.
    ASSERT_TRUE(promptShown());
    ASSERT_TRUE(TestSupport::typeIntoSheet(window, "correct horse"));
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    waitForNoTasks();
    EXPECT_EQ(readFile(folder + "/../aes-out1/secret.txt"), "the secret bytes\n");
    // The accepted passphrase is stored on the browser, which is why the next extraction needs no
    // prompt.
    EXPECT_EQ(browser->lastPassword, "correct horse");
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // The remembered passphrase: no prompt.
    extractAllInto(scratch("aes-out2"));
    waitForNoTasks();
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(readFile(folder + "/../aes-out2/secret.txt"), "the secret bytes\n");

    // The engine asks again after each wrong answer; cancelling ends the
    // task as Stop does, with no failure shown.
    browser->lastPassword = "wrong";
    extractAllInto(scratch("aes-out3"));
    ASSERT_TRUE(promptShown());
    ASSERT_TRUE(TestSupport::typeIntoSheet(window, "still wrong"));
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 0));
    // The first sheet must be gone before promptShown is called again; otherwise the old sheet
    // would satisfy it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->attachedSheet(); }));
    ASSERT_TRUE(promptShown());
    // Button 1 is the prompt's cancel, which ends the task without writing secret.txt.
    ASSERT_TRUE(TestSupport::pressSheetButton(window, 1));
    waitForNoTasks();
    // Draining lets any late failure alert reach the window before the check that no sheet is
    // attached.
    TestSupport::drainEvents();
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(scratch("aes-out3") + "/secret.txt")));
}

TEST_F(ExtractionTest, TheDestinationPanelIsTitledExtractTo)
{
    const auto folder = scratch("titled");
    writeFile(folder + "/src/a.txt", "a\n");
    run(folder + "/src", {"zip", "-q", "../titled.zip", "a.txt"});
    open({folder + "/titled.zip"});
    browser->unarchiveCurrentSelection();
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (panel = window->widget()->findChild<QFileDialog*>()); }));
    EXPECT_EQ(panel->windowTitle().toStdString(), localizedString("EXTRACT_PANEL_TITLE"));
    EXPECT_EQ(localizedString("EXTRACT_PANEL_TITLE"), "Extract To");
    ASSERT_TRUE(TestSupport::cancelPanel(window));
}

// A large entry keeps the extraction running while the main loop is idle, so the task list can be
// inspected mid-task.
TEST_F(ExtractionTest, RunningExtractionIsListedAndKeepsTheWindowOpen)
{
    const auto folder = scratch("running");
    std::string payload;
    for (int i = 0; i < 200000; ++i)
        payload += std::to_string(i * 7919 % 100003) + "\n";
    writeFile(folder + "/src/big.txt", payload);
    run(folder + "/src", {"zip", "-q", "../big.zip", "big.txt"});
    open({folder + "/big.zip"});
    ASSERT_FALSE(browser->isTaskPopoverShown());

    extractAllInto(scratch("running-out"));
    // The panel's handler registered the extraction; its completion needs
    // the main loop, which has not run since.
    ASSERT_EQ(browser->tasks.size(), 1u);
    // A running task makes the window unclosable. Trying to close it shows the task popover with
    // the one silent task instead.
    EXPECT_FALSE(window->isClosable());
    window->performClose();
    EXPECT_TRUE(window->isVisible()) << "a window with a running task refuses to close";
    EXPECT_EQ(TaskManager::shared()->silentTasks(), browser->tasks);
    EXPECT_TRUE(browser->isTaskPopoverShown());
    EXPECT_EQ(browser->taskViewController()->numberOfRows(), 1);

    // Once the task ends, the window can close again, the popover hides and the shared silent-task
    // list empties.
    waitForNoTasks();
    EXPECT_TRUE(window->isClosable());
    EXPECT_FALSE(browser->isTaskPopoverShown());
    EXPECT_TRUE(TaskManager::shared()->silentTasks().empty());
    EXPECT_EQ(readFile(folder + "/../running-out/big.txt"), payload);
}

// a.txt and b.txt already exist in each destination, so there are two conflicts, and c.txt is
// always new.
TEST_F(ExtractionTest, ConflictsAskPerFile)
{
    const auto folder = scratch("conflict");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFile(folder + "/src/" + name, std::string("new ") + name);
    run(folder + "/src", {"zip", "-q", "../files.zip", "a.txt", "b.txt", "c.txt"});
    open({folder + "/files.zip"});

    struct Case {
        const char* name;
        int button;            // pressed at each conflict
        int expectedQuestions; // conflicts asked
        const char* a;         // a.txt afterwards
        const char* c;         // c.txt afterwards
        bool failureAlert;
    };
    // Buttons 0 to 4 are skip, skip all, replace, replace all and cancel. The "all" answers are
    // asked once for both conflicts. Cancel stops after the first question, so c.txt is expected
    // as "<missing>".
    const Case cases[] = {
        {"skip each", 0, 2, "old", "new c.txt", false},
        {"skip all", 1, 1, "old", "new c.txt", false},
        {"replace each", 2, 2, "new a.txt", "new c.txt", false},
        {"replace all", 3, 1, "new a.txt", "new c.txt", false},
        {"cancel", 4, 1, "old", "<missing>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Naming the folder by button index gives each case a fresh destination.
        const auto destination = scratch(std::string("conflict-out-") + std::to_string(c.button));
        writeFile(destination + "/a.txt", "old");
        writeFile(destination + "/b.txt", "old");
        extractAllInto(destination);
        int asked = 0;
        // Each pass waits for either a sheet or the end of all tasks. It answers any sheet, then
        // waits for that sheet to close so one question is not counted twice.
        while (!browser->tasks.empty()) {
            if (TestSupport::waitUntil([&] { return window->attachedSheet() || browser->tasks.empty(); })
                && window->attachedSheet()) {
                EXPECT_NE(sheetMessage().find("txt"), std::string::npos);
                ASSERT_TRUE(TestSupport::pressSheetButton(window, c.button));
                ++asked;
                TestSupport::waitUntil([&] { return !window->attachedSheet(); });
            }
        }
        TestSupport::drainEvents();
        EXPECT_EQ(asked, c.expectedQuestions);
        EXPECT_EQ(readFile(destination + "/a.txt"), c.a);
        EXPECT_EQ(readFile(destination + "/c.txt"), c.c);
        EXPECT_EQ(window->attachedSheet(), nullptr) << "no alert after the extraction";
    }
}

// A file the archive wrote, then a folder of the same path: the same
// question as for any item in the way.
TEST_F(ExtractionTest, AFolderAfterAFileOfItsPathAsksTheConflictQuestion)
{
    const auto folder = scratch("file-then-folder");
    // Writes a tar whose file a/b comes before a directory a/b holding a/b/c, so the directory
    // entry finds a file in its path.
    run(folder, {"python3", "-c",
                 "import io, tarfile\n"
                 "t = tarfile.open('t.tar', 'w')\n"
                 "def f(n, d):\n"
                 "    i = tarfile.TarInfo(n); i.size = len(d); t.addfile(i, io.BytesIO(d))\n"
                 "f('a/b', b'file')\n"
                 "i = tarfile.TarInfo('a/b'); i.type = tarfile.DIRTYPE; t.addfile(i)\n"
                 "f('a/b/c', b'inner')\n"
                 "t.close()\n"});
    open({folder + "/t.tar"});

    struct Case {
        const char* name;
        int button;
        bool replaced;
    } cases[] = {
        {"skip", 0, false},
        {"replace", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto destination = scratch(std::string("file-then-folder-out-") + c.name);
        extractAllInto(destination);
        std::vector<std::string> asked;
        while (!browser->tasks.empty()) {
            if (TestSupport::waitUntil([&] { return window->attachedSheet() || browser->tasks.empty(); })
                && window->attachedSheet()) {
                asked.push_back(sheetMessage());
                ASSERT_TRUE(TestSupport::pressSheetButton(window, c.button));
                TestSupport::waitUntil([&] { return !window->attachedSheet(); });
            }
        }
        TestSupport::drainEvents();
        // Exactly one question, for the directory entry blocked by the file just written.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked.front().find("b"), std::string::npos) << asked.front();
        // Replacing swaps the file for the folder so a/b/c can be written; skipping keeps the
        // file's bytes.
        if (c.replaced)
            EXPECT_EQ(readFile(destination + "/a/b/c"), "inner");
        else
            EXPECT_EQ(readFile(destination + "/a/b"), "file");
        EXPECT_EQ(window->attachedSheet(), nullptr) << "no alert after the extraction";
    }
}

TEST_F(ExtractionTest, EscapeOnThePassphrasePromptEndsTheTaskAsCancelled)
{
    const auto folder = scratch("escape");
    writeFile(folder + "/src/secret.txt", "the secret bytes\n");
    // Classic ZIP encryption prompts at extraction. The 7z with encrypted names prompts while
    // loading.
    run(folder + "/src", {"zip", "-q", "-P", "correct horse", "../classic.zip", "secret.txt"});
    run(folder + "/src", {"7zz", "a", "-bd", "-mhe=on", "-pcorrect horse", "../names.7z", "secret.txt"});

    // Escape where the user presses it: on the prompt's focused field.
    auto escapePrompt = [&] {
        // Escape is sent only once the prompt's field holds the focus, so the key goes where a
        // user's would.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            auto sheet = window->attachedSheet();
            return sheet && QApplication::focusWidget() == sheet->widget()->findChild<QLineEdit*>();
        }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        waitForNoTasks();
        TestSupport::drainEvents();
    };

    open({folder + "/classic.zip"});
    const auto destination = scratch("escape-out");
    extractAllInto(destination);
    escapePrompt();
    EXPECT_EQ(window->attachedSheet(), nullptr) << "a cancelled prompt shows no failure";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(destination + "/secret.txt")));

    // Escaping this load keeps the archive loaded before it, both its listing and the window
    // title.
    browser->loadArchive({folder + "/names.7z"}, true);
    escapePrompt();
    EXPECT_EQ(window->attachedSheet(), nullptr) << "a cancelled prompt shows no failure";
    EXPECT_EQ(listedNames(), std::vector<std::string>{"secret.txt"}) << "the archive listed before stays";
    EXPECT_EQ(window->title(), "classic.zip");
}
