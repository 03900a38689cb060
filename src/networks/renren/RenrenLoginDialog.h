#pragma once
#include "platform/ui/ViewController.h"

#include <QStringList>
#include <functional>

namespace platform {
class ImageButton;
class WebPageView;
} // namespace platform

// The Renren login: the network's OAuth 2 page (response type token) in a sheet under a bar with Cancel.
// The redirect back is caught before it loads; its token is exchanged for the session key and the login
// stored (Renren::loginWithRedirect), the sheet closes and `completed` runs. Cancel or a refusal on the
// page closes the sheet and tells nobody; any other failure (the session-key call, the keyring) is shown
// to the user and stores nothing. Main thread only.
class RenrenLoginDialog : public platform::ViewController {
    Q_OBJECT
public:
    static const QString kPermissions; // "photo_upload publish_feed status_update operate_like"

    // Presents the dialog from `presenter` as a page sheet at the sheet frame; null (after telling the user)
    // when the application's Renren keys are not configured.
    static RenrenLoginDialog *show(platform::ViewController *presenter, const QStringList &permissions,
                                   std::function<void()> completed);

    platform::WebPageView *webView() const { return m_web; }
    platform::ImageButton *cancelButton() const { return m_cancel; }

private:
    RenrenLoginDialog(const QStringList &permissions, std::function<void()> completed);
    void redirected(const QUrl &url);

    platform::WebPageView *m_web = nullptr;
    platform::ImageButton *m_cancel = nullptr;
    std::function<void()> m_completed;
    bool m_done = false;
};
