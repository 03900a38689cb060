/*
 * Provides a search bar and a controller that uses it to run a search over a list. The bar passes
 * typing, Return and Cancel to its one delegate. The controller makes itself that delegate, hands
 * each message on to an optional bar delegate, and reloads a results table whose data the caller
 * supplies. Focus entering the field activates the controller, which shows a dim cover while the
 * text is empty and the results once it has text. Ending the search unfocuses and clears the bar
 * and hides both.
 */
#include "platform/ui/SearchDisplay.h"

#include "platform/store/Localized.h"
#include "platform/ui/Accessibility.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace platform {

// Empty defaults let a delegate override only the messages it needs.
void SearchBarDelegate::searchBarTextDidChange(SearchBar *, const QString &) {}
void SearchBarDelegate::searchBarSearchButtonClicked(SearchBar *) {}
void SearchBarDelegate::searchBarCancelButtonClicked(SearchBar *) {}

bool SearchDisplayDelegate::searchDisplayShouldReloadTableForSearchString(SearchDisplayController *,
                                                                          const QString &)
{
    return true;
}
void SearchDisplayDelegate::searchDisplayWillBeginSearch(SearchDisplayController *) {}
void SearchDisplayDelegate::searchDisplayWillEndSearch(SearchDisplayController *) {}

namespace {
// Width of the Cancel button; layout() reserves it plus 6 pixels beside the field.
constexpr int kCancelWidth = 72;

QPixmap magnifier()
{
    // Drawn in code rather than loaded: a grey ring centred at (13,13) and a handle toward the
    // bottom right, on a transparent 32-pixel square.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(140, 140, 140), 3));
    p.drawEllipse(QPointF(13, 13), 8, 8);
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    return pixmap;
}
} // namespace

SearchBar::SearchBar(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_cancel(new QPushButton(L("Cancel"), this))
{
    setAccessibleName(L("Search"));
    m_field->setAccessibleName(L("Search"));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(true);
    m_field->addAction(QIcon(magnifier()), QLineEdit::LeadingPosition);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border-radius: 14px; "
                                          "padding-left: 2px; font-size: 15px; color: black; }"));
    m_field->installEventFilter(this);
    m_cancel->setAccessibleName(L("Cancel"));
    // Tab focus only, so a click on Cancel does not pull the focus out of the field.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    m_cancel->hide();
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(this, t);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_delegate)
            m_delegate->searchBarSearchButtonClicked(this);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(this);
    });
    // The clear button changes the text without textEdited.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        nameClearButton();
        // Typing the field empty sets its modified flag and has already been reported through
        // textEdited. This reports only other emptying done while the field has focus.
        // setActive(false) drops the focus before it clears, so its clearing is not reported here.
        if (t.isEmpty() && !m_field->isModified() && m_delegate && m_field->hasFocus())
            m_delegate->searchBarTextDidChange(this, t);
    });
}

// The field makes its clear button when it first needs it.
void SearchBar::nameClearButton()
{
    // Buttons that already have a name are left alone, so repeated calls change nothing further.
    for (QAbstractButton *clear : m_field->findChildren<QAbstractButton *>())
        if (clear->accessibleName().isEmpty()) {
            clear->setAccessibleName(L("Clear text"));
            clear->setFocusPolicy(Qt::TabFocus);
        }
}

QString SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(const QString &text)
{
    // Unchanged text returns early, so the delegate hears only real changes.
    if (m_field->text() == text)
        return;
    m_field->setText(text);
    if (m_delegate)
        m_delegate->searchBarTextDidChange(this, text);
}

void SearchBar::setPlaceholder(const QString &text)
{
    m_field->setPlaceholderText(text);
}

void SearchBar::setTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

void SearchBar::setShowsCancelButton(bool on)
{
    m_showsCancel = on;
    m_cancel->setVisible(on);
    layout();
}

void SearchBar::resignFirstResponder()
{
    m_field->clearFocus();
}

void SearchBar::becomeFirstResponder()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void SearchBar::layout()
{
    // On a 320-wide bar with Cancel, the field spans x 8 to 234 (320-16-78 = 226 wide) and Cancel
    // spans x 242 to 314. Without Cancel the field is 304 wide.
    const int right = m_showsCancel ? kCancelWidth + 6 : 0;
    m_field->setGeometry(8, 8, width() - 16 - right, height() - 16);
    m_cancel->setGeometry(width() - kCancelWidth - 6, 8, kCancelWidth, height() - 16);
}

