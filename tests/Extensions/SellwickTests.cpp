/*
 * Drives the Sellwick action extension end to end through Request<CountingController>. Each test
 * builds real archives on disk with the zip, 7zz, tar and python3 command-line tools, starts a
 * request with their paths, answers the open panel and any sheets attached to the request's
 * window, then waits for the request to end. Checks fall on the files written to the chosen
 * folder, on how often finishRequest ran, and on the exit codes the request gathered. They also
 * check that the controller's copies of the inputs are gone while its run folder remains.
 * FallbackEncodingScope puts the shared fallback encoding back after each test that changes it.
 */
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/Foundation/StringEncoding.h"
#include "Sellwick/ActionViewController.h"
#include "Tiberly/EncodingSelectionController.h"
#include "Vantel/SharedSettings.h"
#include "tests/Extensions/ExtensionTestSupport.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LegacyNameZips.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QMainWindow>
#include <QMouseEvent>

#include <algorithm>
#include <filesystem>

namespace {

using namespace ExtensionTests;
namespace fs = std::filesystem;

// Counts finishRequest calls before handing on to the base class. This lets tests check that a
// request completes exactly once whether it ends by success, by cancel or after a failure alert.
class CountingController : public Sellwick::ActionViewController {
public:
    // The count is raised before the base call, so it already reads 1 while the base class is
    // still handling the end of the request.
    void finishRequest(const Extension::ExtensionContextPtr& context) override
    {
        ++finishes;
        Sellwick::ActionViewController::finishRequest(context);
    }
    // Starts at 0. Tests that check it after waitForEnd expect 1; a second call would show a
    // duplicate completion.
    int finishes = 0;
};

using SellwickRequest = Request<CountingController>;

// docs/ with a.txt and b.txt zipped by Info-ZIP, optionally with a passphrase.
std::string makeZip(const std::string& folder, const std::string& passphrase = {})
{
    // Two files under docs/ and one loose at the top give the archive a folder plus a top-level
    // file. Tests compare against the exact contents alpha, beta and top.
    writeFile(folder + "/src/docs/a.txt", "alpha");
    writeFile(folder + "/src/docs/b.txt", "beta");
    writeFile(folder + "/src/top.txt", "top");
    const std::string zip = folder + "/docs.zip";
    // With an empty passphrase the -P option is left out entirely, so the archive is unencrypted.
    // Otherwise the quoted passphrase follows -P on zip's command line.
    const std::string password = passphrase.empty() ? std::string() : " -P " + quoted(passphrase);
    // Running inside src makes the stored names relative (docs/a.txt, docs/b.txt, top.txt) with no
    // src prefix. The absolute zip path puts the archive in folder rather than in src. A failed
    // command is recorded by EXPECT_TRUE but the path is still returned.
    EXPECT_TRUE(run("cd " + quoted(folder + "/src") + " && zip -q -r" + password + " " + quoted(zip) + " docs top.txt"));
    return zip;
}

// Looks up the QLabel named messageText inside the sheet's widget and returns its text. A sheet
// without that label gives an empty string, so comparisons with localized messages fail instead of
// dereferencing null.
std::string messageOf(const AppKit::WindowPtr& sheet)
{
    auto* label = sheet->widget()->findChild<QLabel*>(QStringLiteral("messageText"));
    return label ? label->text().toStdString() : std::string();
}

// Every path below root, relative, folders ending in "/", sorted.
std::vector<std::string> listTree(const std::string& root)
{
    // Builds each path relative to root: for example, the file root/docs/a.txt gives "docs/a.txt"
    // and its folder gives "docs/", so folders and files can be told apart in one sorted list.
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(it->path().lexically_relative(root).string() + (it->is_directory() ? "/" : ""));
    // Plain byte order: a space sorts before '/', so "b 2/" comes before "b/" and "photos 2/"
    // before "photos/", which is the order the expected lists below use.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Each URL the controller loaded must no longer exist, yet the run folder named by its uuid must
// still be a directory. Deleting the whole run folder would therefore fail this check as much as
// leaving a copy behind.
void expectCopiesGone(const SellwickRequest& request)
{
    for (const auto& copy : request.controller->urlsToLoad())
        EXPECT_FALSE(fs::exists(copy.path())) << copy.path();
    EXPECT_TRUE(fs::is_directory(runFolder(request.controller->uuid())));
}

TEST(Sellwick, ExtractsTheArchiveIntoTheChosenFolderAndCompletes)
{
    const std::string folder = makeFolder("plain");
    const std::string zip = makeZip(folder);
    const std::string destination = makeFolder("out");
    SellwickRequest request({zip});
    request.start();
    // Chooses destination in the open panel. Without this answer the request never reaches
    // extraction.
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    ASSERT_TRUE(request.waitForEnd());

    EXPECT_EQ(readFile(destination + "/docs/a.txt"), "alpha");
    EXPECT_EQ(readFile(destination + "/docs/b.txt"), "beta");
    EXPECT_EQ(readFile(destination + "/top.txt"), "top");
    // Exactly one exit code, and it is 0, though the request went through the panel and
    // extraction.
    EXPECT_EQ(request.exitCodes, std::vector<int>{0});
    EXPECT_EQ(request.controller->finishes, 1);
    // originalURLs keeps the path as given, and the shared zip itself must survive, unlike the
    // copies in urlsToLoad.
    ASSERT_EQ(request.controller->originalURLs().size(), 1u);
    EXPECT_EQ(request.controller->originalURLs().front().path(), zip);
    EXPECT_TRUE(fs::exists(zip));
    expectCopiesGone(request);
    // Once the run has ended, the controller no longer reports a first appearance.
    EXPECT_FALSE(request.controller->firstAppearance());
}

TEST(Sellwick, CancellingThePanelCompletesTheRequestAndRemovesTheCopies)
{
    const std::string folder = makeFolder("cancel");
    const std::string zip = makeZip(folder);
    SellwickRequest request({zip});
    request.start();
    QFileDialog* panel = nullptr;
    // The assignment inside the lambda keeps the dialog pointer once waitFor sees it, so the title
    // can be checked afterwards.
    ASSERT_TRUE(TestSupport::waitFor([&] { return (panel = request.window()->widget()->findChild<QFileDialog*>()); }));
    EXPECT_EQ(panel->windowTitle().toStdString(), "Extract To");
    ASSERT_TRUE(TestSupport::cancelPanel(request.window()));
    // Cancelling the panel still ends the request, through the same single finishRequest as a
    // success.
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    // The list of copies is not emptied by the cancel, so expectCopiesGone has one path to check.
    ASSERT_EQ(request.controller->urlsToLoad().size(), 1u);
    expectCopiesGone(request);
    // Appearing again starts nothing more.
    request.controller->notifyDidAppear();
    // Drains queued events so any work started by the second appearance would already have raised
    // finishes.
    TestSupport::drainEvents();
    EXPECT_EQ(request.controller->finishes, 1);
}

TEST(Sellwick, AnEncryptedArchiveAsksForThePassphraseAndExtracts)
{
    const std::string folder = makeFolder("secret");
    const std::string zip = makeZip(folder, "s3cret");
    const std::string destination = makeFolder("secret-out");
    SellwickRequest request({zip});
    request.start();
    // The analysis reads names only; the passphrase is asked while extracting.
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    // Typed into the passphrase sheet that appears only after the destination is chosen; button 0
    // then confirms it.
    ASSERT_TRUE(TestSupport::typeIntoSheet(request.window(), "s3cret"));
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(readFile(destination + "/docs/a.txt"), "alpha");
    EXPECT_EQ(readFile(destination + "/top.txt"), "top");
    EXPECT_EQ(request.controller->finishes, 1);
    expectCopiesGone(request);
}

TEST(Sellwick, APromptAfterAWrongPassphraseSaysItWasWrong)
{
    const std::string folder = makeFolder("wrong");
    writeFile(folder + "/src/secret.txt", "secret");
    const std::string zip = folder + "/aes.zip";
    // 7zz writes a zip with AES-256 encryption and a passphrase containing a space, which the
    // shell single quotes keep whole.
    ASSERT_TRUE(run("cd " + quoted(folder + "/src") + " && 7zz a -bd -tzip -mem=AES256 -p'correct horse' "
                    + quoted(zip) + " secret.txt"));
    const std::string destination = makeFolder("wrong-out");
    SellwickRequest request({zip});
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    // Types key by key into the focused field of a new prompt and clicks OK;
    // the prompt's message.
    auto answer = [&](const std::string& text) {
        std::string message;
        // An inner lambda returning void is needed because gtest's ASSERT macros return from the
        // enclosing function and only compile in void functions; this outer lambda returns a
        // string.
        [&] {
            // Waits for a sheet whose line edit is empty and focused. The previous prompt's field
            // already holds text, so this only matches a fresh prompt, not the one just answered.
            ASSERT_TRUE(TestSupport::waitUntil([&] {
                auto sheet = request.window()->attachedSheet();
                auto* field = sheet ? sheet->widget()->findChild<QLineEdit*>() : nullptr;
                return field && field->text().isEmpty() && QApplication::focusWidget() == field;
            }));
            auto sheet = request.window()->attachedSheet();
            message = messageOf(sheet);
            // keyClicks sends real key events to the focused field, as a user typing would.
            QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
            ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
            // Waits until the attached sheet is a different one, so the next call cannot mistake
            // the old prompt for a new one.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return request.window()->attachedSheet() != sheet; }));
        }();
        return message;
    };
    // The first prompt carries the plain hint; after "wrong" is rejected, the second prompt
    // carries the wrong-passphrase hint and the correct answer lets extraction finish.
    EXPECT_EQ(answer("wrong"), Foundation::localizedString("ALERT_MESSAGE_ENTER_PASSPHRASE_HINT"));
    EXPECT_EQ(answer("correct horse"), Foundation::localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(readFile(destination + "/secret.txt"), "secret");
}

TEST(Sellwick, AFileThatIsNoArchiveShowsTheFailureAndStillCompletes)
{
    // writeFile returns the path it wrote, here a text file given a .zip name.
    const std::string notes = writeFile(makeFolder("broken") + "/notes.zip", "this is not an archive at all");
    SellwickRequest request({notes});
    request.start();
    // The failure shows before any open panel, since the file cannot be analyzed.
    auto sheet = TestSupport::waitForSheet(request.window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(messageOf(sheet), Foundation::localizedString("ALERT_MESSAGE_ANAYLYZING_FAILED"));
    TestSupport::drainEvents();
    // After draining events no exit code has been recorded: the request stays open while the alert
    // is up.
    EXPECT_TRUE(request.exitCodes.empty());
    // Only dismissing the alert with button 0 lets the request end.
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    expectCopiesGone(request);
}

TEST(Sellwick, AnExistingFileAsksAndIsReplacedOrKeptAsAnswered)
{
    struct Case {
        int button;
        std::string expected;
    };
    // Skip keeps the old file; Replace writes the archive's.
    for (const Case& c : {Case{0, "old"}, Case{2, "top"}}) {
        const std::string folder = makeFolder("conflict" + std::to_string(c.button));
        const std::string zip = makeZip(folder);
        const std::string destination = makeFolder("conflict-out" + std::to_string(c.button));
        // A file already at top.txt in the destination is what raises the conflict question.
        writeFile(destination + "/top.txt", "old");
        SellwickRequest request({zip});
        request.start();
        ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
        auto sheet = TestSupport::waitForSheet(request.window());
        ASSERT_TRUE(sheet);
        EXPECT_EQ(messageOf(sheet),
                  Foundation::format(Foundation::localizedString("UNARCHIVING_ALERT_FILE_CONFLICT_EXITS"), {"top.txt"}));
        ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), c.button));
        ASSERT_TRUE(request.waitForEnd());
        EXPECT_EQ(readFile(destination + "/top.txt"), c.expected);
        // docs/a.txt does not clash, so it is extracted whichever answer is given.
        EXPECT_EQ(readFile(destination + "/docs/a.txt"), "alpha");
        EXPECT_EQ(request.controller->finishes, 1);
    }
}

TEST(Sellwick, ACancelledPassphraseEndsInTheFailureAlert)
{
    const std::string folder = makeFolder("stop");
    const std::string zip = makeZip(folder, "pw");
    const std::string destination = makeFolder("stop-out");
    SellwickRequest request({zip});
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    // The passphrase prompt is cancelled: the engine goes on without one and fails.
    ASSERT_TRUE(TestSupport::waitForSheet(request.window()));
    // Button 1 cancels the passphrase prompt.
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 1));
    // The next sheet is the failure alert, reached because extraction went on without a
    // passphrase.
    auto sheet = TestSupport::waitForSheet(request.window());
    ASSERT_TRUE(sheet);
    // A failure other than a cancellation shows the analysis-failed message too.
    EXPECT_EQ(messageOf(sheet), Foundation::localizedString("ALERT_MESSAGE_ANAYLYZING_FAILED"));
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    // Nothing from the archive reached the destination.
    EXPECT_FALSE(fs::exists(destination + "/docs/a.txt"));
}

