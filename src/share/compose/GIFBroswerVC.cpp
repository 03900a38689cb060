/*
 * Plays the GIF file at the given path on a black page under a sheet bar whose Done button closes
 * the page. A file that QMovie cannot read is reported at once through the application's error
 * message, and a later playback error is reported through the same message.
 */
#include "share/compose/GIFBroswerVC.h"

#include "app/AppDelegate.h"
#include "platform/store/Localized.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/ScreenParts.h"

#include <QLabel>
#include <QMovie>

using platform::L;

GIFBroswerVC::GIFBroswerVC(const QString &path, QWidget *parent)
    : platform::ViewController(parent), loadingUrl(path)
{
    resize(540, 620);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, QString(), this);
    mDone = bar->setRightButton(L("Done"), QRect(476, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(mDone, L("Done"), 13);
    setEscapeButton(mDone);
    connect(mDone, &QAbstractButton::clicked, this, &GIFBroswerVC::dismissVC);

    mView = new QLabel(this);
    mView->setGeometry(0, 45, 540, 575);
    // Lowered beneath the bar, which was created before it.
    mView->lower();
    mView->setAlignment(Qt::AlignCenter);
    // An empty format makes QMovie detect the format from the file itself.
    mMovie = new QMovie(loadingUrl, QByteArray(), this);
    mView->setMovie(mMovie);
    connect(mMovie, &QMovie::error, this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->showErrorMsg(L("Load Image Error"));
    });
    if (mMovie->isValid()) {
        mMovie->start();
        // isLoaded is set only for a movie that actually started.
        isLoaded = true;
    } else if (AppDelegate *app = AppDelegate::shared()) {
        app->showErrorMsg(L("Load Image Error"));
    }
}

GIFBroswerVC::~GIFBroswerVC() = default;

void GIFBroswerVC::dismissVC()
{
    dismissModalViewControllerAnimated(true);
}
