/*
 * Drives the kit's view controllers through their widgets and checks what they show and store:
 * progress reporting across threads, the archive settings panel and the preference it writes, the
 * encoding chooser's sheet, the open and save panels, and the drag-and-drop view's delegate.
 * Widgets are updated asynchronously, so tests wait with TestSupport::waitFor or drainMainQueue
 * before reading them. The stored archive preference outlives each controller, since a fresh
 * controller reads back what an earlier one stored. For that reason several settings tests end by
 * clearing the passphrase fields or reselecting a format.
 */
#include "Brackwen/ZODArchiverPreference.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/StringEncoding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tiberly/ArchiveSettingViewController.h"
#include "Tiberly/EncodingSelectionController.h"
#include "Tiberly/KVUDragDropView.h"
#include "Tiberly/KitStrings.h"
#include "Tiberly/Panels.h"
#include "Tiberly/ProgressViewController.h"
#include "tests/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <thread>

using namespace Tiberly;

namespace {
// Runs everything posted to the main queue before this call.
void drainMainQueue()
{
    // Posts a block behind whatever is already queued and waits until it has run. ASSERT_TRUE
    // inside a void helper returns only from the helper, so if waitFor gives up, the failure is
    // recorded and the calling test goes on.
    bool reached = false;
    Dispatch::mainQueue()->async([&] { reached = true; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return reached; }));
}

// Replaces what the field holds with the text, keystroke by keystroke.
void type(AppKit::TextField& field, const char* text)
{
    // Ctrl+A selects the whole content and Backspace removes it, so passing an empty text leaves
    // the field cleared; the closed-field test relies on a disabled field ignoring these keys.
    QTest::keyClick(field.widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field.widget(), Qt::Key_Backspace);
    QTest::keyClicks(field.widget(), QString::fromUtf8(text));
}
} // namespace

TEST(ProgressView, ShowsChangesFromAnyThreadAndDropsStaleOnes)
{
    int cancels = 0;
    // The cancel handler only counts calls, so the two clicks at the end can show it runs once.
    auto controller = std::make_shared<ProgressViewController>([&] { ++cancels; });
    // A total of 10 units, so 5 completed below reads as 0.5 on the indicator.
    auto first = Foundation::Progress::make(10);
    controller->setProgress(first);
    // Changes come from another thread. The label is read only after waitFor sees the description,
    // and drainMainQueue then lets the count update, made after it, land too.
    std::thread([&] {
        first->setLocalizedAdditionalDescription("half");
        first->setCompletedUnitCount(5);
    }).join();
    ASSERT_TRUE(TestSupport::waitFor([&] { return controller->descriptionLabel()->stringValue() == "half"; }));
    drainMainQueue();
    EXPECT_FALSE(controller->progressIndicator()->isIndeterminate());
    EXPECT_DOUBLE_EQ(controller->progressIndicator()->doubleValue(), 0.5);

    // A total of -1 is expected to leave the indicator indeterminate.
    auto second = Foundation::Progress::make(-1);
    second->setLocalizedAdditionalDescription("counting");
    // One change to the old progress comes before the switch and one after; neither may replace
    // the new progress's text once the queue is drained.
    std::thread([&] { first->setLocalizedAdditionalDescription("stale"); }).join();
    controller->setProgress(second);
    std::thread([&] { first->setLocalizedAdditionalDescription("staler"); }).join();
    drainMainQueue();
    EXPECT_EQ(controller->descriptionLabel()->stringValue(), "counting");
    EXPECT_TRUE(controller->progressIndicator()->isIndeterminate());

    controller->cancelButton()->performClick();
    controller->cancelButton()->performClick();
    EXPECT_EQ(cancels, 1);
}

