/*
 * Paints a preview image centred in its widget. ImageCanvas shrinks a raster image only when it is
 * larger than the widget, while VectorCanvas scales an SVG renderer's drawing up or down to fit.
 * Each setter or loader calls update, so the next paintEvent redraws.
 */
#include "Platform/QuickLook/PreviewCanvases.h"

#include <QPainter>
#include <QSvgRenderer>

namespace QuickLook {

namespace {

// Centred in the widget.
QRect centred(QSize size, const QWidget& widget)
{
    return {QPoint((widget.width() - size.width()) / 2, (widget.height() - size.height()) / 2), size};
}

} // namespace

void ImageCanvas::setImage(QImage image)
{
    image_ = std::move(image);
    update();
}

void ImageCanvas::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Never enlarged: a small image stays crisp at its own size.
    QSize size = image_.size();
    // E.g. 800x600 in a 400x400 widget becomes 400x300 at (0, 50); 200x100 stays as it is, at
    // (100, 150).
    if (size.width() > width() || size.height() > height())
        size = size.scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawImage(centred(size, *this), image_);
}

VectorCanvas::VectorCanvas() : renderer_(new QSvgRenderer(this))
{
    renderer_->setAspectRatioMode(Qt::KeepAspectRatio);
}

bool VectorCanvas::load(const QString& path)
{
    const bool loaded = renderer_->load(path) && renderer_->isValid();
    if (!loaded)
        clear();
    update();
    return loaded;
}

void VectorCanvas::clear()
{
    // Loading nothing leaves the renderer invalid, so paintEvent returns before drawing.
    renderer_->load(QByteArray());
    update();
}

void VectorCanvas::paintEvent(QPaintEvent*)
{
    if (!renderer_->isValid())
        return;
    QPainter painter(this);
    QSize size = renderer_->defaultSize();
    // With no default size the widget's size is used; e.g. 100x50 in 400x400 is drawn 400x200 at
    // (0, 100).
    if (size.isEmpty())
        size = this->size();
    // Drawn crisp at any size, so it fills the view.
    renderer_->render(&painter, centred(size.scaled(this->size(), Qt::KeepAspectRatio), *this));
}

} // namespace QuickLook
