#pragma once
#include <cstdio>
#include <cstdlib>

namespace platform {

// Ends the process with `status`, to be called once the application object and the program's own objects
// are gone: the exit handlers do not run, only what at_quick_exit registered. Qt Multimedia 6.4 keeps its
// PulseAudio engines in global objects that outlive the application; taken down by the exit handlers, they
// disconnect from the sound server without holding their main loops' lock while those loops' threads still
// run, and PulseAudio now and then aborts the process on its way out.
[[noreturn]] inline void endProcess(int status)
{
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace platform
