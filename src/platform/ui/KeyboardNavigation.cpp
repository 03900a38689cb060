#include "platform/ui/KeyboardNavigation.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OverlayStack.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace platform {

namespace {

constexpr int kRowBand = 12; // tops this close read as one line

QPointer<QWidget> s_tabbedTo; // the control Tab moved to while its window was not the active one

class FocusRing : public QWidget {
public:
    FocusRing()
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QPointer<QWidget> target;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 170, 40), 3));
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
};

QAbstractScrollArea *scrollAreaOf(const QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p); area && area->viewport()->isAncestorOf(w))
            return area;
    return nullptr;
}

bool inWebPage(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->inherits("QWebEngineView"))
            return true;
    return false;
}

bool isRow(const QWidget *w)
{
    return w->property(Accessibility::kRoleProperty).toInt() == QAccessible::ListItem;
}

bool isSearchField(const QWidget *w)
{
    auto *bar = qobject_cast<SearchBar *>(w->parentWidget());
    return bar && static_cast<const QWidget *>(bar->field()) == w;
}

// Where a widget reads: its place in `scope`, and inside each scrolled area on the way its place in the
// area's content, so a list's rows read together wherever the list is scrolled.
QList<QPoint> readingKey(QWidget *w, QWidget *scope)
{
    QList<QPoint> key;
    QWidget *from = w;
    for (QWidget *p = w->parentWidget(); p && p != scope; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        if (!area || !area->viewport()->isAncestorOf(from))
            continue;
        key.prepend(from->mapTo(area->viewport(), QPoint()) +
                    QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()));
        from = area;
    }
    key.prepend(from->mapTo(scope, QPoint()));
    return key;
}

bool readsBefore(const QList<QPoint> &a, const QList<QPoint> &b)
{
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int ay = a.at(i).y() / kRowBand, by = b.at(i).y() / kRowBand;
        if (ay != by)
            return ay < by;
        if (a.at(i).x() != b.at(i).x())
            return a.at(i).x() < b.at(i).x();
    }
    return a.size() < b.size();
}

int depth(const QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget())
        ++d;
    return d;
}

// Presses the escape button of the innermost showing screen under `root`.
bool pressEscapeButtonIn(QWidget *root)
{
    QList<ViewController *> screens = root->findChildren<ViewController *>();
    if (auto *self = qobject_cast<ViewController *>(root))
        screens.prepend(self);
    ViewController *best = nullptr;
    for (ViewController *vc : std::as_const(screens)) {
        QAbstractButton *b = vc->escapeButton();
        if (!vc->isVisible() || !b || !b->isVisible() || !b->isEnabled() || Accessibility::isCovered(b))
            continue;
        if (!best || depth(vc) >= depth(best))
            best = vc;
    }
    if (!best)
        return false;
    best->escapeButton()->click();
    return true;
}

QWidget *topOverlay()
{
    if (ActionSheet *s = ActionSheet::last(); s && s->isVisible())
        return s;
    const QList<QWidget *> overlays = OverlayStack::entries<QWidget>();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        QWidget *w = *it;
        if (auto *a = qobject_cast<Alert *>(w); a && Alert::openAlerts().contains(a))
            return a;
        if (auto *p = qobject_cast<Popover *>(w); p && p->isPopoverVisible())
            return p;
        if (auto *s = qobject_cast<Sheet *>(w); s && !s->isDismissing() && s->isVisible())
            return s;
    }
    return nullptr;
}

} // namespace

void KeyboardNavigation::install()
{
    static KeyboardNavigation *nav = nullptr;
    if (nav)
        return;
    nav = new KeyboardNavigation;
    nav->setParent(qApp);
    qApp->installEventFilter(nav);
}

QWidget *KeyboardNavigation::scope()
{
    if (QWidget *top = topOverlay())
        return top;
    return Window::main();
}

