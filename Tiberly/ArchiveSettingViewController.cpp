/*
 * Builds the archive settings form and turns what it holds into the preference used when an
 * archive is made. The format, level, method and checkbox values go into the application group's
 * shared defaults on every change. The two passphrase fields are kept only in this process's
 * memory, behind a mutex. ZODArchiverPreference::current and archiveSettingsProblem read both
 * stores back, taking the same mutex that store takes. The form's store and updateAvailability
 * recompute which controls are enabled, the name-encryption tick and the hint line. The hint label
 * keeps room for its tallest possible text, so the rows below it never move.
 */
#include "Tiberly/ArchiveSettingViewController.h"

#include "Brackwen/ZODArchiverPreference.h"
#include "Platform/AppKit/GridView.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Tiberly/KitStrings.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QString>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tiberly {

namespace {

// Presets are the indices 0 to 7. This count bounds the stored preset, fills the format pop-up and
// drives the enumeration of every possible hint.
constexpr int presetCount = 8;

const char* const presetKey = "TiberlyArchivePreset";
const char* const levelKey = "TiberlyArchiveCompressionLevel";
const char* const methodKey = "TiberlyArchiveEncryptionMethod";
const char* const encryptNamesKey = "TiberlyArchiveEncryptFileNames";
const char* const ignoreHiddenKey = "TiberlyArchiveIgnoreHiddenFiles";
const char* const revealKey = "TiberlyArchiveRevealAfterCreation";
const char* const deleteOriginalsKey = "TiberlyArchiveDeleteOriginals";

// What the two passphrase fields hold, for this process only.
struct TypedPassphrase {
    std::string passphrase;
    std::string confirmation;
};
// Guards sessionPassphrase: store and updateAvailability write it on the main thread, while
// current and archiveSettingsProblem read it.
std::mutex passphraseMutex;
// A function-local static, made on first use and lasting only for the process; it is never written
// to the defaults.
TypedPassphrase& sessionPassphrase()
{
    static TypedPassphrase typed;
    return typed;
}

// The passphrase counts only once both fields agree: a typo must not lock
// the user out of the archive.
std::optional<std::string> agreedPassphrase(const TypedPassphrase& typed)
{
    // An empty passphrase means no encryption. For example {"", ""} and {"a", "b"} both give
    // nullopt, and {"a", "a"} gives "a".
    if (typed.passphrase.empty() || typed.passphrase != typed.confirmation)
        return std::nullopt;
    return typed.passphrase;
}

// The application and its action programs read the same settings: they
// live in the application group's suite, not in one program's defaults.
QVariant storedValue(const char* key)
{
    return Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)->objectForKey(key);
}

void storeValue(const char* key, const QVariant& value)
{
    Foundation::UserDefaults::suite(Foundation::kApplicationGroupIdentifier)->setValue(value, key);
}

