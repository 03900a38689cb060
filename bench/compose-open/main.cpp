// Opening the Sina Weibo compose screen (view built, draft read, emoticon keyboard with both pages built,
// shown in its sheet) against opening an empty sheet the same way; target: under 150 ms.
//   QT_QPA_PLATFORM=offscreen bench_compose_open   (or under xvfb-run)
#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"
#include "platform/store/Paths.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "share/compose/ComposeDraft.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Presents `content` as the share screen would and waits until it has appeared; milliseconds.
double openMs(platform::ViewController *root, platform::ViewController *content)
{
    // The timer starts before the navigation controller wraps the content, so the time covers
    // building that wrapper, presenting the sheet and every event pass until the content reports
    // it has appeared.
    QElapsedTimer t;
    t.start();
    auto *nav = new platform::NavigationController(content);
    root->presentModalViewController(nav, platform::SheetStyle::FormSheet, false)
        ->setContainerFrame(platform::Sheet::kSheetFrame);
    // If the content never appears, this loop does not end.
    while (!content->isAppeared())
        QCoreApplication::processEvents();
    // Read before dismissing, so tearing the sheet down is not counted.
    const double ms = t.nsecsElapsed() / 1e6;
    root->dismissModalViewControllerAnimated(false);
    // Waits, in event passes of at most 5 ms, until no sheet is open, so the next open starts from
    // a bare root.
    while (!platform::Sheet::openSheets().isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper of the two middle values; with 15 samples it is index
    // 7.
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    // Set before the application and Paths::ensure run, so this run's paths point at a temporary
    // directory that is deleted when `home` goes out of scope.
    qputenv("MIRVOGIF_HOME", home.path().toUtf8());
    QApplication qapp(argc, argv);
    platform::Paths::ensure();
    platform::Animation::setInstant(true);

    AppDelegate app;
    app.loadTheme();
    app.loadEmotions();
    app.mDefaultAccount = std::make_unique<Accounts>();
    app.mDefaultAccount->mLoginID = QStringLiteral("bench@example.com");
    app.mOrgSelectedImage = QImage(240, 240, QImage::Format_RGB32);
    app.mOrgSelectedImage.fill(Qt::darkCyan);
    ComposeDraft::write(QStringLiteral("a draft to read 分享图片 #MirvoGIF#"));

    auto *window = new QWidget;
    app.mMainWin = window;
    window->resize(768, 1024);
    auto *root = new platform::ViewController(window);
    root->setGeometry(window->rect());
    window->show();

    const QByteArray gif(200 * 1024, '\x2a');
    // The first compose open is timed on its own and kept out of the medians below.
    const double firstCompose = [&] {
        auto *c = new ComposeWeiboVC;
        c->setGifData(gif);
        return openMs(root, c);
    }();
    std::vector<double> empty, compose;
    // Empty and compose opens alternate, so both medians come from the same stretch of the run.
    for (int i = 0; i < 15; ++i) {
        empty.push_back(openMs(root, new platform::ViewController));
        auto *c = new ComposeWeiboVC;
        c->setGifData(gif);
        compose.push_back(openMs(root, c));
    }
    const double e = median(empty), c = median(compose);
    std::printf("empty sheet      median %7.2f ms\n", e);
    std::printf("compose screen   median %7.2f ms  (first open %.2f ms, pictures not yet cached)\n", c,
                firstCompose);
    // The floor of 0.001 ms keeps the ratio finite when the empty sheet's median is zero.
    std::printf("ratio compose/empty %.1f; target under 150 ms (median): %s\n", c / std::max(e, 0.001),
                c < 150.0 ? "met" : "MISSED");
    // The status is 0 whether or not the target is met; the verdict appears only in the printed
    // line.
    return 0;
}
