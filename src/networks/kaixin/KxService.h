#pragma once
#include "share/NetworkService.h"

#include <memory>

// The Kaixin001 row of the share and settings screens.
std::unique_ptr<NetworkService> makeKxService();