// A missing or non-numeric value fails toLongLong with ok false. That value, and one outside [low,
// high], gives the fallback. For example, a stored preset of 9 with range 0 to 7 yields ZIP.
int64_t storedInt(const char* key, int64_t fallback, int64_t low, int64_t high)
{
    bool ok = false;
    const auto value = storedValue(key).toLongLong(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

// A missing key reads as an invalid QVariant, which converts to false.
bool storedBool(const char* key) { return storedValue(key).toBool(); }

bool canEncrypt(int64_t preset) { return preset == ZODArchiverPresetZip || preset == ZODArchiverPreset7z; }
bool canEncryptNames(int64_t preset) { return preset == ZODArchiverPreset7z; }
bool hasLevels(int64_t preset) { return preset != ZODArchiverPresetTarZ && preset != ZODArchiverPresetISO; }

// The mismatch is checked first, so {"", "x"} reports a mismatch, while an empty pair reports
// nothing. A matching passphrase on a format without encryption gives the refusal, naming that
// preset's extension.
std::optional<std::string> problemWith(const TypedPassphrase& typed, int64_t preset)
{
    if (typed.passphrase != typed.confirmation)
        return kitString("KIT_PASSPHRASE_MISMATCH");
    if (!typed.passphrase.empty() && !canEncrypt(preset)) {
        return QString::fromStdString(kitString("KIT_REFUSAL_NO_ENCRYPTION"))
            .arg(QString::fromStdString(ZODArchiverPreference::presetFileExtension(preset)))
            .toStdString();
    }
    return std::nullopt;
}

// The hint line for a format and the reason it cannot be honoured, if any.
std::string hintsFor(int64_t preset, const std::optional<std::string>& problem)
{
    // Hints keep a fixed order: the encryption limit, then the level limit, then the problem. They
    // are joined with newlines and have no trailing one.
    std::vector<std::string> hints;
    if (!canEncrypt(preset))
        hints.push_back(kitString("KIT_HINT_NO_ENCRYPTION"));
    else if (!canEncryptNames(preset))
        hints.push_back(kitString("KIT_HINT_NO_NAME_ENCRYPTION"));
    if (!hasLevels(preset))
        hints.push_back(kitString("KIT_HINT_NO_LEVEL"));
    if (problem)
        hints.push_back(*problem);
    std::string text;
    for (const auto& hint : hints)
        text += (text.empty() ? "" : "\n") + hint;
    return text;
}

// Every text the hint line can show.
const std::vector<QString>& everyHint()
{
    // Built once, on first use. Each preset is paired with a mismatched passphrase and an agreed
    // one, giving 16 texts. Together they cover both problem messages. The no-passphrase case
    // shows only lines that these texts already hold.
    static const std::vector<QString> texts = [] {
        std::vector<QString> all;
        for (int64_t preset = 0; preset < presetCount; ++preset)
            for (const TypedPassphrase& typed : {TypedPassphrase{"a", "b"}, TypedPassphrase{"a", "a"}})
                all.push_back(QString::fromStdString(hintsFor(preset, problemWith(typed, preset))));
        return all;
    }();
    return texts;
}

// The hint line keeps the height its longest text needs at the width: the
// form holds that room from the start, so a hint that comes with a change
// of format or passphrase never runs over the rows below it, also in a
// window that cannot grow.
void keepRoomForHints(QLabel* label, int width)
{
    const QMargins margins = label->contentsMargins();
    // The width left after margins is clamped to at least 1 pixel. The height of 1 << 20 lets
    // wrapped text be measured in full. For example, a width of 300 with no contents margins and a
    // margin of 2 measures at 296.
    const QRect area(0, 0, std::max(1, width - margins.left() - margins.right() - 2 * label->margin()), 1 << 20);
    int needed = 0;
    // The label's own alignment is part of the flags, so the measurement matches how the text is
    // drawn.
    const int flags = Qt::TextWordWrap | label->alignment();
    for (const QString& text : everyHint())
        needed = std::max(needed, label->fontMetrics().boundingRect(area, flags, text).height());
    needed += margins.top() + margins.bottom() + 2 * label->margin();
    // The height is set only when it differs, so a resize that needs the same room changes
    // nothing.
    if (needed != label->minimumHeight())
        label->setMinimumHeight(needed);
}

// Follows the label's width once the form is laid out.
class HintRoom final : public QObject {
public:
    // Parented to the label, so the filter is deleted along with it.
    explicit HintRoom(QLabel* label) : QObject(label) { label->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            keepRoomForHints(static_cast<QLabel*>(watched), static_cast<QResizeEvent*>(event)->size().width());
        // Returning false lets the label still handle its own resize.
        return false;
    }
};

} // namespace

} // namespace Tiberly

