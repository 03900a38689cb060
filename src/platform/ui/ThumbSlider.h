#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace platform {

// A horizontal slider from -1 to 1 drawn as a thumb picture over a clear track. The user moves it by
// dragging its thumb; a tap on the track does nothing. Only the user's moves report valueChanged(): once
// when the finger lifts (Report::OnRelease), or on every move (Report::WhileDragging). setValue() moves the
// thumb, animated or not, without reporting; value() is the target at once while the thumb glides there.
// Disabled, the thumb fades to half. It takes focus from the keyboard: the arrows move it by its key step
// as a user's change, Home and End to its ends. A slider whose screen snaps it to stops names them, so it
// can be read by the stop it rests at rather than by -1 to 1.
class ThumbSlider : public QWidget {
    Q_OBJECT
public:
    enum class Report { OnRelease, WhileDragging };
    struct Stop {
        float value;
        QString text;
    };

    explicit ThumbSlider(Report report, QWidget *parent = nullptr);

    float value() const { return m_value; }
    void setValue(float value, bool animated = false);
    // As a user's change: sets the value and reports it.
    void userSetValue(float value);
    void setThumbImage(const QPixmap &thumb);
    void setThumbImageNamed(const QString &name);
    void setKeyStep(float step) { m_keyStep = step; }
    float keyStep() const { return m_keyStep; }
    // The value under a horizontal position in the widget.
    float valueAt(int x) const;
    // Where the thumb's centre is drawn for a value.
    int thumbCentre(float value) const;
    // Stops in increasing value.
    void setStops(QList<Stop> stops) { m_stops = std::move(stops); }
    const QList<Stop> &stops() const { return m_stops; }
    // The stop nearest to `value`; -1 without stops.
    int stopAt(float value) const;

signals:
    void valueChanged(float value);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void show(float value);
    void userMove(int x);
    int thumbWidth() const;

    Report m_report;
    float m_value = 0;
    float m_shown = 0;
    float m_keyStep = 0.1f;
    QList<Stop> m_stops;
    QPixmap m_thumb;
    bool m_dragging = false;
    int m_grabOffset = 0; // where on the thumb it was taken hold of
    QVariantAnimation *m_anim = nullptr;
};

} // namespace platform
