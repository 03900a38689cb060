#include "platform/ui/KeyboardNavigation.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SearchDisplay.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

constexpr int kRowBand = 12; // tops this close read as one line

KeyboardNavigation *g_nav = nullptr;

QPointer<QWidget> s_tabbedTo; // the control Tab moved to while its window was not the active one

// A focus frame: no part of what a screen reader reads (Qt leaves focus frames out of the tree).
class FocusRing : public QFocusFrame {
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
        KeyboardNavigation::drawRing(p, rect());
    }
};

// Around the control, kept inside its parent so a control at the window's edge shows the whole ring.
QRect ringFrame(const QWidget *target)
{
    const QRect around = target->geometry().adjusted(-3, -3, 3, 3);
    const QWidget *parent = target->parentWidget();
    return parent ? around & parent->rect() : around;
}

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

// The stop Tab (Shift+Tab with `back`) reaches from a place in the reading order that is no stop itself.
qsizetype stepFromPlace(const QList<QWidget *> &chain, QWidget *scope, const QList<QPoint> &place, bool back)
{
    qsizetype after = 0; // the stops reading before the place
    while (after < chain.size() && readsBefore(readingKey(chain.at(after), scope), place))
        ++after;
    if (back)
        return (after + chain.size() - 1) % chain.size();
    return after % chain.size();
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

} // namespace

void KeyboardNavigation::install()
{
    if (g_nav)
        return;
    g_nav = new KeyboardNavigation;
    g_nav->setParent(qApp);
    qApp->installEventFilter(g_nav);
}

QWidget *KeyboardNavigation::scope()
{
    return FocusLayers::top();
}

bool KeyboardNavigation::keyboardInUse()
{
    return g_nav && g_nav->m_keyboardInUse;
}

QWidget *KeyboardNavigation::focusedControl()
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *main = Window::main();
    // Drawn scaled by a host view, the window keeps its own focus widget while Qt's is the host; while the
    // window is not the active one, it keeps the widget that takes the focus when it comes back.
    if (main && (!focus || (focus == Window::host() && focus != main)))
        return main->focusWidget();
    return focus;
}

void KeyboardNavigation::giveFocus(QWidget *w, Qt::FocusReason reason)
{
    if (auto *page = qobject_cast<WebPageView *>(w)) {
        page->takeKeyboard(reason);
        return;
    }
    if (!w)
        return;
    // While a page's own window has the desktop's keyboard, the control takes the focus as the window comes
    // back up, and shows it as taken from the keyboard.
    QWidget *host = Window::host();
    if (reason != Qt::ActiveWindowFocusReason && host && host->windowHandle() &&
        QGuiApplication::focusWindow() != host->windowHandle() && w->window() == Window::main())
        s_tabbedTo = w;
    w->setFocus(reason);
}

void KeyboardNavigation::screenChanged(QWidget *from, QWidget *to)
{
    if (!g_nav || !g_nav->m_keyboardInUse || !to || from == to)
        return;
    QWidget *focus = focusedControl();
    // A page drawn in a window of its own has the keyboard for its view in the screen.
    if (WebPageView *page = WebPageView::holding(focus))
        focus = page;
    if (QWidget *dropped = FocusLayers::droppedFrom(); !focus && from && from->isAncestorOf(dropped))
        focus = dropped; // a control of the screen going, disabled as it went
    g_nav->m_screenFocus.removeIf([](const auto &entry) { return entry.value().isNull(); });
    if (from && focus && from->isAncestorOf(focus))
        g_nav->m_screenFocus.insert(from, focus);
    else if (focus && focus->isVisible())
        return; // the focus is elsewhere, in a sheet or a popover
    // Only where the keys are: in the top layer, or holding it (a help page on the new screen).
    QWidget *sc = scope();
    if (!sc || !(sc == Window::main() || sc->isAncestorOf(to) || to->isAncestorOf(sc)))
        return;
    const QList<QWidget *> chain = focusChain(sc);
    QWidget *target = nullptr;
    if (QWidget *kept = g_nav->m_screenFocus.take(to); kept && to->isAncestorOf(kept) && chain.contains(kept))
        target = kept;
    for (QWidget *w : chain) {
        if (target)
            break;
        if (w == sc || to->isAncestorOf(w))
            target = w;
    }
    if (target)
        giveFocus(target, Qt::OtherFocusReason);
}

bool KeyboardNavigation::ringShownOn(const QWidget *w)
{
    return w && g_nav && g_nav->m_ringOwner == w && w->hasFocus();
}

void KeyboardNavigation::drawRing(QPainter &p, const QRectF &r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 170, 40), 3));
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    // A dark edge inside keeps the ring apart from light or amber pictures under it.
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.drawRoundedRect(r.adjusted(3.5, 3.5, -3.5, -3.5), 4, 4);
    p.restore();
}