// The preset comes from the defaults, falling back to ZIP. A passphrase is taken only when the
// format can encrypt and both fields agree. The method is set only with a passphrase, from the
// range 1 to 3 with AES-256 as fallback. For example, 7z with {"a", "a"} and the names wish stored
// gives header encryption. With {"a", "b"} it gives no passphrase, no method and no header
// encryption.
ZODArchiverPreference ZODArchiverPreference::current()
{
    using namespace Tiberly;
    const int64_t preset = storedInt(presetKey, ZODArchiverPresetZip, 0, presetCount - 1);
    std::optional<std::string> passphrase;
    if (canEncrypt(preset)) {
        std::lock_guard lock(passphraseMutex);
        passphrase = agreedPassphrase(sessionPassphrase());
    }
    ZODArchiverPreference preference(preset, passphrase);
    if (hasLevels(preset))
        preference.setCompressionLevel(storedInt(levelKey, 0, 0, 5));
    if (passphrase)
        preference.setEncryptionMethod(storedInt(methodKey, ZODArchiverEncryptionMethodAES256, 1, 3));
    preference.setShouldEncryptHeader(passphrase && canEncryptNames(preset) && storedBool(encryptNamesKey));
    preference.setIgnoreHiddenUnixFiles(storedBool(ignoreHiddenKey));
    preference.setRevealInFinder(storedBool(revealKey));
    preference.setDeleteOriginal(storedBool(deleteOriginalsKey));
    return preference;
}