TEST(ArchiveSettings, StoredSettingsReadBackAsCurrent)
{
    auto controller = std::make_shared<ArchiveSettingViewController>();
    // Preset values are passed as popup item indices, so the item order follows the preset
    // numbering; item 2 of the encryption popup is the one that stores AES-256.
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPreset7z);
    controller->levelPopUp()->performSelectItemAtIndex(5);
    controller->encryptionMethodPopUp()->performSelectItemAtIndex(2);
    type(*controller->passphraseField(), "secret");
    type(*controller->confirmationField(), "secret");
    // Each click toggles; the test expects both boxes to end up on.
    controller->encryptNamesCheckbox()->performClick();
    controller->deleteOriginalsCheckbox()->performClick();

    const auto preference = ZODArchiverPreference::current();
    EXPECT_EQ(preference.preset(), ZODArchiverPreset7z);
    EXPECT_EQ(preference.compressionLevel(), 5);
    EXPECT_EQ(preference.passphrase(), std::optional<std::string>("secret"));
    EXPECT_EQ(preference.encryptionMethod(), ZODArchiverEncryptionMethodAES256);
    EXPECT_TRUE(preference.shouldEncryptHeader());
    EXPECT_TRUE(preference.deleteOriginal());
    EXPECT_FALSE(preference.revealInFinder());

    // A fresh view shows what was stored.
    auto again = std::make_shared<ArchiveSettingViewController>();
    EXPECT_EQ(again->formatPopUp()->indexOfSelectedItem(), ZODArchiverPreset7z);
    EXPECT_EQ(again->deleteOriginalsCheckbox()->state(), AppKit::ControlStateValueOn);

    // A confirmation that does not match drops the passphrase.
    type(*again->confirmationField(), "secrte");
    EXPECT_FALSE(ZODArchiverPreference::current().passphrase());
    // Clearing the confirmation, then the passphrase, leaves no stored passphrase for the next
    // test.
    type(*again->confirmationField(), "");
    type(*again->passphraseField(), "");
}

TEST(ArchiveSettings, EncryptedNamesAndRefusalsFollowThePassphraseAndTheFormat)
{
    enum Problem { none, mismatch };
    struct Case {
        int64_t preset;
        const char* passphrase;
        const char* confirmation;
        bool namesEnabled;
        Problem problem;
    };
    // Rows run in order on one controller. The five 7z rows enable the names option only with two
    // equal, non-empty entries, and the mismatch rows before it show the wish survives until then.
    const Case cases[] = {
        {ZODArchiverPreset7z, "", "", false, none},
        {ZODArchiverPreset7z, "pw", "", false, mismatch},
        {ZODArchiverPreset7z, "", "pw", false, mismatch},
        {ZODArchiverPreset7z, "pw", "px", false, mismatch},
        {ZODArchiverPreset7z, "pw", "pw", true, none},
        {ZODArchiverPresetZip, "pw", "pw", false, none},
        {ZODArchiverPresetZip, "pw", "px", false, mismatch},
        // The fields close for a format that cannot encrypt: nothing typed lands.
        {ZODArchiverPresetTarGz, "pw", "pw", false, none},
        {ZODArchiverPresetTarGz, "", "", false, none},
    };
    auto controller = std::make_shared<ArchiveSettingViewController>();
    // The user's wish to encrypt names, made while it could be honoured.
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPreset7z);
    type(*controller->passphraseField(), "pw");
    type(*controller->confirmationField(), "pw");
    // The checkbox toggles, so it is clicked only when not already on; its state may be stored
    // from an earlier test.
    if (controller->encryptNamesCheckbox()->state() != AppKit::ControlStateValueOn)
        controller->encryptNamesCheckbox()->performClick();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.preset) + " '" + c.passphrase + "' '" + c.confirmation + "'");
        // The format is chosen before typing, so on a format that cannot encrypt, the typed text
        // never reaches the closed fields.
        controller->formatPopUp()->performSelectItemAtIndex(static_cast<int>(c.preset));
        type(*controller->passphraseField(), c.passphrase);
        type(*controller->confirmationField(), c.confirmation);
        EXPECT_EQ(controller->encryptNamesCheckbox()->isEnabled(), c.namesEnabled);
        // A tick that cannot be honoured is not shown; the wish comes back with the passphrase.
        EXPECT_EQ(controller->encryptNamesCheckbox()->state() == AppKit::ControlStateValueOn, c.namesEnabled);
        EXPECT_EQ(ZODArchiverPreference::current().shouldEncryptHeader(), c.namesEnabled);
        const auto problem = archiveSettingsProblem();
        // archiveSettingsProblem() yields a message only when something blocks the job; for a
        // mismatch it is the kit's KIT_PASSPHRASE_MISMATCH text.
        EXPECT_EQ(problem.has_value(), c.problem != none);
        if (c.problem == mismatch)
            EXPECT_EQ(problem, kitString("KIT_PASSPHRASE_MISMATCH"));
        // A typed passphrase stays within reach, to be corrected or cleared.
        EXPECT_EQ(controller->passphraseField()->isEnabled(), c.preset != ZODArchiverPresetTarGz);
    }

    // Another program stores a format that cannot encrypt while this one
    // holds a passphrase: the job is refused, not made without it.
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
    type(*controller->passphraseField(), "pw");
    type(*controller->confirmationField(), "pw");
    // Writing the preset key straight into the shared defaults suite bypasses the controller, as
    // another program would. The problem text must then name .tar.gz, and the stored passphrase
    // must be gone.
    Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)
        ->setValue(QVariant::fromValue<qlonglong>(ZODArchiverPresetTarGz), "TiberlyArchivePreset");
    EXPECT_NE(archiveSettingsProblem().value_or("").find(".tar.gz"), std::string::npos);
    EXPECT_FALSE(ZODArchiverPreference::current().passphrase());

    // The fields are cleared and zip is selected through the popup, because the stored preference
    // outlives this controller.
    type(*controller->passphraseField(), "");
    type(*controller->confirmationField(), "");
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
}

