#pragma once
#include <QBrush>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <map>

namespace platform {

class TableView;

// What a table shows: one section of rows. The table asks for a cell only while its row is on the screen or
// near it; cells are fresh widgets, taken over by the table and deleted when their row moves far from the
// screen, at the next reloadData(), or with the table.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView *table) = 0;
    virtual QWidget *cellForRow(TableView *table, int row) = 0;
};

// How a table answers touches. A "drag" is a drag of the content with the mouse, a drag of the scroll bar,
// a run of wheel events (a touchpad's included), or the keyboard moving the focus to a row; it ends when the
// mouse or the scroll bar is released, when a touchpad's scroll ends or no wheel event came for
// kWheelRestMs, and at once for the keyboard.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual int heightForRow(TableView *table, int row);
    // False refuses the pick.
    virtual bool willSelectRow(TableView *table, int row);
    virtual void didSelectRow(TableView *table, int row);
    virtual void scrollViewWillBeginDragging(TableView *table);
    virtual void scrollViewDidScroll(TableView *table);
    virtual void scrollViewDidEndDragging(TableView *table);
};

// A vertical list of cell widgets with an optional header and footer view, scrolled by dragging, the wheel
// and the scroll bar. Only the rows within one page (the visible height, at least kMinPageAhead points) of
// the visible area have cells, so a list of thousands of rows holds a few dozen widgets. Rows take the
// keyboard's focus, are read as list items, and Enter or Space picks the focused one. Main thread only.
// The data source and delegate are not owned and must outlive the table's use of them (clear them first when
// they go earlier).
class TableView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 44;
    static constexpr int kWheelRestMs = 150;
    static constexpr int kMinPageAhead = 620;

    explicit TableView(QWidget *parent = nullptr);
    ~TableView() override;

    void setDataSource(TableViewDataSource *dataSource) { m_dataSource = dataSource; }
    void setDelegate(TableViewDelegate *delegate) { m_delegate = delegate; }
    TableViewDataSource *dataSource() const { return m_dataSource; }
    TableViewDelegate *delegate() const { return m_delegate; }

    // Asks the data source again for the number of rows and for the cells near the screen. Asked for while
    // the data source is being asked (it may run a nested event loop), it runs once that is done.
    void reloadData();
    int numberOfRows() const { return int(m_heights.size()); }
    // The row's cell; null for a row far from the screen.
    QWidget *cellForRow(int row) const;
    // The rows that have cells now, in order.
    QList<int> rowsWithCells() const;
    QRect rectForRow(int row) const; // in content coordinates
    int rowAt(int contentY) const;   // -1 outside the rows

    // Views above and below the rows, taken over (the footer is as wide as the table); setting one deletes
    // the previous one unless it was taken back with takeTableHeaderView().
    void setTableHeaderView(QWidget *view);
    QWidget *tableHeaderView() const { return m_header; }
    QWidget *takeTableHeaderView();
    void setTableFooterView(QWidget *view);
    QWidget *tableFooterView() const { return m_footer; }

    void setSeparatorLines(bool on);
    void setBackgroundBrush(const QBrush &brush);

    // The content's top edge that shows at the top of the visible area, and the content's height.
    int contentOffsetY() const;
    void setContentOffsetY(int y);
    int contentHeight() const;

    bool isDragging() const { return m_dragging; }
    // Where the last drag pulled the content, past either end as a bouncing list would show it (the scroll
    // position itself stops at the ends, and a wheel turned on past an end pulls a whole visible height
    // past it); the content offset when the drag stayed inside.
    int draggedOffsetY() const { return m_draggedOffset; }
    bool isDecelerating() const { return m_wheelRest.isActive(); }

    // Picks a row as a touch would: willSelectRow, then didSelectRow.
    void selectRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    class Content;
    void layoutContent();
    void updateCells();
    int rowsTop() const { return m_header ? m_header->height() : 0; }
    int rowIndexAt(int rowsY) const; // clamped to the rows
    void beginDrag();
    void endDrag();

    TableViewDataSource *m_dataSource = nullptr;
    TableViewDelegate *m_delegate = nullptr;
    Content *m_content;
    QPointer<QWidget> m_header, m_footer;
    std::map<int, QWidget *> m_cells; // owned, by row
    QList<int> m_heights;
    QList<int> m_tops; // each row's top below the header, then the rows' total height
    bool m_askingSource = false;
    bool m_reloadAgain = false;
    bool m_updateAgain = false;
    bool m_separators = false;
    bool m_dragging = false;
    bool m_pressed = false;
    QPoint m_pressPos;
    int m_pressOffset = 0;
    int m_draggedOffset = 0;
    int m_wheelPull = 0; // how far the wheel pulled past an end in this drag
    QTimer m_wheelRest;
};

// A controller whose view is one table; the table is made on first use of tableView(), which then runs
// viewDidLoad() once.
class TableViewController : public QObject, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TableViewController(QObject *parent = nullptr);
    ~TableViewController() override;

    TableView *tableView();
    bool isViewLoaded() const { return m_table != nullptr; }

    int numberOfRows(TableView *table) override;
    QWidget *cellForRow(TableView *table, int row) override;

protected:
    virtual void viewDidLoad() {}

private:
    QPointer<TableView> m_table;
};

} // namespace platform
