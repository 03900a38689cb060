#include "platform/ui/FocusLayers.h"

#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace platform {

namespace {

constexpr const char *kHoldsProperty = "mirvoHoldsFocus";

struct Layer {
    QPointer<QWidget> root;
    QPointer<QWidget> opener;
    bool focusPending = false; // opened before it showed: it takes the focus when it shows
};

QList<Layer> &stack()
{
    static QList<Layer> all;
    return all;
}

// Layers being answered: out of the stack while their answer runs, their openers still wanted.
QList<Layer> &answering()
{
    static QList<Layer> all;
    return all;
}

struct Watcher {
    QPointer<QObject> context;
    std::function<void()> onChange;
};

QList<Watcher> &watchers()
{
    static QList<Watcher> all;
    return all;
}

void changed()
{
    // A watcher may watch or unwatch from its call.
    const QList<Watcher> now = watchers();
    for (const Watcher &w : now)
        if (w.context && std::any_of(watchers().cbegin(), watchers().cend(),
                                     [&](const Watcher &still) { return still.context == w.context; }))
            w.onChange();
}

QList<QPointer<QWidget>> &closing()
{
    static QList<QPointer<QWidget>> all;
    return all;
}

QPointer<QWidget> g_dropped;

// Widgets in their destructors; a pointer to one clears once its children have gone.
QList<QPointer<QWidget>> &dying()
{
    static QList<QPointer<QWidget>> all;
    return all;
}

bool tearingDown()
{
    dying().removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    return !dying().isEmpty();
}

void prune()
{
    stack().removeIf([](const Layer &l) { return l.root.isNull(); });
    closing().removeIf([](const QPointer<QWidget> &w) { return w.isNull() || !w->isVisible(); });
}

bool inside(const QWidget *outer, const QWidget *w)
{
    return outer && w && (w == outer || outer->isAncestorOf(w));
}

qsizetype indexOf(const QWidget *layer)
{
    const QList<Layer> &all = stack();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all.at(i).root == layer)
            return i;
    return -1;
}

// True when `a` is drawn over `b`: under their nearest common parent, a's branch comes later.
bool drawnOver(const QWidget *a, const QWidget *b)
{
    for (const QWidget *branchA = a; branchA; branchA = branchA->parentWidget()) {
        const QWidget *parent = branchA->parentWidget();
        if (!parent)
            return false;
        if (!parent->isAncestorOf(b))
            continue;
        const QWidget *branchB = b;
        while (branchB->parentWidget() != parent)
            branchB = branchB->parentWidget();
        if (branchB == branchA)
            return false; // one holds the other
        const QObjectList &siblings = parent->children();
        return siblings.indexOf(const_cast<QWidget *>(branchA)) >
               siblings.indexOf(const_cast<QWidget *>(branchB));
    }
    return false;
}

// A control inside a web page is reached through the page.
QWidget *stopOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (qobject_cast<WebPageView *>(p))
            return p;
    return w;
}

// The focus moves to the layer's first control, or to `first`; false when nothing in it can take it yet.
bool focusInto(QWidget *layer, QWidget *first)
{
    const QList<QWidget *> chain = KeyboardNavigation::focusChain(layer);
    QWidget *target = first && chain.contains(first) ? first : chain.value(0);
    if (!target)
        return false;
    KeyboardNavigation::giveFocus(target, KeyboardNavigation::keyboardInUse() ? Qt::TabFocusReason
                                                                              : Qt::ActiveWindowFocusReason);
    return true;
}

// Takes `layer` out of the stack, the focus left where it is; its opener goes to the layers opened from it.
// Whether it was the top layer comes back in `wasTop`.
std::optional<Layer> takeOut(QWidget *layer, bool *wasTop)
{
    prune();
    const qsizetype at = indexOf(layer);
    if (at < 0)
        return std::nullopt;
    QList<Layer> &all = stack();
    const Layer gone = all.takeAt(at);
    if (layer->isVisible())
        closing().append(layer);
    for (qsizetype i = at; i < all.size(); ++i)
        if (inside(layer, all.at(i).opener))
            all[i].opener = gone.opener;
    *wasTop = at == all.size();
    return gone;
}

// After the top layer `gone` closed: the focus goes back to its opener, unless something in the layer now
// on top has taken it already.
void giveBack(const Layer &gone, QWidget *layer)
{
    if (tearingDown())
        return; // it goes with a tree being destroyed
    QWidget *now = FocusLayers::top();
    QWidget *focus = KeyboardNavigation::focusedControl();
    if (focus && focus->isVisible() && !inside(layer, focus) && inside(now, focus) &&
        !FocusLayers::isUnderTop(focus))
        return;
    const QList<QWidget *> chain = KeyboardNavigation::focusChain(now);
    QWidget *opener = gone.opener ? stopOf(gone.opener) : nullptr;
    QWidget *target = chain.contains(opener) ? opener : chain.value(0);
    if (target)
        KeyboardNavigation::giveFocus(
            target, KeyboardNavigation::keyboardInUse() ? Qt::OtherFocusReason : Qt::ActiveWindowFocusReason);
    else if (inside(layer, focus))
        focus->clearFocus();
}

} // namespace