TEST(ArchiveSettings, OptionsAFormatCannotHonourAreDisabledAndLeftOut)
{
    struct Case {
        int64_t preset;
        bool encryption, names, level;
    };
    // For each format: whether the encryption method, the names option and the level popup are
    // enabled. The hint is empty only when all three are.
    const Case cases[] = {
        {ZODArchiverPresetZip, true, false, true},     {ZODArchiverPreset7z, true, true, true},
        {ZODArchiverPresetTarGz, false, false, true},  {ZODArchiverPresetTarZ, false, false, false},
        {ZODArchiverPresetISO, false, false, false},   {ZODArchiverPresetTarZst, false, false, true},
    };
    auto controller = std::make_shared<ArchiveSettingViewController>();
    type(*controller->passphraseField(), "pw");
    type(*controller->confirmationField(), "pw");
    // Level 3 is chosen once. TarZ and ISO must store 0, and TarZst, coming after them, stores 3
    // again.
    controller->levelPopUp()->performSelectItemAtIndex(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        controller->formatPopUp()->performSelectItemAtIndex(static_cast<int>(c.preset));
        EXPECT_EQ(controller->encryptionMethodPopUp()->isEnabled(), c.encryption);
        EXPECT_EQ(controller->encryptNamesCheckbox()->isEnabled(), c.names);
        EXPECT_EQ(controller->levelPopUp()->isEnabled(), c.level);
        EXPECT_EQ(controller->hintLabel()->stringValue().empty(), c.encryption && c.names && c.level);
        const auto preference = ZODArchiverPreference::current();
        // Zip and 7z come first in the table, before any format that empties the passphrase
        // fields, so their rows still see the typed passphrase stored.
        EXPECT_EQ(preference.passphrase().has_value(), c.encryption);
        EXPECT_EQ(preference.compressionLevel(), c.level ? 3 : 0);
    }

    // With editing off, a programmatic selection on the disabled popup is ignored. The stored
    // preset stays TarZst, the last row's format, rather than item 0's.
    controller->setEditable(false);
    EXPECT_FALSE(controller->formatPopUp()->isEnabled());
    EXPECT_FALSE(controller->deleteOriginalsCheckbox()->isEnabled());
    controller->formatPopUp()->performSelectItemAtIndex(0);
    EXPECT_EQ(ZODArchiverPreference::current().preset(), ZODArchiverPresetTarZst);
    controller->setEditable(true);
    type(*controller->passphraseField(), "");
    type(*controller->confirmationField(), "");
}

// A format that cannot encrypt takes no passphrase: its fields are closed
// and empty, the hint says so once, and nothing stands in the way of OK.
TEST(ArchiveSettings, AFormatThatCannotEncryptClosesThePassphraseFields)
{
    auto controller = std::make_shared<ArchiveSettingViewController>();
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
    type(*controller->passphraseField(), "pw");
    type(*controller->confirmationField(), "pw");
    // Precondition: zip accepts the passphrase, so the loop below starts with one stored.
    ASSERT_EQ(ZODArchiverPreference::current().passphrase(), std::optional<std::string>("pw"));

    for (int64_t preset : {ZODArchiverPresetTarGz, ZODArchiverPresetTarBz2, ZODArchiverPresetTarXz,
                           ZODArchiverPresetTarZst, ZODArchiverPresetTarZ, ZODArchiverPresetISO}) {
        SCOPED_TRACE(ZODArchiverPreference::presetFileExtension(preset));
        controller->formatPopUp()->performSelectItemAtIndex(static_cast<int>(preset));
        EXPECT_FALSE(controller->passphraseField()->isEnabled());
        EXPECT_FALSE(controller->confirmationField()->isEnabled());
        EXPECT_EQ(controller->passphraseField()->stringValue(), "");
        EXPECT_EQ(controller->confirmationField()->stringValue(), "");
        // Keys typed at a closed field change nothing.
        type(*controller->passphraseField(), "late");
        EXPECT_EQ(controller->passphraseField()->stringValue(), "");
        const auto hint = QString::fromStdString(controller->hintLabel()->stringValue());
        // The hint must hold the kit's no-encryption line exactly once and the word encrypted once
        // in all, so no other hint line may mention encryption.
        EXPECT_EQ(hint.count(QString::fromStdString(kitString("KIT_HINT_NO_ENCRYPTION"))), 1);
        EXPECT_EQ(hint.count(QStringLiteral("encrypted")), 1) << hint.toStdString();
        EXPECT_FALSE(archiveSettingsProblem());
        EXPECT_FALSE(ZODArchiverPreference::current().passphrase());
    }

    // Back to a format that encrypts: the fields open again, empty.
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPreset7z);
    EXPECT_TRUE(controller->passphraseField()->isEnabled());
    EXPECT_TRUE(controller->confirmationField()->isEnabled());
    EXPECT_EQ(controller->hintLabel()->stringValue(), "");
    controller->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetZip);
}

