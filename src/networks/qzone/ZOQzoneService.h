#pragma once
#include "share/NetworkService.h"

#include <memory>

// The Qzone row of the share and settings screens.
std::unique_ptr<NetworkService> makeZOQzoneService();
