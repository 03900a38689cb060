#pragma once
#include <QStringList>

namespace mirvotest {

// The names of the usage events recorded so far, oldest first, once the sender has written them out.
QStringList loggedEvents();

} // namespace mirvotest
