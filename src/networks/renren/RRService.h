#pragma once
#include "share/NetworkService.h"

#include <memory>

// The Renren row of the share and settings screens.
std::unique_ptr<NetworkService> makeRRService();
