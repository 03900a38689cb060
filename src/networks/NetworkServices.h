#pragma once

// Registers the five networks in the order of the share and settings tables. Called once at start-up.
void registerNetworkServices();