void FocusLayers::open(QWidget *layer, QWidget *first)
{
    if (!layer || isOpen(layer))
        return;
    prune();
    closing().removeAll(layer);
    QList<Layer> &all = stack();
    qsizetype at = all.size();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (drawnOver(all.at(i).root, layer)) {
            at = i;
            break;
        }
    QWidget *focus = KeyboardNavigation::focusedControl();
    if (!focus)
        focus = g_dropped;
    // Opened by the answer of a layer that is closing: the focus comes from that layer's opener.
    for (const Layer &a : std::as_const(answering()))
        if (inside(a.root, focus))
            focus = a.opener;
    const bool onTop = at == all.size();
    all.insert(at, {layer, onTop && !inside(layer, focus) ? focus : nullptr});
    if (onTop && !tearingDown() && !focusInto(layer, first))
        all[at].focusPending = true;
    changed();
}

void FocusLayers::close(QWidget *layer)
{
    bool wasTop = false;
    const std::optional<Layer> gone = takeOut(layer, &wasTop);
    if (!gone)
        return;
    if (wasTop)
        giveBack(*gone, layer);
    changed();
}

void FocusLayers::answer(QWidget *layer, const std::function<void()> &then)
{
    bool wasTop = false;
    const std::optional<Layer> gone = takeOut(layer, &wasTop);
    if (!gone) {
        then();
        return;
    }
    changed();
    const QPointer<QWidget> still(layer);
    answering().append(*gone);
    then();
    answering().removeIf([layer](const Layer &a) { return a.root == layer || !a.root; });
    if (wasTop)
        giveBack(*gone, still.data());
}

bool FocusLayers::isOpen(const QWidget *layer)
{
    return layer && indexOf(layer) >= 0;
}

QList<QWidget *> FocusLayers::layers()
{
    prune();
    QList<QWidget *> out;
    for (const Layer &l : std::as_const(stack()))
        out.append(l.root.data());
    return out;
}

void FocusLayers::holdWhileShown(QWidget *overlay)
{
    if (!overlay || overlay->property(kHoldsProperty).toBool())
        return;
    overlay->setProperty(kHoldsProperty, true);
    if (overlay->isVisible())
        open(overlay);
}

bool FocusLayers::holdsWhileShown(const QWidget *w)
{
    return w && w->property(kHoldsProperty).toBool();
}

QWidget *FocusLayers::topLayer()
{
    const QList<Layer> &all = stack();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->root)
            return it->root.data();
    return nullptr;
}

QWidget *FocusLayers::top()
{
    QWidget *layer = topLayer();
    return layer ? layer : Window::main();
}

bool FocusLayers::isUnderTop(const QWidget *w)
{
    const QWidget *main = Window::main();
    if (!w || !main || !main->isAncestorOf(w))
        return false;
    for (const QPointer<QWidget> &c : closing())
        if (c && c->isVisible() && inside(c, w))
            return true;
    const QWidget *layer = topLayer();
    if (!layer || inside(layer, w) || w->isAncestorOf(layer))
        return false;
    return !drawnOver(w, layer);
}

bool FocusLayers::isCovered(const QWidget *w)
{
    const QWidget *layer = topLayer();
    return isUnderTop(w) || (w && layer && w != layer && w->isAncestorOf(layer));
}

void FocusLayers::watch(QObject *context, std::function<void()> onChange)
{
    watchers().append({context, std::move(onChange)});
}

void FocusLayers::unwatch(QObject *context)
{
    watchers().removeIf([context](const Watcher &w) { return !w.context || w.context == context; });
}

void FocusLayers::destroying(QWidget *w)
{
    dying().append(w);
    bool wasTop = false;
    if (takeOut(w, &wasTop))
        changed();
}

void FocusLayers::leaving(QWidget *screen)
{
    if (screen && screen->isVisible() && !closing().contains(screen))
        closing().append(screen);
}

void FocusLayers::widgetShown(QWidget *w)
{
    closing().removeAll(w);
    if (holdsWhileShown(w) && Window::main() && Window::main()->isAncestorOf(w))
        open(w);
    QList<Layer> &all = stack();
    if (!all.isEmpty() && all.last().root == w && all.last().focusPending && !tearingDown())
        all.last().focusPending = !focusInto(w, nullptr);
}

void FocusLayers::widgetHiding(QWidget *w)
{
    QWidget *main = Window::main();
    if (!main || w == main || w->isWindow() || !main->isVisible() || tearingDown())
        return;
    if (isOpen(w))
        close(w); // a layer hidden without closing, or a help page
    QWidget *focus = KeyboardNavigation::focusedControl();
    if (!inside(w, focus))
        return;
    g_dropped = focus;
    focus->clearFocus();
}

QWidget *FocusLayers::droppedFrom()
{
    return g_dropped.data();
}

void FocusLayers::focusTaken()
{
    g_dropped = nullptr;
}

bool FocusLayers::qtMovesFocus(bool next)
{
    QWidget *focus = KeyboardNavigation::focusedControl();
    if (!focus)
        return false;
    if (focus->isVisible() && focus->isEnabled())
        return KeyboardNavigation::tabFrom(focus, !next);
    g_dropped = focus;
    focus->clearFocus();
    return true;
}

} // namespace platform
