/*
 * Runs the window for choosing the encoding of undecodable names. loadWindow lists the platform's
 * encodings in a pop-up, decoding every sample in each one, and preselects the likely encoding or
 * else the first usable one. showPreview rewrites the preview and enables OK whenever the pop-up
 * changes. end records a choice only on OK, then ends the sheet or closes the window. The
 * accessors call window() first so that the window and its controls exist.
 */
#include "Tiberly/EncodingSelectionController.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/StringEncodingDetection.h"
#include "Tiberly/KitStrings.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace Tiberly {

EncodingSelectionController::EncodingSelectionController(std::string windowNibName)
    : AppKit::WindowController(std::move(windowNibName))
{
}

// A static empty string lets a reference be returned when there are no samples.
const std::string& EncodingSelectionController::sampleBytes() const
{
    static const std::string none;
    return sampleNames_.empty() ? none : sampleNames_.front();
}

std::optional<std::vector<std::string>>
EncodingSelectionController::decodedSamples(Foundation::StringEncoding encoding) const
{
    // All or nothing: one sample the encoding cannot decode yields nullopt. With no samples, the
    // result is an empty vector, so every encoding can be chosen.
    std::vector<std::string> decoded;
    for (const auto& name : sampleNames_) {
        auto text = Foundation::decodeString(name, encoding);
        if (!text)
            return std::nullopt;
        decoded.push_back(std::move(*text));
    }
    return decoded;
}

const std::vector<Foundation::StringEncoding>& EncodingSelectionController::encodings()
{
    window();
    return encodings_;
}

std::shared_ptr<AppKit::PopUpButton> EncodingSelectionController::encodingPopUp()
{
    window();
    return popUp_;
}

std::shared_ptr<AppKit::TextField> EncodingSelectionController::previewLabel()
{
    window();
    return preview_;
}

std::shared_ptr<AppKit::Button> EncodingSelectionController::okButton()
{
    window();
    return ok_;
}

std::shared_ptr<AppKit::Button> EncodingSelectionController::cancelButton()
{
    window();
    return cancel_;
}

void EncodingSelectionController::loadWindow()
{
    std::weak_ptr<EncodingSelectionController> weak =
        std::static_pointer_cast<EncodingSelectionController>(shared_from_this());
    popUp_ = AppKit::PopUpButton::make([weak] {
        if (auto self = weak.lock())
            self->showPreview();
    });
    // Each entry shows what the first name would read as; encodings that
    // cannot decode every name stay listed but cannot be chosen.
    for (Foundation::StringEncoding encoding : Foundation::availableStringEncodings()) {
        // A zero entry ends the list; encodings after it are not offered.
        if (encoding == 0)
            break;
        const auto decoded = decodedSamples(encoding);
        // encodings_ and the pop-up items grow together, so item i is encodings_[i].
        encodings_.push_back(encoding);
        popUp_->addItemWithTitle(Foundation::localizedNameOfStringEncoding(encoding) + " — "
                                 + (decoded && !decoded->empty() ? decoded->front() : std::string("…")));
        popUp_->setItemEnabled(popUp_->numberOfItems() - 1, decoded.has_value());
    }
    const auto likely = Foundation::likelyEncodingOfNames(sampleNames_, sampleFromZip_);
    // The likely encoding may be absent or missing from the list; then the first enabled item is
    // selected instead.
    const auto preselected = likely ? std::find(encodings_.begin(), encodings_.end(), *likely) : encodings_.end();
    if (preselected != encodings_.end()) {
        popUp_->selectItemAtIndex(static_cast<int>(preselected - encodings_.begin()));
    } else {
        for (int i = 0; i < popUp_->numberOfItems(); ++i) {
            if (popUp_->isItemEnabled(i)) {
                popUp_->selectItemAtIndex(i);
                break;
            }
        }
    }
    preview_ = AppKit::TextField::labelWithString({});
    ok_ = AppKit::Button::buttonWithTitle(kitString("KIT_OK"), [weak] {
        if (auto self = weak.lock())
            self->end(AppKit::ModalResponseOK);
    });
    cancel_ = AppKit::Button::buttonWithTitle(kitString("KIT_CANCEL"), [weak] {
        if (auto self = weak.lock())
            self->end(AppKit::ModalResponseCancel);
    });
    // Return chooses OK and Escape chooses Cancel.
    ok_->setKeyEquivalent("\r");
    cancel_->setKeyEquivalent("\x1b");

    auto content = AppKit::View::make();
    auto* column = new QVBoxLayout(content->widget());
    column->setContentsMargins(20, 16, 20, 16);
    column->addWidget(AppKit::TextField::wrappingLabelWithString(kitString("KIT_ENCODING_MESSAGE"))->widget());
    column->addWidget(popUp_->widget());
    column->addWidget(preview_->widget());
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_->widget());
    row->addWidget(ok_->widget());
    column->addLayout(row);

    auto controller = std::make_shared<AppKit::ViewController>();
    controller->setView(content);
    auto window = AppKit::Window::withContentViewController(controller);
    setWindow(window);
    // Called last because it needs preview_ and ok_. It makes the preview and OK's state match the
    // initial selection.
    showPreview();
}

void EncodingSelectionController::showPreview()
{
    const int index = popUp_->indexOfSelectedItem();
    std::optional<std::vector<std::string>> decoded;
    // With no selection the index is -1, so decoded stays empty and OK is disabled.
    if (index >= 0 && index < static_cast<int>(encodings_.size()))
        decoded = decodedSamples(encodings_[static_cast<size_t>(index)]);
    std::string shown;
    if (decoded) {
        // At most shownSampleLimit names are shown. For example, 8 decodable names show 6 lines
        // and then an ellipsis line.
        for (size_t i = 0; i < decoded->size() && i < shownSampleLimit; ++i)
            shown += (i ? "\n" : "") + (*decoded)[i];
        if (decoded->size() > shownSampleLimit)
            shown += "\n…";
    }
    preview_->setStringValue(shown);
    ok_->setEnabled(decoded.has_value());
}

void EncodingSelectionController::end(AppKit::ModalResponse response)
{
    const int index = popUp_->indexOfSelectedItem();
    // Cleared first, so Cancel also drops any earlier choice.
    selected_.reset();
    if (response == AppKit::ModalResponseOK && index >= 0 && index < static_cast<int>(encodings_.size()))
        selected_ = encodings_[static_cast<size_t>(index)];
    auto window = this->window();
    // A window shown as a sheet ends through its parent, which receives the response; otherwise
    // the window is simply closed.
    if (auto host = window ? window->sheetParent() : nullptr)
        host->endSheet(window, response);
    else if (window)
        window->close();
}

} // namespace Tiberly
