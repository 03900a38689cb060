#pragma once

namespace platform {

// Qt looks for plugins in the program's own folder as well as in its own, and loads some by name before any
// check of ours can run (a platform theme named after the desktop, an input method, the TLS back-ends); a
// copy of the program in a folder that others can add to would run their code. This takes the program's
// folder out of the places Qt looks in; Qt's own qt.conf, which could name other places, is the one inside
// the program. Call before each application object is made, main thread: Qt forgets the places with the
// application.
void keepPluginsOutOfTheProgramsFolder();

// Qt WebEngine, which has no folder of plugins of its own here, takes a Widevine library from the program's
// folder and loads it for any page that asks for Widevine. This points it at Qt's own place, unless the user
// named one. Call before the web engine is loaded and before other threads start.
void keepTheWebEngineOutOfTheProgramsFolder();

} // namespace platform
