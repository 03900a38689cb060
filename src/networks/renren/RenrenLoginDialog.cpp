#include "networks/renren/RenrenLoginDialog.h"

#include "app/AppDelegate.h"
#include "networks/renren/Renren.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/WebPageView.h"
#include "share/SheetChrome.h"

#include <QPointer>
#include <QUrlQuery>

using platform::L;
using platform::NetworkConfig;

const QString RenrenLoginDialog::kPermissions =
    QStringLiteral("photo_upload publish_feed status_update operate_like");

RenrenLoginDialog *RenrenLoginDialog::show(platform::ViewController *presenter,
                                           const QStringList &permissions, std::function<void()> completed)
{
    const QString missing = NetworkConfig::missingKeysText(NetworkConfig::Network::Renren);
    if (!missing.isEmpty()) {
        platform::Alert::show(L("Renren"), missing, {L("OK")}, 0);
        return nullptr;
    }
    auto *dialog = new RenrenLoginDialog(permissions, std::move(completed));
    if (platform::Sheet *sheet =
            presenter->presentModalViewController(dialog, platform::SheetStyle::PageSheet))
        sheet->setContainerFrame(platform::Sheet::kSheetFrame);
    return dialog;
}

RenrenLoginDialog::RenrenLoginDialog(const QStringList &permissions, std::function<void()> completed)
    : m_completed(std::move(completed))
{
    resize(540, 620);
    setAccessibleName(L("Renren"));
    SheetChrome::fill(this, Qt::white);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("Renren"), this);
    m_cancel = bar->setLeftButton(QRect(0, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(m_cancel, L("Cancel"), 14);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        m_done = true;
        dismissModalViewControllerAnimated(true);
    });

    m_web = new platform::WebPageView(this);
    m_web->setObjectName(QStringLiteral("renrenLoginPage"));
    m_web->setGeometry(0, 45, 540, 575);
    m_web->setCallbackPrefix(Renren::redirectUri());
    connect(m_web, &platform::WebPageView::callbackReached, this, &RenrenLoginDialog::redirected);
    m_web->load(Renren().authorizationUrl(permissions));
}

void RenrenLoginDialog::redirected(const QUrl &url)
{
    if (m_done)
        return;
    m_done = true;
    const bool refused = QUrlQuery(url).hasQueryItem(QStringLiteral("error"));
    QPointer<RenrenLoginDialog> self(this);
    const SignedRequest::Reply reply = refused ? SignedRequest::Reply{} : Renren().loginWithRedirect(url);
    if (!self)
        return;
    if (!reply.ok && !refused) {
        if (AppDelegate *app = AppDelegate::shared())
            app->showErrorMsg(reply.error);
    }
    std::function<void()> completed = reply.ok ? std::move(m_completed) : nullptr;
    dismissModalViewControllerAnimated(true);
    if (completed)
        completed();
}
