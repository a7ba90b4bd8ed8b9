/*
 * Tests the action extension's view controller end to end. Each test starts a Request, sets the
 * settings form or stored settings, then presses OK or Cancel. It answers the save panel and any
 * sheets, waits for the request to end, and checks the archive with the 7zz and unzip tools.
 * CountingController counts finishRequest calls, so every path can be checked to finish the
 * request exactly once. The shared stored settings, form fields and Workspace launcher outlive a
 * test, so tests that change them set them back before returning.
 */
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tiberly/ArchiveSettingViewController.h"
#include "Tiberly/KitStrings.h"
#include "Tollbeck/ActionViewController.h"
#include "Vantel/URLFolders.h"
#include "tests/Extensions/ExtensionTestSupport.h"
#include "tests/support/DesktopApplications.h"
#include "tests/support/EventLoop.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <filesystem>

namespace {

using namespace ExtensionTests;
namespace fs = std::filesystem;

// Overrides finishRequest only to count calls before forwarding to the base class, so a test can
// tell a request that never ended from one that ended twice.
class CountingController : public Tollbeck::ActionViewController {
public:
    void finishRequest(const Extension::ExtensionContextPtr& context) override
    {
        ++finishes;
        Tollbeck::ActionViewController::finishRequest(context);
    }
    // Starts at zero per controller; a request still waiting on a sheet reads 0, and one that
    // completed normally reads 1.
    int finishes = 0;
};

using TollbeckRequest = Request<CountingController>;

std::string messageOf(const AppKit::WindowPtr& sheet)
{
    // Looks up the sheet's label by object name; a missing label gives an empty string, so
    // EXPECT_EQ fails with a readable value instead of dereferencing null.
    auto* label = sheet->widget()->findChild<QLabel*>(QStringLiteral("messageText"));
    return label ? label->text().toStdString() : std::string();
}

// The save panel shown on the window, for its proposals.
QFileDialog* savePanel(const AppKit::WindowPtr& window)
{
    QFileDialog* found = nullptr;
    // Polls until a visible QFileDialog is a child of the window; if several are visible the last
    // one listed wins, and nullptr comes back on timeout, which every caller asserts against.
    TestSupport::waitUntil([&] {
        for (QFileDialog* dialog : window->widget()->findChildren<QFileDialog*>())
            if (dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

std::vector<fs::path> filesNamed(const std::string& name)
{
    std::vector<fs::path> found;
    // runFolder("x") is used only for its parent, the temporary folder that holds the job folders,
    // and that whole tree is searched recursively.
    const std::string temp = fs::path(runFolder("x")).parent_path().string();
    // Matches the file name exactly, so "Report.final.zip" does not also match "Report.final.pdf".
    for (const auto& entry : fs::recursive_directory_iterator(temp))
        if (entry.path().filename() == name)
            found.push_back(entry.path());
    return found;
}

// The user's settings as the application's settings view stores them.
void storeSettings(int preset, bool reveal = false, bool deleteOriginals = false)
{
    // A fresh settings controller is made only to drive its controls; selecting the preset and
    // clicking the boxes are what change the stored values.
    auto settings = std::make_shared<Tiberly::ArchiveSettingViewController>();
    settings->formatPopUp()->performSelectItemAtIndex(preset);
    // A click toggles, so it happens only when the current state differs from the one wanted: with
    // reveal wanted and the box already on, nothing is clicked. The false defaults turn both boxes
    // off, which storeSettings(preset) alone relies on to reset them.
    if ((settings->revealCheckbox()->state() == AppKit::ControlStateValueOn) != reveal)
        settings->revealCheckbox()->performClick();
    if ((settings->deleteOriginalsCheckbox()->state() == AppKit::ControlStateValueOn) != deleteOriginals)
        settings->deleteOriginalsCheckbox()->performClick();
}

TEST(Tollbeck, BaseNameFollowsASingleItemElseTheDefault)
{
    const std::string dir = makeFolder("names");
    // Only Photos.2024 exists on disk, as a folder, and it keeps its dotted suffix; the file paths
    // in the cases are never created.
    fs::create_directories(dir + "/Photos.2024");
    const std::string fallback = Foundation::localizedString("ARCHIVE_DEFAULT_FILE_NAME");
    struct Case {
        std::vector<std::string> items;
        std::string expected;
    };
    // A single file loses only its last extension ("a.tar.gz" gives "a.tar"), while two items or
    // none give the localized default name.
    for (const Case& c : {Case{{dir + "/Report.final.pdf"}, "Report.final"}, Case{{dir + "/a.tar.gz"}, "a.tar"},
                          Case{{dir + "/Photos.2024"}, "Photos.2024"}, Case{{dir + "/a", dir + "/b"}, fallback},
                          Case{{}, fallback}})
        EXPECT_EQ(CountingController::baseName(c.items), c.expected);
}

// Replaces what the field holds with the text, keystroke by keystroke.
void type(AppKit::TextField& field, const char* text)
{
    // Ctrl+A selects everything and Backspace deletes it, so the keystrokes that follow replace
    // the text rather than append; an empty text therefore only clears the field.
    QTest::keyClick(field.widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field.widget(), Qt::Key_Backspace);
    QTest::keyClicks(field.widget(), QString::fromUtf8(text));
}

TEST(Tollbeck, SettingsFormShowsEveryLabelInFull)
{
    const std::string file = writeFile(makeFolder("labels") + "/x.txt", "x");
    TollbeckRequest request({file});
    request.start();
    auto form = request.controller->settingsVC()->view()->widget();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return form->isVisible(); }));
    // Lets layout finish after the form shows, so the widths read below are the final ones.
    TestSupport::drainEvents();
    for (const char* text : {"Format:", "Compression level:", "Passphrase:", "Confirm:", "Encryption:"}) {
        SCOPED_TRACE(text);
        QLabel* label = nullptr;
        for (auto* candidate : form->findChildren<QLabel*>())
            if (candidate->text() == QString::fromUtf8(text))
                label = candidate;
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->isVisible());
        // A label at least as wide as its text's advance is not elided: "Compression level:" must
        // get its full measured width.
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    // Ends the request so its window and state do not carry into later tests.
    request.controller->cancelButton()->performClick();
    ASSERT_TRUE(request.waitForEnd());
}

// Passphrases that differ add a line to the hints; the form grows to hold
// them above the buttons instead of writing over the rows.
TEST(Tollbeck, HintsOfAFormatAndAMismatchGetRoomOfTheirOwn)
{
    const std::string file = writeFile(makeFolder("hints") + "/x.txt", "x");
    TollbeckRequest request({file});
    request.start();
    auto settings = request.controller->settingsVC();
    QWidget* window = request.window()->widget();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->view()->widget()->isVisible(); }));
    // The same mismatched passphrases are tried under three formats; each test adds its own format
    // hint to the mismatch line.
    for (const int preset : {ZODArchiverPreset7z, ZODArchiverPresetZip, ZODArchiverPresetTarZ}) {
        SCOPED_TRACE(preset);
        settings->formatPopUp()->performSelectItemAtIndex(preset);
        type(*settings->passphraseField(), "one");
        type(*settings->confirmationField(), "two");
        TestSupport::drainEvents();
        QWidget* hint = settings->hintLabel()->widget();
        // Maps each widget's origin into window coordinates so rectangles from different parent
        // widgets can be compared.
        const auto frame = [&](QWidget* widget) { return QRect(widget->mapTo(window, QPoint()), widget->size()); };
        EXPECT_TRUE(hint->isVisible());
        // A height below heightForWidth at the current width would clip the last wrapped line.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "every line of the hint shows";
        EXPECT_TRUE(window->rect().contains(frame(hint)));
        for (QWidget* other : {settings->deleteOriginalsCheckbox()->widget(), settings->revealCheckbox()->widget(),
                               request.controller->okButton()->widget(), request.controller->cancelButton()->widget()})
            EXPECT_FALSE(frame(hint).intersects(frame(other))) << other->metaObject()->className();
    }
    // Clears both passphrases and returns to Zip so later tests do not start with a passphrase or
    // this format.
    type(*settings->passphraseField(), "");
    type(*settings->confirmationField(), "");
    settings->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
    request.controller->cancelButton()->performClick();
    ASSERT_TRUE(request.waitForEnd());
}

