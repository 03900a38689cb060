#pragma once

// The theme's image paths.
class Themes {
public:
};
