#pragma once
#include <QWidget>

class QLabel;
namespace platform {
class Spinner;
}

// The footer of a list that loads more: "Pull up to load more..." while idle, a spinner and "Loading ..."
// while fetching.
class LoadMoreView : public QWidget {
    Q_OBJECT
public:
    enum Status { ReleaseToLoad = 0, PullUp = 1, Loading = 2 };
    explicit LoadMoreView(const QRect &frame, QWidget *parent = nullptr);

    // 0, 1 or 2; any other value leaves the text.
    void setStatus(int status);
    // True starts the spinner and shows "Loading ..."; false stops it and leaves the text.
    void toggleActivityView(bool on);

    QLabel *statusLabel() const { return m_statusLabel; }
    platform::Spinner *activityView() const { return m_activityView; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QLabel *m_background;
    QLabel *m_statusLabel;
    platform::Spinner *m_activityView;
};
