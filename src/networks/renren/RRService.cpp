#include "networks/renren/RRService.h"

#include "networks/UnavailableNetworkService.h"

std::unique_ptr<NetworkService> makeRRService()
{
    return std::make_unique<UnavailableNetworkService>(QStringLiteral("Renren"),
                                                       QStringLiteral("gif_icon_renren.png"), 500);
}
