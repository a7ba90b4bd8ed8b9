/*
 * Builds a preview pane: a checkbox bar at the top and, below it, a QuickLook preview, with a
 * spinner, a password row and an error label centred over the pane. layoutSubviews places every
 * part by hand, and the PaneWidget calls it on each resize or layout request. make must construct
 * the pane, because setupViews uses shared_from_this. showLoading, showPasswordInput,
 * updateErrorState and setPreviewURL each hide and show the overlays. A password confirmation and
 * each checkbox change go to the weakly held delegate.
 */
#include "Kelvora/PreviewView.h"

#include "Kelvora/Strings.h"
#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <functional>

namespace {

// The pane's geometry is computed by hand: its overlays keep a preferred
// width that gives way to a margin when the pane is narrow, which Qt's
// layouts cannot say.
class PaneWidget : public QWidget {
public:
    // Left empty until setupViews installs it, so events before that point do no layout.
    std::function<void()> relayout;

protected:
    bool event(QEvent* event) override
    {
        // The base class handles the event first, so the new size is already in place when
        // relayout reads it.
        const bool handled = QWidget::event(event);
        if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && relayout)
            relayout();
        return handled;
    }
};

constexpr int kBarInset = 6;
constexpr int kOverlayMargin = 4;
constexpr int kRowSpacing = 4;
// Widest the error label and password field may grow; narrower panes shrink them to fit the
// margins.
constexpr int kPreferredWidth = 200;

// What a layout would give the view: its hint within its own limits.
QSize naturalSize(const QWidget* view)
{
    // For example, a hint of 120x20 with a maximum width of 100 gives 100x20; a hint below the
    // minimum is raised to it.
    return view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
}

QLabel* labelOf(const AppKit::TextField& field)
{
    return qobject_cast<QLabel*>(field.widget());
}

} // namespace

std::shared_ptr<PreviewView> PreviewView::make(QRect frame)
{
    // setupViews runs here, not in the constructor, because shared_from_this works only once a
    // shared_ptr owns the pane.
    auto pane = std::make_shared<PreviewView>(Token{}, frame);
    pane->setupViews();
    return pane;
}

PreviewView::PreviewView(Token, QRect frame) : View(new PaneWidget)
{
    Dispatch::assertMainThread("PreviewView");
    // An empty frame leaves the widget's default geometry.
    if (!frame.isEmpty())
        widget()->setGeometry(frame);
}

const QuickLook::QLPreviewViewPtr& PreviewView::previewView()
{
    if (!previewView_)
        previewView_ = QuickLook::QLPreviewView::make({}, QuickLook::PreviewViewStyle::compact);
    return previewView_;
}

const std::shared_ptr<AppKit::ProgressIndicator>& PreviewView::loadingIndicator()
{
    if (!loadingIndicator_)
        loadingIndicator_ = AppKit::ProgressIndicator::make(AppKit::ProgressIndicator::Style::spinning);
    return loadingIndicator_;
}

const std::shared_ptr<AppKit::TextField>& PreviewView::passwordTextField()
{
    if (!passwordTextField_)
        passwordTextField_ = AppKit::TextField::secureTextField();
    return passwordTextField_;
}

const std::shared_ptr<AppKit::Button>& PreviewView::previewCheckbox()
{
    if (!previewCheckbox_) {
        // The checkbox action holds the pane weakly and casts it back to PreviewView, so the
        // button does not keep its own pane alive.
        std::weak_ptr<View> weak = weak_from_this();
        previewCheckbox_ = AppKit::Button::checkboxWithTitle(localizedString("FILE_LIST_ENABLE_PREVIEW"), [weak] {
            if (auto pane = std::static_pointer_cast<PreviewView>(weak.lock()))
                pane->previewStateChanged();
        });
    }
    return previewCheckbox_;
}

const std::shared_ptr<AppKit::TextField>& PreviewView::errorLabel()
{
    if (!errorLabel_)
        errorLabel_ = AppKit::TextField::wrappingLabelWithString({});
    return errorLabel_;
}

const std::shared_ptr<AppKit::View>& PreviewView::passwordInputContainer()
{
    if (!passwordInputContainer_)
        passwordInputContainer_ = makePasswordInputContainer();
    return passwordInputContainer_;
}

const std::shared_ptr<AppKit::TextField>& PreviewView::passwordMessageLabel()
{
    if (!passwordMessageLabel_) {
        passwordMessageLabel_ = AppKit::TextField::wrappingLabelWithString(
            localizedString("ALERT_MESSAGE_WRONG_PASSPHRASE_HINT"));
        labelOf(*passwordMessageLabel_)->setAlignment(Qt::AlignCenter);
        // Hidden by default; showPasswordInput shows it only after a wrong passphrase.
        passwordMessageLabel_->setHidden(true);
    }
    return passwordMessageLabel_;
}

