/*
 * Tests the QuickLook preview view on files written to the scratch folder, checking which kind of
 * content it picks and, for drawn content, the pixels it paints. The fixture gives each test a
 * fresh compact 300 × 200 view and turns paths into file URLs. pngOfSize builds a PNG whose header
 * claims any size without image data. pixelsOf counts near-matching pixels in a grab of the
 * widget.
 */
#include "Platform/Foundation/LocalizedString.h"
#include "Platform/QuickLook/PreviewView.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HandMadePdf.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QUrl>
#include <QWidget>

using namespace QuickLook;

namespace {

struct PreviewFixture : ::testing::Test {
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = QString::fromStdString(TestSupport::scratchDirectory()) + "/" + name;
        QFile f(path);
        // A failed open is recorded but the path is still returned, so the view is then given a
        // missing file.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static std::string url(const QString& path) { return QUrl::fromLocalFile(path).toString().toStdString(); }
    QLPreviewViewPtr view = QLPreviewView::make({0, 0, 300, 200}, PreviewViewStyle::compact);
};

// A PNG file of the size with no pixel data: its header alone says how
// large it is.
QByteArray pngOfSize(quint32 width, quint32 height)
{
    // Writes the four bytes most significant first, which is how PNG stores lengths and header
    // fields.
    const auto bigEndian = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        const QByteArray body = type + data;
        // Computes the chunk CRC bit by bit over the type and data, starting from all ones and
        // inverted at the end; (0u - (crc & 1)) is all ones only when the low bit is set, so the
        // constant is applied only then.
        quint32 crc = 0xFFFFFFFF;
        for (char byte : body) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
        // A chunk is its data length, then its type and data, then the CRC.
        return bigEndian(quint32(data.size())) + body + bigEndian(~crc);
    };
    // The signature is followed by the header chunk with width and height, an empty data chunk and
    // the end chunk; only the header is needed to state the size.
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
        + chunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5))
        + chunk("IDAT", {}) + chunk("IEND", {});
}

// How many of the widget's pixels in the rectangle are close to the colour.
int pixelsOf(QWidget* widget, QRect area, QColor colour)
{
    const QImage shot = widget->grab().toImage();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A summed channel difference under 40 counts as close: (250, 5, 5) is 15 away from
            // (255, 0, 0).
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

TEST_F(PreviewFixture, NoItemOrAMissingFileShowsNothing)
{
    EXPECT_EQ(view->content(), QLPreviewView::Content::none);
    // A text file is shown first, so the test sees a switch to nothing and not just the starting
    // state.
    view->setPreviewItem(url(write("a.txt", "hello")));
    ASSERT_EQ(view->content(), QLPreviewView::Content::text);
    view->setPreviewItem(std::nullopt);
    EXPECT_EQ(view->content(), QLPreviewView::Content::none);
    // Clearing the item also empties the displayed text.
    EXPECT_EQ(view->displayedText(), "");
    view->setPreviewItem(url("/nonexistent/file.txt"));
    EXPECT_EQ(view->content(), QLPreviewView::Content::none);
}

TEST_F(PreviewFixture, TextFileShowsItsFirstMegabyte)
{
    view->setPreviewItem(url(write("readme.txt", "line one\nzwei – drei\n")));
    ASSERT_EQ(view->content(), QLPreviewView::Content::text);
    EXPECT_EQ(view->displayedText(), "line one\nzwei – drei\n");

    // A two-byte character straddles the limit: it is dropped, not garbled.
    QByteArray big(QLPreviewView::textLimit - 1, 'x');
    big += "é and more after the limit";
    // A plain path, not a file URL, is passed here, and it must be accepted as well.
    view->setPreviewItem(write("big.txt", big).toStdString());
    ASSERT_EQ(view->content(), QLPreviewView::Content::text);
    EXPECT_EQ(view->displayedText(), std::string(QLPreviewView::textLimit - 1, 'x'));
}

TEST_F(PreviewFixture, ImagesAndOtherFilesByKind)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = QString::fromStdString(TestSupport::scratchDirectory()) + "/picture.png";
    ASSERT_TRUE(image.save(png));
    view->setPreviewItem(url(png));
    EXPECT_EQ(view->content(), QLPreviewView::Content::image);

    // A damaged image falls back to the file's summary.
    view->setPreviewItem(url(write("broken.png", "\x89PNG\r\n\x1a\nnope")));
    EXPECT_EQ(view->content(), QLPreviewView::Content::file);

    view->setPreviewItem(url(write("data.bin", QByteArray(2048, '\0'))));
    ASSERT_EQ(view->content(), QLPreviewView::Content::file);
    const std::string summary = view->displayedSummary();
    // The summary starts with the file name and a newline, and the size for 2048 bytes contains a
    // 2.
    EXPECT_EQ(summary.rfind("data.bin\n", 0), 0u) << summary;
    EXPECT_NE(summary.find("2"), std::string::npos) << summary;
}

