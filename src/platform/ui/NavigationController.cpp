/*
 * Keeps a stack of screens as guarded pointers and moves between them through at most one pending
 * Transition. Push and the pops first complete any running transition, then edit m_stack, then
 * call transition(). That method shows and raises the incoming screen, fires the will-hooks and
 * hands the keyboard to the new screen. It then either finishes at once or starts a slide
 * animation whose end calls finishTransition(). finishTransition hides the outgoing screen, resets
 * positions, fires the did-hooks and deletes popped screens later; the controller's own appearance
 * hooks are passed on to its top screen.
 */
#include "platform/ui/NavigationController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/Sheet.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QResizeEvent>

namespace platform {

// Everything finishTransition needs after the slide; the guarded pointers make screens destroyed
// meanwhile get skipped, and hooks records whether the controller had appeared when the transition
// began.
struct NavigationController::Transition {
    QPointer<ViewController> from;
    QPointer<ViewController> to;
    bool animated = false;
    bool hooks = false;
    QList<QPointer<ViewController>> removed;
    QPointer<QParallelAnimationGroup> group;
};

NavigationController::NavigationController(ViewController *root, QWidget *parent) : ViewController(parent)
{
    // A null root leaves the stack empty; the first push then has no from and completes without
    // animating.
    if (root) {
        root->setParent(this);
        root->setGeometry(rect());
        root->show();
        m_stack.append(root);
    }
}

NavigationController::~NavigationController()
{
    // An unfinished transition is freed without running its hooks; its animation group is a child
    // of this controller and goes with it.
    delete m_transition;
}

QList<ViewController *> NavigationController::viewControllers() const
{
    // Destroyed screens are skipped, so indices in this list can differ from those in m_stack.
    QList<ViewController *> out;
    for (const auto &p : m_stack)
        if (p)
            out.append(p.data());
    return out;
}

ViewController *NavigationController::topViewController() const
{
    for (auto it = m_stack.crbegin(); it != m_stack.crend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

ViewController *NavigationController::rootViewController() const
{
    // The first entry even if destroyed, which then gives null rather than the next live screen.
    return m_stack.isEmpty() ? nullptr : m_stack.first().data();
}

void NavigationController::pushViewController(ViewController *vc, bool animated)
{
    if (!vc)
        return;
    finishTransition();
    ViewController *from = topViewController();
    vc->setParent(this);
    vc->setGeometry(rect());
    m_stack.append(vc);
    // forward: the new screen is raised and slides in from the right; nothing is removed.
    transition(from, vc, true, animated, {});
}

void NavigationController::popViewControllerAnimated(bool animated)
{
    finishTransition();
    QList<ViewController *> vcs = viewControllers();
    // With one live screen or none, there is nothing to pop.
    if (vcs.size() < 2)
        return;
    popToViewController(vcs.at(vcs.size() - 2), animated);
}

void NavigationController::popToRootViewControllerAnimated(bool animated)
{
    finishTransition();
    popToViewController(rootViewController(), animated);
}

void NavigationController::popToViewController(ViewController *target, bool animated)
{
    finishTransition();
    const QList<ViewController *> vcs = viewControllers();
    const int idx = vcs.indexOf(target);
    // Not in the stack, or already on top: nothing happens. Example: stack A, B, C with target A
    // gives idx 0, removes B and C and keeps A.
    if (idx < 0 || idx == vcs.size() - 1)
        return;
    ViewController *from = vcs.last();
    QList<ViewController *> removed = vcs.mid(idx + 1);
    // The stack is rebuilt from live screens only, so destroyed entries are dropped here as well.
    m_stack.clear();
    for (int i = 0; i <= idx; ++i)
        m_stack.append(vcs.at(i));
    transition(from, target, false, animated, removed);
}

void NavigationController::transition(ViewController *from, ViewController *to, bool forward, bool animated,
                                      QList<ViewController *> removed)
{
    const int ms = animated ? Animation::duration(350) : 0;
    auto *t = new Transition;
    t->from = from;
    t->to = to;
    t->animated = animated;
    // Hooks run only if the controller itself has appeared; before that, its own appear hooks
    // reach the top screen later.
    t->hooks = isAppeared();
    for (ViewController *r : removed)
        t->removed.append(r);
    m_transition = t;

    to->setGeometry(rect());
    to->show();
    // Going forward the new screen covers the old; going back the old stays above and slides off,
    // uncovering the one under it.
    if (forward)
        to->raise();
    else if (from)
        from->raise();

    if (t->hooks) {
        if (from)
            from->notifyWillDisappear(animated);
        to->notifyWillAppear(animated);
    }
    // The keyboard goes with the new screen as it comes in; the one going takes the focus no more.
    if (from && from != to)
        FocusLayers::leaving(from);
    KeyboardNavigation::screenChanged(from, to);

    // No animation, or nothing to slide out (the first screen): the transition completes at once.
    if (ms <= 0 || !from) {
        finishTransition();
        return;
    }
    auto *group = new QParallelAnimationGroup(this);
    const int w = width();
    auto *inAnim = new QPropertyAnimation(to, "pos", group);
    inAnim->setDuration(ms);
    // Push: the new screen starts one width to the right while the old moves a third to the left;
    // pop mirrors this. Example, width 768: new from 768 to 0, old from 0 to -256.
    inAnim->setStartValue(QPoint(forward ? w : -w / 3, 0));
    inAnim->setEndValue(QPoint(0, 0));
    inAnim->setEasingCurve(QEasingCurve::OutCubic);
    auto *outAnim = new QPropertyAnimation(from, "pos", group);
    outAnim->setDuration(ms);
    outAnim->setStartValue(QPoint(0, 0));
    outAnim->setEndValue(QPoint(forward ? -w / 3 : w, 0));
    outAnim->setEasingCurve(QEasingCurve::OutCubic);
    t->group = group;
    // finishTransition disconnects from the group before stopping it, so this signal cannot call
    // it twice.
    connect(group, &QAbstractAnimation::finished, this, &NavigationController::finishTransition);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigationController::finishTransition()
{
    Transition *t = m_transition;
    if (!t)
        return;
    // Cleared before the hooks run, so a push made from a hook starts its own transition instead
    // of finishing this one again.
    m_transition = nullptr;
    if (t->group) {
        t->group->disconnect(this);
        t->group->stop();
    }
    if (t->from && t->from != t->to) {
        // Put back at 0,0 so the screen shows in place if it comes on top again.
        t->from->hide();
        t->from->move(0, 0);
    }
    if (t->to)
        t->to->move(0, 0);
    if (t->hooks) {
        if (t->from && t->from != t->to)
            t->from->notifyDidDisappear(t->animated);
        if (t->to)
            t->to->notifyDidAppear(t->animated);
    }
    // Popped screens are deleted only after their did-disappear hooks, and later through the event
    // loop.
    for (const auto &r : t->removed)
        if (r)
            r->deleteLater();
    delete t;
    emit transitionFinished();
}

void NavigationController::viewWillAppear(bool animated)
{
    if (ViewController *top = topViewController())
        top->notifyWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    if (ViewController *top = topViewController())
        top->notifyDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (ViewController *top = topViewController())
        top->notifyWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    if (ViewController *top = topViewController())
        top->notifyDidDisappear(animated);
}

void NavigationController::resizeEvent(QResizeEvent *e)
{
    ViewController::resizeEvent(e);
    // Every live screen, hidden ones too, follows the controller's size.
    for (ViewController *vc : viewControllers())
        vc->setGeometry(rect());
}

void NavigationController::showEvent(QShowEvent *e)
{
    ViewController::showEvent(e);
    // The window's root navigation appears with its first show; a sheet fires its content's hooks itself.
    if (!m_shownOnce && !containingSheet()) {
        // The flag keeps a later show, after a hide, from firing the hooks again.
        m_shownOnce = true;
        notifyWillAppear(false);
        notifyDidAppear(false);
    }
}

} // namespace platform