std::shared_ptr<AppKit::View> PreviewView::makePasswordInputContainer()
{
    auto row = AppKit::View::make();
    auto field = passwordTextField();
    // No target: the click goes to the first responder's chain, which
    // reaches the pane while the focus is inside it (as a click on the
    // button puts it).
    passwordButton_ = AppKit::Button::buttonWithTitle(localizedString("COMMON_OK"));
    // The button is captured weakly, so the button's own action does not hold it in a cycle.
    passwordButton_->setAction([weakButton = std::weak_ptr<AppKit::Button>(passwordButton_)] {
        if (auto button = weakButton.lock())
            AppKit::Application::shared().sendAction("confirmPassword", nullptr, button.get());
    });
    // OK is the row's default button: Return in the field presses it.
    field->setAction([weakButton = std::weak_ptr<AppKit::Button>(passwordButton_)] {
        if (auto button = weakButton.lock())
            button->performClick();
    });
    field->setPlaceholderString(localizedString("ARCHIVE_PASSPHRASE_ITEM"));
    // Free placement: layoutPasswordRow sets the geometry of all three items in the row by hand.
    row->addSubview(passwordMessageLabel(), AppKit::Placement::free());
    row->addSubview(field, AppKit::Placement::free());
    row->addSubview(passwordButton_, AppKit::Placement::free());
    return row;
}

void PreviewView::setupViews()
{
    auto self = std::static_pointer_cast<PreviewView>(shared_from_this());
    addSubview(previewView(), AppKit::Placement::free());
    addSubview(loadingIndicator(), AppKit::Placement::free());
    addSubview(passwordInputContainer(), AppKit::Placement::free());

    auto* label = labelOf(*errorLabel());
    QFont font = QApplication::font();
    font.setPointSizeF(24);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(false);
    addSubview(errorLabel(), AppKit::Placement::free());

    // The preview starts switched off.
    previewCheckbox()->setState(AppKit::ControlStateValueOff);
    checkboxBar_ = AppKit::View::make();
    checkboxBar_->widget()->setAutoFillBackground(true);
    checkboxBar_->widget()->setBackgroundRole(QPalette::Window);
    checkboxBar_->addSubview(previewCheckbox(), AppKit::Placement::free());
    addSubview(checkboxBar_, AppKit::Placement::free());

    // Target of the "confirmPassword" action that the OK button sends through the responder chain.
    setActionHandler("confirmPassword", [weak = std::weak_ptr<PreviewView>(self)](AppKit::Responder*) {
        if (auto pane = weak.lock())
            pane->confirmPassword();
    });
    std::weak_ptr<PreviewView> weak = self;
    static_cast<PaneWidget*>(widget())->relayout = [weak] {
        if (auto pane = weak.lock())
            pane->layoutSubviews();
    };

    // Starts with no overlay showing and no error, then lays out once so every part has a geometry
    // before the first resize.
    loadingIndicator()->stopAnimation();
    loadingIndicator()->setHidden(true);
    passwordInputContainer()->setHidden(true);
    passwordTextField()->setStringValue({});
    errorString_.reset();
    updateErrorState();
    layoutSubviews();
}

