#pragma once
#include <QString>
#include <Qt>

namespace mirvotest {

// The keyboard alone, as a user drives the window: keys go to the focused widget, or to the main window when
// nothing has the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types `text` into the focused widget, key by key.
void type(const QString &text);
// The accessible name of the focused widget; empty when nothing has the focus.
QString focusedName();
// Tabs (Shift+Tab with `back`) until the control called `name` has the focus; false after a whole round
// without it.
bool tabTo(const QString &name, bool back = false);

} // namespace mirvotest
