/*
 * Exercises the preview pane beside the file list: extracting the selected file into a cached job
 * folder and showing it, cancelling a preview when the selection or the folder changes, asking for
 * a passphrase in the pane itself, and showing engine errors there. Each test builds its archive
 * with zip, 7zz or Python, opens it, turns previews on with the pane's checkbox and then changes
 * the selection through the table. Progress is read from browser state: currentPreviewTask while a
 * preview runs, previewSempahore while a passphrase question waits, and lastPassword for the
 * remembered answer.
 */
#include "BrowserFixture.h"

#include "Kelvora/Strings.h"
#include "Kelvora/TaskManager.h"
#include "Vantel/Archiver.h"
#include "Vantel/URLFolders.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HandMadePdf.h"
#include "tests/support/UiDriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QWidget>

class PreviewTest : public BrowserTest {
protected:
    void TearDown() override
    {
        // Nothing may stay parked on a pane that no longer asks.
        if (browser->previewContainerView->previewCheckbox()->state() == AppKit::ControlStateValueOn)
            browser->previewContainerView->previewCheckbox()->performClick();
        // The pane must release any pending question once previews are off; the fixture's own
        // teardown runs only after that.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !browser->previewSempahore; }));
        BrowserTest::TearDown();
    }

    void SetUp() override
    {
        BrowserTest::SetUp();
        // The pane opened beside the list, as a user drags it open.
        browser->splitView->setSizes({400, 400});
    }

    PreviewView& pane() { return *browser->previewContainerView; }

    void turnPreviewsOn()
    {
        // Previews must be off beforehand; a test that finds them on fails here rather than
        // switching them off.
        ASSERT_EQ(pane().previewCheckbox()->state(), AppKit::ControlStateValueOff);
        pane().previewCheckbox()->performClick();
        ASSERT_EQ(pane().previewCheckbox()->state(), AppKit::ControlStateValueOn);
    }

    int rowOf(const std::string& name) const
    {
        // Searches browser->items, the entries of the folder shown. A missing name fails the test
        // and gives -1.
        for (size_t row = 0; row < browser->items.size(); ++row)
            if (browser->items[row]->name() == name)
                return static_cast<int>(row);
        ADD_FAILURE() << "no row " << name;
        return -1;
    }

    void select(const std::vector<std::string>& names)
    {
        AppKit::IndexSet rows;
        for (const auto& name : names)
            rows.insert(rowOf(name));
        // An empty list selects no row.
        browser->tableView->selectRowIndexes(rows, false);
    }

    ZODArchiveModelPtr entry(const std::string& name) const
    {
        const int row = rowOf(name);
        // Null when the row is absent, after rowOf has already failed the test.
        return row < 0 ? nullptr : browser->items[static_cast<size_t>(row)];
    }

    std::string shownText() { return pane().previewView()->displayedText(); }

    bool waitForText(const std::string& text)
    {
        return TestSupport::waitUntil([&] { return shownText() == text; });
    }

    bool isLoading()
    {
        // Loading means the spinner is both visible and animating.
        return !pane().loadingIndicator()->isHidden() && pane().loadingIndicator()->isAnimating();
    }

    bool isEmpty()
    {
        // Every part of the pane must be reset: a single leftover, such as a stale URL or content
        // in a hidden view, counts as not empty.
        return !pane().previewURL() && pane().previewView()->isHidden()
            && pane().previewView()->content() == QuickLook::QLPreviewView::Content::none
            && pane().loadingIndicator()->isHidden() && pane().passwordInputContainer()->isHidden()
            && pane().errorLabel()->isHidden();
    }

    bool waitForPassphraseRow()
    {
        return TestSupport::waitUntil([&] { return !pane().passwordInputContainer()->isHidden(); });
    }

    // Types into the pane's row and presses its button, as a user would: the
    // button reaches the pane through the focus.
    void enterPassphrase(const std::string& text)
    {
        ASSERT_TRUE(window->makeFirstResponder(pane().passwordTextField()));
        pane().passwordTextField()->setStringValue(text);
        // The first push button found in the passphrase row.
        auto* ok = pane().passwordInputContainer()->widget()->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        ok->click();
    }

