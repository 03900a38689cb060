#pragma once
#include "platform/ui/WebPageEngine.h"

#include <QMetaObject>
#include <QPointer>
#include <QWebEngineView>

class QWebEngineProfile;
class QWidget;
class CallbackCatchingPage;

// A page over Qt WebEngine with an off-the-record profile (no cookie or cache outlives it), shown inside
// its front, or over a window drawn scaled down in a window of its own that follows the front's place.
// Main thread.
class WebEnginePage : public platform::WebPage {
public:
    WebEnginePage(QWidget *front, platform::WebPageEvents *events, double shrinkFactor, QWidget *host);
    ~WebEnginePage() override;

    void load(const QUrl &url) override;
    QUrl url() const override;
    void setCallbackPrefix(const QString &prefix) override;
    void setNavigationGate(std::function<bool(const QUrl &)> accepts) override;
    void setScrollEnabled(bool on) override;
    void setHeldFormPostMarker(const QString &marker) override;
    void fitToWidth() override;
    void followFront() override;
    void takeFocus(Qt::FocusReason reason) override;
    QWebEngineView *webView() const override { return m_view.data(); }
    QWidget *viewWidget() const override { return m_view.data(); }

private:
    void giveKeyboardBack();
    void stepInIfLeftOutside(bool back);

    QWidget *m_front;
    double m_shrinkFactor;
    QWebEngineProfile *m_profile = nullptr;
    CallbackCatchingPage *m_page = nullptr;
    // In a window of its own the view belongs to the host window, which may go first.
    QPointer<QWebEngineView> m_view;
    QMetaObject::Connection m_whenActive;
};
