#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace mirvotest {

// A screen reader listening, for tests of what it hears: the desktop's accessibility bus (AT-SPI) switched
// on as a screen reader switches it on, and a client registered on it for focus events
// (support/screen_reader.py). With a listener registered, Qt's accessibility bridge holds every key from the
// window system and delivers it again once the bus has seen it, as under Orca.

// True inside the child that ranWithScreenReader() starts.
bool isChildWithScreenReader();

// Runs the current test function, on its current data row, again in a child process with a session bus of
// its own (with an unlocked keyring), the accessibility bus and the listener, and fails the current test when
// the child fails. Returns false, doing nothing, inside that child.
bool ranWithScreenReader();

// Inside that child: the focus gains the listener has heard, each as "role name" ("push button Cancel").
class ListenerLog {
public:
    // Hears from now on.
    ListenerLog();
    ~ListenerLog();
    ListenerLog(const ListenerLog &) = delete;
    ListenerLog &operator=(const ListenerLog &) = delete;

    // Waits until everything told so far has reached the listener, then gives the focus gains heard since
    // the log was made or last read. Wait first for what a step sets off late (a web page's own events).
    QStringList gains();

private:
    std::unique_ptr<QWidget> m_marker; // its name changes are the marks
    qint64 m_read = 0;                 // where the log was read up to
    int m_marks = 0;
};

// Waits until Qt's bridge is on and a listener is registered; false after 20 s.
bool readerListening();
// Inside the child of ranWithScreenReader(), a log of what the reader hears from now on; else null.
std::unique_ptr<ListenerLog> listenerLog();

} // namespace mirvotest