TEST(Sellwick, CancellingTheProgressEndsTheExtractionWithoutAnAlert)
{
    const std::string folder = makeFolder("progress");
    const std::string zip = makeZip(folder);
    const std::string destination = makeFolder("progress-out");
    // The old top.txt makes extraction stop at the conflict question, giving a moment when the
    // progress cancel can be clicked.
    writeFile(destination + "/top.txt", "old");
    SellwickRequest request({zip});
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    // Held at the conflict question: the cancel reaches the task first.
    ASSERT_TRUE(TestSupport::waitForSheet(request.window()));
    // The progress cancel is clicked while the conflict sheet is still up.
    request.controller->progressVC()->cancelButton()->performClick();
    // Answering Skip afterwards must not restart work: the request ends with no alert left
    // attached and the old file untouched.
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    EXPECT_FALSE(request.window()->attachedSheet());
    EXPECT_EQ(readFile(destination + "/top.txt"), "old");
    expectCopiesGone(request);
}

// A tar whose one entry name is the ISO Latin 1 bytes of "café.txt".
std::string makeLatin1Tar(const std::string& folder)
{
    const std::string tar = folder + "/latin.tar";
    const std::string script = "import tarfile, io\n"
                               "t = tarfile.open('" + tar + "', 'w', format=tarfile.USTAR_FORMAT, encoding='iso-8859-1')\n"
                               "data = b'latin'\n"
                               "info = tarfile.TarInfo('caf\\u00e9.txt'); info.size = len(data)\n"
                               "t.addfile(info, io.BytesIO(data)); t.close()\n";
    writeFile(folder + "/make.py", script);
    EXPECT_TRUE(run("python3 " + quoted(folder + "/make.py")));
    return tar;
}

