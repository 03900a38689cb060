#pragma once
#include <QPointer>
#include <QWidget>

namespace platform {

// The network activity indicator: a small busy mark at the window's top right, on while any request that
// asked for it runs. Counted, so overlapping requests keep it on until the last one ends. Main thread only.
class NetworkActivity {
public:
    static void begin();
    static void end(); // an end without a begin is ignored
    static bool isVisible();
    static int count();
    static void reset(); // tests

    // Begins now and ends when it goes (or at end()), exactly once.
    class Token {
    public:
        Token() = default;
        ~Token() { end(); }
        Token(const Token &) = delete;
        Token &operator=(const Token &) = delete;
        void start();
        void end();
        bool isOn() const { return m_on; }

    private:
        bool m_on = false;
    };
};

} // namespace platform
