/*
 * Posts through kxClient instead of a request built by the compose base. startClientPost makes the
 * delegate's engine current, creates the screen's client only if it has none, and sends the text,
 * "save_to_album" and the GIF. recordTaken ends the post as a success. The client's completion
 * then reaches timelineDidReceive, which drops the client and, if the screen is still sending,
 * judges its outcome.
 */
#include "networks/kaixin/KxSentViewController.h"

#include "app/AppDelegate.h"
#include "networks/kaixin/KxEngine.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Localized.h"
#include "platform/ui/TextView.h"
#include "share/compose/EmotionInputView.h"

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

bool KxSentViewController::textViewShouldBeginEditing()
{
    if (!ComposeSuperVC::textViewShouldBeginEditing())
        return false;
    // Runs only once the base has allowed editing; the emotion panel is hidden so it does not stay
    // open over the keyboard.
    hideEmotionView();
    return true;
}

void KxSentViewController::openAt()
{
    insertAtCaret(QStringLiteral("@"));
}

std::unique_ptr<platform::HttpRequest> KxSentViewController::makeRequest(const QString &)
{
    return nullptr;
}

bool KxSentViewController::startClientPost(const QString &text)
{
    AppDelegate *app = AppDelegate::shared();
    // Returns false without a delegate or engine, and nothing is sent.
    if (!app || !app->_engine)
        return false;
    KxEngine::setCurrentEngine(app->_engine);
    if (!_kxClient) {
        // The client's callback may arrive after the screen has gone; the weak pointer then turns
        // it into nothing.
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
    // Set before each send, so recordTaken reaches this screen.
    _kxClient->setSuperVC(this);
    _kxClient->sendRecord(parameters);
    return true;
}

void KxSentViewController::recordTaken()
{
    finishClientPost(true);
}

void KxSentViewController::timelineDidReceive(kxClient *client)
{
    // Cleared first, so the next post creates a new client.
    _kxClient = nullptr;
    if (!isSending())
        return; // taken: the screen has closed with its success alert
    // An error whose outcome is Unknown means the post may have reached the server. It ends as
    // possibly published, with its reason, and the client shows no alert.
    if (client->hasError && client->outcome().kind == platform::PostOutcome::Kind::Unknown) {
        finishClientPost(PostEnd::MayHaveBeenPublished, client->outcome().why);
        return;
    }
    if (client->hasError)
        client->alert();
    finishClientPost(false);
    if (client->outcome().loginRejected)
        loginRejected(false); // the client's alert has told the user
}
