#pragma once
#include <string>
#include <string_view>

// The crash report. Installed with std::set_terminate, so an exception that nothing catches, on any
// thread, reaches it before the stack unwinds. It reports the call stack's frames of the program's own
// executable to analytics (written before it returns) and then ends the process.
void InstallUncaughtExceptionHandler();
bool UncaughtExceptionHandlerInstalled();

// The report's message: of the `n` symbol lines, those whose image is the executable `exeName`, each as
// "%4d - %s\n" with its index among all lines.
std::string CrashReportMessage(const char *const *symbols, int n, std::string_view exeName);

// The executable whose frames are reported.
inline constexpr std::string_view kCrashReportExecutable = "MirvoGif_HD";
