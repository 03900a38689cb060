#pragma once
#include <functional>

namespace platform {

// While one lives on the main thread, the cursor shows busy and the window keeps drawing. Mouse and touch
// input is swallowed; typing is held back and delivered in order from the event loop once the last busy
// state has ended, so nothing typed meanwhile is lost. For calls that must finish before the caller goes on.
class BusyState {
public:
    BusyState();
    ~BusyState();
    BusyState(const BusyState &) = delete;
    BusyState &operator=(const BusyState &) = delete;

    // Runs `job` on a work thread and returns when it is done. On the main thread the event loop keeps
    // running meanwhile, behind a BusyState; elsewhere the job simply runs in place. When the program quits
    // meanwhile, the job gets a moment more and is then left to finish on its own: false is returned, and
    // the job must therefore own everything it touches. The event loop runs timers, animations, replies and
    // deferred deletes under the caller: not for screens, whose waits end in a call back instead.
    static bool runOffMainThread(std::function<void()> job);
};

} // namespace platform
