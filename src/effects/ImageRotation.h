#pragma once
#include <QImage>

// Turns a picture clockwise by `degrees` onto a canvas the size of its turned bounds, so a square frame keeps
// its size and 360 degrees gives the picture back unchanged. Safe from any thread.
QImage imageRotatedByDegrees(const QImage &image, float degrees);
