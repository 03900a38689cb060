#include "app/AppDelegate.h"
#include "app/OverlayLabel.h"
#include "app/OverlayView.h"

#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Spinner.h"
#include "platform/ui/Window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

using platform::L;

namespace {

QLabel *makeLabel(const QString &text, const QRect &frame, QWidget *parent)
{
    return new OverlayLabel(text, frame, parent);
}

QWidget *overlayParent(QWidget *mainWin)
{
    return mainWin ? mainWin : platform::Window::main();
}

constexpr int kToastHeight = 40, kToastPadding = 16, kToastMargin = 20;
constexpr int kToastBottom = 200; // the sheets start at y 212

// As wide as the text (wrapped only when the window is too narrow), centred over the window in the band
// above the sheets, where it covers no control of the screen in use.
QRect toastFrame(const QString &text, int windowWidth)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    const int maxText = windowWidth - 2 * kToastMargin - 2 * kToastPadding;
    const QRect bounds =
        metrics.boundingRect(QRect(0, 0, maxText, 1000), Qt::AlignCenter | Qt::TextWordWrap, text);
    const int width = std::max(160, bounds.width() + 2 * kToastPadding);
    const int height = std::max(kToastHeight, bounds.height() + 20);
    return {(windowWidth - width) / 2, std::max(0, kToastBottom - height), width, height};
}

} // namespace

// Every overlay request is queued, from whichever thread, so alerts, toasts and the busy box appear in the
// order they were asked for.
void AppDelegate::showErrorMsg(const QString &text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { ThreadedShowErrorMsg(text); }, Qt::QueuedConnection);
}

void AppDelegate::ThreadedShowErrorMsg(const QString &text)
{
    if (text == L("The request timed out") || text == L("Error occurred when loading data"))
        return;
    if (text == L("A connection failure occurred")) {
        ThreadedShowSmallErrorMsg(text);
        return;
    }
    platform::Alert::show(L("Error"), text, {L("OK")}, 0);
}

// --- The toast ---

void AppDelegate::showSmallErrorMsg(const QString &text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { ThreadedShowSmallErrorMsg(text); }, Qt::QueuedConnection);
}

void AppDelegate::ThreadedShowSmallErrorMsg(const QString &text)
{
    QWidget *parent = overlayParent(mMainWin);
    if (!parent)
        return;
    if (errorMsgView) {
        // Shown when the one up has gone, so that every message is read; one on screen or already waiting is
        // not doubled.
        const auto *shown = errorMsgView->findChild<QLabel *>(QStringLiteral("errorMsgLabel"));
        if ((!shown || shown->text() != text) && !waitingToasts.contains(text))
            waitingToasts.append(text);
        return;
    }
    const QRect frame = toastFrame(text, parent->width());
    auto *overlay = new OverlayView(frame, QRect(QPoint(0, 0), frame.size()), 4, parent);
    overlay->setObjectName(QStringLiteral("errorMsgView"));
    QLabel *label =
        makeLabel(text, QRect(kToastPadding, 10, frame.width() - 2 * kToastPadding, frame.height() - 20),
                  overlay->box());
    label->setObjectName(QStringLiteral("errorMsgLabel"));
    label->setWordWrap(frame.height() > kToastHeight);
    errorMsgView = overlay;
    overlay->show();
    overlay->raise();
    overlay->setBoxScaleAndOpacity(1.2, 0.0);
    overlay->animateTo(1.0, 1.0, platform::Animation::duration(200));
    // A coarse timer may fire up to 5 % early, cutting the reading time short.
    QTimer::singleShot(OverlayView::kToastMs, Qt::PreciseTimer, overlay, [this] { dismissErrorView(); });
}

void AppDelegate::dismissErrorView()
{
    auto *overlay = qobject_cast<OverlayView *>(errorMsgView.data());
    if (!overlay)
        return;
    overlay->setBoxScaleAndOpacity(1.0, overlay->boxOpacity());
    overlay->animateTo(1.2, 0.0, platform::Animation::duration(200), [this] { doneFadeErrorMsg(); });
}

void AppDelegate::doneFadeErrorMsg()
{
    if (QWidget *overlay = errorMsgView.data()) {
        overlay->hide();
        overlay->deleteLater();
    }
    errorMsgView = nullptr;
    if (!waitingToasts.isEmpty())
        ThreadedShowSmallErrorMsg(waitingToasts.takeFirst());
}

// --- The busy box ---

void AppDelegate::ShowActivityViewWith(const QString &text)
{
    // Always queued, so that shows and hides from any thread take effect in the order they were made.
    QMetaObject::invokeMethod(
        this, [this, text] { ThreadedShowActivityViewWith(text); }, Qt::QueuedConnection);
}

void AppDelegate::HideActivityView()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QWidget *overlay = activityView.data()) {
                overlay->hide();
                overlay->deleteLater();
            }
            activityView = nullptr;
            mLoadingView = nullptr;
            activityLabel = nullptr;
        },
        Qt::QueuedConnection);
}

void AppDelegate::createActivityView()
{
    if (QWidget *old = activityView.data())
        old->deleteLater();
    auto *overlay = new OverlayView(QRect(224, 312, 540, 620), QRect(110, 75, 100, 64), 5, nullptr);
    overlay->setObjectName(QStringLiteral("activityView"));
    QWidget *box = overlay->box();
    auto *spinner = new platform::Spinner(box);
    spinner->setGeometry(39, 10, 22, 22);
    spinner->startAnimating();
    activityLabel = makeLabel(QString(), QRect(0, 37, 100, 21), box);
    activityLabel->setObjectName(QStringLiteral("activityLabel"));
    activityView = overlay;
    mLoadingView = box;
}

void AppDelegate::ThreadedShowActivityViewWith(const QString &text)
{
    if (activityView && !activityView->isHidden())
        return;
    QWidget *parent = overlayParent(mMainWin);
    if (!parent)
        return;
    createActivityView();
    activityLabel->setText(text);
    auto *overlay = static_cast<OverlayView *>(activityView.data());
    overlay->setParent(parent);
    overlay->show();
    overlay->raise();
    overlay->setBoxScaleAndOpacity(1.2, 0.0);
    overlay->animateTo(1.0, 1.0, platform::Animation::duration(200));
}

// --- Text utilities ---

int AppDelegate::sinaCountWord(const QString &text)
{
    int blanks = 0, wide = 0, ascii = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ' ' || u == '\t')
            ++blanks;
        else if (u > 127)
            ++wide;
        else
            ++ascii;
    }
    if (wide + ascii == 0)
        return 0;
    return wide + int(std::ceil(float(blanks + ascii) * 0.5f));
}

QString AppDelegate::urlEncode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
