#include "networks/qzone/ZOQzoneService.h"

#include "networks/UnavailableNetworkService.h"

std::unique_ptr<NetworkService> makeZOQzoneService()
{
    return std::make_unique<UnavailableNetworkService>(QStringLiteral("Qzone"),
                                                       QStringLiteral("gif_icon_qzone.png"), 1000);
}