// Sets the shared fallback encoding for one test and puts back what was
// stored before (or its absence), so later tests see the settings untouched.
class FallbackEncodingScope {
public:
    // The stored string is captured before the new encoding is written, so the destructor can put
    // back exactly what was there.
    explicit FallbackEncodingScope(Foundation::StringEncoding encoding)
        : saved_(Vantel::shared()->stringForKey(Vantel::kFallbackEncodingKey))
    {
        Vantel::SharedSettings().setFallbackEncoding(encoding);
    }
    ~FallbackEncodingScope()
    {
        // An empty saved_ means the key was absent, so it is removed rather than set to some
        // value.
        if (saved_)
            Vantel::shared()->setValue(*saved_, Vantel::kFallbackEncodingKey);
        else
            Vantel::shared()->removeObjectForKey(Vantel::kFallbackEncodingKey);
    }
    // Copying is disabled so the restore runs once, from the single scope that did the change.
    FallbackEncodingScope(const FallbackEncodingScope&) = delete;
    FallbackEncodingScope& operator=(const FallbackEncodingScope&) = delete;

private:
    // Holds the raw stored string, or nothing when the key was unset before the scope began.
    std::optional<std::string> saved_;
};

TEST(Sellwick, AFallbackEncodingAnswersWithoutASheet)
{
    // Lives until the end of the test, so the Latin-1 fallback covers both analysis and
    // extraction.
    const FallbackEncodingScope fallback(Foundation::Encoding::ISOLatin1);
    const std::string folder = makeFolder("latin");
    const std::string tar = makeLatin1Tar(folder);
    const std::string destination = makeFolder("latin-out");
    SellwickRequest request({tar});
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    ASSERT_TRUE(request.waitForEnd());
    // The Latin-1 name is decoded with the fallback and written to disk as the UTF-8 spelling of
    // café.txt.
    EXPECT_EQ(readFile(destination + "/caf\xc3\xa9.txt"), "latin");
    // No encoding selection window was kept, showing the fallback answered without a sheet.
    EXPECT_FALSE(request.controller->retainedWindowController());
}

