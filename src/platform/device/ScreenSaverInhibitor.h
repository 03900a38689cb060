#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QDBusPendingCallWatcher;

namespace platform {

// Holds the desktop's screen saver off through the freedesktop screen-saver interface on the session bus.
// Calls are asynchronous; where the service is absent nothing happens.
class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Asks once; a second call while held or asked does nothing.
    void inhibit(const QString &reason);
    void release();
    // True once the service has granted the hold, until release().
    bool isInhibited() const { return m_cookie != 0; }

    static constexpr const char *kService = "org.freedesktop.ScreenSaver";
    static constexpr const char *kPath = "/org/freedesktop/ScreenSaver";

signals:
    void inhibitedChanged(bool inhibited);

private:
    static void unInhibit(uint cookie);
    bool m_wanted = false;
    QPointer<QDBusPendingCallWatcher> m_asking;
    uint m_cookie = 0;
};

} // namespace platform