QList<QWidget *> KeyboardNavigation::focusChain(QWidget *scope)
{
    QList<QWidget *> chain;
    if (!scope)
        return chain;
    const QList<QWidget *> all = scope->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisible() || !w->isEnabled())
            continue;
        if (w->window() != scope->window() || Accessibility::isCovered(w) || inWebPage(w))
            continue;
        chain.append(w);
    }
    QList<std::pair<QList<QPoint>, QWidget *>> keyed;
    for (QWidget *w : std::as_const(chain))
        keyed.append({readingKey(w, scope), w});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return readsBefore(a.first, b.first); });
    chain.clear();
    for (const auto &k : std::as_const(keyed))
        chain.append(k.second);
    return chain;
}

bool KeyboardNavigation::escape()
{
    QWidget *top = topOverlay();
    if (auto *s = qobject_cast<ActionSheet *>(top)) {
        s->cancel();
        return true;
    }
    if (auto *a = qobject_cast<Alert *>(top)) {
        if (a->escapeIndex() >= 0)
            a->clickButton(a->escapeIndex());
        return true; // an alert without a cancel keeps Escape from the screen under it
    }
    if (auto *p = qobject_cast<Popover *>(top)) {
        p->dismissPopoverAnimated(true);
        emit p->didDismiss();
        return true;
    }
    // A search under way is cancelled before the screen steps back.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *bar = qobject_cast<SearchBar *>(w); bar && bar->cancelButton()->isVisible()) {
            bar->cancelButton()->click();
            return true;
        }
    if (top)
        return pressEscapeButtonIn(top);
    return Window::main() && pressEscapeButtonIn(Window::main());
}

