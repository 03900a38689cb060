#pragma once

// The theme's colours.
class ThemeFont {
public:
};