TEST(Sellwick, WithoutAFallbackTheEncodingSheetDecides)
{
    const std::string folder = makeFolder("sheet");
    const std::string tar = makeLatin1Tar(folder);
    const std::string destination = makeFolder("sheet-out");
    SellwickRequest request({tar});
    request.start();
    // Without a fallback, the encoding sheet comes during analysis, before the open panel.
    ASSERT_TRUE(TestSupport::waitForSheet(request.window()));
    auto selection = std::dynamic_pointer_cast<Tiberly::EncodingSelectionController>(
        request.controller->retainedWindowController());
    ASSERT_TRUE(selection);
    // The sheet is given the undecoded name bytes, with the single Latin-1 byte for é.
    EXPECT_EQ(selection->sampleBytes(), "caf\xe9.txt");
    const auto& encodings = selection->encodings();
    const auto latin1 = std::find(encodings.begin(), encodings.end(), Foundation::Encoding::ISOLatin1);
    ASSERT_NE(latin1, encodings.end());
    // The pop-up is driven by index, so its items must follow the order of encodings().
    selection->encodingPopUp()->selectItemAtIndex(static_cast<int>(latin1 - encodings.begin()));
    selection->okButton()->performClick();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    ASSERT_TRUE(request.waitForEnd());
    // The selection controller is released once the request ends.
    EXPECT_FALSE(request.controller->retainedWindowController());
    // The extraction decodes with the encoding the analysis was answered with.
    EXPECT_EQ(readFile(destination + "/caf\xc3\xa9.txt"), "latin");
}

