#pragma once

// Sets the screens that lower modules open by hook (the root screen, the share screen).
void wireScreens();
