/*
 * Gives each screen a weak link to the sheet it presented, lookups of its containers up the parent
 * chain, and a four-state appearance machine. Each notify call advances the state and fires its
 * hook only from a fitting state. Repeated or out-of-order calls from containers are therefore
 * dropped.
 */
#include "platform/ui/ViewController.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"

namespace platform {

ViewController::ViewController(QWidget *parent) : QWidget(parent) {}

ViewController::~ViewController()
{
    FocusLayers::destroying(this);
}

Sheet *ViewController::presentedSheet() const
{
    // m_presented is a QPointer, so a deleted sheet reads as null here.
    return m_presented.data();
}

NavigationController *ViewController::navigationController() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *nav = qobject_cast<NavigationController *>(w))
            return nav;
    return nullptr;
}

Sheet *ViewController::containingSheet() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<Sheet *>(w))
            return sheet;
    return nullptr;
}

Sheet *ViewController::presentModalViewController(ViewController *content, SheetStyle style, bool animated)
{
    auto *sheet = new Sheet(this, content, style);
    m_presented = sheet;
    sheet->present(animated);
    return sheet;
}

void ViewController::dismissModalViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // Uses the presented sheet unless it is gone or already closing, then the sheet holding this
    // screen. With neither, completion still runs at once.
    Sheet *sheet = m_presented.data();
    if (!sheet || sheet->isDismissing())
        sheet = containingSheet();
    if (sheet && !sheet->isDismissing())
        sheet->dismiss(animated, std::move(completion));
    else if (completion)
        completion();
}

void ViewController::notifyWillAppear(bool animated)
{
    // A repeat while appearing or shown is ignored, so viewWillAppear fires once per transition.
    if (m_state == State::Appearing || m_state == State::Appeared)
        return;
    m_state = State::Appearing;
    viewWillAppear(animated);
}

void ViewController::notifyDidAppear(bool animated)
{
    if (m_state != State::Appearing)
        return;
    m_state = State::Appeared;
    viewDidAppear(animated);
}

void ViewController::notifyWillDisappear(bool animated)
{
    // Appearing is accepted too, so an appearance cut short still gets its disappear hooks.
    if (m_state != State::Appeared && m_state != State::Appearing)
        return;
    m_state = State::Disappearing;
    viewWillDisappear(animated);
}

void ViewController::notifyDidDisappear(bool animated)
{
    if (m_state != State::Disappearing)
        return;
    m_state = State::Disappeared;
    viewDidDisappear(animated);
}

bool ViewController::focusNextPrevChild(bool next)
{
    // Qt's own focus move runs only when FocusLayers does not take it.
    return FocusLayers::qtMovesFocus(next) || QWidget::focusNextPrevChild(next);
}

} // namespace platform
