#pragma once
#include "app/AppDelegate.h"
#include "networks/kaixin/KxService.h"
#include "networks/qzone/ZOQzoneService.h"
#include "networks/renren/RRService.h"
#include "networks/sina-weibo/SinaWeiboService.h"
#include "networks/tencent-weibo/QWeiboService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Window.h"
#include "share/hub/ShareGifViewController.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include <QWidget>
#include <memory>

namespace sharetest {

// Sina Weibo recording that the share screen asked for its compose screen: a stand-in, or the real one.
class RecordingSinaWeibo : public SinaWeiboService {
public:
    int composeAsked = 0;
    QByteArray composeGif;
    bool realCompose = false;
    platform::ViewController *makeComposeVC(const QByteArray &gif) override
    {
        ++composeAsked;
        composeGif = gif;
        if (realCompose)
            return SinaWeiboService::makeComposeVC(gif);
        auto *vc = new platform::ViewController;
        vc->setObjectName(QStringLiteral("composeWeibo"));
        return vc;
    }
};

// The five networks in table order, Sina Weibo recording its compose screen.
inline RecordingSinaWeibo *registerNetworks()
{
    NetworkRegistry::clear();
    auto sina = std::make_unique<RecordingSinaWeibo>();
    RecordingSinaWeibo *recorder = sina.get();
    NetworkRegistry::add(std::move(sina));
    NetworkRegistry::add(makeQWeiboService());
    NetworkRegistry::add(makeRRService());
    NetworkRegistry::add(makeKxService());
    NetworkRegistry::add(makeZOQzoneService());
    return recorder;
}

// The main window with a navigation stack on a plain root screen, and the share screen opened from it.
struct Stage : mirvotest::Stage {
    ShareGifViewController *openShare(const QByteArray &gif = QByteArray("GIF89a"))
    {
        return ShareGifViewController::presentFrom(root, gif);
    }
};

// Every network set up: its keys filled in and its addresses at `host`.
inline void setUpNetworks(const QString &host)
{
    using N = platform::NetworkConfig::Network;
    auto &env = mirvotest::TestEnv::instance();
    const struct {
        const char *key;
        QString value;
    } settings[] = {
        {"sinaweibo/apiBase", host},
        {"sinaweibo/appKey", "1234567890"},
        {"sinaweibo/appSecret", "s"},
        {"tencentweibo/apiBase", host},
        {"tencentweibo/appKey", "k"},
        {"tencentweibo/appSecret", "s"},
        {"renren/apiBase", host + "restserver.do"},
        {"renren/graphBase", host},
        {"renren/appKey", "0123456789abcdef0123456789abcdef"},
        {"renren/appId", "123456"},
        {"kaixin001/apiBase", host},
        {"kaixin001/appKey", "k"},
        {"kaixin001/appSecret", "s"},
        {"qzone/apiBase", host},
        {"qzone/appId", "100123456"},
    };
    for (const auto &s : settings)
        env.setConfig(QString::fromLatin1(s.key), s.value);
    for (N n : {N::SinaWeibo, N::TencentWeibo, N::Renren, N::Kaixin001, N::Qzone})
        QVERIFY(platform::NetworkConfig::hasKeys(n));
}

inline void bindSinaDefaults(const QString &login, const QString &screenName)
{
    auto &d = platform::UserDefaults::standard();
    d.setValue(QStringLiteral("mLoginID"), login);
    d.setValue(QStringLiteral("sina_screen_name"), screenName);
    d.synchronize();
}

// The row's title and the detail it shows.
inline QPair<QString, QString> row(platform::GroupedTable *table, int section, int r)
{
    QAbstractButton *cell = table->cellWidget(section, r);
    return cell ? qMakePair(cell->accessibleName(), cell->accessibleDescription())
                : qMakePair(QString(), QString());
}

} // namespace sharetest