TEST(Tollbeck, OKIsRefusedWhileTheSettingsCannotBeHonoured)
{
    struct Case {
        const char* name;
        int preset;
        const char* passphrase;
        const char* confirmation;
        // Matched as a substring of the sheet's informative text, e.g. "confirmation" when the
        // passphrases differ.
        const char* reasonNames; // what the reason has to name
        // The format another program stores meanwhile: this window's
        // fields close for a format that cannot encrypt, but its
        // passphrase stays in this process.
        std::optional<int64_t> storedElsewhere;
    };
    // The second case fills the form legitimately for Zip with matching passphrases, then stores
    // TarGz as the format, so OK must judge the stored format and refuse for ".tar.gz".
    const Case cases[] = {
        {"passphrases differ", ZODArchiverPreset7z, "one", "two", "confirmation", std::nullopt},
        {"format cannot encrypt", ZODArchiverPresetZip, "one", "one", ".tar.gz", ZODArchiverPresetTarGz},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = writeFile(makeFolder("refused") + "/secret.txt", "secret");
        TollbeckRequest request({file});
        request.start();
        auto settings = request.controller->settingsVC();
        settings->formatPopUp()->performSelectItemAtIndex(c.preset);
        type(*settings->passphraseField(), c.passphrase);
        type(*settings->confirmationField(), c.confirmation);
        if (c.storedElsewhere)
            Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)
                ->setValue(QVariant::fromValue<qlonglong>(*c.storedElsewhere), "TiberlyArchivePreset");
        // Clicks the button widget with a simulated left mouse button rather than calling
        // performClick.
        QTest::mouseClick(request.controller->okButton()->widget(), Qt::LeftButton);

        auto sheet = TestSupport::waitForSheet(request.window());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(messageOf(sheet), Foundation::localizedString("ALERT_MESSAGE_ARCHIVING_FAILED"));
        auto* informative = sheet->widget()->findChild<QLabel*>(QStringLiteral("informativeText"));
        ASSERT_TRUE(informative);
        EXPECT_TRUE(informative->text().contains(QString::fromUtf8(c.reasonNames))) << informative->text().toStdString();
        // Button 0 dismisses the failure sheet; the events drained afterwards would run anything
        // the dismissal started.
        ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
        TestSupport::drainEvents();
        // Nothing started: the form stays editable with its buttons, no copy was made.
        EXPECT_TRUE(request.exitCodes.empty());
        EXPECT_FALSE(request.controller->okButton()->isHidden());
        EXPECT_TRUE(settings->isEditable());
        EXPECT_TRUE(request.controller->currentLoadedAttachments().empty());
        EXPECT_FALSE(request.controller->currentTask());
        EXPECT_TRUE(request.controller->urlsToLoad().empty());

        // Resets the format and passphrases before cancelling so the next case and later tests
        // start clean.
        settings->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
        type(*settings->passphraseField(), "");
        type(*settings->confirmationField(), "");
        request.controller->cancelButton()->performClick();
        ASSERT_TRUE(request.waitForEnd());
    }
}

