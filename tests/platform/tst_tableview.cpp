#include "support/Stage.h"
#include "support/TestEnv.h"

#include "platform/ui/TableView.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using platform::TableView;

namespace {
// Rows of alternating heights (44, 88) so that a position search that assumes one height goes wrong.
class Rows : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    int rows = 0;
    int made = 0;
    int picked = -1;
    int numberOfRows(TableView *) override { return rows; }
    QWidget *cellForRow(TableView *, int row) override
    {
        ++made;
        auto *cell = new QWidget;
        cell->setAccessibleName(QStringLiteral("row %1").arg(row));
        return cell;
    }
    int heightForRow(TableView *, int row) override { return row % 2 ? 88 : 44; }
    void didSelectRow(TableView *, int row) override { picked = row; }
    static int top(int row) { return (row / 2) * 132 + (row % 2) * 44; }
};

QList<QWidget *> cellWidgets(TableView *table)
{
    QList<QWidget *> out;
    for (QObject *child : table->widget()->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w->isVisible())
            out << w;
    return out;
}
} // namespace

class TestTableView : public QObject {
    Q_OBJECT
    Rows m_rows;
    std::unique_ptr<TableView> m_table;

private slots:
    void init()
    {
        m_rows = Rows();
        m_table = std::make_unique<TableView>();
        m_table->setDataSource(&m_rows);
        m_table->setDelegate(&m_rows);
        m_table->resize(540, 620);
        m_table->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_table.get()));
    }
    void cleanup() { m_table.reset(); }

    // Thousands of rows: cells are made only for the rows on the screen and one page either side; scrolling
    // far away drops the old cells and makes the new ones; positions follow every row's own height.
    void cellsOnlyNearTheScreen()
    {
        m_rows.rows = 5000;
        m_table->reloadData();
        QCOMPARE(m_table->numberOfRows(), 5000);
        QCOMPARE(m_table->contentHeight(), 2500 * 132);
        const QList<int> first = m_table->rowsWithCells();
        QCOMPARE(first.first(), 0);
        QVERIFY(Rows::top(first.last()) <= 2 * 620);
        QVERIFY(Rows::top(first.last() + 1) > 2 * 620);
        QCOMPARE(m_rows.made, first.size());
        QCOMPARE(cellWidgets(m_table.get()).size(), first.size());
        QPointer<QWidget> row0 = m_table->cellForRow(0);

        const int y = Rows::top(3001);
        m_table->setContentOffsetY(y);
        QVERIFY(!row0);
        QVERIFY(!m_table->cellForRow(0));
        const QList<int> middle = m_table->rowsWithCells();
        QVERIFY(Rows::top(middle.first()) <= y - 620 && Rows::top(middle.first() + 1) > y - 620);
        QVERIFY(Rows::top(middle.last()) <= y + 2 * 620 && Rows::top(middle.last() + 1) > y + 2 * 620);
        QVERIFY(cellWidgets(m_table.get()).size() <= 40);
        QWidget *cell = m_table->cellForRow(3001);
        QCOMPARE(cell->accessibleName(), QStringLiteral("row 3001"));
        QCOMPARE(cell->geometry(), QRect(0, y, m_table->viewport()->width(), 88));
        QCOMPARE(m_table->rectForRow(3001), cell->geometry());
        QCOMPARE(m_table->rowAt(y - 1), 3000);
        QCOMPARE(m_table->rowAt(y + 87), 3001);
        QCOMPARE(m_table->rowAt(y + 88), 3002);
        QCOMPARE(m_table->rowAt(m_table->contentHeight()), -1);

        // A click picks the row under the pointer, far down the list.
        QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, QPoint(100, 50));
        QCOMPARE(m_rows.picked, 3001);

        m_table->setContentOffsetY(0);
        QCOMPARE(m_table->rowsWithCells(), first);
        QVERIFY(!m_table->cellForRow(3001));
    }

    // A reload asks again only for the rows near the screen, and a smaller list drops the cells past its end.
    void reloadKeepsThePlace()
    {
        m_rows.rows = 1000;
        m_table->reloadData();
        m_table->setContentOffsetY(Rows::top(500));
        m_rows.made = 0;
        m_table->reloadData();
        QCOMPARE(m_rows.made, m_table->rowsWithCells().size());
        QVERIFY(m_table->cellForRow(500));

        m_rows.rows = 3;
        m_table->reloadData();
        QCOMPARE(m_table->rowsWithCells(), (QList<int>{0, 1, 2}));
        QCOMPARE(cellWidgets(m_table.get()).size(), 3);
        m_rows.rows = 0;
        m_table->reloadData();
        QVERIFY(m_table->rowsWithCells().isEmpty());
        QCOMPARE(m_table->rowAt(0), -1);
    }

    // The keyboard's row keeps the focus through a reload (a reply refreshing the list under it), on the
    // last row when the list got shorter; the table itself is no stop of Tab.
    void reloadKeepsTheKeyboardOnItsRow_data()
    {
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<int>("focusedAfter");
        QTest::newRow("same rows") << 10 << 4;
        QTest::newRow("fewer rows") << 3 << 2;
        QTest::newRow("none") << 0 << -1;
    }
    void reloadKeepsTheKeyboardOnItsRow()
    {
        QFETCH(int, rowsAfter);
        QFETCH(int, focusedAfter);
        QCOMPARE(m_table->focusPolicy(), Qt::NoFocus);
        m_rows.rows = 10;
        m_table->reloadData();
        QVERIFY(mirvotest::activateWindow(m_table.get()));
        m_table->cellForRow(4)->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), m_table->cellForRow(4));
        m_rows.rows = rowsAfter;
        m_table->reloadData();
        QCOMPARE(QApplication::focusWidget(), focusedAfter < 0 ? nullptr : m_table->cellForRow(focusedAfter));
        if (focusedAfter >= 0) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(m_rows.picked, focusedAfter);
        }
    }

    // A header pushes the rows down; a table too short for its rows still has cells for them while hidden.
    void headerAndSmallViewport()
    {
        auto *header = new QWidget;
        header->resize(540, 91);
        m_table->setTableHeaderView(header);
        m_rows.rows = 10;
        m_table->reloadData();
        QCOMPARE(m_table->rectForRow(0).top(), 91);
        QCOMPARE(m_table->rowAt(90), -1);
        QCOMPARE(m_table->rowAt(91), 0);
        QCOMPARE(m_table->rowsWithCells().size(), 10);

        TableView hidden;
        hidden.setDataSource(&m_rows);
        hidden.reloadData();
        QCOMPARE(hidden.rowsWithCells().size(), 10);
    }
};

MIRVO_TEST_MAIN(TestTableView)
#include "tst_tableview.moc"