// A zip of one file, name.txt holding the given text.
std::string makeSmallZip(const std::string& folder, const std::string& name, const std::string& text)
{
    // Each zip gets its own source folder, so several small zips built in one folder never share
    // sources.
    writeFile(folder + "/src-" + name + "/" + name + ".txt", text);
    const std::string zip = folder + "/" + name + ".zip";
    // Only name.txt is stored, at the top of the archive, with no folder around it.
    EXPECT_TRUE(run("cd " + quoted(folder + "/src-" + name) + " && zip -q " + quoted(zip) + " " + name + ".txt"));
    return zip;
}

// A 7z of big.bin (incompressible) in volumes of 4 KiB: vol.7z.001, .002, …
std::vector<std::string> make7zVolumes(const std::string& folder)
{
    // Random bytes do not compress, and -mx=0 stores without compression. The 10000 bytes plus
    // headers therefore need three 4 KiB volumes (10000 / 4096 is about 2.4).
    writeFile(folder + "/src-vol/big.bin", output("head -c 10000 /dev/urandom"));
    EXPECT_TRUE(run("cd " + quoted(folder + "/src-vol") + " && 7zz a -mx=0 -v4k " + quoted(folder + "/vol.7z") + " big.bin"));
    std::vector<std::string> volumes;
    for (const char* suffix : {".001", ".002", ".003"}) {
        volumes.push_back(folder + "/vol.7z" + suffix);
        // Each volume is checked on its own and the path is printed, so a missing one is named in
        // the failure.
        EXPECT_TRUE(fs::exists(volumes.back())) << volumes.back();
    }
    return volumes;
}

