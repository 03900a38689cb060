#pragma once
#include "platform/core/BackgroundTask.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

// A progress display over a view that runs one operation on a work thread. It covers the view and takes
// its touches while shown. Changes to it are made on the main thread only; the post* calls may come from
// any thread and are dropped once the display is gone. Its destructor waits for the operation.
class ProgressHud : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Determinate };

    explicit ProgressHud(QWidget *view);
    ~ProgressHud() override;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setLabelText(const QString &text);
    QString labelText() const { return m_label; }
    void setProgress(float progress);
    float progress() const { return m_progress; }

    void showAnimated(bool animated);
    void hideAnimated(bool animated);

    // Runs `operation` on a work thread. With `showNow` the display shows at once; otherwise the operation
    // may show it with postShow(). When the operation returns the display hides itself, emits finished()
    // and, once every receiver has returned and the hiding is over, deletes itself.
    void showWhileExecuting(std::function<void()> operation, bool animated, bool showNow = true);
    bool isExecuting() const { return m_task.isRunning(); }

    void postProgress(float progress);
    void postShow();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void operationEnded();

    Mode m_mode = Mode::Indeterminate;
    QString m_label;
    float m_progress = 0.f;
    bool m_animated = true;
    bool m_deleteWhenHidden = false;
    BackgroundTask m_task{this};
    int m_spin = 0;
    int m_spinTimer = 0;
    void timerEvent(QTimerEvent *e) override;
};

} // namespace platform
