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
    // Shows the main window with its navigation stack on `root`, or on a plain screen when none is given.
    explicit Stage(platform::ViewController *root = nullptr);
    ~Stage();
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    // The image button of the stage's window called `name` (see findButton).
    platform::ImageButton *button(const QString &name) const;
    // Shows the window and makes it the active one (see activateWindow).
    bool activate() const;

    // Owned by the stage unless the test keeps a delegate of its own.
    std::shared_ptr<AppDelegate> app;
    QWidget *window = nullptr;
    platform::NavigationController *nav = nullptr;
    platform::ViewController *root = nullptr;
};

// The stage's window as the program shows it on a screen too small for it (1366 x 768 takes 0.75): drawn
// shrunk by a host window, with the web pages made meanwhile in windows of their own, until this goes.
class ShrunkWindow {
public:
    ShrunkWindow(QWidget *window, double factor);
    ~ShrunkWindow();
    ShrunkWindow(const ShrunkWindow &) = delete;
    ShrunkWindow &operator=(const ShrunkWindow &) = delete;

private:
    QWidget *m_window;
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