TEST_F(PreviewFixture, PdfShowsItsPagesScrollableFromTheFirst)
{
    // Shown, so that grab paints the pages as they appear on screen.
    view->widget()->show();
    // The first page all black, the second empty.
    view->setPreviewItem(url(write("report.pdf", TestSupport::handMadePdf({"0 0 0 rg 0 0 200 200 re f", ""}))));
    ASSERT_EQ(view->content(), QLPreviewView::Content::pdf);
    EXPECT_EQ(view->pageCount(), 2);
    const QRect middle(120, 80, 60, 40);
    // All 2400 pixels of the 60 × 40 middle rectangle must be black; polling waits while the page
    // renders.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pixelsOf(view->widget(), middle, Qt::black) == middle.width() * middle.height(); }));

    // Damaged, it is a file like any other.
    view->setPreviewItem(url(write("broken.pdf", "%PDF-1.4\nnothing else")));
    EXPECT_EQ(view->content(), QLPreviewView::Content::file);
    // A PDF that fails to load reports no pages.
    EXPECT_EQ(view->pageCount(), 0);
}

TEST_F(PreviewFixture, SvgIsDrawnToFillThePane)
{
    view->widget()->show();
    view->setPreviewItem(url(write("square.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10' "
                                                 "viewBox='0 0 10 10'><rect width='10' height='10' fill='red'/></svg>")));
    ASSERT_EQ(view->content(), QLPreviewView::Content::vector);
    // A 10-point square, drawn as large as the 300 × 200 pane allows.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pixelsOf(view->widget(), {55, 5, 190, 190}, Qt::red) == 190 * 190; }));
    // The strip from x 0 to 39 lies left of the centred square and must hold no red.
    EXPECT_EQ(pixelsOf(view->widget(), {0, 0, 40, 200}, Qt::red), 0);
}

TEST_F(PreviewFixture, AFileTooLargeToPreviewSaysSo)
{
    const std::string note = Foundation::localizedString("PREVIEW_TOO_LARGE", "QuickLook", "QuickLook");
    // The lookup must yield text other than the key itself, so a match below means the view added
    // the note.
    ASSERT_NE(note, "PREVIEW_TOO_LARGE");
    QByteArray hugeSvg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--";
    // A comment of vectorLimit dashes pushes the SVG past the limit while keeping it valid.
    hugeSvg += QByteArray(QLPreviewView::vectorLimit, '-');
    hugeSvg += "--><rect width='10' height='10'/></svg>";
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"huge.svg", hugeSvg},
        // 40000 × 40000 pixels would take 6 GB decoded.
        {"huge.png", pngOfSize(40000, 40000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        view->setPreviewItem(url(write(row.name, row.bytes)));
        ASSERT_EQ(view->content(), QLPreviewView::Content::file);
        const std::string summary = view->displayedSummary();
        // Each oversize file falls back to the summary, with its name on the first line and the
        // note on a later line.
        EXPECT_EQ(summary.rfind(std::string(row.name) + "\n", 0), 0u) << summary;
        EXPECT_NE(summary.find("\n" + note), std::string::npos) << summary;
    }
    // A file shown by its icon for its kind alone does not say so.
    view->setPreviewItem(url(write("data.bin", QByteArray(2048, '\0'))));
    // The note appears only for files over a limit, not in every file summary.
    EXPECT_EQ(view->displayedSummary().find(note), std::string::npos);
}