bool KeyboardNavigation::tabFrom(QWidget *from, bool back)
{
    QWidget *sc = scope();
    const QList<QWidget *> chain = focusChain(sc);
    if (chain.isEmpty())
        return false;
    const qsizetype at = chain.indexOf(from);
    qsizetype next;
    if (at < 0)
        next = back ? chain.size() - 1 : 0;
    else
        next = (at + (back ? chain.size() - 1 : 1)) % chain.size();
    QWidget *to = chain.at(next);
    // The keyboard may be coming back from a page drawn in a window of its own: the control takes the
    // focus as the window comes up, and shows it as taken from the keyboard.
    if (QWidget *host = Window::host(); host && !host->isActiveWindow() && to->window() == Window::main()) {
        s_tabbedTo = to;
        host->activateWindow();
    }
    to->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

bool KeyboardNavigation::keyPress(QWidget *focus, int key, Qt::KeyboardModifiers modifiers)
{
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (key == Qt::Key_Escape && plain)
        return escape();
    // The page keeps every other key: Tab moves through its fields and leaves by itself.
    if (inWebPage(focus))
        return false;
    const bool tab = plain && (key == Qt::Key_Tab || key == Qt::Key_Backtab);
    const bool enter = plain && (key == Qt::Key_Return || key == Qt::Key_Enter);
    const bool arrow =
        plain && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down);
    const bool space = plain && key == Qt::Key_Space;
    if (!tab && !enter && !arrow && !space)
        return false;

    QWidget *sc = scope();
    if (!sc)
        return false;
    const QList<QWidget *> chain = focusChain(sc);
    // Keys never reach a control that a sheet or alert has come over: the focus moves into it first.
    if (focus != sc && !sc->isAncestorOf(focus) && !chain.isEmpty()) {
        chain.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (tab) {
        tabFrom(focus, key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier));
        return true;
    }
    if (enter) {
        auto *b = qobject_cast<QAbstractButton *>(focus);
        if (!b || !b->isEnabled())
            return false;
        b->click();
        return true;
    }
    if (!arrow)
        return false;
    if (isSearchField(focus)) {
        // Down goes from the search into the rows under it: its results, or the list.
        if (key != Qt::Key_Down)
            return false;
        const auto row = std::find_if(chain.cbegin() + chain.indexOf(focus) + 1, chain.cend(), isRow);
        if (row == chain.cend())
            return false;
        (*row)->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (!(qobject_cast<QAbstractButton *>(focus) || isRow(focus)))
        return false;
    // The nearest control in the arrow's direction, within the same list or strip.
    QWidget *within = scrollAreaOf(focus);
    if (!within)
        within = sc;
    const QPoint from = focus->mapTo(within, focus->rect().center());
    QWidget *best = nullptr;
    int bestScore = 0;
    for (QWidget *w : chain) {
        if (w == focus || !within->isAncestorOf(w))
            continue;
        const QPoint d = w->mapTo(within, w->rect().center()) - from;
        int along = 0, across = 0;
        switch (key) {
        case Qt::Key_Left:
            along = -d.x(), across = d.y();
            break;
        case Qt::Key_Right:
            along = d.x(), across = d.y();
            break;
        case Qt::Key_Up:
            along = -d.y(), across = d.x();
            break;
        default:
            along = d.y(), across = d.x();
            break;
        }
        if (along <= 0)
            continue;
        const int score = along + 3 * std::abs(across);
        if (!best || score < bestScore) {
            best = w;
            bestScore = score;
        }
    }
    // Up from the top row goes back to the search over the list.
    if (!best && key == Qt::Key_Up && isRow(focus)) {
        const qsizetype at = chain.indexOf(focus);
        for (qsizetype i = at - 1; i >= 0 && !best; --i)
            if (isSearchField(chain.at(i)))
                best = chain.at(i);
    }
    if (best)
        best->setFocus(Qt::OtherFocusReason);
    return best != nullptr;
}

void KeyboardNavigation::showRing(QWidget *target)
{
    auto *ring = static_cast<FocusRing *>(m_ring.data());
    if (!target || !target->parentWidget() || inWebPage(target)) {
        if (ring)
            ring->hide();
        return;
    }
    if (!ring) {
        ring = new FocusRing;
        m_ring = ring;
    }
    ring->target = target;
    if (ring->parentWidget() != target->parentWidget())
        ring->setParent(target->parentWidget());
    ring->setGeometry(target->geometry().adjusted(-3, -3, 3, 3));
    ring->show();
    ring->raise();
}

bool KeyboardNavigation::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        break;
    default:
        return false; // other events also reach objects half torn down, no longer widgets
    }
    if (!Accessibility::isWidget(watched))
        return false;
    auto *w = static_cast<QWidget *>(watched);
    QWidget *main = Window::main();
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!main)
            return false;
        // Only the first delivery of a key, to the focused widget (or the host view drawing the window).
        QWidget *focus = nullptr;
        if (w == Window::host() && w != main) {
            // Keys a web page left unused come back to the window it stands over: not the keyboard's.
            if (event->spontaneous())
                focus = main->focusWidget() ? main->focusWidget() : main;
        } else if (inWebPage(w) && w == QApplication::focusWidget()) {
            focus = w; // also a page drawn in a window of its own
        } else if ((w == main || main->isAncestorOf(w)) &&
                 (w == QApplication::focusWidget() || w == main->focusWidget() ||
                  (!main->focusWidget() && w == main)))
            focus = w;
        if (!focus)
            return false;
        if (keyPress(focus, static_cast<QKeyEvent *>(event)->key(),
                     static_cast<QKeyEvent *>(event)->modifiers())) {
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::FocusIn: {
        if (!main || !main->isAncestorOf(w))
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                reason == Qt::OtherFocusReason || reason == Qt::ShortcutFocusReason ||
                                (reason == Qt::ActiveWindowFocusReason && w == s_tabbedTo);
        s_tabbedTo = nullptr;
        if (byKeyboard) {
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p);
                    area && area->widget() && area->widget()->isAncestorOf(w))
                    area->ensureWidgetVisible(w, 0, 0);
        }
        showRing(byKeyboard ? w : nullptr);
        return false;
    }
    case QEvent::FocusOut:
        if (auto *ring = static_cast<FocusRing *>(m_ring.data()); ring && ring->target == w)
            ring->hide();
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        if (auto *ring = static_cast<FocusRing *>(m_ring.data()); ring && ring->target == w) {
            if (event->type() == QEvent::Hide)
                ring->hide();
            else
                ring->setGeometry(w->geometry().adjusted(-3, -3, 3, 3));
        }
        return false;
    default:
        return false;
    }
}

} // namespace platform
