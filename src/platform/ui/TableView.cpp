/*
 * Implements a list that keeps widgets only for rows near the screen. reloadData turns the
 * delegate's row heights into running tops in m_tops, layoutContent stacks header, rows and footer
 * inside the Content widget, and updateCells deletes far cells and asks the data source for
 * missing ones. One flag, m_askingSource, guards both data-source passes; a reload or update asked
 * for meanwhile only sets m_reloadAgain or m_updateAgain, and the running pass repeats or hands
 * over. Viewport drags, wheel runs, scroll-bar presses and keyboard focus on a cell all go through
 * beginDrag and endDrag, which notify the delegate and record m_draggedOffset.
 */
#include "platform/ui/TableView.h"
#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace platform {

// The defaults make every row 44 points high, accept every pick and ignore the drag and scroll
// notifications.
int TableViewDelegate::heightForRow(TableView *, int)
{
    return TableView::kDefaultRowHeight;
}
bool TableViewDelegate::willSelectRow(TableView *, int)
{
    return true;
}
void TableViewDelegate::didSelectRow(TableView *, int) {}
void TableViewDelegate::scrollViewWillBeginDragging(TableView *) {}
void TableViewDelegate::scrollViewDidScroll(TableView *) {}
void TableViewDelegate::scrollViewDidEndDragging(TableView *) {}

// The scrolled widget: header, rows and footer stacked; draws the separators.
class TableView::Content : public QWidget {
public:
    // Made without a parent; setWidget in TableView's constructor hands it to the scroll area.
    explicit Content(TableView *table) : QWidget(nullptr), m_table(table) {}

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (!m_table->m_separators)
            return;
        QPainter p(this);
        p.setPen(QColor(224, 224, 224));
        const int top = m_table->rowsTop();
        // rowIndexAt clamps both ends, so a dirty rectangle over the header or footer still
        // reaches the first or last row; for an empty table it gives -1 and row >= 0 stops the
        // loop.
        const int last = m_table->rowIndexAt(e->rect().bottom() - top);
        for (int row = m_table->rowIndexAt(e->rect().top() - top); row >= 0 && row <= last; ++row) {
            const QRect r = m_table->rectForRow(row);
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        }
    }

private:
    TableView *m_table;
};

TableView::TableView(QWidget *parent) : QScrollArea(parent), m_content(new Content(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable: layoutContent sizes the content to the viewport width and the stacked height,
    // and that height sets the scroll range.
    setWidgetResizable(false);
    setWidget(m_content);
    // Mouse events that a cell does not take propagate up to the viewport and are handled here as
    // drags and taps.
    viewport()->installEventFilter(this);
    setBackgroundBrush(Qt::white);
    m_wheelRest.setSingleShot(true);
    m_wheelRest.setInterval(kWheelRestMs);
    // Each wheel event restarts this single-shot timer, so a run of wheel events ends kWheelRestMs
    // after the last one.
    connect(&m_wheelRest, &QTimer::timeout, this, [this] { endDrag(); });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { beginDrag(); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        // The scroll bar cannot go past an end, so the dragged offset is simply where it was let
        // go.
        m_draggedOffset = contentOffsetY();
        endDrag();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        updateCells();
        if (m_delegate)
            m_delegate->scrollViewDidScroll(this);
    });
}

TableView::~TableView()
{
    // Cells are deleted through the map; the header and footer, children of the content widget, go
    // with the scroll area.
    for (const auto &[row, cell] : m_cells)
        delete cell;
    m_cells.clear();
}

