#pragma once
#include <QWidget>

// The box a login screen shows over its page while a login step runs: a spinner and "Loading ...". The
// page takes no input meanwhile; the rest of the screen (Cancel above all) stays usable. Main thread.
class LoginBusyBox : public QWidget {
    Q_OBJECT
public:
    // Centred over `page`, a sibling of it; hidden until shown.
    explicit LoginBusyBox(QWidget *page);

    void showBusy();
    void hideBusy();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QWidget *m_page;
};
