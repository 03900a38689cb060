/*
 * Shows a GIF full screen on black, in a fixed 540 x 620 layout. A 45-point dark bar at the top
 * holds a Done button that closes the screen as a modal. Below it, a centred label plays the file
 * at the given path through a QMovie. When the file cannot be read, or playback fails later, the
 * application's error message is shown.
 */
#include "share/GIFBroswerVC.h"

#include "app/AppDelegate.h"
#include "platform/Localized.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>

using platform::L;

GIFBroswerVC::GIFBroswerVC(const QString &path, QWidget *parent)
    : platform::ViewController(parent), loadingUrl(path)
{
    resize(540, 620);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    auto *bar = new QWidget(this);
    bar->setGeometry(0, 0, 540, 45);
    bar->setStyleSheet(QStringLiteral("background: rgb(20,20,20); border-bottom: 1px solid rgb(60,60,60);"));
    auto *done = new QPushButton(L("Done"), bar);
    done->setGeometry(466, 7, 64, 31);
    done->setStyleSheet(
        QStringLiteral("QPushButton { background: rgb(52,120,246); color: white; border-radius: 5px;"
                       " font-weight: bold; } QPushButton:pressed { background: rgb(30,90,200); }"));
    done->setAccessibleName(L("Done"));
    connect(done, &QPushButton::clicked, this, &GIFBroswerVC::dismissVC);
    mDone = done;

    mView = new QLabel(this);
    mView->setGeometry(0, 45, 540, 575);
    mView->setAlignment(Qt::AlignCenter);
    // An empty format lets the movie tell the image type from the file's contents; the movie is a
    // child of this screen.
    mMovie = new QMovie(loadingUrl, QByteArray(), this);
    mView->setMovie(mMovie);
    connect(mMovie, &QMovie::error, this, [] {
        if (AppDelegate *app = AppDelegate::shared())
            app->showErrorMsg(L("Load Image Error"));
    });
    // isLoaded is set only when the file reads as a movie and playback has started.
    if (mMovie->isValid()) {
        mMovie->start();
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
