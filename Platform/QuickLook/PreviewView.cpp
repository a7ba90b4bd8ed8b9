/*
 * Shows one file in the first preview that accepts it, each preview a page of a stacked layout: a
 * PDF viewer, an SVG canvas, a raster canvas, a read-only text editor, and a summary page with
 * icon, name, kind and size. setPreviewItem empties every page, then tries showPdf, showVector,
 * showImage and showText in that order. Each returns false to pass the file on; one that refuses
 * the file for its size sets tooLarge_, so the summary page shows a notice instead. content_
 * records the current page, and the displayed accessors answer only for their own kind.
 */
#include "Platform/QuickLook/PreviewView.h"

#include "Platform/AppKit/Workspace.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Foundation/ByteCountFormatter.h"
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/QuickLook/PreviewCanvases.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

namespace QuickLook {

namespace {

// Decoding larger images costs memory for nothing the pane can show.
constexpr int kMaxImageSide = 4096;
// The limit to tell a refused decoding by when Qt's own is switched off.
constexpr qint64 kDefaultAllocationLimitMB = 128;

// A file: URL is turned into a local path with its percent escapes decoded; any other text is
// taken as a path already.
QString localPath(const std::string& item)
{
    const QString text = QString::fromStdString(item);
    if (text.startsWith("file:"))
        return QUrl(text).toLocalFile();
    return text;
}

} // namespace

std::shared_ptr<QLPreviewView> QLPreviewView::make(QRect frame, PreviewViewStyle style)
{
    return std::make_shared<QLPreviewView>(frame, style);
}

QLPreviewView::QLPreviewView(QRect frame, PreviewViewStyle style)
    : style_(style)
{
    Dispatch::assertMainThread("QLPreviewView");
    // The stacked layout sits on the view's widget, and each page added to it below is reparented
    // to that widget.
    pages_ = new QStackedLayout(widget());
    empty_ = new QWidget;
    canvas_ = new ImageCanvas;
    vector_ = new VectorCanvas;
    document_ = new QPdfDocument(widget());
    pdf_ = new QPdfView(nullptr);
    pdf_->setDocument(document_);
    pdf_->setPageMode(QPdfView::PageMode::MultiPage);
    pdf_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    filePage_ = new QWidget;
    auto* column = new QVBoxLayout(filePage_);
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    summary_ = new QLabel;
    summary_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    summary_->setWordWrap(true);
    column->addStretch();
    column->addWidget(icon_);
    column->addWidget(summary_);
    column->addStretch();
    for (QWidget* page : {empty_, static_cast<QWidget*>(canvas_), static_cast<QWidget*>(vector_),
                          static_cast<QWidget*>(pdf_), static_cast<QWidget*>(text_), filePage_})
        pages_->addWidget(page);
    if (!frame.isEmpty())
        widget()->setGeometry(frame);
    // Starts on the empty page, with content_ none.
    showNothing();
}

void QLPreviewView::setPreviewItem(std::optional<std::string> url)
{
    Dispatch::assertMainThread("QLPreviewView::setPreviewItem");
    item_ = std::move(url);
    // Every page is emptied first, so nothing of the previous item, an open PDF or a decoded
    // image, stays in memory or on view.
    canvas_->setImage({});
    vector_->clear();
    document_->close();
    text_->clear();
    tooLarge_ = false;
    if (!item_ || item_->empty()) {
        showNothing();
        return;
    }
    const QString path = localPath(*item_);
    const QFileInfo info(path);
    if (!info.exists()) {
        showNothing();
        return;
    }
    // Directories skip the previews and get the summary page. The first preview returning true
    // wins; a size refusal ends the search, so the file reaches the summary page with the notice
    // rather than a later preview.
    if (info.isFile())
        for (auto show : {&QLPreviewView::showPdf, &QLPreviewView::showVector, &QLPreviewView::showImage,
                          &QLPreviewView::showText}) {
            if ((this->*show)(path))
                return;
            if (tooLarge_)
                break;
        }
    showFile(path);
}

void QLPreviewView::showNothing()
{
    content_ = Content::none;
    pages_->setCurrentWidget(empty_);
}

bool QLPreviewView::showPdf(const QString& path)
{
    // The type is judged from the file's name and content; a PDF that fails to load or has no
    // pages is closed and passed on.
    if (!QMimeDatabase().mimeTypeForFile(path).inherits("application/pdf"))
        return false;
    // Read from the file page by page as they are drawn, never whole.
    if (document_->load(path) != QPdfDocument::Error::None || document_->pageCount() < 1) {
        document_->close();
        return false;
    }
    // Each new document starts at its first page, whatever the last one showed.
    pdf_->pageNavigator()->jump(0, {});
    content_ = Content::pdf;
    pages_->setCurrentWidget(pdf_);
    return true;
}

bool QLPreviewView::showVector(const QString& path)
{
    if (!QMimeDatabase().mimeTypeForFile(path).inherits("image/svg+xml"))
        return false;
    // The file size decides, before any parsing.
    if (QFileInfo(path).size() > vectorLimit) {
        tooLarge_ = true;
        return false;
    }
    if (!vector_->load(path))
        return false;
    content_ = Content::vector;
    pages_->setCurrentWidget(vector_);
    return true;
}

bool QLPreviewView::showImage(const QString& path)
{
    QImageReader reader(path);
    // Qt's SVG reader takes the whole file, and a compressed one unpacked:
    // SVG is drawn by showVector alone, within its limit.
    if (!reader.canRead() || reader.format().startsWith("svg"))
        return false;
    const QSize size = reader.size();
    // When the header gives no size, size is invalid and the image is decoded as it is. E.g.
    // 8000x2000 is read as 4096x1024.
    if (size.isValid() && (size.width() > kMaxImageSide || size.height() > kMaxImageSide))
        reader.setScaledSize(size.scaled(kMaxImageSide, kMaxImageSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) {
        // Qt refuses to decode an image larger than its allocation limit.
        const qint64 limitMB = QImageReader::allocationLimit() > 0 ? QImageReader::allocationLimit()
                                                                  : kDefaultAllocationLimitMB;
        // Estimated at 4 bytes a pixel from the header's size: 8000x6000 needs 192,000,000 bytes,
        // above 128 MB (134,217,728), so the summary says the file is too large.
        tooLarge_ = size.isValid() && qint64(size.width()) * size.height() * 4 > limitMB * 1024 * 1024;
        return false;
    }
    canvas_->setImage(std::move(image));
    content_ = Content::image;
    pages_->setCurrentWidget(canvas_);
    return true;
}

bool QLPreviewView::showText(const QString& path)
{
    if (!QMimeDatabase().mimeTypeForFile(path).inherits("text/plain"))
        return false;
    QFile file(path);
    // A file that cannot be opened gets the summary page.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most textLimit bytes, however long the file.
    const QByteArray bytes = file.read(textLimit);
    // A stateful decoder leaves a character cut at the limit undecoded
    // instead of showing a replacement for it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    text_->setPlainText(decoder.decode(bytes));
    content_ = Content::text;
    pages_->setCurrentWidget(text_);
    return true;
}

void QLPreviewView::showFile(const QString& path)
{
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // The compact style shows the icon at 64 against 128.
    const int side = style_ == PreviewViewStyle::compact ? 64 : 128;
    icon_->setPixmap(AppKit::Workspace::shared().iconForFile(path.toStdString()).pixmap(side, side));
    QStringList lines{info.fileName(), type.comment()};
    // Directories get no size line.
    if (info.isFile())
        lines << QString::fromStdString(Foundation::byteCountString(info.size()));
    if (tooLarge_)
        lines << QString::fromStdString(Foundation::localizedString("PREVIEW_TOO_LARGE", "QuickLook", "QuickLook"));
    summary_->setText(lines.join('\n'));
    content_ = Content::file;
    pages_->setCurrentWidget(filePage_);
}

std::string QLPreviewView::displayedText() const
{
    // The accessors read the widgets only while their kind is on view, so a page left from an
    // earlier item never answers.
    return content_ == Content::text ? text_->toPlainText().toStdString() : std::string();
}

int QLPreviewView::pageCount() const
{
    return content_ == Content::pdf ? document_->pageCount() : 0;
}

std::string QLPreviewView::displayedSummary() const
{
    return content_ == Content::file ? summary_->text().toStdString() : std::string();
}

} // namespace QuickLook
