#pragma once
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

class QPropertyAnimation;

namespace platform {

// A stack of screens, each filling the controller. Push slides in from the right, pop back to the left;
// popped screens are deleted once their disappear hooks have run. A new transition requested while one
// is running first completes the running one.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController *root, QWidget *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController *vc, bool animated);
    void popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    void popToViewController(ViewController *vc, bool animated);

    QList<ViewController *> viewControllers() const;
    ViewController *topViewController() const;
    ViewController *rootViewController() const;
    bool isTransitioning() const { return m_transition != nullptr; }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

signals:
    void transitionFinished();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void transition(ViewController *from, ViewController *to, bool forward, bool animated,
                    QList<ViewController *> removed);
    void finishTransition();

    QList<QPointer<ViewController>> m_stack;
    struct Transition;
    Transition *m_transition = nullptr;
    bool m_shownOnce = false;
};

} // namespace platform