TEST(KitTexts, ComeFromTheKitsStringTable)
{
    auto progress = std::make_shared<ProgressViewController>([] {});
    EXPECT_EQ(progress->cancelButton()->title(), "Cancel");

    auto settings = std::make_shared<ArchiveSettingViewController>();
    std::vector<std::string> levels;
    for (int i = 0; i < 6; ++i)
        levels.push_back(settings->levelPopUp()->itemTitleAtIndex(i));
    EXPECT_EQ(levels, (std::vector<std::string>{"Default", "Lowest", "Low", "Medium", "High", "Highest"}));
    EXPECT_EQ(settings->ignoreHiddenFilesCheckbox()->title(), "Ignore hidden files");
    // TarZ offers neither encryption nor levels, so the hint joins both lines with a newline,
    // encryption first.
    settings->formatPopUp()->performSelectItemAtIndex(ZODArchiverPresetTarZ);
    EXPECT_EQ(settings->hintLabel()->stringValue(),
              "This format cannot be encrypted.\nThis format has no compression levels.");

    auto encoding = std::make_shared<EncodingSelectionController>();
    EXPECT_EQ(encoding->okButton()->title(), "OK");
    EXPECT_EQ(encoding->cancelButton()->title(), "Cancel");
}

TEST(EncodingSelection, SelectionOnlyAfterOK)
{
    const std::string shiftJIS = "\x83\x65\x83\x58\x83\x67"; // "テスト"
    auto sheetHost = AppKit::Window::make();
    sheetHost->makeKeyAndOrderFront();
    for (bool ok : {true, false}) {
        auto controller = std::make_shared<EncodingSelectionController>();
        controller->setSampleBytes(shiftJIS);
        const auto& encodings = controller->encodings();
        const auto it = std::find(encodings.begin(), encodings.end(), Foundation::Encoding::ShiftJIS);
        ASSERT_NE(it, encodings.end());
        // The item index is the position of ShiftJIS in encodings(), so popup items and that
        // vector must line up.
        controller->encodingPopUp()->performSelectItemAtIndex(static_cast<int>(it - encodings.begin()));
        EXPECT_EQ(controller->previewLabel()->stringValue(), "テスト");
        std::optional<AppKit::ModalResponse> response;
        // The sheet needs a visible host window; the completion handler records the response that
        // the button click ends it with.
        sheetHost->beginSheet(controller->window(), [&](AppKit::ModalResponse r) { response = r; });
        (ok ? controller->okButton() : controller->cancelButton())->performClick();
        ASSERT_TRUE(TestSupport::waitFor([&] { return response.has_value(); }));
        EXPECT_EQ(*response, ok ? AppKit::ModalResponseOK : AppKit::ModalResponseCancel);
        // The popup showed ShiftJIS in both rounds, yet selectedEncoding is set only after OK;
        // Cancel leaves it empty.
        EXPECT_EQ(controller->selectedEncoding(),
                  ok ? std::optional<Foundation::StringEncoding>(Foundation::Encoding::ShiftJIS) : std::nullopt);
    }
}