    std::string makeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const auto folder = scratch(name);
        // Entries are added by their path relative to src, so the archive has no src prefix and a
        // path such as folder/inner.txt keeps its folder.
        std::vector<std::string> command{"zip", "-qr", "../" + name + ".zip"};
        for (const auto& [path, contents] : files) {
            writeFile(folder + "/src/" + path, contents);
            command.push_back(path);
        }
        run(folder + "/src", command);
        return folder + "/" + name + ".zip";
    }

    std::string makeAESZip(const std::string& name)
    {
        const auto folder = scratch(name);
        writeFile(folder + "/src/one.txt", "first secret\n");
        writeFile(folder + "/src/two.txt", "second secret\n");
        run(folder + "/src",
            {"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-pcorrect horse", "../" + name + ".zip", "one.txt", "two.txt"});
        return folder + "/" + name + ".zip";
    }
};

TEST_F(PreviewTest, SelectedTextFileIsExtractedQuietlyAndShownFromItsCacheAfterwards)
{
    open({makeZip("plain", {{"alpha.txt", "alpha text\n"}, {"bravo.txt", "bravo text\n"},
                              {"odd #1 100%.txt", "odd name\n"}, {"folder/inner.txt", "x"}})});
    // A freshly opened archive starts with an empty pane.
    EXPECT_TRUE(isEmpty());

    // Previews start off: selecting a file shows nothing.
    select({"alpha.txt"});
    EXPECT_TRUE(isEmpty());
    EXPECT_FALSE(browser->currentPreviewTask);

    // Turning them on previews the selected file, with the spinner meanwhile,
    // and registers no task anywhere.
    turnPreviewsOn();
    EXPECT_TRUE(isLoading());
    EXPECT_TRUE(browser->currentPreviewTask);
    // Preview extraction stays out of the browser's task list and the shared task manager, and the
    // window can still close.
    EXPECT_TRUE(browser->tasks.empty());
    EXPECT_TRUE(TaskManager::shared()->silentTasks().empty());
    EXPECT_TRUE(window->isClosable());
    ASSERT_TRUE(waitForText("alpha text\n"));
    EXPECT_FALSE(browser->currentPreviewTask);
    EXPECT_FALSE(pane().previewView()->isHidden());
    EXPECT_TRUE(pane().loadingIndicator()->isHidden());

    // The file went to a job folder of its own in the temporary folder.
    const auto cached = Vantel::cachedURL(*entry("alpha.txt"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(pane().previewURL(), cached);
    const QFileInfo file(cached->toLocalFile());
    EXPECT_EQ(file.fileName(), "alpha.txt");
    const auto temp = Vantel::temp(std::nullopt);
    ASSERT_TRUE(temp.isSuccess());
    // The cached file's grandparent folder is the temp folder, as in temp/job/alpha.txt.
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath().toStdString(), temp.value().path());

    select({"bravo.txt"});
    ASSERT_TRUE(waitForText("bravo text\n"));

    // Back to the first: shown at once, without engine work.
    select({"alpha.txt"});
    // A cached file is shown with no task started.
    EXPECT_FALSE(browser->currentPreviewTask);
    EXPECT_EQ(shownText(), "alpha text\n");

    // A cached file that is gone is extracted anew, into a new job folder.
    ASSERT_TRUE(QFile::remove(file.absoluteFilePath()));
    select({"bravo.txt"});
    select({"alpha.txt"});
    EXPECT_TRUE(isLoading());
    ASSERT_TRUE(waitForText("alpha text\n"));
    const auto again = Vantel::cachedURL(*entry("alpha.txt"));
    ASSERT_TRUE(again);
    // The new copy sits in a different job folder from the removed one.
    EXPECT_NE(QFileInfo(again->toLocalFile()).absolutePath(), file.absolutePath());

    // Characters that mean something in a URL stay part of the name.
    select({"odd #1 100%.txt"});
    ASSERT_TRUE(waitForText("odd name\n"));

    // A folder, two rows or no row: nothing.
    for (const auto& names : std::vector<std::vector<std::string>>{{"folder"}, {"alpha.txt", "bravo.txt"}, {}}) {
        SCOPED_TRACE(names.size());
        select({"bravo.txt"});
        select(names);
        EXPECT_FALSE(browser->currentPreviewTask);
        EXPECT_TRUE(isEmpty());
    }

    // Turning previews off empties the pane.
    select({"bravo.txt"});
    ASSERT_TRUE(waitForText("bravo text\n"));
    pane().previewCheckbox()->performClick();
    EXPECT_TRUE(isEmpty());
}

TEST_F(PreviewTest, APdfShowsItsPagesAndAnSvgIsDrawnAsTheFileViewerWould)
{
    // Two content strings give a two-page PDF, which the page count then checks.
    const QByteArray pdf = TestSupport::handMadePdf({"0 0 0 rg 0 0 200 200 re f", "1 0 0 rg 0 0 100 100 re f"});
    open({makeZip("documents", {{"report.pdf", pdf.toStdString()},
                                 {"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'>"
                                                 "<circle cx='5' cy='5' r='5' fill='green'/></svg>"}})});
    turnPreviewsOn();
    QWidget* rows = browser->tableView->rowsViewport();
    const auto clickRow = [&](const std::string& name) {
        QTest::mouseClick(rows, Qt::LeftButton, {}, browser->tableView->rectOfRow(rowOf(name)).center());
    };
    const auto shown = [&] { return pane().previewView()->content(); };
    clickRow("report.pdf");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown() == QuickLook::QLPreviewView::Content::pdf; }));
    EXPECT_EQ(pane().previewView()->pageCount(), 2);
    clickRow("drawing.svg");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown() == QuickLook::QLPreviewView::Content::vector; }));
    // Back to the document: from its cache, at once.
    clickRow("report.pdf");
    // Checked without waiting: the cached PDF is shown as soon as the row is clicked.
    EXPECT_EQ(shown(), QuickLook::QLPreviewView::Content::pdf);
}

