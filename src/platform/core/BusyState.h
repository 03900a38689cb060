#pragma once
#include <QObject>
#include <functional>

namespace platform {

// While one lives on the main thread, mouse, key and touch input is swallowed and the cursor shows busy;
// the window keeps drawing. For calls that must finish before the caller goes on.
class BusyState : public QObject {
public:
    BusyState();
    ~BusyState() override;

    // Runs `job` on a work thread and returns when it is done. On the main thread the event loop keeps
    // running meanwhile, behind a BusyState; elsewhere the job simply runs in place. When the program quits
    // meanwhile, the job gets a moment more and is then left to finish on its own: false is returned, and
    // the job must therefore own everything it touches.
    static bool runOffMainThread(std::function<void()> job);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace platform
