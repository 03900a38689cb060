#pragma once
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>

class QFrame;

namespace platform {

// A non-blocking alert or action sheet: a dark box in the centre of the window over a dimmed backdrop that
// takes every click, as the sheets do. Buttons keep the given order; `escapeIndex` is the button that
// Esc or closing the window answers (-1: Esc does nothing). The callback gets the index of the button.
// It is a layer of the focus (FocusLayers): its first button takes the keyboard, and answered, it gives the
// keyboard back to the control that had it when the alert came.
// Tests find open alerts through openAlerts() and answer them with clickButton().
class Alert : public QDialog {
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };

    static Alert *show(const QString &title, const QString &message, const QStringList &buttons,
                       int escapeIndex = -1, std::function<void(int)> onClicked = {},
                       Style style = Style::Alert, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QStringList buttonTitles() const { return m_buttons; }
    int escapeIndex() const { return m_escapeIndex; }
    Style style() const { return m_style; }

    void clickButton(int index);

    static QList<Alert *> openAlerts();
    static Alert *last();

signals:
    void clicked(int index);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    Alert(const QString &title, const QString &message, const QStringList &buttons, int escapeIndex,
          std::function<void(int)> onClicked, Style style, QWidget *parent);
    void placeBox();
    QFrame *m_box = nullptr;
    QString m_title, m_message;
    QStringList m_buttons;
    int m_escapeIndex;
    Style m_style;
    std::function<void(int)> m_onClicked;
    bool m_answered = false;
};

} // namespace platform
