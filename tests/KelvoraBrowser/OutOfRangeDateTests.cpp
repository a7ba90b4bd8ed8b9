/*
 * Opens a PAX tar whose entries carry modification times far outside what the listing can
 * represent, plus one ordinary time, and reads the date column's text straight from the Qt model.
 * The expected strings come from the same DateFormatter, so the test pins only the bounds and the
 * prefixes, not the date format itself.
 */
#include "BrowserFixture.h"

#include "Kelvora/DateFormatter.h"
#include "Platform/AppKit/TableWidget.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QTableView>

#include <algorithm>

class OutOfRangeDateTest : public BrowserTest {};

// A date beyond what the listing can hold reads as before or after the
// last one it can, never as a wrapped-around date.
TEST_F(OutOfRangeDateTest, DatesBeyondTheRangeReadAsSuch)
{
    const std::string folder = scratch("dates");
    // PAX headers store mtime as decimal text, which lets values this large reach the reader: one
    // entry lies ahead of the range, one behind it and one inside.
    run(folder, {"python3", "-c",
                 "import io, tarfile\n"
                 "t = tarfile.open('dates.tar', 'w', format=tarfile.PAX_FORMAT)\n"
                 "for name, mtime in (('future.txt', '17970987809950'), ('past.txt', '-17970987809950'),\n"
                 "                    ('usual.txt', '2000000000')):\n"
                 "    i = tarfile.TarInfo(name); i.size = 1; i.pax_headers = {'mtime': mtime}\n"
                 "    t.addfile(i, io.BytesIO(b'x'))\n"
                 "t.close()\n"});
    open({folder + "/dates.tar"});

    auto* table = static_cast<QTableView*>(browser->tableView->widget());
    const auto& columns = browser->tableView->tableColumns();
    // Index of the column whose identifier is modificationTime; the model is queried at this
    // column.
    const int date = static_cast<int>(
        std::find_if(columns.begin(), columns.end(),
                     [](const auto& column) { return column->identifier() == "modificationTime"; }) -
        columns.begin());
    const auto names = listedNames();
    const auto textOf = [&](const std::string& name) {
        const int row = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
        return table->model()->data(table->model()->index(row, date)).toString();
    };
    const DateFormatter formatter;
    const auto formatted = [&](qint64 seconds) {
        return formatter.stringFromDate(QDateTime::fromSecsSinceEpoch(seconds));
    };
    // A time inside the range is formatted with no prefix.
    EXPECT_EQ(textOf("usual.txt"), formatted(2000000000));
    // The first and the last minute a date can hold: 1677 and 2262.
    EXPECT_EQ(textOf("future.txt"), QStringLiteral("> ") + formatted(9223372036));
    // The past bound is one second further out than the negated future bound, and it gets < where
    // the future one gets >.
    EXPECT_EQ(textOf("past.txt"), QStringLiteral("< ") + formatted(-9223372037));
}
