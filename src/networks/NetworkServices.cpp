/*
 * Fills the network registry with the five services once; an already filled registry is left as it
 * is, so repeated calls add nothing twice.
 */
#include "networks/NetworkServices.h"

#include "networks/kaixin/KxService.h"
#include "networks/qzone/ZOQzoneService.h"
#include "networks/renren/RRService.h"
#include "networks/sina-weibo/SinaWeiboService.h"
#include "networks/tencent-weibo/QWeiboService.h"

void registerNetworkServices()
{
    if (!NetworkRegistry::services().empty())
        return;
    NetworkRegistry::add(std::make_unique<SinaWeiboService>());
    NetworkRegistry::add(makeQWeiboService());
    NetworkRegistry::add(makeRRService());
    NetworkRegistry::add(makeKxService());
    NetworkRegistry::add(makeZOQzoneService());
}