void TableView::reloadData()
{
    // The data source may run a nested event loop (a keyring read) in which something asks for another
    // reload: that one runs once the current pass is done.
    if (m_askingSource) {
        m_reloadAgain = true;
        return;
    }
    m_askingSource = true;
    // A reload asked for during this pass sets m_reloadAgain, and the loop starts again from empty
    // lists, discarding the half-built heights.
    do {
        m_reloadAgain = false;
        for (const auto &[row, cell] : m_cells)
            delete cell;
        m_cells.clear();
        m_heights.clear();
        m_tops.clear();
        // A negative count is taken as zero; with no data source the table has no rows.
        const int rows = m_dataSource ? qMax(0, m_dataSource->numberOfRows(this)) : 0;
        m_heights.reserve(rows);
        m_tops.reserve(rows + 1);
        int y = 0;
        // Example: heights 44, 60 and 44 give m_tops 0, 44, 104 and then 148, the rows' total
        // height.
        for (int row = 0; row < rows; ++row) {
            const int h = m_delegate ? m_delegate->heightForRow(this, row) : kDefaultRowHeight;
            m_tops.append(y);
            m_heights.append(h);
            y += h;
        }
        m_tops.append(y);
    } while (m_reloadAgain);
    m_askingSource = false;
    // The flag is down by now, so the updateCells at the end of layoutContent can ask for cells.
    layoutContent();
}

QWidget *TableView::cellForRow(int row) const
{
    const auto it = m_cells.find(row);
    return it == m_cells.end() ? nullptr : it->second;
}

QList<int> TableView::rowsWithCells() const
{
    QList<int> rows;
    // m_cells is a std::map, so rows come out in increasing order.
    for (const auto &[row, cell] : m_cells)
        rows.append(row);
    return rows;
}

QRect TableView::rectForRow(int row) const
{
    // A row outside the table gives a null rectangle.
    if (row < 0 || row >= m_heights.size())
        return {};
    return QRect(0, rowsTop() + m_tops.at(row), m_content->width(), m_heights.at(row));
}

int TableView::rowIndexAt(int rowsY) const
{
    if (m_heights.isEmpty())
        return -1;
    // The last row whose top is at or above rowsY.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, rowsY);
    // Example with m_tops 0, 44, 104, 148: y 50 finds 104 at index 2 and gives row 1; y -10 gives
    // -1, clamped to 0; y 500 stops at the excluded total and gives row 2.
    return int(qBound<qsizetype>(0, (it - m_tops.begin()) - 1, m_heights.size() - 1));
}

int TableView::rowAt(int contentY) const
{
    const int y = contentY - rowsTop();
    // Unlike rowIndexAt, nothing is clamped: with a total of 148, y 148 or y -1 gives -1.
    if (m_heights.isEmpty() || y < 0 || y >= m_tops.last())
        return -1;
    return rowIndexAt(y);
}

void TableView::setTableHeaderView(QWidget *view)
{
    // Setting the same widget again only lays out anew; m_header is a QPointer, so a header
    // deleted elsewhere reads as null.
    if (m_header && m_header != view)
        delete m_header;
    m_header = view;
    if (view) {
        view->setParent(m_content);
        // setParent leaves a widget hidden, hence the show.
        view->show();
    }
    layoutContent();
}

QWidget *TableView::takeTableHeaderView()
{
    QWidget *view = m_header;
    m_header = nullptr;
    // Unparented and cleared from m_header, the view is no longer deleted by the next
    // setTableHeaderView, and the rows move up to y 0.
    if (view)
        view->setParent(nullptr);
    layoutContent();
    return view;
}

void TableView::setTableFooterView(QWidget *view)
{
    if (m_footer && m_footer != view)
        delete m_footer;
    m_footer = view;
    if (view) {
        view->setParent(m_content);
        view->show();
    }
    layoutContent();
}

void TableView::setSeparatorLines(bool on)
{
    m_separators = on;
    m_content->update();
}

void TableView::setBackgroundBrush(const QBrush &brush)
{
    QPalette pal = viewport()->palette();
    pal.setBrush(QPalette::Window, brush);
    viewport()->setPalette(pal);
    // The viewport paints the brush and the content stays unfilled, so the colour shows behind and
    // between the cells.
    viewport()->setAutoFillBackground(true);
    m_content->setAutoFillBackground(false);
}

int TableView::contentOffsetY() const
{
    return verticalScrollBar()->value();
}

void TableView::setContentOffsetY(int y)
{
    verticalScrollBar()->setValue(y);
}

int TableView::contentHeight() const
{
    return m_content->height();
}