TEST(Tollbeck, MakesOneArchiveOfTwoFilesWithTheStoredSettingsAndSavesIt)
{
    // Settings are stored before the request starts, and the form picks up 7z from them.
    storeSettings(ZODArchiverPreset7z);
    const std::string folder = makeFolder("two");
    const std::string report = writeFile(folder + "/report.txt", "quarterly numbers");
    const std::string notes = writeFile(folder + "/notes.txt", "meeting notes");
    // The destination already exists, so saving over it raises the replace question answered
    // below.
    const std::string destination = writeFile(makeFolder("saved") + "/Both.7z", "an older file");
    TollbeckRequest request({report, notes});
    request.start();
    ASSERT_FALSE(request.controller->okButton()->isHidden());
    EXPECT_TRUE(request.controller->progressVC()->view()->isHidden());
    request.controller->okButton()->performClick();
    // After OK both buttons hide and the form locks, so the settings cannot change during the run.
    EXPECT_TRUE(request.controller->okButton()->isHidden());
    EXPECT_TRUE(request.controller->cancelButton()->isHidden());
    EXPECT_FALSE(request.controller->settingsVC()->isEditable());

    auto* panel = savePanel(request.window());
    ASSERT_TRUE(panel);
    // Two items give the default base name, and the stored 7z format supplies the extension.
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString(),
              Foundation::localizedString("ARCHIVE_DEFAULT_FILE_NAME") + ".7z");
    // The panel starts in the folder holding the originals.
    EXPECT_EQ(panel->directory().absolutePath().toStdString(), folder);
    ASSERT_TRUE(TestSupport::acceptSavePanel(request.window(), destination));
    ASSERT_TRUE(TestSupport::answerReplaceQuestion(request.window(), true));
    ASSERT_TRUE(request.waitForEnd());

    EXPECT_TRUE(run("7zz t " + quoted(destination)));
    // The technical listing (-slt) prints "Type =" and one "Path =" line per entry, so both files
    // and the format can be checked.
    const std::string listing = output("7zz l -slt " + quoted(destination));
    EXPECT_NE(listing.find("Type = 7z"), std::string::npos);
    EXPECT_NE(listing.find("Path = report.txt"), std::string::npos);
    EXPECT_NE(listing.find("Path = notes.txt"), std::string::npos);
    const std::string check = makeFolder("check");
    ASSERT_TRUE(run("7zz x -o" + quoted(check) + " " + quoted(destination)));
    EXPECT_EQ(readFile(check + "/report.txt"), "quarterly numbers");
    EXPECT_EQ(request.controller->finishes, 1);
    // Exactly one archiving run ended, with exit code 0.
    EXPECT_EQ(request.exitCodes, std::vector<int>{0});
    // The copies taken for the run are gone once the request ends, while the originals below
    // remain.
    for (const auto& copy : request.controller->urlsToLoad())
        EXPECT_FALSE(fs::exists(copy.path()));
    EXPECT_TRUE(fs::exists(report) && fs::exists(notes));
}