QList<QWidget *> KeyboardNavigation::focusChain(QWidget *scope)
{
    QList<QWidget *> chain;
    if (!scope)
        return chain;
    if (FocusLayers::holdsWhileShown(scope)) {
        if (scope->isVisible() && scope->isEnabled() && (scope->focusPolicy() & Qt::TabFocus))
            chain.append(scope);
        return chain;
    }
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
    QWidget *top = FocusLayers::topLayer();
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
    if (auto *held = qobject_cast<QAbstractButton *>(top); held && FocusLayers::holdsWhileShown(held)) {
        held->click();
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
    if (at >= 0)
        next = (at + (back ? chain.size() - 1 : 1)) % chain.size();
    else if (QWidget *gone = FocusLayers::droppedFrom();
             gone && sc->isAncestorOf(gone) && (!from || from == Window::main()))
        next = stepFromPlace(chain, sc, readingKey(gone, sc), back);
    else
        next = back ? chain.size() - 1 : 0;
    QWidget *to = chain.at(next);
    if (to == from) {
        if (g_nav)
            g_nav->showRing(from); // the one stop there is: the keyboard shows where it is
        return true;
    }
    // The keyboard may be coming back from a page drawn in a window of its own: the window comes back up.
    // (Qt calls it active while a tool window of its has the desktop's keyboard; the desktop knows.)
    if (QWidget *host = Window::host(); host && host->windowHandle() &&
                                        QGuiApplication::focusWindow() != host->windowHandle() &&
                                        to->window() == Window::main())
        host->activateWindow();
    giveFocus(to, back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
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
        giveFocus(chain.first(), Qt::TabFocusReason);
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
    // Without a control that way the focus stays: Qt's own step would leave the scope.
    return true;
}

void KeyboardNavigation::showRing(QWidget *target)
{
    auto *ring = static_cast<FocusRing *>(m_ring.data());
    if (QWidget *owner = m_ringOwner.data(); owner && owner != target) {
        m_ringOwner = nullptr;
        if (auto *view = qobject_cast<QAbstractItemView *>(owner))
            view->viewport()->update();
    }
    // An item view rings its current item, or itself while it has none.
    if (auto *view = qobject_cast<QAbstractItemView *>(target); view && view->currentIndex().isValid()) {
        m_ringOwner = view;
        view->viewport()->update();
        if (ring)
            ring->hide();
        return;
    }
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
    ring->setGeometry(ringFrame(target));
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
    case QEvent::ZOrderChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
        break;
    default:
        return false; // other events also reach objects half torn down, no longer widgets
    }
    if (event->type() == QEvent::MouseButtonPress) {
        m_keyboardInUse = false;
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        // A key reaches the host view through the host's own window, from the desktop or held back and
        // delivered again by a screen reader's bridge (then no longer spontaneous); a key on its way anywhere
        // else is no such key.
        QWidget *host = Window::host();
        if (host && host != Window::main() && watched == host->windowHandle()) {
            m_hostWindowKey = event;
            return false;
        }
        if (watched != host)
            m_hostWindowKey = nullptr;
    }
    if (!Accessibility::isWidget(watched))
        return false;
    auto *w = static_cast<QWidget *>(watched);
    QWidget *main = Window::main();
    if (event->type() == QEvent::Show)
        FocusLayers::widgetShown(w);
    else if (event->type() == QEvent::Hide)
        FocusLayers::widgetHiding(w);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!main)
            return false;
        m_keyboardInUse = true;
        // Only the first delivery of a key, to the focused widget (or the host view drawing the window).
        QWidget *focus = nullptr;
        if (w == Window::host() && w != main) {
            const bool fromItsWindow = event == m_hostWindowKey;
            m_hostWindowKey = nullptr;
            // Keys a web page in a window of its own left unused are sent to the window it stands over: not
            // the keyboard's, and the host would pass them on to the control focused under the page.
            if (!fromItsWindow)
                return true;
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
        if (w != Window::host())
            FocusLayers::focusTaken();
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
        if (m_ringOwner == w) {
            m_ringOwner = nullptr;
            static_cast<QAbstractItemView *>(w)->viewport()->update();
        }
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::Hide:
        if (auto *ring = static_cast<FocusRing *>(m_ring.data()); ring && ring->target == w) {
            if (event->type() == QEvent::Hide)
                ring->hide();
            else if (event->type() == QEvent::ZOrderChange)
                ring->raise(); // a control raised over its siblings keeps its ring on top
            else
                ring->setGeometry(ringFrame(w));
        }
        return false;
    default:
        return false;
    }
}

} // namespace platform