TEST_F(PreviewTest, ChangingTheSelectionCancelsTheRunningPreview)
{
    open({makeZip("quick", {{"a.txt", "aaa"}, {"b.txt", "bbb"}, {"c.txt", "ccc"}, {"sub/d.txt", "ddd"}})});
    turnPreviewsOn();

    std::vector<ZODArchiverTaskPtr> superseded;
    // Each selection replaces the running task. a.txt is chosen twice, so a task for a file
    // selected again is cancelled too.
    for (const char* name : {"a.txt", "b.txt", "c.txt", "a.txt"}) {
        select({name});
        ASSERT_TRUE(browser->currentPreviewTask);
        superseded.push_back(browser->currentPreviewTask);
    }
    select({"b.txt"});
    const auto last = browser->currentPreviewTask;
    ASSERT_TRUE(last);
    for (const auto& task : superseded) {
        EXPECT_NE(task, last);
        EXPECT_TRUE(task->progress()->isCancelled());
    }
    ASSERT_TRUE(waitForText("bbb"));
    // The earlier completions, even successful ones, left nothing behind.
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(shownText(), "bbb");
    EXPECT_FALSE(Vantel::cachedURL(*entry("a.txt")));
    EXPECT_FALSE(Vantel::cachedURL(*entry("c.txt")));

    // Showing another folder while a preview runs ends it as well: the file of
    // the folder left never lands in the pane.
    select({"c.txt"});
    const auto running = browser->currentPreviewTask;
    ASSERT_TRUE(running);
    // The folder changes while c.txt's preview is still running.
    enter("sub");
    EXPECT_TRUE(running->progress()->isCancelled());
    EXPECT_FALSE(browser->currentPreviewTask);
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    EXPECT_TRUE(isEmpty());
}