void TableView::layoutContent()
{
    const int width = viewport()->width();
    int y = 0;
    if (m_header) {
        // The header keeps its own size and is only placed; the rows start below it and the footer
        // is stretched to the viewport width.
        m_header->move(0, 0);
        y += m_header->height();
    }
    for (const auto &[row, cell] : m_cells)
        cell->setGeometry(0, y + m_tops.at(row), width, m_heights.at(row));
    // Example: a header 30 high, rows totalling 148 and a footer 50 high give content 228 high,
    // with the footer at y 178.
    y += m_tops.isEmpty() ? 0 : m_tops.last();
    if (m_footer) {
        m_footer->setGeometry(0, y, width, m_footer->height());
        y += m_footer->height();
    }
    m_content->resize(width, y);
    m_content->update();
    // A new size can change the scroll range and which rows are near the screen.
    updateCells();
}

void TableView::updateCells()
{
    // A call while a data-source pass runs, such as a scroll during cellForRow's nested event
    // loop, is only noted, and the running pass loops once more.
    if (m_askingSource) {
        m_updateAgain = true;
        return;
    }
    m_askingSource = true;
    do {
        m_updateAgain = false;
        if (m_heights.isEmpty())
            break;
        // Example: a viewport 400 high at offset 1000 with no header takes a page of 620, keeping
        // cells for the rows from the one at y 380 to the one at y 2020.
        const int page = qMax(viewport()->height(), kMinPageAhead);
        const int top = contentOffsetY() - rowsTop();
        const int bottom = top + viewport()->height();
        const int first = rowIndexAt(top - page);
        const int last = rowIndexAt(bottom + page);
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            if (it->first < first || it->first > last) {
                delete it->second;
                it = m_cells.erase(it);
            } else {
                ++it;
            }
        }
        const int width = viewport()->width();
        // Stops once a reload is pending, since reloadData would delete whatever is made now; with
        // no data source no cells are made.
        for (int row = first; row <= last && m_dataSource && !m_reloadAgain; ++row) {
            if (m_cells.count(row))
                continue;
            QWidget *cell = m_dataSource->cellForRow(this, row);
            // A null from the data source still gets an empty widget, so the row keeps a place
            // that takes the focus.
            if (!cell)
                cell = new QWidget;
            cell->setParent(m_content);
            cell->setFocusPolicy(Qt::TabFocus);
            cell->setProperty(Accessibility::kRoleProperty, int(QAccessible::ListItem));
            // The filter lets Enter, Return, Space and keyboard focus on the cell reach
            // eventFilter.
            cell->installEventFilter(this);
            cell->setGeometry(0, rowsTop() + m_tops.at(row), width, m_heights.at(row));
            m_cells.emplace(row, cell);
            cell->show();
        }
    } while (m_updateAgain && !m_reloadAgain);
    m_askingSource = false;
    // A reload asked for during this pass runs now that the flag is down, and ends in another
    // updateCells through layoutContent.
    if (m_reloadAgain)
        reloadData();
}

void TableView::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    layoutContent();
}

void TableView::beginDrag()
{
    // Overlapping sources, such as the wheel and then the scroll bar, make one drag; endDrag
    // likewise reports only once.
    if (m_dragging)
        return;
    m_dragging = true;
    m_draggedOffset = contentOffsetY();
    if (m_delegate)
        m_delegate->scrollViewWillBeginDragging(this);
}

void TableView::endDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    if (m_delegate)
        m_delegate->scrollViewDidEndDragging(this);
}