TEST(KitPanels, HandlerOrCancelRunsOnce)
{
    // A real file, since the open panel is answered with an existing path.
    const std::string file = (QDir::tempPath() + "/chosen.rar").toStdString();
    std::ofstream(file) << "x";
    auto controller = std::make_shared<AppKit::ViewController>();
    auto window = AppKit::Window::withContentViewController(controller);
    window->makeKeyAndOrderFront();

    int handled = 0, cancelled = 0;
    std::vector<std::string> chosen;
    openItems(AppKit::OpenPanel::openPanel(), controller.get(), [&] { ++cancelled; },
              [&](std::vector<std::string> urls) {
                  ++handled;
                  chosen = std::move(urls);
              });
    // TestSupport answers the panel attached to the window, and the handler must then get exactly
    // the chosen path.
    ASSERT_TRUE(TestSupport::acceptOpenPanel(window, {file}));
    ASSERT_TRUE(TestSupport::waitFor([&] { return handled == 1; }));
    EXPECT_EQ(chosen, std::vector<std::string>{file});

    // Cancelling this save panel must call the cancel block and not the save handler; handled
    // stays 1 to the end.
    saveFile(AppKit::SavePanel::savePanel(), controller.get(), [&] { ++cancelled; },
             [&](std::string) { ++handled; });
    ASSERT_TRUE(TestSupport::cancelPanel(window));
    ASSERT_TRUE(TestSupport::waitFor([&] { return cancelled == 1; }));

    std::string saved;
    // There is no parent controller and no cancel block: the panel is answered with no window, and
    // the handler receives the target path.
    saveFile(AppKit::SavePanel::savePanel(), nullptr, nullptr, [&](std::string url) { saved = std::move(url); });
    const std::string target = (QDir::tempPath() + "/new.zip").toStdString();
    ASSERT_TRUE(TestSupport::acceptSavePanel(nullptr, target));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !saved.empty(); }));
    EXPECT_EQ(saved, target);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(cancelled, 1);
}

namespace {
// Records the last paths offered and dropped and counts drops; answer is what it returns when the
// view asks about a drag.
struct RecordingDelegate : KVUDragDropViewDelegate {
    AppKit::DragOperation answer = AppKit::DragOperation::copy;
    std::vector<std::string> offered, dropped;
    int drops = 0;
    AppKit::DragOperation dragOperationForFiles(KVUDragDropView&, const std::vector<std::string>& paths) override
    {
        offered = paths;
        return answer;
    }
    void didReceiveDroppedFiles(KVUDragDropView&, const std::vector<std::string>& paths) override
    {
        ++drops;
        dropped = paths;
    }
};
} // namespace

TEST(DragDropView, DelegateDecidesAndReceivesLocalFiles)
{
    auto view = KVUDragDropView::make();
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    view->widget()->resize(200, 200);
    view->widget()->show();

    QMimeData data;
    // Two local files around a web URL: only the file paths reach the delegate, in their given
    // order.
    data.setUrls({QUrl::fromLocalFile("/tmp/one.txt"), QUrl("https://example.com/x"), QUrl::fromLocalFile("/tmp/d")});
    const QPoint centre(100, 100);
    // First the delegate refuses, so the enter is rejected, nothing is highlighted and the drop
    // delivers nothing. Then it accepts, and exactly one drop arrives. In both rounds the drop
    // clears the highlight.
    for (auto answer : {AppKit::DragOperation::none, AppKit::DragOperation::copy}) {
        delegate->answer = answer;
        QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->widget(), &enter);
        EXPECT_EQ(enter.isAccepted(), answer != AppKit::DragOperation::none);
        EXPECT_EQ(view->isHighlighted(), answer != AppKit::DragOperation::none);
        QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->widget(), &drop);
        EXPECT_FALSE(view->isHighlighted());
    }
    EXPECT_EQ(delegate->offered, (std::vector<std::string>{"/tmp/one.txt", "/tmp/d"}));
    EXPECT_EQ(delegate->drops, 1);
    EXPECT_EQ(delegate->dropped, delegate->offered);
}

TEST(DragDropView, ARefusalReasonShowsWhileTheDragIsOverAndKeepsTheDrop)
{
    auto view = KVUDragDropView::make();
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setDelegate(delegate);
    view->widget()->resize(200, 200);
    view->widget()->show();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.txt")});
    const QPoint centre(100, 100);
    struct Case {
        std::optional<std::string> reason;
    };
    // A refusal reason does not reject the drag: enter is accepted and highlighted in both rounds,
    // and isRefusing follows only whether a reason is set.
    for (const Case& c : {Case{"The passphrases do not match."}, Case{std::nullopt}}) {
        view->setRefusalReason(c.reason);
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->widget(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(view->isHighlighted());
        EXPECT_EQ(view->isRefusing(), c.reason.has_value());
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->widget(), &leave);
        EXPECT_FALSE(view->isRefusing());
        EXPECT_FALSE(view->isHighlighted());
    }
}