TEST_F(PreviewTest, EncryptedEntryAsksInThePaneAndTheAnswerServesLaterExtractions)
{
    open({makeAESZip("aes")});
    ASSERT_FALSE(browser->lastPassword);
    turnPreviewsOn();
    select({"one.txt"});
    ASSERT_TRUE(waitForPassphraseRow());
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_TRUE(pane().loadingIndicator()->isHidden());
    // The semaphore exists while the engine waits on the pane's question.
    EXPECT_TRUE(browser->previewSempahore);
    EXPECT_EQ(pane().passwordTextField()->placeholderString(), "Passphrase");

    // A wrong passphrase: the spinner, then the engine asks again.
    enterPassphrase("wrong");
    EXPECT_TRUE(isLoading());
    EXPECT_TRUE(pane().passwordInputContainer()->isHidden());
    // An answer is stored as lastPassword before the engine tries it.
    EXPECT_EQ(browser->lastPassword, "wrong");
    ASSERT_TRUE(waitForPassphraseRow());
    // When the engine asks again, the field is cleared.
    EXPECT_EQ(pane().passwordTextField()->stringValue(), "");

    enterPassphrase("correct horse");
    ASSERT_TRUE(waitForText("first secret\n"));
    EXPECT_EQ(browser->lastPassword, "correct horse");
    // Once the question is answered, the semaphore is gone.
    EXPECT_FALSE(browser->previewSempahore);
    EXPECT_EQ(window->attachedSheet(), nullptr);

    // The other entry, and a later extraction, use it without asking.
    select({"two.txt"});
    ASSERT_TRUE(waitForText("second secret\n"));
    const auto destination = scratch("aes-out");
    // The destination is emptied and recreated, so the check reads a freshly extracted file.
    QDir(QString::fromStdString(destination)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(destination)));
    browser->unarchiveCurrentSelection();
    ASSERT_TRUE(choosePanelPath(destination));
    waitForNoTasks();
    // The extraction reused lastPassword, so no passphrase alert appeared.
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_EQ(readFile(destination + "/two.txt"), "second secret\n");
}

TEST_F(PreviewTest, TheRowAfterAWrongPassphraseSaysItWasWrong)
{
    open({makeAESZip("wrong")});
    turnPreviewsOn();
    select({"one.txt"});
    // Typed key by key into the focused field, confirmed with the row's button.
    auto typeAndConfirm = [&](const std::string& text) {
        QWidget* field = pane().passwordTextField()->widget();
        QTest::mouseClick(field, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
        // The field must hold exactly what was typed before the button is pressed.
        ASSERT_EQ(pane().passwordTextField()->stringValue(), text);
        auto* ok = pane().passwordInputContainer()->widget()->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    ASSERT_TRUE(waitForPassphraseRow());
    // The first question shows no message; the wrong-passphrase hint appears only when the engine
    // asks again.
    EXPECT_TRUE(pane().passwordMessageLabel()->isHidden());
    typeAndConfirm("wrong");
    ASSERT_TRUE(waitForPassphraseRow());
    EXPECT_FALSE(pane().passwordMessageLabel()->isHidden());
    EXPECT_EQ(pane().passwordMessageLabel()->stringValue(), localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
    typeAndConfirm("correct horse");
    ASSERT_TRUE(waitForText("first secret\n"));
    EXPECT_TRUE(pane().passwordInputContainer()->isHidden());
}

TEST_F(PreviewTest, ReturnInThePassphraseRowConfirmsIt)
{
    open({makeAESZip("return")});
    turnPreviewsOn();
    select({"one.txt"});
    ASSERT_TRUE(waitForPassphraseRow());
    QTest::mouseClick(pane().passwordTextField()->widget(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), pane().passwordTextField()->widget());
    QTest::keyClicks(QApplication::focusWidget(), "correct horse");
    // Return in the field confirms the passphrase as the button does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitForText("first secret\n"));
    EXPECT_TRUE(pane().passwordInputContainer()->isHidden());
    EXPECT_EQ(browser->lastPassword, "correct horse");
}

TEST_F(PreviewTest, AFileSummaryGivesTheSizeAsTheListDoes)
{
    const auto folder = scratch("sized");
    // The fixed seed gives the same 140432-byte entry on every run.
    run(folder, {"python3", "-c",
                 "import random, zipfile\n"
                 "random.seed(7)\n"
                 "with zipfile.ZipFile('sized.zip', 'w') as z:\n"
                 "    z.writestr('data.bin', bytes(random.getrandbits(8) for _ in range(140432)))\n"});
    open({folder + "/sized.zip"});
    turnPreviewsOn();
    select({"data.bin"});
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return pane().previewView()->content() == QuickLook::QLPreviewView::Content::file; }));
    const auto summary = QString::fromStdString(pane().previewView()->displayedSummary()).split('\n');
    // The summary's last line matches the list's size text for the same byte count, here 140 KB.
    EXPECT_EQ(summary.last().toStdString(), browser->sizeText(140432));
    EXPECT_EQ(summary.last().toStdString(), "140 KB");
}

