#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>

// The "library default" contender: MagickWand's GIF writer with full-colour frames and no setting but the
// delay. It reduces and writes the frames with its own defaults.
namespace LibraryDefault {

// Starts the library and loads its PNG reader and GIF writer, so the first encoding is not timed with them.
// The first call must come from the main thread.
void start();

// The frames scaled to cover edge x edge, each shown for `delay` hundredths of a second, looping without
// end. Empty when the library fails.
QByteArray encode(const QList<QImage> &frames, int edge, int delay);

} // namespace LibraryDefault