TEST(Tollbeck, CancelBeforeOKEndsTheRequestWithoutCopying)
{
    const std::string file = writeFile(makeFolder("early") + "/x.txt", "x");
    TollbeckRequest request({file});
    request.start();
    request.controller->cancelButton()->performClick();
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    EXPECT_TRUE(request.controller->currentLoadedAttachments().empty());
    // Cancelling before OK loads nothing and starts no task.
    EXPECT_FALSE(request.controller->currentTask());
}

TEST(Tollbeck, CancellingTheSavePanelCompletesAndLeavesTheArchiveInItsJobFolder)
{
    storeSettings(ZODArchiverPresetZip);
    const std::string file = writeFile(makeFolder("unsaved") + "/Report.final.pdf", "%PDF-1.4");
    TollbeckRequest request({file});
    request.start();
    request.controller->okButton()->performClick();
    auto* panel = savePanel(request.window());
    ASSERT_TRUE(panel);
    // One file's base name plus the stored Zip extension: "Report.final" and ".zip".
    EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString(), "Report.final.zip");
    ASSERT_TRUE(TestSupport::cancelPanel(request.window()));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    const auto left = filesNamed("Report.final.zip");
    // Exactly one archive stays behind in its job folder, and it must still test as a valid zip;
    // the copied PDF itself does not remain.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(run("unzip -tq " + quoted(left.front().string())));
    EXPECT_TRUE(filesNamed("Report.final.pdf").empty());
}

// Items the application itself put in its temporary folder (entries dragged
// out of a browser): an archive saved beside them would go with Clear Caches.
TEST(Tollbeck, SavePanelNeverStartsInTheApplicationsTemporaryFolder)
{
    storeSettings(ZODArchiverPresetZip);
    // The folder from Vantel::temp; the originals are placed in a job folder inside it.
    const std::string temporary = Vantel::temp(std::nullopt).value().path();
    const std::string job = temporary + "/dragged-out";
    fs::create_directories(job);
    const std::string file = writeFile(job + "/hello.txt", "hello");
    TollbeckRequest request({file});
    request.start();
    request.controller->okButton()->performClick();
    auto* panel = savePanel(request.window());
    ASSERT_TRUE(panel);
    const std::string start = fs::weakly_canonical(panel->directory().absolutePath().toStdString()).string();
    // rfind with position 0 returns 0 exactly when start begins with the temporary path; both
    // sides are canonicalized so symlinks or ".." cannot hide a match.
    EXPECT_NE(start.rfind(fs::weakly_canonical(temporary).string(), 0), 0u) << start;
    ASSERT_TRUE(TestSupport::cancelPanel(request.window()));
    ASSERT_TRUE(request.waitForEnd());
}

