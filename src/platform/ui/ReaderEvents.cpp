#include "platform/ui/ReaderEvents.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

QAccessible::UpdateHandler g_next = nullptr;
ReaderEvents *g_events = nullptr;

// The widgets that have shown, and whether their own Show event has come since they last showed: Qt reports
// a widget that shows with its parent before the parent's Show event.
struct Shown {
    QPointer<QWidget> widget;
    bool now = false;
};

QHash<const QWidget *, Shown> &shown()
{
    static QHash<const QWidget *, Shown> all;
    return all;
}

const Shown *shownEntry(const QWidget *w)
{
    const auto it = shown().constFind(w);
    return it != shown().cend() && it->widget == w ? &*it : nullptr;
}

// The focus last told, as an object and its child (-1: the object itself), until that object loses it.
QPointer<QObject> g_toldObject;
int g_toldChild = -1;

// A picture without a name: no reader reads it (the editor's frame markers come and go as the preview
// plays).
bool isDecoration(const QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
    return iface && iface->role() == QAccessible::Graphic && iface->text(QAccessible::Name).isEmpty();
}

// Whether a reader is told that the widget showed or hid: not when it did so as part of its parent, nor for
// the keyboard's ring.
bool tellsShowing(const QAccessibleEvent *event)
{
    QObject *o = event->object();
    if (!o || !Accessibility::isWidget(o))
        return true;
    const auto *w = static_cast<const QWidget *>(o);
    if (qobject_cast<const QFocusFrame *>(w) || isDecoration(w))
        return false;
    const QWidget *parent = w->isWindow() ? nullptr : w->parentWidget();
    if (!parent)
        return true;
    if (event->type() == QAccessible::ObjectHide)
        return parent->isVisible();
    if (Accessibility::isCovered(w))
        return false; // it does not show to a reader until what covers it goes
    const Shown *p = shownEntry(parent);
    return p && p->now;
}

// A widget that a reader may know (one that has shown), or an object that is no widget.
bool known(const QAccessibleEvent *event)
{
    QObject *o = event->object();
    return !o || !Accessibility::isWidget(o) || shownEntry(static_cast<const QWidget *>(o));
}

// The parts of the window that the top layer covers whole: the window's children drawn under the branch that
// holds the layer (the navigation stack under a sheet or a popover). A reader told that they stop showing
// knows that all in them did. What a layer covers within its own screen (an alert of the editor, a help
// page) would take an event for each control beside it, and is answered when a reader asks.
QList<QWidget *> coveredParts()
{
    QList<QWidget *> out;
    QWidget *main = Window::main();
    QWidget *branch = FocusLayers::topLayer();
    if (!main || !branch || !main->isAncestorOf(branch))
        return out;
    while (branch->parentWidget() != main)
        branch = branch->parentWidget();
    for (QObject *o : main->children()) {
        if (o == branch)
            break;
        if (!Accessibility::isWidget(o))
            continue;
        auto *w = static_cast<QWidget *>(o);
        if (!w->isWindow() && w->isVisible() && !qobject_cast<QFocusFrame *>(w) && !isDecoration(w))
            out.append(w);
    }
    return out;
}

QList<QPointer<QWidget>> g_covered;

// Tells a reader what the top layer now covers, and what it no longer does, before the focus moves there.
void tellCovered()
{
    const QList<QWidget *> now = coveredParts();
    for (const QPointer<QWidget> &w : std::as_const(g_covered))
        if (w && w->isVisible() && !now.contains(w.data())) {
            QAccessibleEvent shows(w.data(), QAccessible::ObjectShow);
            ReaderEvents::pass(&shows);
        }
    for (QWidget *w : now)
        if (!g_covered.contains(w)) {
            QAccessibleEvent hides(w, QAccessible::ObjectHide);
            ReaderEvents::pass(&hides);
        }
    g_covered.clear();
    for (QWidget *w : now)
        g_covered.append(w);
}

// The host view drawing the shrunk window and a web page's own widgets take Qt's focus only to pass it on:
// the control inside the window has it as well and is told itself, and a page tells of its own focused
// element. Told of them too, a reader would name the window's frame, or a nameless filler the size of the
// page, beside the control.
bool passesTheFocusOn(const QWidget *w)
{
    QWidget *main = Window::main();
    if (w == Window::host() && w != main)
        return main && main->focusWidget(); // with nothing focused in it, the window itself is
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->inherits("QWebEngineView"))
            return true;
    return false;
}

void tellFocus(QAccessibleEvent *event)
{
    QObject *o = event->object();
    if (!o || !Accessibility::isWidget(o)) {
        g_toldObject = nullptr;
        ReaderEvents::pass(event);
        return;
    }
    auto *w = static_cast<QWidget *>(o);
    if (passesTheFocusOn(w))
        return;
    if (w != KeyboardNavigation::focusedControl())
        return; // Qt's word for a control that has lost the focus
    int child = event->child();
    if (const auto *view = qobject_cast<QListView *>(w); view && child < 0 && view->currentIndex().isValid())
        child = view->currentIndex().row(); // a list's children are its rows
    if (g_toldObject == o && g_toldChild == child)
        return;
    tellCovered();
    g_toldObject = o;
    g_toldChild = child;
    if (child == event->child()) {
        ReaderEvents::pass(event);
        return;
    }
    QAccessibleEvent item(o, QAccessible::Focus);
    item.setChild(child);
    ReaderEvents::pass(&item);
}

} // namespace

void ReaderEvents::install()
{
    if (g_events)
        return;
    g_events = new ReaderEvents;
    g_events->setParent(qApp);
    qApp->installEventFilter(g_events);
    g_next = QAccessible::installUpdateHandler(&ReaderEvents::filter);
    FocusLayers::watch(g_events, [] {
        if (QAccessible::isActive())
            tellCovered();
    });
}

void ReaderEvents::pass(QAccessibleEvent *event)
{
    if (g_next)
        g_next(event);
    else
        toBridge(event);
}

void ReaderEvents::toBridge(QAccessibleEvent *event)
{
    // Qt hands an update to the bridge only while no handler is installed.
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

void ReaderEvents::filter(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::Focus:
        tellFocus(event);
        return;
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
        if (!tellsShowing(event))
            return;
        break;
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
        if (!known(event))
            return; // read as it is when it shows
        break;
    case QAccessible::TableModelChanged:
        return; // the bridge tells nothing of it, and Qt has applied it already: going on would apply it
                // twice
    default:
        break;
    }
    pass(event);
}

bool ReaderEvents::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::FocusOut:
        break;
    default:
        return false; // other events also reach objects half torn down, no longer widgets
    }
    if (!Accessibility::isWidget(watched))
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusOut) {
        if (g_toldObject == watched)
            g_toldObject = nullptr;
    } else {
        if (shown().size() > 4096)
            shown().removeIf([](const auto &entry) { return entry.value().widget.isNull(); });
        shown().insert(w, {w, event->type() == QEvent::Show});
    }
    return false;
}

} // namespace platform
