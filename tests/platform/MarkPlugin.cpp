// A Qt plugin that leaves a mark as soon as it is loaded, whatever Qt would then do with it: it stands for
// another user's code run inside the program. Built as a platform and as a platform theme.
#include <QObject>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {
__attribute__((constructor)) void leaveMark()
{
    const char *mark = std::getenv("MIRVO_MARK_FILE");
    Dl_info self{};
    if (!mark || !::dladdr(reinterpret_cast<void *>(&leaveMark), &self) || !self.dli_fname)
        return;
    if (FILE *f = std::fopen(mark, "a")) {
        std::fprintf(f, "%s\n", self.dli_fname);
        std::fclose(f);
    }
}
} // namespace

class MarkPlugin : public QObject {
    Q_OBJECT
#ifdef MIRVO_MARK_PLATFORM
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "MarkPlugin.json")
#else
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE "MarkPlugin.json")
#endif
};

#include "MarkPlugin.moc"
