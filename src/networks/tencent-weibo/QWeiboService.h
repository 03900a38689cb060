#pragma once
#include "share/NetworkService.h"

#include <memory>

// The Tencent Weibo row of the share and settings screens.
std::unique_ptr<NetworkService> makeQWeiboService();