TEST(Tollbeck, AFailedCompressionShowsItsAlertAndStillCompletes)
{
    // The only item is gone before it is loaded: nothing to archive.
    const std::string gone = makeFolder("gone") + "/vanished.txt";
    // The path is never written, so loading the item fails.
    TollbeckRequest request({gone});
    request.start();
    request.controller->okButton()->performClick();
    auto sheet = TestSupport::waitForSheet(request.window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(messageOf(sheet), Foundation::localizedString("ALERT_MESSAGE_ARCHIVING_FAILED"));
    TestSupport::drainEvents();
    // The alert appears before any archiving run reports an exit code.
    EXPECT_TRUE(request.exitCodes.empty());
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    // Dismissing the alert still finishes the request once, with nothing left to load.
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    EXPECT_TRUE(request.controller->urlsToLoad().empty());
}

TEST(Tollbeck, RevealsThenDeletesTheOriginalsOnlyWhenConfirmed)
{
    std::vector<std::vector<std::string>> shown;
    // The first callback opens a single URL and the second reveals a list of URLs; recording the
    // reveals shows when reveal happened.
    AppKit::Workspace::shared().setLauncher(
        {[](const std::string&) { return true; }, [&](const std::vector<std::string>& urls) {
             shown.push_back(urls);
             return true;
         }});
    // Zip, with reveal and delete-originals on.
    storeSettings(ZODArchiverPresetZip, true, true);
    // Button 1 of the confirmation sheet keeps the originals and button 0 deletes them; each run
    // uses fresh folders.
    for (int button : {1, 0}) {
        const std::string folder = makeFolder("originals" + std::to_string(button));
        const std::string photos = makeFolder("originals" + std::to_string(button) + "/Photos");
        writeFile(photos + "/beach.jpg", "sand");
        const std::string notes = writeFile(folder + "/notes.txt", "notes");
        // Saved inside one of the originals.
        const std::string destination = photos + "/Holiday.zip";
        shown.clear();
        TollbeckRequest request({photos, notes});
        request.start();
        request.controller->okButton()->performClick();
        ASSERT_TRUE(TestSupport::acceptSavePanel(request.window(), destination));
        auto sheet = TestSupport::waitForSheet(request.window());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(messageOf(sheet), Foundation::localizedString("ALERT_MESSAGE_CONFIRM_DELETE_ORIGINAL_FILES"));
        // The archive is already revealed while the delete confirmation is still up.
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), button));
        ASSERT_TRUE(request.waitForEnd());
        EXPECT_EQ(request.controller->finishes, 1);
        EXPECT_TRUE(run("unzip -tq " + quoted(destination)));
        // Cancel keeps everything; OK deletes the notes but not the folder that holds the new archive.
        EXPECT_EQ(fs::exists(notes), button == 1);
        EXPECT_TRUE(fs::exists(photos + "/beach.jpg"));
    }
    // Restores the launcher so later tests do not record into this test's vector.
    AppKit::Workspace::shared().setLauncher({});
}

TEST(Tollbeck, ARevealNothingCanShowSaysWhereTheArchiveIsBeforeTheRequestEnds)
{
    // No desktop application handles folders, so nothing can show the archive's folder.
    TestSupport::DesktopApplications applications; // none for folders
    std::vector<std::string> opened;
    // Opens are recorded to prove that no fallback opens the folder instead; every reveal fails.
    AppKit::Workspace::shared().setLauncher({[&](const std::string& url) {
                                                 opened.push_back(url);
                                                 return true;
                                             },
                                             [](const std::vector<std::string>&) { return false; }});
    storeSettings(ZODArchiverPresetZip, true, false);
    const std::string folder = makeFolder("unrevealed");
    const std::string notes = writeFile(folder + "/notes.txt", "notes");
    TollbeckRequest request({notes});
    request.start();
    request.controller->okButton()->performClick();
    ASSERT_TRUE(TestSupport::acceptSavePanel(request.window(), folder + "/notes.zip"));
    auto sheet = TestSupport::waitForSheet(request.window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(messageOf(sheet), Tiberly::kitString("KIT_UNABLE_TO_REVEAL_ARCHIVE"));
    auto* detail = sheet->widget()->findChild<QLabel*>(QStringLiteral("informativeText"));
    ASSERT_TRUE(detail);
    EXPECT_NE(detail->text().toStdString().find(folder), std::string::npos);
    EXPECT_TRUE(opened.empty());
    // The request is held open while the alert is shown, so the user reads the location before the
    // extension ends.
    EXPECT_EQ(request.controller->finishes, 0);
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    EXPECT_TRUE(run("unzip -tq " + quoted(folder + "/notes.zip")));
    // Turns reveal off again so later tests do not try to reveal.
    storeSettings(ZODArchiverPresetZip);
    AppKit::Workspace::shared().setLauncher({});
}

} // namespace
