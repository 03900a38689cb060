#pragma once
#include <QDateTime>
#include <QWidget>

class QLabel;
namespace platform {
class Spinner;
}

// The pull-down header of a list in refresh mode: status line, last-updated line and a spinner.
class PullToReloadView : public QWidget {
    Q_OBJECT
public:
    enum Status { ReleaseToRefresh = 0, PullDown = 1, Loading = 2 };
    explicit PullToReloadView(const QRect &frame, QWidget *parent = nullptr);

    void setStatus(int status);
    // The arrow points up; nothing draws an arrow, so only the flag changes.
    void flipImageAnimated(bool animated);
    bool isFlipped() const { return m_isFlipped; }
    void toggleActivityView(bool on);
    void setLastUpdatedDate(const QDateTime &date);
    QLabel *statusLabel() const { return m_statusLabel; }

private:
    QLabel *m_lastUpdatedLabel, *m_lastUpdatedShadowLabel, *m_statusLabel, *m_statusShadowLabel;
    platform::Spinner *m_activityView;
    bool m_isFlipped = false;
    QDateTime m_lastUpdatedDate;
};