void PreviewView::layoutSubviews()
{
    const int width = widget()->width();
    const int height = widget()->height();
    const QPoint centre(width / 2, height / 2);
    auto centred = [&](QWidget* view, QSize size) {
        view->setGeometry(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    };

    QWidget* checkbox = previewCheckbox()->widget();
    const QSize checkboxSize = naturalSize(checkbox);
    // Example: a checkbox 18 high gives a bar of 18+2*6=30, and the preview fills the area from
    // y=30 down, with its height kept at zero or more.
    const int barHeight = checkboxSize.height() + 2 * kBarInset;
    checkboxBar_->widget()->setGeometry(0, 0, width, barHeight);
    checkbox->setGeometry(kBarInset, kBarInset, checkboxSize.width(), checkboxSize.height());
    previewView()->widget()->setGeometry(0, barHeight, width, std::max(0, height - barHeight));

    centred(loadingIndicator()->widget(), naturalSize(loadingIndicator()->widget()));

    QWidget* label = errorLabel()->widget();
    // Example: pane width 300 gives clamp(292,0,200)=200; width 100 gives 92; width 6 gives
    // clamp(-2,0,200)=0.
    const int labelWidth = std::clamp(width - 2 * kOverlayMargin, 0, kPreferredWidth);
    // Height for that width, so wrapped text gets as many lines as it needs.
    const int labelHeight = label->hasHeightForWidth() ? label->heightForWidth(labelWidth) : label->sizeHint().height();
    centred(label, {labelWidth, std::max(0, labelHeight)});

    layoutPasswordRow();
}

void PreviewView::layoutPasswordRow()
{
    QWidget* field = passwordTextField()->widget();
    QWidget* button = passwordButton_->widget();
    const QSize buttonSize = naturalSize(button);
    // Example: pane width 300 and a button 60 wide give 300-8-4-60=228, clamped to 200; pane width
    // 150 gives 78.
    const int available = widget()->width() - 2 * kOverlayMargin - kRowSpacing - buttonSize.width();
    const int fieldWidth = std::clamp(available, 0, kPreferredWidth);
    const int rowHeight = std::max(naturalSize(field).height(), buttonSize.height());
    const int rowWidth = fieldWidth + kRowSpacing + buttonSize.width();
    // The message, when shown, sits above the field and button.
    QWidget* message = passwordMessageLabel()->widget();
    // When the message shows, the field and button move down by its height plus the spacing.
    int top = 0;
    if (!passwordMessageLabel()->isHidden()) {
        const int messageHeight =
            message->hasHeightForWidth() ? message->heightForWidth(rowWidth) : message->sizeHint().height();
        message->setGeometry(0, 0, rowWidth, messageHeight);
        top = messageHeight + kRowSpacing;
    }
    field->setGeometry(0, top, fieldWidth, rowHeight);
    // The button is centred vertically within the row's height.
    button->setGeometry(fieldWidth + kRowSpacing, top + (rowHeight - buttonSize.height()) / 2, buttonSize.width(),
                        buttonSize.height());
    const QSize rowSize(rowWidth, top + rowHeight);
    // The child geometries above are relative to the container, and the container itself is
    // centred in the pane.
    passwordInputContainer()->widget()->setGeometry(widget()->width() / 2 - rowSize.width() / 2,
                                                    widget()->height() / 2 - rowSize.height() / 2, rowSize.width(),
                                                    rowSize.height());
}

void PreviewView::showLoading()
{
    // Clearing the URL also runs updateErrorState, which hides the spinner, so the spinner must be
    // shown only after this call.
    setPreviewURL(std::nullopt);
    passwordInputContainer()->setHidden(true);
    passwordTextField()->setStringValue({});
    loadingIndicator()->setHidden(false);
    loadingIndicator()->startAnimation();
}

void PreviewView::showPasswordInput(bool afterWrongPassphrase)
{
    loadingIndicator()->stopAnimation();
    loadingIndicator()->setHidden(true);
    passwordTextField()->setStringValue({});
    passwordMessageLabel()->setHidden(!afterWrongPassphrase);
    passwordInputContainer()->setHidden(false);
    // Laid out again, because showing or hiding the message changes the row's height.
    layoutPasswordRow();
}

void PreviewView::confirmPassword()
{
    // With no delegate the password is dropped; the field keeps its text.
    if (auto target = delegate.lock())
        target->previewViewDidEnterPassword(*this, passwordTextField()->stringValue());
}

void PreviewView::previewStateChanged()
{
    if (auto target = delegate.lock())
        target->previewViewDidChangePreviewState(*this, previewCheckbox()->state() == AppKit::ControlStateValueOn);
}

void PreviewView::updateErrorState()
{
    loadingIndicator()->stopAnimation();
    loadingIndicator()->setHidden(true);
    passwordInputContainer()->setHidden(true);
    passwordTextField()->setStringValue({});
    // Hides the spinner and the password row, and shows the label only while errorString_ holds a
    // value; the relayout follows because the label's height depends on its text.
    errorLabel()->setStringValue(errorString_.value_or(std::string()));
    errorLabel()->setHidden(!errorString_);
    layoutSubviews();
}

void PreviewView::setPreviewURL(std::optional<QUrl> url)
{
    previewURL_ = std::move(url);
    previewURLDidChange();
}

void PreviewView::previewURLDidChange()
{
    // Every URL change clears any error first. No URL empties the preview and hides it.
    errorString_.reset();
    updateErrorState();
    if (!previewURL_) {
        previewView()->setPreviewItem(std::nullopt);
        previewView()->setHidden(true);
        return;
    }
    // The URL is handed to the preview as its fully encoded string.
    previewView()->setPreviewItem(previewURL_->toString(QUrl::FullyEncoded).toStdString());
    previewView()->setHidden(false);
}