void SearchBar::resizeEvent(QResizeEvent *)
{
    layout();
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    // Focus entering the field emits beganEditing, which the controller turns into
    // setActive(true).
    if (watched == m_field && event->type() == QEvent::FocusIn)
        emit beganEditing();
    if (watched == m_field && (event->type() == QEvent::ChildPolished || event->type() == QEvent::Show))
        nameClearButton();
    return QWidget::eventFilter(watched, event);
}

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, m_tint.lighter(110));
    g.setColorAt(1, m_tint.darker(112));
    p.fillRect(rect(), g);
    p.setPen(m_tint.darker(140));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// A clear cover that ends the search when touched.
class DimCover : public QWidget {
public:
    DimCover(SearchDisplayController *display, QWidget *parent) : QWidget(parent), m_display(display) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110)); }
    // Any release on the cover ends the search, which also unfocuses and clears the bar.
    void mouseReleaseEvent(QMouseEvent *) override { m_display->setActive(false); }

private:
    SearchDisplayController *m_display;
};

SearchDisplayController::SearchDisplayController(SearchBar *bar, QWidget *overlayParent, QObject *parent)
    : QObject(parent), m_bar(bar), m_overlayParent(overlayParent)
{
    // Both covers are children of the overlay parent, not of the bar. They stay hidden until
    // showOverlay() picks the one the state calls for.
    m_results = new TableView(overlayParent);
    m_results->setAccessibleName(L("Search results"));
    m_results->setSeparatorLines(true);
    m_results->hide();
    m_dim = new DimCover(this, overlayParent);
    m_dim->hide();
    // While either shows, the list under it is out of the keyboard's and the screen reader's reach.
    for (QWidget *cover : {static_cast<QWidget *>(m_results), static_cast<QWidget *>(m_dim)})
        cover->setProperty(Accessibility::kCoversProperty, true);
    bar->setDelegate(this);
    connect(bar, &SearchBar::beganEditing, this, [this] { setActive(true); });
}

SearchDisplayController::~SearchDisplayController()
{
    // Detaches from the bar and the results table so they keep no pointer to this controller; the
    // QPointers skip widgets that are already deleted.
    if (m_bar)
        m_bar->setDelegate(nullptr);
    if (m_results) {
        m_results->setDataSource(nullptr);
        m_results->setDelegate(nullptr);
    }
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource *dataSource)
{
    if (m_results)
        m_results->setDataSource(dataSource);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate *delegate)
{
    if (m_results)
        m_results->setDelegate(delegate);
}

void SearchDisplayController::setResultsFrame(const QRect &frame)
{
    m_frame = frame;
    if (m_results)
        m_results->setGeometry(frame);
    if (m_dim)
        m_dim->setGeometry(frame);
}

void SearchDisplayController::showOverlay()
{
    if (!m_results || !m_dim)
        return;
    // Active with text shows the results, active without text shows the dim cover, and inactive
    // shows neither.
    const bool hasText = m_bar && !m_bar->text().isEmpty();
    m_results->setVisible(m_active && hasText);
    m_dim->setVisible(m_active && !hasText);
    for (QWidget *w : {static_cast<QWidget *>(m_results), static_cast<QWidget *>(m_dim)}) {
        // Raising puts both above their siblings; stackUnder then drops them under the view given
        // to keepResultsBelow.
        w->raise();
        if (m_below)
            w->stackUnder(m_below);
    }
}

void SearchDisplayController::setActive(bool active, bool)
{
    // Repeat calls return here, so will-begin and will-end come once per change of state.
    if (active == m_active)
        return;
    if (active) {
        if (m_delegate)
            m_delegate->searchDisplayWillBeginSearch(this);
        m_active = true;
    } else {
        if (m_delegate)
            m_delegate->searchDisplayWillEndSearch(this);
        m_active = false;
        if (m_bar) {
            // The focus is dropped before the text, so the textChanged handler does not report
            // this clearing.
            m_bar->resignFirstResponder();
            m_bar->setShowsCancelButton(false);
            m_bar->field()->clear();
        }
    }
    showOverlay();
}

void SearchDisplayController::searchBarTextDidChange(SearchBar *bar, const QString &text)
{
    // Typing while inactive starts the search first, so will-begin comes before the text is
    // handled.
    if (!m_active)
        setActive(true);
    if (m_barDelegate)
        m_barDelegate->searchBarTextDidChange(bar, text);
    const bool reload = !m_delegate || m_delegate->searchDisplayShouldReloadTableForSearchString(this, text);
    if (reload && m_results)
        m_results->reloadData();
    showOverlay();
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar *bar)
{
    if (m_barDelegate)
        m_barDelegate->searchBarSearchButtonClicked(bar);
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar *bar)
{
    if (m_barDelegate)
        m_barDelegate->searchBarCancelButtonClicked(bar);
    // The bar delegate hears of Cancel before the search ends and the field is cleared.
    setActive(false);
}

} // namespace platform
