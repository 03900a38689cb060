#include "support/TestEnv.h"

#include "platform/ui/GroupedTable.h"
#include "platform/ui/TableView.h"

#include <QEventLoop>
#include <QLabel>
#include <QTimer>

using platform::GroupedTable;
using platform::TableView;

namespace {
// Lets the event loop run for a moment, as a keyring read does while a row is asked for; `arrives` is
// already queued, as a network reply that asks for a reload would be.
void nestedLoop(QObject *context, const std::function<void()> &arrives)
{
    QMetaObject::invokeMethod(context, arrives, Qt::QueuedConnection);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// Two sections of three rows; asking for row 0.1 the first time lets a reply through that changes the detail
// and reloads the table.
class NestingGroups : public GroupedTable::DataSource {
public:
    GroupedTable *table = nullptr;
    QString detail = QStringLiteral("old");
    int nestAt = -1; // how many more cells to ask for before the reply comes; -1: none

    int numberOfSections() const override { return 2; }
    int numberOfRows(int) const override { return 3; }
    platform::TableCell cell(int section, int row) const override
    {
        auto *self = const_cast<NestingGroups *>(this);
        if (section == 0 && row == 1 && self->nestAt >= 0 && self->nestAt-- == 0)
            nestedLoop(table, [self] {
                self->detail = QStringLiteral("new");
                self->table->reloadData();
            });
        platform::TableCell c;
        c.title = QStringLiteral("%1.%2").arg(section).arg(row);
        c.detail = detail;
        return c;
    }
    void didSelectRow(int, int) override {}
};

class NestingRows : public platform::TableViewDataSource {
public:
    TableView *table = nullptr;
    QString text = QStringLiteral("old");
    bool nest = false;

    int numberOfRows(TableView *) override { return 3; }
    QWidget *cellForRow(TableView *, int row) override
    {
        if (row == 1 && std::exchange(nest, false))
            nestedLoop(table, [this] {
                text = QStringLiteral("new");
                table->reloadData();
            });
        return new QLabel(text);
    }
};
} // namespace

// A table asked to reload while it asks its data source (a reply let through by a nested event loop) ends
// up with one set of live rows, all showing what the last reload found.
class TestTableReload : public QObject {
    Q_OBJECT
private slots:
    void groupedTableReloadedWhileAskingForARow()
    {
        GroupedTable table;
        table.resize(540, 575);
        NestingGroups source;
        source.table = &table;
        table.setDataSource(&source);
        table.reloadData();
        source.nestAt = 0;
        table.reloadData();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const QList<QAbstractButton *> live = table.widget()->findChildren<QAbstractButton *>();
        QCOMPARE(live.size(), 6);
        for (int s = 0; s < 2; ++s) {
            for (int r = 0; r < 3; ++r) {
                QAbstractButton *cell = table.cellWidget(s, r);
                QVERIFY2(live.contains(cell), qPrintable(QStringLiteral("row %1.%2").arg(s).arg(r)));
                QCOMPARE(cell->accessibleName(), QStringLiteral("%1.%2").arg(s).arg(r));
                QCOMPARE(cell->accessibleDescription(), QStringLiteral("new"));
            }
        }
        QVERIFY(!table.cellWidget(2, 0));
    }

    void tableViewReloadedWhileAskingForARow()
    {
        TableView table;
        table.resize(320, 400);
        NestingRows source;
        source.table = &table;
        table.setDataSource(&source);
        table.reloadData();
        source.nest = true;
        table.reloadData();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(table.numberOfRows(), 3);
        for (int row = 0; row < 3; ++row) {
            auto *label = qobject_cast<QLabel *>(table.cellForRow(row));
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("new"));
            QCOMPARE(table.rectForRow(row).top(), row * TableView::kDefaultRowHeight);
        }
        // No row made by the pass that was cut short is left behind on the list.
        QCOMPARE(
            table.cellForRow(0)->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).size(),
            3);
    }
};

MIRVO_TEST_MAIN(TestTableReload)
#include "tst_tablereload.moc"