namespace Tiberly {

// The typed pair is copied under the lock and judged after it is released, so the lock is not held
// while the messages are built.
std::optional<std::string> archiveSettingsProblem()
{
    TypedPassphrase typed;
    {
        std::lock_guard lock(passphraseMutex);
        typed = sessionPassphrase();
    }
    return problemWith(typed, storedInt(presetKey, ZODArchiverPresetZip, 0, presetCount - 1));
}

// Each accessor calls view() first, so loadView has created the controls before the member is
// returned.
#define TIBERLY_CONTROL(type, name, member) \
    std::shared_ptr<AppKit::type> ArchiveSettingViewController::name() \
    { \
        view(); \
        return member; \
    }
TIBERLY_CONTROL(PopUpButton, formatPopUp, format_)
TIBERLY_CONTROL(PopUpButton, levelPopUp, level_)
TIBERLY_CONTROL(TextField, passphraseField, passphrase_)
TIBERLY_CONTROL(TextField, confirmationField, confirmation_)
TIBERLY_CONTROL(PopUpButton, encryptionMethodPopUp, method_)
TIBERLY_CONTROL(Button, encryptNamesCheckbox, encryptNames_)
TIBERLY_CONTROL(Button, ignoreHiddenFilesCheckbox, ignoreHidden_)
TIBERLY_CONTROL(Button, revealCheckbox, reveal_)
TIBERLY_CONTROL(Button, deleteOriginalsCheckbox, deleteOriginals_)
TIBERLY_CONTROL(TextField, hintLabel, hint_)
#undef TIBERLY_CONTROL

void ArchiveSettingViewController::loadView()
{
    // The callbacks hold the controller weakly, so a control's handler does not keep its owner
    // alive.
    std::weak_ptr<ArchiveSettingViewController> weak =
        std::static_pointer_cast<ArchiveSettingViewController>(shared_from_this());
    auto changed = [weak] {
        if (auto self = weak.lock())
            self->store();
    };

    format_ = AppKit::PopUpButton::make(changed);
    for (int64_t preset = 0; preset < presetCount; ++preset)
        format_->addItemWithTitle(ZODArchiverPreference::presetFileExtension(preset));
    // Items were added in preset order, so the stored preset is also the item index.
    format_->selectItemAtIndex(static_cast<int>(storedInt(presetKey, ZODArchiverPresetZip, 0, presetCount - 1)));

    level_ = AppKit::PopUpButton::make(changed);
    for (const char* key :
         {"KIT_LEVEL_DEFAULT", "KIT_LEVEL_LOWEST", "KIT_LEVEL_LOW", "KIT_LEVEL_MEDIUM", "KIT_LEVEL_HIGH",
          "KIT_LEVEL_HIGHEST"})
        level_->addItemWithTitle(kitString(key));
    // The stored level is the item index; 0 is the default entry.
    level_->selectItemAtIndex(static_cast<int>(storedInt(levelKey, 0, 0, 5)));

    passphrase_ = AppKit::TextField::secureTextField();
    confirmation_ = AppKit::TextField::secureTextField();
    {
        std::lock_guard lock(passphraseMutex);
        // Refilled from the session copy, so reopening the form in the same process shows what was
        // typed before.
        passphrase_->setStringValue(sessionPassphrase().passphrase);
        confirmation_->setStringValue(sessionPassphrase().confirmation);
    }
    passphrase_->setTextDidChange(changed);
    confirmation_->setTextDidChange(changed);

    method_ = AppKit::PopUpButton::make(changed);
    method_->addItemsWithTitles({"ZipCrypto", "AES-128", "AES-256"});
    // Methods are stored as 1 to 3 but listed at indices 0 to 2, so 1 is subtracted here and store
    // adds it back. ZipCrypto is stored as 1.
    method_->selectItemAtIndex(static_cast<int>(storedInt(methodKey, ZODArchiverEncryptionMethodAES256, 1, 3) - 1));

    // The user's wish is kept apart from the tick, because updateAvailability turns the tick off
    // whenever names cannot be encrypted. The wish survives that and returns later.
    encryptNames_ = AppKit::Button::checkboxWithTitle(kitString("KIT_ENCRYPT_FILE_NAMES"), [weak] {
        if (auto self = weak.lock()) {
            self->encryptNamesWanted_ = self->encryptNames_->state() == AppKit::ControlStateValueOn;
            self->store();
        }
    });
    ignoreHidden_ = AppKit::Button::checkboxWithTitle(kitString("KIT_IGNORE_HIDDEN_FILES"), changed);
    reveal_ = AppKit::Button::checkboxWithTitle(kitString("KIT_REVEAL_AFTER_CREATION"), changed);
    deleteOriginals_ = AppKit::Button::checkboxWithTitle(kitString("KIT_DELETE_ORIGINALS"), changed);
    // Only the wish is read here; the tick's state is set by updateAvailability.
    encryptNamesWanted_ = storedBool(encryptNamesKey);
    ignoreHidden_->setState(storedBool(ignoreHiddenKey) ? AppKit::ControlStateValueOn : AppKit::ControlStateValueOff);
    reveal_->setState(storedBool(revealKey) ? AppKit::ControlStateValueOn : AppKit::ControlStateValueOff);
    deleteOriginals_->setState(storedBool(deleteOriginalsKey) ? AppKit::ControlStateValueOn
                                                              : AppKit::ControlStateValueOff);
    hint_ = AppKit::TextField::wrappingLabelWithString({});

    auto label = [](const char* key) -> AppKit::ViewPtr { return AppKit::TextField::labelWithString(kitString(key)); };
    auto grid = AppKit::GridView::gridViewWithViews({
        {label("KIT_ARCHIVE_FORMAT"), format_},
        {label("KIT_COMPRESSION_LEVEL"), level_},
        {label("KIT_PASSPHRASE"), passphrase_},
        {label("KIT_PASSPHRASE_CONFIRM"), confirmation_},
        {label("KIT_ENCRYPTION_METHOD"), method_},
        {nullptr, encryptNames_},
        {nullptr, ignoreHidden_},
        {nullptr, reveal_},
        {nullptr, deleteOriginals_},
        {nullptr, hint_},
    });
    grid->setColumnXPlacement(0, AppKit::GridView::Placement::trailing);
    // Room is kept only when the hint's widget is a QLabel.
    if (auto* label = qobject_cast<QLabel*>(hint_->widget())) {
        // The lines start right under the rows, whatever room is kept.
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // Until it is laid out, the column is as wide as its widest control.
        int column = 0;
        for (const auto& control : std::initializer_list<AppKit::ViewPtr>{
                 format_, level_, passphrase_, confirmation_, method_, encryptNames_, ignoreHidden_, reveal_,
                 deleteOriginals_})
            column = std::max(column, control->widget()->sizeHint().width());
        // Until the first layout, this uses the widest control's size hint; HintRoom follows the
        // real width after that.
        keepRoomForHints(label, column);
        new HintRoom(label);
    }
    auto container = AppKit::View::make();
    container->addSubview(grid, AppKit::Placement::fill(20));
    setView(container);
    // Runs last, once every control exists, because it reads and sets all of them.
    updateAvailability();
}

// Before the view loads, the flag is only recorded; loadView applies it through
// updateAvailability.
void ArchiveSettingViewController::setEditable(bool editable)
{
    editable_ = editable;
    if (isViewLoaded())
        updateAvailability();
}

// Any change rewrites every value, not just the one that changed. It then refreshes availability,
// which may clear the passphrase this has just saved.
void ArchiveSettingViewController::store()
{
    Dispatch::assertMainThread("ArchiveSettingViewController::store");
    storeValue(presetKey, format_->indexOfSelectedItem());
    storeValue(levelKey, level_->indexOfSelectedItem());
    // Adds 1 to map the item index back to the stored method, 1 to 3.
    storeValue(methodKey, method_->indexOfSelectedItem() + 1);
    // Stores the wish, not the tick, so a format without name encryption does not erase it.
    storeValue(encryptNamesKey, encryptNamesWanted_);
    storeValue(ignoreHiddenKey, ignoreHidden_->state() == AppKit::ControlStateValueOn);
    storeValue(revealKey, reveal_->state() == AppKit::ControlStateValueOn);
    storeValue(deleteOriginalsKey, deleteOriginals_->state() == AppKit::ControlStateValueOn);
    {
        std::lock_guard lock(passphraseMutex);
        sessionPassphrase() = {passphrase_->stringValue(), confirmation_->stringValue()};
    }
    updateAvailability();
}

void ArchiveSettingViewController::updateAvailability()
{
    const int64_t preset = format_->indexOfSelectedItem();
    const bool encryption = canEncrypt(preset);
    if (!encryption && !(passphrase_->stringValue().empty() && confirmation_->stringValue().empty())) {
        // A passphrase kept in closed fields could be neither used nor
        // cleared, and would stop every job: the format takes none.
        passphrase_->setStringValue({});
        confirmation_->setStringValue({});
        std::lock_guard lock(passphraseMutex);
        // The session copy is cleared too, since store has already written the fields there.
        sessionPassphrase() = {};
    }
    const TypedPassphrase typed{passphrase_->stringValue(), confirmation_->stringValue()};
    // The names can be encrypted only along with the contents; the tick
    // shows what the archive will get, and the wish returns with the passphrase.
    const bool names = canEncryptNames(preset) && agreedPassphrase(typed).has_value();
    format_->setEnabled(editable_);
    level_->setEnabled(editable_ && hasLevels(preset));
    passphrase_->setEnabled(editable_ && encryption);
    confirmation_->setEnabled(editable_ && encryption);
    method_->setEnabled(editable_ && encryption);
    encryptNames_->setEnabled(editable_ && names);
    encryptNames_->setState(names && encryptNamesWanted_ ? AppKit::ControlStateValueOn : AppKit::ControlStateValueOff);
    ignoreHidden_->setEnabled(editable_);
    reveal_->setEnabled(editable_);
    deleteOriginals_->setEnabled(editable_);

    // The hint is recomputed from the fields as they stand after any clearing above.
    hint_->setStringValue(hintsFor(preset, problemWith(typed, preset)));
}

} // namespace Tiberly
