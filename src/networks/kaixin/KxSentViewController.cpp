#include "networks/kaixin/KxSentViewController.h"

#include "app/AppDelegate.h"
#include "platform/Localized.h"
#include "platform/TextView.h"
#include "share/EmotionInputView.h"

KxSentViewController::KxSentViewController(QWidget *parent) : ComposeSuperVC(defaultText(), parent) {}

QString KxSentViewController::defaultText()
{
    return QStringLiteral("   %1#MirvoGIF#").arg(QStringLiteral("分享图片"));
}

QString KxSentViewController::titleText() const
{
    return platform::L("Add Description");
}

QString KxSentViewController::sentEventName() const
{
    return QStringLiteral("MirvoGIF_HD Sent to Kaixin");
}

void KxSentViewController::viewWillAppear(bool animated)
{
    ComposeSuperVC::viewWillAppear(animated);
    mTextView->shouldBeginEditing = [this] {
        if (!ComposeRules::mayBeginEditing(mTextView->text()))
            return false;
        hideEmotionView();
        return true;
    };
}

void KxSentViewController::openAt()
{
    int location = mTextView->selectedLocation();
    if (location < 0 && AppDelegate::shared())
        location = AppDelegate::shared()->mTextviewInsertLocation;
    const ComposeRules::Edit edit = ComposeRules::insertAt(mTextView->text(), location, QStringLiteral("@"));
    mTextView->setText(edit.text);
    mTextView->setSelectedLocation(edit.caret);
    if (AppDelegate::shared())
        AppDelegate::shared()->mTextviewInsertLocation = edit.caret;
    mTextView->becomeFirstResponder();
}

bool KxSentViewController::startClientPost(const QString &text)
{
    AppDelegate *app = AppDelegate::shared();
    if (!app || !app->_engine)
        return false;
    if (!_kxClient) {
        QPointer<KxSentViewController> self(this);
        _kxClient =
            kxClient::initWithTargetEngineAction(this, app->_engine, [self](kxClient *c, const QJsonValue &) {
                if (self)
                    self->timelineDidReceive(c);
            });
    }
    KxURLConnection::Parameters parameters{{QStringLiteral("content"), text},
                                           {QStringLiteral("save_to_album"), QStringLiteral("0")},
                                           {QStringLiteral("pic"), gifData()}};
    _kxClient->setSuperVC(this);
    _kxClient->sendRecord(parameters);
    return true;
}

void KxSentViewController::timelineDidReceive(kxClient *client)
{
    if (client->hasError)
        client->alert();
    HideActivityView();
    endPost();
    _kxClient = nullptr;
}

void KxSentViewController::HideActivityView()
{
    ComposeSuperVC::HideActivityView();
}

void KxSentViewController::dismissAnimated()
{
    hideEmotionView();
    dismissModalViewControllerAnimated(true);
}

void KxSentViewController::showAlert()
{
    ComposeSuperVC::showAlert();
}