TEST_F(PreviewTest, AQuestionEndedByTheUserReleasesTheEngine)
{
    open({makeAESZip("release")});
    turnPreviewsOn();

    // Moving to another encrypted entry while asked: the first question
    // ends, the second one asks, and its answer shows the second entry.
    select({"one.txt"});
    ASSERT_TRUE(waitForPassphraseRow());
    // Kept to tell the first question's semaphore from the one the next selection brings.
    const auto first = browser->previewSempahore;
    select({"two.txt"});
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return browser->previewSempahore && browser->previewSempahore != first; }));
    ASSERT_TRUE(waitForPassphraseRow());
    enterPassphrase("correct horse");
    ASSERT_TRUE(waitForText("second secret\n"));

    // Turning previews off while asked: the question is released with the
    // remembered passphrase (none), the task is cancelled, the pane empties.
    browser->lastPassword.reset();
    select({"one.txt"});
    ASSERT_TRUE(waitForPassphraseRow());
    const auto task = browser->currentPreviewTask;
    ASSERT_TRUE(task);
    pane().previewCheckbox()->performClick();
    EXPECT_TRUE(task->progress()->isCancelled());
    EXPECT_TRUE(isEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !browser->previewSempahore; }));
    // After a pause the pane is still empty: the cancelled task put no content in it.
    TestSupport::drainEvents(std::chrono::milliseconds(300));
    EXPECT_TRUE(isEmpty());
    EXPECT_FALSE(browser->lastPassword);

    // Showing a folder (the root again) while asked releases the question too.
    pane().previewCheckbox()->performClick();
    ASSERT_TRUE(waitForPassphraseRow());
    browser->showDirectory(browser->rootDirectory);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !browser->previewSempahore; }));
    EXPECT_TRUE(isEmpty());
}

TEST_F(PreviewTest, FailuresShowTheEngineTextInThePane)
{
    // Each case is one failing preview, reached either by answering the passphrase with nothing or
    // by removing the archive after it opened.
    struct Case {
        const char* name;
        std::string archive;
        bool removeArchive;    // after opening it: volumes are not checked
        bool answerEmptyPhrase; // the pane's row, answered with nothing
    };
    const Case cases[] = {
        {"no passphrase given", makeAESZip("declined"), false, true},
        {"archive gone", makeZip("gone", {{"one.txt", "x"}, {"two.txt", "y"}}), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({c.archive});
        // Removed after opening, so the open succeeds and only the preview's extraction fails.
        if (c.removeArchive) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(c.archive)));
        }
        turnPreviewsOn();
        select({"one.txt"});
        if (c.answerEmptyPhrase) {
            ASSERT_TRUE(waitForPassphraseRow());
            enterPassphrase("");
        }
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !pane().errorLabel()->isHidden(); }));
        ASSERT_TRUE(pane().errorString());
        EXPECT_FALSE(pane().errorString()->empty());
        EXPECT_EQ(pane().errorLabel()->stringValue(), *pane().errorString());
        EXPECT_FALSE(browser->currentPreviewTask);
        EXPECT_TRUE(pane().loadingIndicator()->isHidden());
        EXPECT_TRUE(pane().passwordInputContainer()->isHidden());
        // Never an alert, and never a task of the browser.
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_TRUE(browser->tasks.empty());
        // Centred, at most 200 wide, 4 inside a narrow pane.
        for (int width : {600, 150}) {
            pane().widget()->resize(width, 400);
            const QRect frame = pane().errorLabel()->frame();
            EXPECT_EQ(frame.width(), std::min(200, width - 8)) << width;
            EXPECT_EQ(frame.center().x(), pane().widget()->rect().center().x()) << width;
        }
        // The next selection clears it.
        select({"two.txt"});
        EXPECT_TRUE(pane().errorLabel()->isHidden());
        // Previews are switched off and the remembered passphrase dropped, so the next case starts
        // as this one did; turnPreviewsOn requires previews off.
        pane().previewCheckbox()->performClick();
        browser->lastPassword.reset();
    }
}