TEST(Sellwick, SeveralSharedArchivesAreExtractedOneAfterAnotherEachIntoAFolderOfItsOwn)
{
    const std::string folder = makeFolder("several");
    const std::string one = makeSmallZip(folder, "one", "first");
    const std::string two = makeSmallZip(folder, "two", "second");
    const auto volumes = make7zVolumes(folder);
    const std::string big = readFile(folder + "/src-vol/big.bin");
    struct Case {
        std::string name;
        std::vector<std::string> items;
        std::vector<std::string> extracted; // files the destination gets
    };
    // Each zip is extracted into a folder named after it, one.txt inside one/. A lone volume set
    // puts big.bin straight into the destination, but mixed with the zips it gets its own vol/
    // folder. Volume order in the request does not matter.
    const Case cases[] = {
        {"two-zips", {one, two}, {"one/", "one/one.txt", "two/", "two/two.txt"}},
        {"shuffled-volumes", {volumes[2], volumes[0], volumes[1]}, {"big.bin"}},
        {"mix", {volumes[1], one, volumes[2], two, volumes[0]},
         {"one/", "one/one.txt", "two/", "two/two.txt", "vol/", "vol/big.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string destination = makeFolder("several-out-" + c.name);
        SellwickRequest request(c.items);
        request.start();
        // One folder is asked for, once.
        ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
        ASSERT_TRUE(request.waitForEnd());
        EXPECT_EQ(request.controller->finishes, 1);
        // A single exit code for the whole request, not one per archive.
        EXPECT_EQ(request.exitCodes, std::vector<int>{0});
        EXPECT_EQ(listTree(destination), c.extracted);
        if (fs::exists(destination + "/one/one.txt")) {
            EXPECT_EQ(readFile(destination + "/one/one.txt"), "first");
        }
        for (const char* path : {"/big.bin", "/vol/big.bin"})
            if (fs::exists(destination + path)) {
                // EXPECT_TRUE on == avoids printing 10000 random bytes when the contents differ.
                EXPECT_TRUE(readFile(destination + path) == big);
            }
        expectCopiesGone(request);
    }
}

TEST(Sellwick, ArchivesWhoseFilesClashNeverMeetAndAFolderOfTheUsersStays)
{
    const std::string folder = makeFolder("clash");
    std::vector<std::string> zips;
    for (const char* name : {"a", "b"}) {
        writeFile(folder + "/src-" + name + "/same.txt", std::string("from ") + name);
        const std::string zip = folder + "/" + name + ".zip";
        EXPECT_TRUE(run("cd " + quoted(folder + "/src-" + name) + " && zip -q " + quoted(zip) + " same.txt"));
        zips.push_back(zip);
    }
    const std::string destination = makeFolder("clash-out");
    // The user's own b/ folder is already in the destination. The second archive's folder must
    // take another name instead of merging into it.
    writeFile(destination + "/b/mine.txt", "the user's");
    SellwickRequest request(zips);
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    // No conflict is asked: nothing is in the way.
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    // The b archive lands in "b 2", and a's and b's same.txt never meet because each archive has
    // its own folder.
    EXPECT_EQ(listTree(destination),
              (std::vector<std::string>{"a/", "a/same.txt", "b 2/", "b 2/same.txt", "b/", "b/mine.txt"}));
    EXPECT_EQ(readFile(destination + "/a/same.txt"), "from a");
    EXPECT_EQ(readFile(destination + "/b 2/same.txt"), "from b");
    EXPECT_EQ(readFile(destination + "/b/mine.txt"), "the user's");
}

// An archive that already keeps everything in one folder gets no second one
// around it: that folder is its own, renamed like any other when taken.
TEST(Sellwick, AmongSeveralArchivesOneWhoseEntriesShareATopFolderIsNotNestedTwice)
{
    const std::string folder = makeFolder("top-folders");
    // docs.zip has two top-level entries, docs/ and top.txt, so it is wrapped in a docs/ folder,
    // giving docs/docs/.
    const std::string docs = makeZip(folder);
    writeFile(folder + "/src-b/b/bee.txt", "bee");
    writeFile(folder + "/src-p/photos/p1.txt", "one");
    writeFile(folder + "/src-p/photos/sub/p2.txt", "two");
    // An empty folder, so e.tar's single top entry is a folder holding nothing.
    std::filesystem::create_directories(folder + "/src-e/empty");
    ASSERT_TRUE(run("tar -czf " + quoted(folder + "/b.tar.gz") + " -C " + quoted(folder + "/src-b") + " b"));
    ASSERT_TRUE(run("cd " + quoted(folder + "/src-p") + " && 7zz a -bd " + quoted(folder + "/pics.7z") + " photos"));
    ASSERT_TRUE(run("tar -cf " + quoted(folder + "/e.tar") + " -C " + quoted(folder + "/src-e") + " empty"));
    const std::string destination = makeFolder("top-folders-out");
    // A user folder named photos forces pics.7z's own photos folder to be renamed "photos 2", as
    // any other folder would be.
    writeFile(destination + "/photos/mine.txt", "the user's");
    SellwickRequest request({docs, folder + "/b.tar.gz", folder + "/pics.7z", folder + "/e.tar"});
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.exitCodes, std::vector<int>{0});
    EXPECT_EQ(listTree(destination),
              (std::vector<std::string>{"b/", "b/bee.txt", "docs/", "docs/docs/", "docs/docs/a.txt", "docs/docs/b.txt",
                                        "docs/top.txt", "empty/", "photos 2/", "photos 2/p1.txt", "photos 2/sub/", "photos 2/sub/p2.txt",
                                        "photos/", "photos/mine.txt"}));
    EXPECT_EQ(readFile(destination + "/b/bee.txt"), "bee");
    EXPECT_EQ(readFile(destination + "/photos 2/sub/p2.txt"), "two");
    EXPECT_EQ(readFile(destination + "/photos/mine.txt"), "the user's");
    expectCopiesGone(request);

    // Alone, the archive's folder lands in the chosen folder as it is.
    const std::string alone = makeFolder("top-folder-alone-out");
    SellwickRequest single({folder + "/b.tar.gz"});
    single.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(single.window(), {alone}));
    ASSERT_TRUE(single.waitForEnd());
    // Alone, b.tar.gz's folder b/ is placed directly in the chosen folder with nothing around it.
    EXPECT_EQ(listTree(alone), (std::vector<std::string>{"b/", "b/bee.txt"}));
}