void TableView::wheelEvent(QWheelEvent *e)
{
    // The first wheel event of a run starts a drag and clears the pull; later events within
    // kWheelRestMs continue it.
    if (!m_wheelRest.isActive() && !m_dragging) {
        beginDrag();
        m_wheelPull = 0;
    }
    const int before = contentOffsetY();
    // The base class scrolls; comparing the offsets before and after shows how much of the request
    // the scroll range refused.
    QScrollArea::wheelEvent(e);
    const int after = contentOffsetY();
    // What the wheel asked for, down positive; at an end the rest pulls past it.
    const int asked = !e->pixelDelta().isNull() ? -e->pixelDelta().y()
                                                : -e->angleDelta().y() * QApplication::wheelScrollLines() *
                                                      verticalScrollBar()->singleStep() / 120;
    const QScrollBar *bar = verticalScrollBar();
    // Example: at offset 900 with a maximum of 950, a pixel delta of -100 asks 100 and moves 50,
    // so past is 50 at the maximum and draggedOffsetY reads 950 plus the viewport height.
    const int past = asked - (after - before);
    // A wheel has no pull to measure: turned on past an end, slowly or fast, it pulls as far as a drag can.
    if (past > 0 && after == bar->maximum())
        m_wheelPull = viewport()->height();
    else if (past < 0 && after == bar->minimum())
        m_wheelPull = -viewport()->height();
    else if (after != before)
        m_wheelPull = 0;
    // An event that moves nothing keeps the pull from earlier in the run; scrolling back inside
    // clears it.
    m_draggedOffset = after + m_wheelPull;
    e->accept();
    // A touchpad ends its gesture with ScrollEnd and the drag ends at once; otherwise the rest
    // timer ends it.
    if (e->phase() == Qt::ScrollEnd) {
        m_wheelRest.stop();
        endDrag();
    } else {
        m_wheelRest.start();
    }
}

void TableView::selectRow(int row)
{
    // Rows outside the table are ignored, and so is every row while no delegate is set.
    if (row < 0 || row >= m_heights.size() || !m_delegate)
        return;
    if (m_delegate->willSelectRow(this, row))
        m_delegate->didSelectRow(this, row);
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
    int cellRow = -1;
    // A linear scan of the live cells finds which row, if any, the event is for.
    if (watched != viewport())
        for (const auto &[row, cell] : m_cells)
            if (cell == watched)
                cellRow = row;
    if (cellRow >= 0) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                selectRow(cellRow);
                return true;
            }
        } else if (event->type() == QEvent::FocusIn &&
                   static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason && !m_dragging) {
            // The keyboard brought the row into view: a short drag to it, so the end of the list loads more.
            beginDrag();
            m_draggedOffset = contentOffsetY();
            endDrag();
        }
        // Other events go on to the cell itself.
        return false;
    }
    if (watched != viewport())
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        m_pressed = true;
        m_pressPos = me->position().toPoint();
        m_pressOffset = contentOffsetY();
        // The press is consumed; m_pressOffset anchors the drag that may follow.
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!m_pressed)
            break;
        const QPoint pos = me->position().toPoint();
        // Movement of less than 6 points, counted as a Manhattan length, is still a tap; the move
        // is swallowed.
        if (!m_dragging && (pos - m_pressPos).manhattanLength() < 6)
            return true;
        beginDrag();
        // Example: pressed at y 300 with offset 100 and moved to y 250, the dragged offset is 150;
        // the scroll bar clamps the real offset to its range, but m_draggedOffset keeps the value
        // past an end.
        m_draggedOffset = m_pressOffset - (pos.y() - m_pressPos.y());
        setContentOffsetY(m_draggedOffset);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!m_pressed || me->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        if (m_dragging) {
            endDrag();
        } else {
            // Viewport y plus the scroll offset is a content y; a tap on the header, the footer or
            // below the rows gives -1, which selectRow ignores.
            selectRow(rowAt(me->position().toPoint().y() + contentOffsetY()));
        }
        return true;
    }
    default:
        break;
    }
    return QScrollArea::eventFilter(watched, event);
}

TableViewController::TableViewController(QObject *parent) : QObject(parent) {}

TableViewController::~TableViewController()
{
    // The table refers to this controller as its data source and delegate, so both are cleared
    // before it is deleted; as a QPointer, m_table reads null for a table deleted elsewhere.
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
        delete m_table;
    }
}

TableView *TableViewController::tableView()
{
    if (!m_table) {
        m_table = new TableView;
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        // viewDidLoad runs only on the first call, once the table is already wired to this
        // controller.
        viewDidLoad();
    }
    return m_table;
}

int TableViewController::numberOfRows(TableView *)
{
    // The defaults give an empty table, and a blank widget for any cell asked for.
    return 0;
}

QWidget *TableViewController::cellForRow(TableView *, int)
{
    return new QWidget;
}

} // namespace platform
