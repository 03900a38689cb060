#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

namespace platform {

// A list of choices shown over a view, as the tablet shows an action sheet in a view: a panel centred on the
// view, without the cancel button; a click outside the panel or Esc answers the cancel button. Button
// indices follow the device: the destructive button first, then the others, the cancel button last. Exactly
// one answer reaches the callback, then the sheet closes. Tests find open sheets with openSheets().
class ActionSheet : public QWidget {
    Q_OBJECT
public:
    static ActionSheet *showInView(QWidget *view, const QString &title, const QString &cancelButton,
                                   const QString &destructiveButton, const QStringList &otherButtons,
                                   std::function<void(int)> onClicked);

    QString title() const { return m_title; }
    QStringList buttonTitles() const { return m_buttons; }
    int cancelButtonIndex() const { return m_cancelIndex; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }

    void clickButton(int index);
    // As a click outside the panel does.
    void cancel();

    static QList<ActionSheet *> openSheets();
    static ActionSheet *last();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ActionSheet(QWidget *view, const QString &title, const QString &cancelButton,
                const QString &destructiveButton, const QStringList &otherButtons,
                std::function<void(int)> onClicked);
    QWidget *m_panel = nullptr;
    QString m_title;
    QStringList m_buttons;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    std::function<void(int)> m_onClicked;
    bool m_answered = false;
};

} // namespace platform
