#pragma once
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace platform {

class NavigationController;
class Sheet;

enum class SheetStyle { FormSheet, PageSheet };

// A screen. Appearance hooks are fired exactly once per transition by the navigation controller
// (push, pop, first show) and by a sheet for its own content; a sheet or popover does not fire the
// presenter's disappear hooks.
class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget *parent = nullptr);
    ~ViewController() override;

    // The nearest navigation controller holding this screen, or null.
    NavigationController *navigationController() const;
    // The sheet this screen (or its navigation controller) is shown in, or null.
    Sheet *containingSheet() const;
    // The sheet this screen presented that is still up, or null.
    Sheet *presentedSheet() const;

    // Shows `content` (a ViewController or NavigationController, taken over) in a new sheet at the
    // platform's place (114, 202); the presenter then gives the container its frame.
    Sheet *presentModalViewController(ViewController *content, SheetStyle style, bool animated = true);
    // Dismisses the sheet this screen presented; when it presented none, the sheet it is shown in.
    void dismissModalViewControllerAnimated(bool animated, std::function<void()> completion = {});

    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }

    // Fire the hooks in order; used by containers.
    void notifyWillAppear(bool animated);
    void notifyDidAppear(bool animated);
    void notifyWillDisappear(bool animated);
    void notifyDidDisappear(bool animated);
    // Appearing or appeared.
    bool isAppeared() const { return m_state == State::Appearing || m_state == State::Appeared; }

    // The button Escape presses on this screen: its Cancel in a sheet, its Back on a screen.
    void setEscapeButton(QAbstractButton *button) { m_escapeButton = button; }
    QAbstractButton *escapeButton() const { return m_escapeButton.data(); }

protected:
    // Qt's own moves of the focus (a focused control disabled, say) are the keyboard's to make.
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<Sheet> m_presented;
    QPointer<QAbstractButton> m_escapeButton;
    enum class State { Disappeared, Appearing, Appeared, Disappearing };
    State m_state = State::Disappeared;
};

} // namespace platform
