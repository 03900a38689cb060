#include "platform/ui/FocusLayers.h"

#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

constexpr const char *kHoldsProperty = "mirvoHoldsFocus";

struct Layer {
    QPointer<QWidget> root;
    QPointer<QWidget> opener;
};

QList<Layer> &layers()
{
    static QList<Layer> all;
    return all;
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
    layers().removeIf([](const Layer &l) { return l.root.isNull(); });
    closing().removeIf([](const QPointer<QWidget> &w) { return w.isNull() || !w->isVisible(); });
}

bool inside(const QWidget *outer, const QWidget *w)
{
    return outer && w && (w == outer || outer->isAncestorOf(w));
}

qsizetype indexOf(const QWidget *layer)
{
    const QList<Layer> &all = layers();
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

} // namespace

void FocusLayers::open(QWidget *layer, QWidget *first)
{
    if (!layer || isOpen(layer))
        return;
    prune();
    closing().removeAll(layer);
    QList<Layer> &all = layers();
    qsizetype at = all.size();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (drawnOver(all.at(i).root, layer)) {
            at = i;
            break;
        }
    QWidget *focus = KeyboardNavigation::focusedControl();
    if (!focus)
        focus = g_dropped;
    const bool onTop = at == all.size();
    all.insert(at, {layer, onTop && !inside(layer, focus) ? focus : nullptr});
    if (!onTop || tearingDown())
        return;
    const QList<QWidget *> chain = KeyboardNavigation::focusChain(layer);
    QWidget *target = first && chain.contains(first) ? first : chain.value(0);
    if (target)
        KeyboardNavigation::giveFocus(
            target, KeyboardNavigation::keyboardInUse() ? Qt::TabFocusReason : Qt::ActiveWindowFocusReason);
}

void FocusLayers::close(QWidget *layer)
{
    prune();
    const qsizetype at = indexOf(layer);
    if (at < 0)
        return;
    QList<Layer> &all = layers();
    const Layer gone = all.takeAt(at);
    if (layer->isVisible())
        closing().append(layer);
    for (qsizetype i = at; i < all.size(); ++i)
        if (inside(layer, all.at(i).opener))
            all[i].opener = gone.opener;
    if (at != all.size() || tearingDown())
        return; // it closed under another, or goes with a tree being destroyed
    QWidget *now = top();
    QWidget *focus = KeyboardNavigation::focusedControl();
    // Something in the layer now on top has taken the focus already.
    if (focus && focus->isVisible() && !inside(layer, focus) && inside(now, focus) && !isUnderTop(focus))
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

bool FocusLayers::isOpen(const QWidget *layer)
{
    return layer && indexOf(layer) >= 0;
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
    const QList<Layer> &all = layers();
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

void FocusLayers::destroying(QWidget *w)
{
    dying().append(w);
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
