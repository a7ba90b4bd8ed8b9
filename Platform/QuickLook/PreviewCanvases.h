#pragma once
// The surfaces the preview view paints an image on: a raster image, never
// enlarged, and a vector image, drawn at the size of the view.

#include <QImage>
#include <QWidget>

class QSvgRenderer;

namespace QuickLook {

class ImageCanvas : public QWidget {
public:
    void setImage(QImage image);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage image_;
};

class VectorCanvas : public QWidget {
public:
    VectorCanvas();
    // False when the file is no image the renderer can draw.
    bool load(const QString& path);
    void clear();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QSvgRenderer* renderer_ = nullptr;
};

} // namespace QuickLook
