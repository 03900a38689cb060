#pragma once
#include "platform/net/PostOutcome.h"
#include "platform/ui/ViewController.h"
#include "share/compose/ComposeRules.h"

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class AtListVC;
class EmotionInputView;

namespace platform {
class HttpRequest;
class ImageButton;
class TextView;
} // namespace platform

// The base of every compose screen: a 540 x 620 sheet in which the user writes the text that goes out with
// one GIF. It runs the whole flow once: the text view with the counter and the shared caret (the
// application delegate's mTextviewInsertLocation), the toolbar ("#", "@", emoticons), the thumbnail and its
// preview page, the draft, discard, and Send with its retries and endings. A network's screen fills the
// hooks below: the initial text (constructor), the title, what "@" does, and the sending side (the request,
// how its reply reads, the text sent for an empty text, the analytics event).
//
// The view is built on first appearance (or loadViewIfNeeded); hand over the GIF before presenting.
// Main thread only. A running request belongs to the screen and is cancelled with it.
class ComposeSuperVC : public platform::ViewController {
    Q_OBJECT
public:
    enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

    explicit ComposeSuperVC(const QString &atString, QWidget *parent = nullptr);
    ~ComposeSuperVC() override;

    void setGifData(const QByteArray &data) { gifData_ = data; }
    QByteArray gifData() const { return gifData_; }
    void loadViewIfNeeded();

    // --- Editing ---
    void openTopic();
    virtual void openAt();
    void openEmotion();
    void hideEmotionView();
    void bumpImage();
    void showActionSheet();
    void presentGifViewController();
    void dismissConfirm();
    void dismiss();
    void textViewChanged();
    void textViewDidChange();
    void textViewDidChangeSelection();
    bool shouldAutorotateToInterfaceOrientation(Orientation orientation) const;

    // --- Sending ---
    void submitWeibo();
    void sendWeiboInBackground();
    bool isSending() const { return isSending_; }
    int sendErrorCount() const { return m_attempts.sendErrorCount(); }
    platform::HttpRequest *runningRequest() const { return mRequest.get(); }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // --- Views (read by tests and by the networks' screens) ---
    QString mAtString;
    QString addStr;
    QString mDocDir;
    platform::TextView *mTextView = nullptr;
    platform::ImageButton *mButton3 = nullptr, *mButton4 = nullptr, *mButton5 = nullptr;
    platform::ImageButton *mSendBtn = nullptr, *mBackBtn = nullptr;
    QLabel *mSP3 = nullptr, *mSP4 = nullptr;
    QWidget *mImageBackView = nullptr, *mShadow = nullptr;
    QLabel *mCroppedBtnImgV = nullptr;
    QLabel *mTextCount = nullptr, *mSendLabel = nullptr, *mSizeLabel = nullptr, *mTitleLabel = nullptr;
    platform::ImageButton *mPotoBtn = nullptr;
    EmotionInputView *mEmotionView = nullptr;
    // Landscape state that nothing sets; the layout is portrait only.
    bool isInLandscape = false, isInLandScape = false, shouldCheckEmoji = false;
    float keyboard_height = 0, mLat = 0, mLong = 0;

protected:
    // Inserts `piece` at the caret (the selection's start, else the shared caret) and leaves the caret
    // `stepBack` units before the piece's end, with the keyboard focus.
    void insertAtCaret(const QString &piece, int stepBack = 0);

    // --- Hooks ---
    virtual QString titleText() const;
    // The text posted for an empty text.
    virtual QString emptyPostText() const { return {}; }
    // The text as it goes out: by default every emoji of the keyboard replaced by its Sina code.
    virtual QString postText(const QString &text) const;
    // One attempt's request, ready to start (signed, file attached, time-out set); null when the GIF
    // cannot be sent.
    virtual std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) = 0;
    // The network's one reading of a complete reply to the post: success or refusal, the refusal's text and
    // whether it rejects the stored login (platform::PostOutcome decides the rest); by default neither a
    // success nor a refusal.
    virtual platform::PostOutcome::Reading readReply(int status, const QByteArray &body) const;
    // Whether a refused attempt, or one the server cannot have whole, is tried again (up to
    // ComposeRules::Attempts::kMaxRetries). A post that may have been published never is.
    virtual bool retriesAfterError() const { return true; }
    // Whether a successful post removes the draft.
    virtual bool removesDraftAfterPost() const { return true; }
    // Whether editing may begin (the text view's focus); by default while the text fits.
    virtual bool textViewShouldBeginEditing();
    // The analytics event naming the network, recorded after "MirvoGIF_HD Sent Total".
    virtual QString sentEventName() const = 0;
    // Run when a post ends.
    virtual void cleanUp() {}
    // Run once the view is built.
    virtual void didLoadView() {}
    // The alert's message for a text that counts over 140.
    virtual QString tooLongMessage() const;
    // A network whose client sends the post itself starts it here (busy box up, GIF bytes present) and
    // returns true; it then ends the post with finishClientPost().
    virtual bool startClientPost(const QString &text)
    {
        Q_UNUSED(text);
        return false;
    }
    // Success ends as every post's success (draft deleted, alert, events, screen closed); a failure returns
    // to editing with the text kept, and a post that may have been published (platform::PostOutcome's
    // Unknown) also says so under the title `why`, what happened.
    enum class PostEnd { Succeeded, Failed, MayHaveBeenPublished };
    void finishClientPost(PostEnd end, const QString &why = {});
    void finishClientPost(bool succeeded)
    {
        finishClientPost(succeeded ? PostEnd::Succeeded : PostEnd::Failed);
    }
    // The network's name in the registry: Send opens its login while none is stored.
    virtual QString networkName() const { return {}; }
    // The stored login is dead: it is forgotten, the rows say so, and the text stays for after the login.
    // `tell`: show the rebind alert (false when the network has told the user itself).
    void loginRejected(bool tell = true);
    // The mention picker that "@" opens.
    virtual AtListVC *makeMentionPicker();
    // Run after the text checks of Send; false sends nothing (the network started its login instead).
    virtual bool readyToSend() { return true; }
    // What the user is told when a post gives up, refused or not sent: by default the "Error" alert with the
    // refusal's text, or the request's error as a message.
    virtual void showPostFailure(const platform::PostOutcome &outcome);
    // Whether closing the screen lets a running post go on unreported instead of cancelling it.
    virtual bool detachesPostOnClose() const { return false; }

private:
    void viewDidLoad();
    void toolbarWithoutPhoto();
    void toolbarWithPhoto(bool animated);
    // The remaining-length counter (made on first use) and the Send caption, for the text as it stands.
    void refreshCounter();
    void animateGeometry(QWidget *w, const QRect &to, int ms, std::function<void()> done = {});
    void requestEnded();
    void postSucceeded();
    void postMayHaveBeenPublished(const QString &why);
    // Send once the text checks have passed and the login has been read.
    void sendWithLoginRead();
    bool loginReady();
    void endPost();
    void closeScreen();
    void ShowActivityView();
    void HideActivityView();
    void saveDraft(const QString &text);

    QByteArray gifData_;
    bool m_loaded = false;
    bool isSending_ = false;
    bool m_draftFailed = false;
    ComposeRules::Attempts m_attempts;
    std::unique_ptr<platform::HttpRequest> mRequest;
};
