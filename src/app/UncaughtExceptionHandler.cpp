#include "app/UncaughtExceptionHandler.h"
#include "app/AppDelegate.h"
#include "platform/device/Analytics.h"
#include "platform/device/Device.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <exception>
#include <execinfo.h>
#include <thread>
#include <typeinfo>
#include <unistd.h>

namespace {

constexpr int kMaxFrames = 256;

// The call stack of the last exception thrown on this thread, taken where it was thrown: Qt catches and
// rethrows some exceptions (threads, test functions), which unwinds the stack before terminate runs.
struct ThrowSite {
    const void *object = nullptr;
    void *frames[kMaxFrames];
    int count = 0;
};
thread_local ThrowSite t_throwSite;

// Keeps the frames from `caller` on; all of them when it is not among them.
int trimTo(void **frames, int n, void *caller)
{
    for (int i = 0; i < n; ++i)
        if (frames[i] == caller) {
            std::copy(frames + i, frames + n, frames);
            return n - i;
        }
    return n;
}

std::atomic<bool> g_reporting{false};
std::atomic<std::thread::id> g_reportingThread{};

std::string demangle(const char *name)
{
    int status = 0;
    char *d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : name;
    std::free(d);
    return out;
}

std::string describeCurrentException()
{
    std::type_info *type = abi::__cxa_current_exception_type();
    if (!type)
        return "terminate called without an active exception";
    std::string text = demangle(type->name());
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &ex) {
            text += ": ";
            text += ex.what();
        } catch (...) {
        }
    }
    return text;
}

// The thrown object of the exception being handled (libstdc++ keeps it as exception_ptr's only member).
const void *currentExceptionObject()
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void *));
    const std::exception_ptr e = std::current_exception();
    const void *object = nullptr;
    std::memcpy(&object, &e, sizeof object);
    return object;
}

// The image a symbol line belongs to: "path/image(symbol+offset) [address]".
std::string_view imageName(std::string_view line)
{
    std::size_t end = line.find('(');
    if (end == std::string_view::npos)
        end = line.find(" [");
    std::string_view path = line.substr(0, end);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

[[noreturn]] __attribute__((noinline)) void terminateHandler()
{
    if (g_reporting.exchange(true)) {
        // The report is being made: a second thread waits for the process to end; the reporting thread
        // failing again ends it now.
        if (g_reportingThread.load() == std::this_thread::get_id())
            std::abort();
        for (;;)
            pause();
    }
    g_reportingThread.store(std::this_thread::get_id());

    const std::string exception = describeCurrentException();
    void *frames[kMaxFrames];
    int n = 0;
    if (t_throwSite.count > 0 && t_throwSite.object == currentExceptionObject()) {
        n = t_throwSite.count;
        std::copy(t_throwSite.frames, t_throwSite.frames + n, frames);
    } else {
        n = trimTo(frames, backtrace(frames, kMaxFrames), __builtin_return_address(0));
    }
    char **symbols = backtrace_symbols(frames, n);
    const std::string message =
        symbols ? CrashReportMessage(symbols, n, kCrashReportExecutable) : std::string();
    std::free(symbols);

    const QString model =
        AppDelegate::shared() ? AppDelegate::shared()->platform() : platform::Device::model();
    const QString name =
        QStringLiteral("%1|%2|V. %3 Crash")
            .arg(model, platform::Device::systemVersion(), platform::Device::bundleVersion());
    platform::Analytics::logError(name, QString::fromStdString(message), QString::fromStdString(exception));
    std::abort();
}

} // namespace

namespace __cxxabiv1 {
// Every throw passes here first to note its call stack, then goes on to the runtime's own __cxa_throw.
extern "C" __attribute__((noinline)) void __cxa_throw(void *object, std::type_info *type,
                                                      void (*destroy)(void *))
{
    using Throw = void (*)(void *, std::type_info *, void (*)(void *));
    static const auto next = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (!next)
        std::abort();
    ThrowSite &site = t_throwSite;
    site.object = object;
    site.count = trimTo(site.frames, backtrace(site.frames, kMaxFrames), __builtin_return_address(0));
    next(object, type, destroy);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

std::string CrashReportMessage(const char *const *symbols, int n, std::string_view exeName)
{
    std::string text;
    std::string line;
    for (int i = 0; i < n; ++i) {
        const char *symbol = symbols[i] ? symbols[i] : "";
        if (imageName(symbol) != exeName)
            continue;
        const int len = std::snprintf(nullptr, 0, "%4d - %s\n", i, symbol);
        if (len <= 0)
            continue;
        line.resize(std::size_t(len) + 1);
        std::snprintf(line.data(), line.size(), "%4d - %s\n", i, symbol);
        text.append(line.data(), std::size_t(len));
    }
    return text;
}

void InstallUncaughtExceptionHandler()
{
    std::set_terminate(terminateHandler);
}

bool UncaughtExceptionHandlerInstalled()
{
    return std::get_terminate() == terminateHandler;
}
