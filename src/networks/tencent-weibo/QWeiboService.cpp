#include "networks/tencent-weibo/QWeiboService.h"

#include "networks/UnavailableNetworkService.h"

std::unique_ptr<NetworkService> makeQWeiboService()
{
    return std::make_unique<UnavailableNetworkService>(QStringLiteral("Tencent Weibo"),
                                                       QStringLiteral("gif_icon_tencentweibo.png"), 1000);
}
