// The grid's model over the site table: row mapping, headings and change notices.
#include "SiteTableModel.h"

#include "Sandbox.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

namespace brevlon {

// Checks the model's row and column mapping, its headings, its change notices and the details
// column's text and tooltip against a two-site list.
class SiteTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsSitesUnderTheHeadings() {
        test::Sandbox box;
        SiteList sites = SiteList::Load(box.Write("sites.ini", "[brevlon]\nsites=2\n"
                                                               "site1url=http://a.example/\n"
                                                               "site2url=http://b.example/\n"
                                                               "site2succes=ok\n"));
        SiteTableModel model(sites);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 9);
        QCOMPARE(model.headerData(SiteTableModel::ListedColumn, Qt::Horizontal).toString(),
                 QString("Listed"));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Nr"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Site"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Submission"));
        // Model row 0 is site 1: the table's number column reads "1" there.
        QCOMPARE(model.data(model.index(0, ColNr)).toString(), QString("1"));
        QCOMPARE(model.data(model.index(1, ColSite)).toString(), QString("http://b.example/"));
        QCOMPARE(model.data(model.index(1, ColSuccess)).toString(), QString("ok"));

        // The spy is attached after loading, so it counts only the notice for the change below,
        // and exactly one must come.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        sites.SetCell(2, ColSubmission, "Submitting");
        // Site row 2 is model row 1, because the model's rows start at the first site, not at the
        // heading row.
        model.SiteChanged(2, ColSubmission);
        QCOMPARE(changed.count(), 1);
        // The notice's first index is the changed status cell; its second reaches over to the
        // details column, so both are repainted.
        const QModelIndex cell = changed.at(0).at(0).toModelIndex();
        QCOMPARE(cell.row(), 1);
        QCOMPARE(model.data(cell).toString(), QString("Submitting"));
        // The status's detail beside it: the first line shown, the whole as the tooltip.
        QCOMPARE(changed.at(0).at(1).toModelIndex().column(), int(SiteTableModel::DetailsColumn));
        QCOMPARE(model.headerData(SiteTableModel::DetailsColumn, Qt::Horizontal).toString(),
                 QString("Details"));
        // A site's words that look like markup are read as the words they are.
        const char* whole = "<b>Sent to</b> http://a.example\n<i>second</i> line";
        // Both callbacks take the site's row; the first gives the shown line, the second the whole
        // text, and an empty result means no detail.
        model.SetDetails([](int row) { return row == 2 ? "first line" : ""; },
                         [whole](int row) { return row == 2 ? whole : ""; });
        const QModelIndex detail = model.index(1, SiteTableModel::DetailsColumn);
        QCOMPARE(model.data(detail).toString(), QString("first line"));
        // Turning the tooltip back into plain text must give the markup and line break as written,
        // so the model escapes them.
        QCOMPARE(QTextDocumentFragment::fromHtml(model.data(detail, Qt::ToolTipRole).toString())
                     .toPlainText(),
                 QString(whole));
        // Site 1's detail is empty, so its cell has no tooltip.
        QVERIFY(
            !model.data(model.index(0, SiteTableModel::DetailsColumn), Qt::ToolTipRole).isValid());
    }
};

} // namespace brevlon

QTEST_GUILESS_MAIN(brevlon::SiteTableModelTest)
#include "SiteTableModelTest.moc"
