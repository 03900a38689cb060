/*
 * Builds a grouped table inside a scroll area. For each section of the data source it stacks the
 * source's header, one CellView per row, and the footer, top to bottom, in a new content widget.
 * reloadData() rebuilds all of that content and keeps the scroll position. A reload asked for
 * during a rebuild becomes another pass instead of a nested rebuild. A click on a row calls the
 * source's didSelectRow with its section and row, and cellWidget() finds rows in the lists kept by
 * the last rebuild.
 */
#include "platform/ui/GroupedTable.h"

#include "platform/store/Bundle.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace platform {

namespace {

// One row: the cell's contents over a rounded (first, last) or square background.
class CellView : public QAbstractButton {
public:
    CellView(const TableCell &cell, bool first, bool last, QWidget *parent)
        : QAbstractButton(parent), m_cell(cell), m_first(first), m_last(last)
    {
        setAccessibleName(cell.title);
        setAccessibleDescription(cell.detail);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on whole pixels. A row that is not last
        // reaches half a pixel lower, so it meets the next row.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, m_last ? -0.5 : 0.5);
        const qreal radius = 9;
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(r, radius, radius);
        // Square halves cover the rounded corners of middle rows, so only the first row's top and
        // the last row's bottom stay round. A one-row section is both first and last, so it is
        // fully rounded. Winding fill and simplified() merge the pieces into one outline.
        if (!m_first)
            path.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
        if (!m_last)
            path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
        QColor bg = m_cell.background;
        if (isDown())
            bg = bg.lighter(150);
        p.fillPath(path.simplified(), bg);
        p.setPen(QPen(m_cell.background.darker(160), 1));
        p.drawPath(path.simplified());
        if (!m_first) { // a faint line between rows of one group
            p.setPen(QColor(255, 255, 255, 14));
            p.drawLine(QPointF(1, 0.5), QPointF(width() - 1, 0.5));
        }

        int x = 10;
        // A found icon sits 10 px from the left, centred vertically, and the text starts 10 px
        // after it.
        const QPixmap icon = Bundle::pixmap(m_cell.iconName);
        if (!icon.isNull()) {
            p.drawPixmap(x, (height() - icon.height()) / 2, icon);
            x += icon.width() + 10;
        }
        int right = width() - 10;
        if (m_cell.disclosure) {
            p.setPen(QPen(QColor(140, 140, 140), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c(right - 5, height() / 2.0);
            p.drawPolyline(QPolygonF{c + QPointF(-4, -6), c + QPointF(2, 0), c + QPointF(-4, 6)});
            // The chevron takes 20 px from the right of the text area.
            right -= 20;
        }
        const QRect textArea(x, 0, right - x, height());
        int detailWidth = 0;
        if (!m_cell.detail.isEmpty()) {
            p.setFont(m_cell.detailFont);
            const QFontMetrics fm(m_cell.detailFont);
            // The detail gets at most half the text width. If the area is 300 px and the elided
            // detail is 80 px, detailWidth is 90 and the title keeps 210 px.
            const QString text = fm.elidedText(m_cell.detail, Qt::ElideRight, textArea.width() / 2);
            detailWidth = fm.horizontalAdvance(text) + 10;
            p.setPen(m_cell.detailColor);
            p.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter, text);
        }
        p.setFont(m_cell.titleFont);
        const QRect titleArea = textArea.adjusted(0, 0, -detailWidth, 0);
        const QString title =
            QFontMetrics(m_cell.titleFont).elidedText(m_cell.title, Qt::ElideRight, titleArea.width());
        if (m_cell.titleShadow.isValid()) {
            p.setPen(m_cell.titleShadow);
            p.drawText(titleArea.translated(m_cell.titleShadowOffset), Qt::AlignLeft | Qt::AlignVCenter,
                       title);
        }
        p.setPen(m_cell.titleColor);
        p.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter, title);
    }

private:
    TableCell m_cell;
    bool m_first, m_last;
};

} // namespace

GroupedTable::GroupedTable(QWidget *parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::NoFocus); // the rows take the focus; the area itself is nothing to stop on
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the wheel still scrolls
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
}

void GroupedTable::reloadData()
{
    // A reload started from inside rebuild() (for example by the source or a row's click) only
    // asks for one more pass. The loop below repeats until no pass was asked.
    if (m_reloading) {
        m_reloadAgain = true;
        return;
    }
    m_reloading = true;
    do {
        m_reloadAgain = false;
        rebuild();
    } while (m_reloadAgain);
    m_reloading = false;
}

void GroupedTable::rebuild()
{
    ++m_reloads;
    // Saved here so the new content opens at the same offset.
    const int scroll = verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    QList<QList<QPointer<QAbstractButton>>> cells;
    int y = 0;
    const int w = width();
    const int sections = m_source ? m_source->numberOfSections() : 0;
    for (int s = 0; s < sections; ++s) {
        const int headerHeight = m_source->headerHeight(s);
        if (QWidget *header = m_source->headerView(s)) {
            header->setParent(content);
            header->setGeometry(0, y, w, headerHeight);
        }
        // A section whose header height is 0 or less still gets kDefaultHeaderGap of space.
        y += headerHeight > 0 ? headerHeight : kDefaultHeaderGap;
        QList<QPointer<QAbstractButton>> row;
        const int rows = m_source->numberOfRows(s);
        for (int r = 0; r < rows; ++r) {
            auto *cell = new CellView(m_source->cell(s, r), r == 0, r == rows - 1, content);
            cell->setGeometry(kInset, y, w - 2 * kInset, kRowHeight);
            // s and r are captured by value. The source is checked again when the click comes.
            connect(cell, &QAbstractButton::clicked, this, [this, s, r] {
                if (m_source)
                    m_source->didSelectRow(s, r);
            });
            row.append(cell);
            y += kRowHeight;
        }
        cells.append(row);
        const int footerHeight = m_source->footerHeight(s);
        if (QWidget *footer = m_source->footerView(s)) {
            footer->setParent(content);
            footer->setGeometry(0, y, w, footerHeight);
        }
        y += footerHeight;
    }
    content->resize(w, y);
    // A row may be reloading the table from its own click: its widget goes once that returns.
    if (QWidget *old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    setWidget(content);
    m_content = content;
    m_cells = cells;
    // QScrollBar clamps the value if the new content is shorter.
    verticalScrollBar()->setValue(scroll);
}

QAbstractButton *GroupedTable::cellWidget(int section, int row) const
{
    // Out-of-range indices give null.
    if (section < 0 || section >= m_cells.size() || row < 0 || row >= m_cells.at(section).size())
        return nullptr;
    return m_cells.at(section).at(row);
}

} // namespace platform
