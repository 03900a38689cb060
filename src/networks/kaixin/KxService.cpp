#include "networks/kaixin/KxService.h"

#include "networks/UnavailableNetworkService.h"

std::unique_ptr<NetworkService> makeKxService()
{
    return std::make_unique<UnavailableNetworkService>(QStringLiteral("Kaixin001"),
                                                       QStringLiteral("gif_icon_kaixin.png"), 1500);
}