// The file manager passes only the volume clicked; its siblings are read
// where they lie.
TEST(Sellwick, OneVolumeGivenAloneExtractsItsWholeSet)
{
    const std::string folder = makeFolder("one-volume");
    const auto volumes = make7zVolumes(folder);
    const std::string big = readFile(folder + "/src-vol/big.bin");
    // zip -s 64k splits about 160000 bytes into segments, so split.z01, split.z02 and split.zip
    // all exist. Only split.zip is passed below.
    EXPECT_TRUE(run("cd " + quoted(folder + "/src-vol") + " && head -c 150000 /dev/urandom > more.bin && zip -q -s 64k "
                    + quoted(folder + "/split.zip") + " big.bin more.bin"));
    const std::string more = readFile(folder + "/src-vol/more.bin");
    ASSERT_TRUE(fs::exists(folder + "/split.z02"));
    struct Case {
        std::string given;
        std::vector<std::string> extracted;
    } cases[] = {
        {volumes[1], {"big.bin"}},
        {volumes[0], {"big.bin"}},
        {folder + "/split.zip", {"big.bin", "more.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // The case's index in the array gives each case its own output folder.
        const std::string destination = makeFolder("one-volume-out" + std::to_string(&c - cases));
        SellwickRequest request({c.given});
        request.start();
        ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
        ASSERT_TRUE(request.waitForEnd());
        EXPECT_EQ(request.exitCodes, std::vector<int>{0});
        EXPECT_EQ(listTree(destination), c.extracted);
        EXPECT_TRUE(readFile(destination + "/big.bin") == big);
        if (c.extracted.size() > 1) {
            EXPECT_TRUE(readFile(destination + "/more.bin") == more);
        }
        // Only the clicked volume is copied; its siblings are read from their own folder.
        EXPECT_EQ(request.controller->urlsToLoad().size(), 1u);
        expectCopiesGone(request);
        // The original volumes stay in place after extraction.
        for (const auto& volume : volumes)
            EXPECT_TRUE(fs::exists(volume)) << volume;
    }
}

TEST(Sellwick, AnArchiveThatFailsAmongSeveralIsReportedAndTheOthersStillExtracted)
{
    const std::string folder = makeFolder("one-broken");
    const std::string one = makeSmallZip(folder, "one", "first");
    const std::string broken = writeFile(folder + "/broken.zip", "this is not an archive at all");
    const std::string two = makeSmallZip(folder, "two", "second");
    const std::string destination = makeFolder("one-broken-out");
    SellwickRequest request({one, broken, two});
    request.start();
    ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
    auto sheet = TestSupport::waitForSheet(request.window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(messageOf(sheet), Foundation::localizedString("ALERT_MESSAGE_ANAYLYZING_FAILED"));
    // The failed archive's alert holds the request open, so no exit code yet.
    EXPECT_TRUE(request.exitCodes.empty());
    ASSERT_TRUE(TestSupport::pressSheetButton(request.window(), 0));
    ASSERT_TRUE(request.waitForEnd());
    EXPECT_EQ(request.controller->finishes, 1);
    // The broken file leaves no folder behind, while one and two are still extracted each into its
    // own.
    EXPECT_EQ(listTree(destination), (std::vector<std::string>{"one/", "one/one.txt", "two/", "two/two.txt"}));
    EXPECT_EQ(readFile(destination + "/one/one.txt"), "first");
    EXPECT_EQ(readFile(destination + "/two/two.txt"), "second");
    expectCopiesGone(request);
}

// Zips whose one entry name is the text in a legacy encoding, without the
// UTF-8 flag, as DOS and Windows archivers write them: written under an ASCII
// stand-in of the same length, whose bytes are then replaced.
std::vector<std::string> makeLegacyNameZips(const std::string& folder,
                                            const std::vector<std::pair<std::string, std::string>>& names)
{
    // For each text and codec pair from the command line, the script writes an entry under a name
    // of N bytes as long as the encoded text. As an ASCII name it is stored without the UTF-8
    // flag. Then it swaps those bytes for the encoded ones. The same length keeps every offset in
    // the file valid.
    std::string script = "import zipfile, sys\n"
                         "folder = sys.argv[1]\n"
                         "for i, (text, codec) in enumerate(zip(sys.argv[2::2], sys.argv[3::2])):\n"
                         "    raw = text.encode(codec)\n"
                         "    stand_in = b'N' * len(raw)\n"
                         "    path = '%s/legacy%d.zip' % (folder, i)\n"
                         "    with zipfile.ZipFile(path, 'w') as z:\n"
                         "        z.writestr(stand_in.decode('ascii'), 'legacy')\n"
                         "    data = open(path, 'rb').read()\n"
                         "    assert data.count(stand_in) == 2\n"
                         "    open(path, 'wb').write(data.replace(stand_in, raw))\n";
    writeFile(folder + "/legacy.py", script);
    std::string command = "python3 " + quoted(folder + "/legacy.py") + " " + quoted(folder);
    // The codec follows its text as the next argument; the script reads them as pairs from argv 2
    // onward.
    for (const auto& [text, codec] : names)
        command += " " + quoted(text) + " " + codec;
    EXPECT_TRUE(run(command));
    std::vector<std::string> zips;
    // The paths follow the script's naming, legacy0.zip upward in the order of names.
    for (size_t i = 0; i < names.size(); ++i)
        zips.push_back(folder + "/legacy" + std::to_string(i) + ".zip");
    return zips;
}

TEST(Sellwick, TheEncodingSheetOffersTheEncodingThatReadsALegacyZipNameRight)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"会議資料_2024年度.txt", "shift_jis"}, {"Übersicht Bücher.txt", "cp437"}, {"Café résumé.txt", "cp1252"},
        {"项目计划书.txt", "gbk"},              {"Отчёт за год.txt", "koi8_r"},
    };
    const std::string folder = makeFolder("legacy");
    const auto zips = makeLegacyNameZips(folder, names);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].second);
        const std::string destination = makeFolder("legacy-out" + std::to_string(i));
        SellwickRequest request({zips[i]});
        request.start();
        ASSERT_TRUE(TestSupport::waitForSheet(request.window()));
        auto selection = std::dynamic_pointer_cast<Tiberly::EncodingSelectionController>(
            request.controller->retainedWindowController());
        ASSERT_TRUE(selection);
        // The preview already shows the original text, so the encoding offered first decodes the
        // name correctly.
        EXPECT_EQ(selection->previewLabel()->stringValue(), names[i].first);
        // The user only confirms what is offered.
        click(selection->okButton()->widget());
        ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
        ASSERT_TRUE(request.waitForEnd());
        // The file is written under the same name the preview showed.
        EXPECT_EQ(readFile(destination + "/" + names[i].first), "legacy");
    }
}

