/*
 * Builds an alert panel on first use from its message, informative text, icon and button titles.
 * It shows the panel as a sheet on a host window, as a free window, or application-modally in a
 * nested event loop. Every path ends in finish, which runs the stored completion at most once per
 * showing. pressButton turns a button index into AlertFirstButtonReturn plus that index, and ends
 * the sheet through the host when the panel is that host's sheet. The panel is made only once, so
 * titles added after the first window() call are not shown.
 */
#include "Platform/AppKit/Alert.h"

#include "Platform/AppKit/Image.h"
#include "Platform/AppKit/ViewController.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace AppKit {

std::shared_ptr<Alert> Alert::withError(const Foundation::ErrorPtr& error)
{
    auto alert = make();
    alert->alertStyle = AlertStyle::critical;
    if (error) {
        alert->messageText = error->localizedDescription();
        // The file the error concerns, which the description may not name.
        alert->informativeText = error->stringForKey(Foundation::NSFilePathErrorKey);
    }
    return alert;
}

void Alert::addButton(const std::string& title)
{
    titles_.push_back(title);
}

// An explicit index counts only when in range. Otherwise the first title equal to "Cancel",
// ignoring case, is used, else index 0. For example, ["OK", "Cancel"] gives 1.
size_t Alert::cancelButtonIndex() const
{
    if (cancelIndex_ && *cancelIndex_ < titles_.size())
        return *cancelIndex_;
    for (size_t i = 0; i < titles_.size(); ++i)
        if (QString::fromStdString(titles_[i]).compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

WindowPtr Alert::window()
{
    Dispatch::assertMainThread("Alert::window");
    if (window_)
        return window_;
    // An alert without buttons gets a single "OK", so the panel always has a first button.
    if (titles_.empty())
        titles_.push_back("OK");
    window_ = Window::makePanel({420, 140}, StyleMask::titled);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("alert"));
    // The style, for whoever inspects the alert: the icon does not name it.
    body->setProperty("alertStyle", static_cast<int>(alertStyle));
    auto* box = new QVBoxLayout(body);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("icon"));
    const QIcon shown = this->icon.isNull() ? Image::named(alertStyle == AlertStyle::critical ? "NSCaution" : "NSInfo")
                                            : this->icon;
    icon->setPixmap(shown.pixmap(48, 48));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* message = new QLabel(QString::fromStdString(messageText));
    message->setObjectName(QStringLiteral("messageText"));
    message->setWordWrap(true);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    texts->addWidget(message);
    if (!informativeText.empty()) {
        auto* info = new QLabel(QString::fromStdString(informativeText));
        info->setObjectName(QStringLiteral("informativeText"));
        info->setWordWrap(true);
        texts->addWidget(info);
    }
    top->addLayout(texts, 1);
    box->addLayout(top);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The first button is the default and sits rightmost, as the platform's.
    const size_t cancel = cancelButtonIndex();
    QPushButton* first = nullptr;
    // The loop runs from last to first after the stretch, so ["OK", "Stop"] lays out Stop then OK.
    for (size_t i = titles_.size(); i-- > 0;) {
        auto* button = new QPushButton(QString::fromStdString(titles_[i]));
        button->setProperty("sheetButtonIndex", static_cast<int>(i));
        // Return goes to index 0 and Escape to the cancel index. With one button, both go to it.
        if (i == 0)
            setButtonKeyEquivalent(first = button, "\r");
        if (i == cancel)
            setButtonKeyEquivalent(button, "\x1b");
        // The buttons reach the alert weakly, so the panel's widgets do not keep it alive.
        std::weak_ptr<Alert> weak = weak_from_this();
        QObject::connect(button, &QPushButton::clicked, button, [weak, i] {
            if (auto self = weak.lock())
                self->pressButton(i);
        });
        buttons->addWidget(button);
    }
    box->addLayout(buttons);
    window_->setContentView(std::make_shared<View>(body));
    first->setFocus();
    return window_;
}

void Alert::beginSheetModal(const WindowPtr& host, std::function<void(ModalResponse)> completion)
{
    auto sheet = window();
    finished_ = false;
    completion_ = std::move(completion);
    host_ = host;
    // Without a host, the panel is shown centred on the screen and finishes only through
    // pressButton.
    if (!host) {
        centre(nullptr);
        sheet->makeKeyAndOrderFront();
        return;
    }
    // The alert keeps itself alive until the sheet ends.
    auto self = shared_from_this();
    host->beginSheet(sheet, [self](ModalResponse response) { self->finish(response); });
}

void Alert::finish(ModalResponse response)
{
    // The guard makes the completion run at most once until the alert is shown again.
    if (finished_)
        return;
    finished_ = true;
    host_.reset();
    // The completion is cleared before it runs, so a completion that shows the alert again keeps
    // its new completion.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion)
        completion(response);
}

void Alert::pressButton(size_t index)
{
    if (index >= titles_.size() || finished_)
        return;
    const ModalResponse response = AlertFirstButtonReturn + static_cast<ModalResponse>(index);
    // When the panel is the host's sheet, endSheet runs the callback set in beginSheetModal, which
    // calls finish.
    if (auto host = host_; host && window_ && window_->sheetParent() == host) {
        host->endSheet(window_, response);
        return;
    }
    if (window_)
        window_->orderOut();
    finish(response);
}

ModalResponse Alert::runModal()
{
    // Abort is the result only if the loop ends without a button being pressed.
    ModalResponse result = ModalResponseAbort;
    QEventLoop loop;
    auto sheet = window();
    finished_ = false;
    host_.reset();
    // The completion may capture locals by reference because loop.exec below does not return until
    // it has run.
    completion_ = [&](ModalResponse response) {
        result = response;
        loop.quit();
    };
    sheet->widget()->setWindowModality(Qt::ApplicationModal);
    auto active = Window::keyWindow();
    // The panel is centred over the key window, unless that window is the panel itself or a sheet;
    // then it goes to the screen's centre.
    centre(active && active != sheet && !active->isSheet() ? active : nullptr);
    sheet->makeKeyAndOrderFront();
    loop.exec();
    return result;
}

void Alert::centre(const WindowPtr& over)
{
    // Placed before it shows: the window manager then leaves it there.
    QWidget* panel = window()->widget();
    // A panel that already shows is not moved.
    if (panel->isVisible())
        return;
    // The panel grows to at least its size hint before it is centred, so its centre is where it
    // will really be.
    panel->resize(panel->size().expandedTo(panel->sizeHint()));
    if (!over || !over->widget()) {
        window()->center();
        return;
    }
    QRect frame = panel->frameGeometry();
    frame.moveCenter(over->widget()->frameGeometry().center());
    panel->move(frame.topLeft());
}

} // namespace AppKit
