#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QScrollArea>

namespace platform {

// What one row shows: an icon, a title on the left, a detail text on the right and a disclosure chevron.
struct TableCell {
    QString iconName; // bundle picture, drawn at its own size
    QString title;
    QString detail;
    QFont titleFont;
    QColor titleColor{214, 214, 214};
    QColor titleShadow; // invalid: none
    QPoint titleShadowOffset{0, -1};
    QFont detailFont;
    QColor detailColor{175, 175, 175};
    QColor background{54, 54, 54};
    bool disclosure = true;
};

// A grouped table: sections of rows drawn as rounded groups on the table's background, scrolled vertically.
// Every row, header and footer is asked for anew at each reloadData() (nothing is reused). A section header
// of height 0 keeps the grouped style's 10-point gap; footers take the height given. Header and footer views
// are taken over by the table. A reload asked for while the data source is being asked (it may run a nested
// event loop, a keyring read say) runs once the current one is done. Main thread only.
class GroupedTable : public QScrollArea {
    Q_OBJECT
public:
    class DataSource {
    public:
        virtual ~DataSource() = default;
        virtual int numberOfSections() const = 0;
        virtual int numberOfRows(int section) const = 0;
        virtual TableCell cell(int section, int row) const = 0;
        virtual int headerHeight(int) const { return 0; }
        virtual QWidget *headerView(int) { return nullptr; }
        virtual int footerHeight(int) const { return 0; }
        virtual QWidget *footerView(int) { return nullptr; }
        // The row is already deselected when this runs.
        virtual void didSelectRow(int section, int row) = 0;
    };

    static constexpr int kRowHeight = 44;
    static constexpr int kInset = 30;
    static constexpr int kDefaultHeaderGap = 10;

    explicit GroupedTable(QWidget *parent = nullptr);

    void setDataSource(DataSource *source) { m_source = source; }
    void reloadData();

    // The row's widget (for tests and screen readers), or null.
    QAbstractButton *cellWidget(int section, int row) const;
    int reloadCount() const { return m_reloads; }

private:
    void rebuild();

    DataSource *m_source = nullptr;
    QPointer<QWidget> m_content;
    QList<QList<QPointer<QAbstractButton>>> m_cells;
    int m_reloads = 0;
    bool m_reloading = false;
    bool m_reloadAgain = false;
};

} // namespace platform
