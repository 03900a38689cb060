#pragma once
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <functional>

namespace platform {

// A modal sheet: a dimmed backdrop over the whole window and a 540 x 620 container holding one screen
// (usually a NavigationController). Made by ViewController::presentModalViewController.
class Sheet : public QWidget {
    Q_OBJECT
public:
    static constexpr QRect kPlatformFrame{114, 202, 540, 620};
    static constexpr QRect kSheetFrame{114, 212, 540, 620};

    Sheet(ViewController *presenter, ViewController *content, SheetStyle style);
    ~Sheet() override;

    void present(bool animated);
    void dismiss(bool animated, std::function<void()> completion = {});

    // The container's frame in window coordinates.
    void setContainerFrame(const QRect &frame);
    QRect containerFrame() const;
    QWidget *container() const { return m_container; }

    ViewController *content() const { return m_content.data(); }
    ViewController *presenter() const { return m_presenter.data(); }
    SheetStyle style() const { return m_style; }
    bool isDismissing() const { return m_dismissing; }

    // Sheets that are up, bottom first.
    static QList<Sheet *> openSheets();
    static Sheet *topSheet();

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPointer<ViewController> m_presenter;
    QPointer<ViewController> m_content;
    QWidget *m_container = nullptr;
    SheetStyle m_style;
    bool m_dismissing = false;
    QPointer<QPropertyAnimation> m_slideIn;
};

} // namespace platform
