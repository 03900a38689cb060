#pragma once
#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>

namespace mirvotest {

// Starts the screen readers' accessibility bus in the test's D-Bus session, unless one runs there already
// (it ends with the session), and waits until the test program is heard on it: only then does Qt hand the
// program's accessibility updates on. False, with the reason, when it does not come up.
bool startReaderBus(QString *why);

// What a screen reader is told while the log lives: the updates the program hands to the accessibility
// bridge (after platform::ReaderEvents), each as the reader reads it at that moment. Needs the reader's bus
// (startReaderBus). Main thread only.
class ReaderLog {
public:
    struct Told {
        QAccessible::Event type;
        QPointer<QObject> object;
        int child = -1;
        QString name;
        bool showing = false; // reported as showing (not invisible)
        bool checked = false;
        QList<const void *> ancestors; // where the object lay when told, nearest first
    };

    ReaderLog();
    ~ReaderLog();
    ReaderLog(const ReaderLog &) = delete;
    ReaderLog &operator=(const ReaderLog &) = delete;

    // Put in Qt's way before the program's accessibility is installed (by MIRVO_TEST_MAIN), so that what
    // the program hands the bridge passes here.
    static void installFirst();

    QList<Told> told(QAccessible::Event type) const;
    QList<Told> focusGains() const { return told(QAccessible::Focus); }
    // How many times a reader was told that something showed or hid; that `w` showed; that something inside
    // `w` (which may be gone since) showed or hid.
    qsizetype showingChanges() const;
    bool toldShowing(const QWidget *w) const;
    qsizetype showingWithin(const void *w) const;
    // Whether a reader was told `type` (showing or hiding) of `w` before the first focus gain.
    bool toldBeforeFocus(QAccessible::Event type, const QWidget *w) const;
    // What was told to show or hide, for a message.
    QString showingNames() const;
    // The focus gains by name, "(not showing)" after those told on a control that was not showing.
    QString gains() const;
    void clear() { m_told.clear(); }

private:
    static void record(QAccessibleEvent *event);
    QList<Told> m_told;
};

} // namespace mirvotest
