/*
 * Builds a small PDF in memory from a list of page content streams. Object 1 is the catalog and
 * object 2 is the page tree, and page i takes object 3+2i for its page and 4+2i for its stream.
 * Two pages give five objects, with kids "3 0 R 5 0 R ". The objects are written in order, each
 * offset is recorded, and the xref table and trailer then point back at them.
 */
#pragma once

#include <QByteArray>
#include <QList>

namespace TestSupport {

// A PDF written out by hand: one page of 200 × 200 points per content
// stream, with a cross-reference table of the objects' true offsets.
inline QByteArray handMadePdf(const QList<QByteArray>& pageContents)
{
    const auto number = [](qsizetype n) { return QByteArray::number(n); };
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (qsizetype i = 0; i < pageContents.size(); ++i)
        kids += number(3 + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + number(pageContents.size()) + " >>";
    for (qsizetype i = 0; i < pageContents.size(); ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + number(4 + 2 * i) + " 0 R >>";
        objects << "<< /Length " + number(pageContents[i].size()) + " >>\nstream\n" + pageContents[i] + "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before appending, so it marks where "N 0 obj" begins.
        offsets << pdf.size();
        pdf += number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The count adds one for the free entry 0, and each offset is zero-padded to ten digits, so 9
    // becomes 0000000009.
    pdf += "xref\n0 " + number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + number(xref)
        + "\n%%EOF\n";
    return pdf;
}

} // namespace TestSupport
