/*
 * Provides a search field view over a QLineEdit subclass with a clear button. Each text change and
 * each Return sends the field's action to its target through Application. The exception is text
 * set through setStringValue, which settingText_ suppresses. Escape in a non-empty field clears
 * it, and that clearing sends the action too.
 */
#include "Platform/AppKit/SearchField.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace AppKit {

namespace {

// Escape in a field with text empties it, which sends the action, as the
// platform's search field does; in an empty field it goes on to the window.
class SearchLineEdit final : public QLineEdit {
protected:
    bool event(QEvent* event) override
    {
        // Claimed before any shortcut of the window can take it.
        if (event->type() == QEvent::ShortcutOverride && clears(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (clears(event)) {
            // clear emits textChanged, which sends the action.
            clear();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    bool clears(const QKeyEvent* event) const
    {
        // The keypad flag is ignored, but Escape with any other modifier, or in an empty field,
        // goes on to the window.
        return event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && !text().isEmpty();
    }
};

} // namespace

std::shared_ptr<SearchField> SearchField::make()
{
    auto field = std::make_shared<SearchField>();
    // Weak, so the connections do not keep the field alive.
    std::weak_ptr<View> weak = field;
    auto send = [weak] {
        if (auto self = std::static_pointer_cast<SearchField>(weak.lock()))
            self->sendAction();
    };
    // The line edit is the context, so the connections end when its widget is deleted.
    QObject::connect(field->lineEdit(), &QLineEdit::textChanged, field->lineEdit(), send);
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, field->lineEdit(), send);
    return field;
}

SearchField::SearchField()
    : View(new SearchLineEdit)
{
    lineEdit()->setClearButtonEnabled(true);
    lineEdit()->setMinimumWidth(160);
}

QLineEdit* SearchField::lineEdit() const
{
    return static_cast<QLineEdit*>(widget());
}

std::string SearchField::stringValue() const
{
    return lineEdit()->text().toStdString();
}

void SearchField::setStringValue(const std::string& text)
{
    // Set only for the duration of setText, so the textChanged it emits sends no action.
    settingText_ = true;
    lineEdit()->setText(QString::fromStdString(text));
    settingText_ = false;
}

std::string SearchField::placeholderString() const
{
    return lineEdit()->placeholderText().toStdString();
}

void SearchField::setPlaceholderString(const std::string& text)
{
    lineEdit()->setPlaceholderText(QString::fromStdString(text));
}

void SearchField::sendAction()
{
    Dispatch::assertMainThread("SearchField::sendAction");
    if (settingText_ || action_.empty())
        return;
    // Keeps the field alive in case the action's handler releases it.
    auto keep = shared_from_this();
    Application::shared().sendAction(action_, target_.lock().get(), this);
}

} // namespace AppKit