TEST(Sellwick, LegacyZipNamesAreOfferedInTheEncodingThatReadsThemAllAndExtractSo)
{
    // Sets this encoding value for the test and restores the previous setting afterward; the
    // encoding sheet is still expected for each zip below.
    const FallbackEncodingScope fallback(0);
    for (const auto& zip : TestSupport::legacyNameZips()) {
        SCOPED_TRACE(zip.codec);
        const std::string folder = makeFolder("legacy-set-" + zip.codec);
        const std::string path = TestSupport::writeLegacyNameZip(zip, folder);
        // An empty path would mean the zip could not be written for this codec.
        ASSERT_FALSE(path.empty());
        const std::string destination = makeFolder("legacy-set-out-" + zip.codec);
        SellwickRequest request({path});
        request.start();
        ASSERT_TRUE(TestSupport::waitForSheet(request.window()));
        auto selection = std::dynamic_pointer_cast<Tiberly::EncodingSelectionController>(
            request.controller->retainedWindowController());
        ASSERT_TRUE(selection);
        // Only the offered encoding is confirmed; it must read every name in the zip.
        click(selection->okButton()->widget());
        ASSERT_TRUE(TestSupport::acceptOpenPanel(request.window(), {destination}));
        ASSERT_TRUE(request.waitForEnd());
        std::vector<std::string> written;
        // Only regular files are compared, so folders that the names create do not appear in the
        // list.
        for (const auto& entry : fs::recursive_directory_iterator(destination))
            if (entry.is_regular_file())
                written.push_back(fs::relative(entry.path(), destination).string());
        std::sort(written.begin(), written.end());
        auto expected = zip.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        for (const auto& name : zip.names)
            EXPECT_EQ(readFile(destination + "/" + name), name);
    }
}

} // namespace
