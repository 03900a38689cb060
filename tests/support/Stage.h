#pragma once
#include "app/AppDelegate.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace mirvotest {

// The main window the screens run in, with a navigation stack on a root screen, and the application
// delegate (made here unless the test keeps one of its own). Going, it answers the alerts and action sheets
// still open and deletes the window.
class Stage {
public:
    // Shows the main window with its navigation stack on `root`, or on a plain screen when none is given;
    // below a `shrink` of 1, drawn shrunk by a host window from the start, as the program shows it on a
    // screen that holds it only so.
    explicit Stage(platform::ViewController *root = nullptr, double shrink = 1.0);
    ~Stage();
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    // The image button of the stage's window called `name` (see findButton).
    platform::ImageButton *button(const QString &name) const;
    // Shows the window and makes it the active one (see activateWindow).
    bool activate() const;
    // Shows the window from now on as the program shows it on a screen that holds it only shrunk by
    // `factor` (below 1): drawn by a host window. The stage going puts the factor back to 1.
    void shrink(double factor);

    // Owned by the stage unless the test keeps a delegate of its own.
    std::shared_ptr<AppDelegate> app;
    QWidget *window = nullptr;
    platform::NavigationController *nav = nullptr;
    platform::ViewController *root = nullptr;

private:
    bool m_shrunk = false;
};

// Waits for `w` to be on screen and makes it the active window, asking again while it is not; false after
// 20 s without.
bool activateWindow(QWidget *w);

// With $MIRVO_SHOTS set, saves a picture of `w`'s window there as <name>.png, to be looked at.
void shot(QWidget *w, const QString &name);

// The image button under `where` whose object name, or else whose accessible name, is `name`; null, with
// a warning, when there is none.
platform::ImageButton *findButton(const QWidget *where, const QString &name);

} // namespace mirvotest
