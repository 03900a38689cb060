#include "platform/ui/TableView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace platform {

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
    explicit Content(TableView *table) : QWidget(nullptr), m_table(table) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_table->m_separators)
            return;
        QPainter p(this);
        p.setPen(QColor(224, 224, 224));
        for (int row = 0; row < m_table->numberOfRows(); ++row) {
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
    setWidgetResizable(false);
    setWidget(m_content);
    viewport()->installEventFilter(this);
    setBackgroundBrush(Qt::white);
    m_wheelRest.setSingleShot(true);
    m_wheelRest.setInterval(kWheelRestMs);
    connect(&m_wheelRest, &QTimer::timeout, this, [this] { endDrag(); });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { beginDrag(); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        m_draggedOffset = contentOffsetY();
        endDrag();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_delegate)
            m_delegate->scrollViewDidScroll(this);
    });
}

TableView::~TableView() = default;

void TableView::reloadData()
{
    qDeleteAll(m_cells);
    m_cells.clear();
    m_heights.clear();
    const int rows = m_dataSource ? qMax(0, m_dataSource->numberOfRows(this)) : 0;
    for (int row = 0; row < rows; ++row) {
        QWidget *cell = m_dataSource->cellForRow(this, row);
        if (!cell)
            cell = new QWidget;
        cell->setParent(m_content);
        m_cells.append(cell);
        m_heights.append(m_delegate ? m_delegate->heightForRow(this, row) : kDefaultRowHeight);
        cell->show();
    }
    layoutContent();
}

QWidget *TableView::cellForRow(int row) const
{
    return row >= 0 && row < m_cells.size() ? m_cells.at(row) : nullptr;
}

QRect TableView::rectForRow(int row) const
{
    if (row < 0 || row >= m_cells.size())
        return {};
    int y = m_header ? m_header->height() : 0;
    for (int i = 0; i < row; ++i)
        y += m_heights.at(i);
    return QRect(0, y, m_content->width(), m_heights.at(row));
}

int TableView::rowAt(int contentY) const
{
    int y = m_header ? m_header->height() : 0;
    for (int i = 0; i < m_heights.size(); ++i) {
        if (contentY >= y && contentY < y + m_heights.at(i))
            return i;
        y += m_heights.at(i);
    }
    return -1;
}

void TableView::setTableHeaderView(QWidget *view)
{
    if (m_header && m_header != view)
        delete m_header;
    m_header = view;
    if (view) {
        view->setParent(m_content);
        view->show();
    }
    layoutContent();
}

QWidget *TableView::takeTableHeaderView()
{
    QWidget *view = m_header;
    m_header = nullptr;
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
        m_header->move(0, 0);
        y += m_header->height();
    }
    for (int i = 0; i < m_cells.size(); ++i) {
        m_cells.at(i)->setGeometry(0, y, width, m_heights.at(i));
        y += m_heights.at(i);
    }
    if (m_footer) {
        m_footer->setGeometry(0, y, width, m_footer->height());
        y += m_footer->height();
    }
    m_content->resize(width, y);
    m_content->update();
}

void TableView::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    layoutContent();
}

void TableView::beginDrag()
{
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
    if (!m_wheelRest.isActive())
        beginDrag();
    QScrollArea::wheelEvent(e);
    m_draggedOffset = contentOffsetY();
    e->accept();
    m_wheelRest.start();
}

void TableView::selectRow(int row)
{
    if (row < 0 || row >= m_cells.size() || !m_delegate)
        return;
    if (m_delegate->willSelectRow(this, row))
        m_delegate->didSelectRow(this, row);
}

bool TableView::eventFilter(QObject *watched, QEvent *event)
{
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
        return true;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (!m_pressed)
            break;
        const QPoint pos = me->position().toPoint();
        if (!m_dragging && (pos - m_pressPos).manhattanLength() < 6)
            return true;
        beginDrag();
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
        viewDidLoad();
    }
    return m_table;
}

int TableViewController::numberOfRows(TableView *)
{
    return 0;
}

QWidget *TableViewController::cellForRow(TableView *, int)
{
    return new QWidget;
}

} // namespace platform
