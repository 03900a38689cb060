/*
 * The compose screen. It builds a text view, a toolbar with topic, mention and emoticon buttons, a
 * GIF thumbnail, Back and Send buttons, a title and a character counter. It saves the user's edits
 * through ComposeDraft. The caret is shared through the delegate's mTextviewInsertLocation so the
 * emoticon keyboard and the mention picker insert at the same place. Sending runs submitWeibo,
 * then the network's readLogin, then sendWithLoginRead, sendWeiboInBackground and requestEnded.
 * Retries are counted by Attempts, and results are classified by PostOutcome. isSending_ blocks a
 * second send, and auto-rotation stays off while a send is under way.
 */
#include "share/compose/ComposeSuperVC.h"

#include "app/AlphaColorPair.h"
#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/Analytics.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/TextView.h"
#include "share/NetworkService.h"
#include "share/compose/ComposeDraft.h"
#include "share/compose/EmotionInputView.h"
#include "share/compose/GIFBroswerVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"

#include <QFile>
#include <QLabel>
#include <QPropertyAnimation>

using platform::L;

namespace {
AppDelegate *app()
{
    // Null when there is no delegate, which every helper below checks.
    return AppDelegate::shared();
}

const ThemeFont *theme()
{
    return app() ? app()->mThemeFont.get() : nullptr;
}

// The bundle path of a theme picture.
QString themePath(QString Themes::*field)
{
    const AppDelegate *a = app();
    // Empty when there is no delegate or no theme.
    return a && a->mDefaultTheme ? a->mDefaultTheme.get()->*field : QString();
}

void setTextColor(QLabel *label, QColor color, double alpha = 1.0)
{
    // The factor multiplies the color's own alpha: 0.3 on opaque white gives alpha 0.3.
    color.setAlphaF(color.alphaF() * alpha);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QLabel *makeLabel(QWidget *parent, const QRect &frame, const QString &text, int pixelSize, bool bold)
{
    auto *label = new platform::Label(text, parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    // Clicks pass through the label to the button beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QColor pairColor(const AlphaColorPair &pair)
{
    QColor c = pair.mColor;
    c.setAlphaF(pair.mAlpha);
    return c;
}

void setSharedCaret(int location)
{
    // The caret shared with the emoticon keyboard and the mention picker. Without a delegate it is
    // not kept and reads as 0.
    if (AppDelegate *a = app())
        a->mTextviewInsertLocation = location;
}

int sharedCaret()
{
    return app() ? app()->mTextviewInsertLocation : 0;
}

void setAutoRotate(bool on)
{
    if (AppDelegate *a = app())
        a->autoRotateEnabled = on;
}
} // namespace

ComposeSuperVC::ComposeSuperVC(const QString &atString, QWidget *parent)
    : platform::ViewController(parent), mAtString(atString)
{
    resize(540, 620);
}

ComposeSuperVC::~ComposeSuperVC()
{
    // No late reply reaches a screen that is going.
    mRequest.reset();
}

void ComposeSuperVC::loadViewIfNeeded()
{
    // viewWillAppear calls this on every appearance; the flag makes the widgets get built only
    // once.
    if (m_loaded)
        return;
    m_loaded = true;
    viewDidLoad();
}

QString ComposeSuperVC::titleText() const
{
    return L("New Weibo");
}

QString ComposeSuperVC::tooLongMessage() const
{
    return L("Weibo text must be no more than 140 characters");
}

QString ComposeSuperVC::postText(const QString &text) const
{
    // Before viewDidLoad there is no emoticon view, and the text goes out unchanged.
    return mEmotionView ? ComposeRules::replaceEmoji(text, mEmotionView->dictEmotionToReplace()) : text;
}

platform::PostOutcome::Reading ComposeSuperVC::readReply(int, const QByteArray &) const
{
    return {};
}

bool ComposeSuperVC::textViewShouldBeginEditing()
{
    return ComposeRules::mayBeginEditing(mTextView->text());
}

void ComposeSuperVC::viewDidLoad()
{
    isInLandScape = false;
    mDocDir = platform::Paths::documents();
    m_attempts.reset();
    // Another view's change notice puts the caret back at the shared location.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, notifications::kTextViewChanged, [this](const platform::Notification &) { textViewChanged(); });

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    mTextView = new platform::TextView(this);
    mTextView->setGeometry(5, 45, 530, 150);
    QFont f = mTextView->font();
    f.setPixelSize(16);
    mTextView->setFont(f);
    QPalette tp = mTextView->palette();
    tp.setColor(QPalette::Base, Qt::transparent);
    if (theme())
        tp.setColor(QPalette::Text, theme()->Compose_Text_color);
    mTextView->setPalette(tp);
    mTextView->viewport()->setAutoFillBackground(false);
    mTextView->setAccessibleName(L("Text"));
    // Replaced below by the saved draft when there is one.
    mTextView->setText(mAtString);
    // Editing is refused while the text exceeds 140 units.
    mTextView->shouldBeginEditing = [this] { return textViewShouldBeginEditing(); };
    connect(mTextView, &platform::TextView::textViewDidChange, this, &ComposeSuperVC::textViewDidChange);
    // The counter follows every change, the insertions of "#", emoticons and mentions included; the draft
    // follows the user's edits only.
    connect(mTextView, &QPlainTextEdit::textChanged, this, [this] {
        if (mTextCount)
            refreshCounter();
    });
    connect(mTextView, &platform::TextView::textViewDidChangeSelection, this,
            &ComposeSuperVC::textViewDidChangeSelection);

    // Where the device's keyboard stood: the compose background under the toolbar, not a blank page.
    // Made before the toolbar, whose thumbnail rises through it.
    auto *keyboardPlace = new QWidget(this);
    keyboardPlace->setObjectName(QStringLiteral("keyboardPlace"));
    keyboardPlace->setGeometry(0, 250, 540, 370);
    keyboardPlace->setAutoFillBackground(true);
    QPalette kp = keyboardPlace->palette();
    const QColor place = theme() ? theme()->Background_Compose_color : QColor();
    kp.setColor(QPalette::Window, place.isValid() ? place : QColor(42, 47, 54));
    keyboardPlace->setPalette(kp);

    // toolbarWithoutPhoto creates the tool buttons, separators, size label and thumbnail.
    // toolbarWithPhoto then uses them without null checks, so this order is required.
    toolbarWithoutPhoto();
    // The thumbnail rises to y 200 over 900 ms, then bumpImage drops it to 208.
    toolbarWithPhoto(true);

    mEmotionView = new EmotionInputView(QRect(0, 250, 540, 370), this);
    mEmotionView->hide();
    // Emoticons chosen in the keyboard are written into this text view.
    mEmotionView->setMParentTextView(mTextView);

    // Made after its siblings, the background image is drawn above them; mouse transparency lets
    // input reach them.
    platform::imageView(this, {0, 0, 540, 620}, QStringLiteral("send_bg.png"))
        ->setAttribute(Qt::WA_TransparentForMouseEvents);

    const QColor buttonColor = theme() ? theme()->Mask_Button_color : QColor(Qt::white);
    const QColor embossColor = theme() ? pairColor(theme()->Mask_Button_emboss) : QColor(Qt::black);
    mBackBtn = platform::imageButton(this, L("Back"), {0, 6, 80, 33}, themePath(&Themes::mBtnLeft));
    mBackBtn->setShowsTouchWhenHighlighted(true);
    setEscapeButton(mBackBtn);
    connect(mBackBtn, &QAbstractButton::clicked, this, &ComposeSuperVC::dismissConfirm);
    // An emboss copy sits one pixel higher and is made first, so the main label drawn after it
    // covers it, leaving a one-pixel edge.
    setTextColor(makeLabel(mBackBtn, {0, -1, 70, 30}, L("Back"), 14, true), embossColor);
    setTextColor(makeLabel(mBackBtn, {0, 0, 70, 30}, L("Back"), 14, true), buttonColor);

    mSendBtn = platform::imageButton(this, L("Send"), {460, 6, 80, 33}, themePath(&Themes::mBtnRight));
    mSendBtn->setShowsTouchWhenHighlighted(true);
    connect(mSendBtn, &QAbstractButton::clicked, this, &ComposeSuperVC::submitWeibo);
    setTextColor(makeLabel(mSendBtn, {10, -1, 70, 30}, L("Send"), 14, true), embossColor);
    mSendLabel = makeLabel(mSendBtn, {10, 0, 70, 30}, L("Send"), 14, true);
    // Starts at 0.3, the dimmed value for an empty text; refreshCounter updates it.
    setTextColor(mSendLabel, buttonColor, 0.3);

    const QString title = titleText();
    setTextColor(makeLabel(this, {171, 7, 200, 33}, title, 18, true),
                 theme() ? pairColor(theme()->Mask_Title_shadow) : QColor(Qt::black));
    mTitleLabel = makeLabel(this, {170, 6, 200, 33}, title, 18, true);
    setTextColor(mTitleLabel, theme() ? theme()->Mask_Title_color : QColor(Qt::white));

    if (const std::optional<QString> draft = ComposeDraft::read())
        mTextView->setText(*draft);
    // Puts the caret at the shared location after the draft has replaced the text.
    textViewChanged();

    // Built on first appearance: children made after the screen was shown need showing.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    // Runs after every child is shown.
    didLoadView();
}

void ComposeSuperVC::animateGeometry(QWidget *w, const QRect &to, int ms, std::function<void()> done)
{
    const int duration = platform::Animation::duration(ms);
    // At a duration of 0 or less, the geometry jumps at once and done runs before this returns.
    if (duration <= 0) {
        w->setGeometry(to);
        if (done)
            done();
        return;
    }
    // Owned by the widget, so it goes when the widget does; DeleteWhenStopped frees it on finish.
    auto *anim = new QPropertyAnimation(w, "geometry", w);
    anim->setDuration(duration);
    anim->setEndValue(to);
    if (done)
        connect(anim, &QPropertyAnimation::finished, this, done);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ComposeSuperVC::toolbarWithoutPhoto()
{
    if (!addStr.isEmpty() && mTextView->text().startsWith(addStr))
        mTextView->setText(mTextView->text().split(addStr).value(1));
    auto separator = [this](QLabel *&sp, const QRect &frame) {
        if (!sp)
            sp = platform::imageView(this, frame, themePath(&Themes::mComposeToolbarLine));
        sp->setGeometry(frame);
    };
    separator(mSP3, {390, 210, 2, 33});
    separator(mSP4, {450, 210, 2, 33});
    auto tool = [this](platform::ImageButton *&b, const QRect &frame, QString Themes::*image,
                       const QString &name, void (ComposeSuperVC::*action)()) {
        if (!b) {
            // Created and connected only once, so repeated calls never add a second connection.
            b = platform::imageButton(this, name, frame, themePath(image));
            b->setImageFit(platform::ImageButton::Fit::Center);
            b->setShowsTouchWhenHighlighted(true);
            connect(b, &QAbstractButton::clicked, this, action);
        }
        b->setGeometry(frame);
    };
    tool(mButton3, {340, 210, 28, 35}, &Themes::mComposeTopic2, L("Add a topic"), &ComposeSuperVC::openTopic);
    tool(mButton4, {400, 210, 34, 34}, &Themes::mComposeAt2, L("Mention someone"), &ComposeSuperVC::openAt);
    tool(mButton5, {460, 210, 35, 36}, &Themes::mComposeEmoji2, L("Emoticons"), &ComposeSuperVC::openEmotion);

    if (!mSizeLabel) {
        mSizeLabel = new platform::Label(this);
        QFont f = mSizeLabel->font();
        f.setPixelSize(16);
        mSizeLabel->setFont(f);
        setTextColor(mSizeLabel, QColor::fromRgbF(2 / 3.0, 2 / 3.0, 2 / 3.0));
    }
    mSizeLabel->setGeometry(70, 275, 200, 30);
    // Example: 5,120 bytes shows "5.0KB".
    mSizeLabel->setText(QString::asprintf("%.1fKB", double(gifData_.size()) / 1024.0));

    if (mImageBackView) {
        // On later calls, the existing thumbnail slides back down to y 260 over 500 ms.
        animateGeometry(mImageBackView, {15, 260, 44, 34}, 500);
        return;
    }
    mImageBackView = new QWidget(this);
    mImageBackView->setGeometry(15, 260, 44, 34);
    mShadow = new QWidget(mImageBackView);
    mShadow->setGeometry(0, 0, 44, 34);
    mShadow->setStyleSheet(QStringLiteral("background: rgba(0,0,0,51);"));
    auto *white = new QWidget(mImageBackView);
    white->setGeometry(0, 0, 43, 33);
    white->setStyleSheet(QStringLiteral("background: white;"));
    mPotoBtn = new platform::ImageButton(L("View Image"), mImageBackView);
    mPotoBtn->setGeometry(0, 0, 40, 30);
    connect(mPotoBtn, &QAbstractButton::clicked, this, &ComposeSuperVC::showActionSheet);
    // Stays hidden until toolbarWithPhoto shows it.
    mImageBackView->hide();
}

void ComposeSuperVC::toolbarWithPhoto(bool animated)
{
    // The previous thumbnail label is deleted before a new one replaces it; the first time, the
    // pointer is null and deleting it does nothing.
    delete mCroppedBtnImgV;
    mCroppedBtnImgV = new QLabel(mImageBackView);
    mCroppedBtnImgV->setGeometry(1, 1, 40, 30);
    mCroppedBtnImgV->setScaledContents(true);
    // A null image leaves the label empty.
    if (app() && !app()->mOrgSelectedImage.isNull())
        mCroppedBtnImgV->setPixmap(QPixmap::fromImage(app()->mOrgSelectedImage));
    mImageBackView->setGeometry(15, 260, 44, 34);
    // Raised above the new label so taps still reach the button.
    mPotoBtn->raise();
    mImageBackView->show();

    mButton3->setGeometry(365, 210, 40, 33);
    mButton4->setGeometry(415, 210, 40, 33);
    mButton5->setGeometry(465, 210, 40, 33);
    mSizeLabel->setGeometry(70, 215, 200, 30);
    mSP3->setGeometry(410, 210, 2, 33);
    mSP4->setGeometry(460, 210, 2, 33);
    if (animated)
        animateGeometry(mImageBackView, {15, 200, 44, 34}, 900, [this] { bumpImage(); });
    else
        mImageBackView->setGeometry(15, 208, 44, 34);
}

void ComposeSuperVC::bumpImage()
{
    animateGeometry(mImageBackView, {15, 208, 44, 34}, 200);
}

void ComposeSuperVC::viewWillAppear(bool animated)
{
    Q_UNUSED(animated);
    loadViewIfNeeded();
    // On the first appearance, this creates the counter without saving a draft.
    textViewDidChange();
}

void ComposeSuperVC::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    // The caret moves to the start only when the text view takes focus.
    if (mTextView->becomeFirstResponder()) {
        mTextView->setSelectedLocation(0);
        setSharedCaret(0);
    }
}

void ComposeSuperVC::textViewDidChange()
{
    if (!mTextView)
        return;
    // The first call only builds the counter.
    const bool first = !mTextCount;
    refreshCounter();
    const QString text = mTextView->text();
    if (!first) {
        // An emptied text is not written, so the file keeps the last non-empty draft, and the
        // shared caret is left as it was.
        if (text.isEmpty())
            return;
        saveDraft(text);
    }
    // A negative selection is stored as 0.
    setSharedCaret(std::max(0, mTextView->selectedLocation()));
}

void ComposeSuperVC::refreshCounter()
{
    const ComposeRules::Counter counter = ComposeRules::counter(mTextView->text());
    const QColor buttonColor = theme() ? theme()->Mask_Button_color : QColor(Qt::white);
    // Gray without a theme; otherwise the theme's warning color when over 140 units.
    const QColor countColor = !theme()          ? QColor(Qt::gray)
                              : counter.warning ? theme()->Compose_140Num_Warning_color
                                                : theme()->Compose_140Num_color;
    if (!mTextCount) {
        mTextCount = new platform::Label(this);
        mTextCount->setGeometry(470, 190, 35, 20);
        QFont f = mTextCount->font();
        f.setPixelSize(14);
        mTextCount->setFont(f);
        mTextCount->show();
        // Lowered below its siblings, so overlapping widgets cover it.
        mTextCount->lower();
    }
    mTextCount->setText(QString::number(counter.remaining));
    setTextColor(mTextCount, countColor);
    setTextColor(mSendLabel, buttonColor, counter.sendAlpha);
}

void ComposeSuperVC::saveDraft(const QString &text)
{
    QString error;
    const bool saved = ComposeDraft::write(text, &error);
    // Told once, not at every keystroke, until a save works again.
    if (!saved && !m_draftFailed)
        platform::Alert::show(L("The draft could not be saved."), error, {L("OK")}, 0);
    // The flag clears after a successful save, so a later failure is reported again.
    m_draftFailed = !saved;
}

void ComposeSuperVC::textViewDidChangeSelection()
{
    setSharedCaret(mTextView ? std::max(0, mTextView->selectedLocation()) : 0);
}

void ComposeSuperVC::textViewChanged()
{
    // Restores the caret after another view has inserted text at the shared location.
    if (mTextView)
        mTextView->setSelectedLocation(sharedCaret());
}

void ComposeSuperVC::openTopic()
{
    // Example: in "ab" with the caret at 2, the text becomes "ab##" and the caret lands at 3,
    // between the marks.
    insertAtCaret(QStringLiteral("##"), 1);
}

void ComposeSuperVC::insertAtCaret(const QString &piece, int stepBack)
{
    int location = mTextView->selectedLocation();
    // With no selection, the shared caret is used.
    if (location < 0)
        location = sharedCaret();
    const ComposeRules::Edit edit = ComposeRules::insertAt(mTextView->text(), location, piece);
    mTextView->setText(edit.text);
    mTextView->setSelectedLocation(edit.caret - stepBack);
    setSharedCaret(edit.caret - stepBack);
    mTextView->becomeFirstResponder();
}

void ComposeSuperVC::openAt()
{
    // A shared caret of 0 is kept; any other value is refreshed from the text view.
    if (sharedCaret() != 0)
        setSharedCaret(std::max(0, mTextView->selectedLocation()));
    AtListVC *picker = makeMentionPicker();
    platform::Sheet *sheet = presentModalViewController(picker, platform::SheetStyle::PageSheet, true);
    sheet->setContainerFrame(platform::Sheet::kSheetFrame);
    // Set after presenting, on the picker's table.
    picker->mTableVC()->setMComposeTextView(mTextView);
}

AtListVC *ComposeSuperVC::makeMentionPicker()
{
    return new AtListVC;
}

void ComposeSuperVC::openEmotion()
{
    const int location = std::max(0, mTextView->selectedLocation());
    setSharedCaret(location);
    // Each call toggles the keyboard, storing the caret both before and after.
    if (mEmotionView->isHidden()) {
        mEmotionView->show();
        mEmotionView->raise();
        mEmotionView->prepareForPortrait();
        platform::FocusLayers::open(mEmotionView);
        setSharedCaret(location);
    } else {
        hideEmotionView();
        setSharedCaret(std::max(0, mTextView->selectedLocation()));
    }
}

void ComposeSuperVC::hideEmotionView()
{
    platform::FocusLayers::close(mEmotionView);
    mEmotionView->hidePopup();
    mEmotionView->hide();
}

void ComposeSuperVC::showActionSheet()
{
    QPointer<ComposeSuperVC> self(this);
    platform::Alert::show(
        QString(), QString(), {L("View Image"), L("Cancel")}, 1,
        [self](int index) {
            // Index 0 is "View Image". The QPointer makes a late answer after the screen is gone
            // do nothing.
            if (self && index == 0)
                self->presentGifViewController();
        },
        platform::Alert::Style::ActionSheet, this);
}

void ComposeSuperVC::presentGifViewController()
{
    const QString path = platform::Paths::home() + QStringLiteral("/tmp/tmp.gif");
    QString error;
    // A fixed path, overwritten for every view.
    if (!platform::AtomicFile::write(path, gifData_, &error)) {
        // The file there now may be another GIF's.
        platform::Alert::show(L("The GIF could not be shown."), error, {L("OK")}, 0);
        return;
    }
    auto *page = new GIFBroswerVC(path);
    auto *nav = new platform::NavigationController(page);
    presentModalViewController(nav, platform::SheetStyle::FormSheet, true);
}

void ComposeSuperVC::dismissConfirm()
{
    // The activity overlay is hidden before the question is asked.
    HideActivityView();
    QPointer<ComposeSuperVC> self(this);
    platform::Alert::show(L("Are you sure to discard?"), QString(), {L("Cancel"), L("Yes")}, 0,
                          [self](int index) {
                              // Index 1 is "Yes".
                              if (self && index == 1)
                                  self->dismiss();
                          });
}

void ComposeSuperVC::dismiss()
{
    closeScreen();
    // Confirmed discarding removes the draft. A close after a post keeps it unless
    // removesDraftAfterPost allows removal.
    ComposeDraft::remove();
}

void ComposeSuperVC::closeScreen()
{
    if (mRequest && detachesPostOnClose()) {
        // The post goes on; its outcome reaches nobody.
        platform::HttpRequest *running = mRequest.release();
        // Its signals no longer reach this screen, so requestEnded is never called, and the
        // request deletes itself when it ends.
        running->disconnect(this);
        connect(running, &platform::HttpRequest::ended, running, &QObject::deleteLater);
    }
    // When the request was not detached, it is destroyed here.
    mRequest.reset();
    if (isSending_) {
        isSending_ = false;
        HideActivityView();
    }
    m_attempts.reset();
    setAutoRotate(true);
    // The sheet first: an emoticon keyboard closing after it gives the keyboard back past the screen.
    dismissModalViewControllerAnimated(true);
    hideEmotionView();
}

bool ComposeSuperVC::shouldAutorotateToInterfaceOrientation(Orientation orientation) const
{
    const bool portrait =
        orientation == Orientation::Portrait || orientation == Orientation::PortraitUpsideDown;
    // Only portrait orientations rotate, only while enabled, and never without a delegate.
    return app() && app()->autoRotateEnabled && portrait;
}

// --- Sending ---

void ComposeSuperVC::ShowActivityView()
{
    if (AppDelegate *a = app())
        a->ShowActivityViewWith(L("Sending ..."));
}

void ComposeSuperVC::HideActivityView()
{
    if (AppDelegate *a = app())
        a->HideActivityView();
}

void ComposeSuperVC::submitWeibo()
{
    // Ignores a second tap while a send is under way.
    if (isSending_ || !mTextView)
        return;
    // Every early return below turns rotation back on.
    setAutoRotate(false);
    // Nothing leaves without the network's settings, with a stored login or not.
    if (const NetworkService *service = NetworkRegistry::find(networkName());
        service && service->tellIfNotSetUp()) {
        setAutoRotate(true);
        return;
    }
    const QString text = ComposeRules::trimmed(mTextView->text());
    // The trimmed text is written back even when the send then stops.
    mTextView->setText(text);
    // Example: an empty text without a GIF stops silently; a 141-unit text shows the alert.
    switch (ComposeRules::checkSend(text, !gifData_.isEmpty())) {
    case ComposeRules::SendCheck::Nothing:
        setAutoRotate(true);
        return;
    case ComposeRules::SendCheck::TooLong:
        platform::Alert::show(L("Error"), tooLongMessage(), {L("OK")}, 0);
        setAutoRotate(true);
        return;
    case ComposeRules::SendCheck::Send:
        break;
    }
    // With a service, sending waits for readLogin's callback; without one, it continues at once.
    if (const NetworkService *service = NetworkRegistry::find(networkName()))
        service->readLogin(this, [this] { sendWithLoginRead(); });
    else
        sendWithLoginRead();
}

void ComposeSuperVC::sendWithLoginRead()
{
    // isSending_ is set only here, so a second tap that arrived before the login callback reaches
    // this point too; this check lets only the first one through.
    if (isSending_)
        return;
    // loginReady starts a login and returns false when no account is bound.
    if (!loginReady() || !readyToSend()) {
        setAutoRotate(true);
        return;
    }
    isSending_ = true;
    // A new post starts from zero; retries call sendWeiboInBackground directly and keep the count.
    m_attempts.reset();
    sendWeiboInBackground();
}

void ComposeSuperVC::sendWeiboInBackground()
{
    ShowActivityView();
    QString text = mTextView->text();
    if (text.isEmpty())
        text = emptyPostText();
    text = postText(text);
    std::unique_ptr<platform::HttpRequest> request;
    if (!gifData_.isEmpty()) {
        // A true result means the post is handled elsewhere and ends through finishClientPost.
        if (startClientPost(text))
            return;
        request = makeRequest(text);
    }
    // Without GIF data, or when makeRequest returns null, this branch ends the send with the
    // broken-GIF message.
    if (!request) {
        HideActivityView();
        if (AppDelegate *a = app())
            a->showErrorMsg(L("Your GIF Image is broken.Please try again."));
        isSending_ = false;
        setAutoRotate(true);
        return;
    }
    if (mRequest)
        mRequest.release()->deleteLater(); // the previous attempt, which is reporting now
    mRequest = std::move(request);
    mRequest->onFinished(this, [this] { requestEnded(); });
    // Both signals lead to requestEnded, which classifies the result.
    mRequest->onFailed(this, [this] { requestEnded(); });
    mRequest->startAsynchronous();
}

void ComposeSuperVC::showPostFailure(const platform::PostOutcome &outcome)
{
    // A refusal gets a modal alert; other failures use the delegate's error message.
    if (outcome.kind == platform::PostOutcome::Kind::Refused)
        platform::Alert::show(L("Error"), outcome.why, {L("OK")}, 0);
    else if (AppDelegate *a = app())
        a->showErrorMsg(outcome.why);
}

void ComposeSuperVC::endPost()
{
    cleanUp();
    isSending_ = false;
    setAutoRotate(true);
}

void ComposeSuperVC::postSucceeded()
{
    // The draft is removed before closing, and only when removesDraftAfterPost allows it.
    if (removesDraftAfterPost())
        ComposeDraft::remove();
    cleanUp();
    platform::Alert::show(QString(), L("Share GIF successfully!"), {L("OK")}, 0);
    platform::Analytics::logEvent(QStringLiteral("MirvoGIF_HD Sent Total"));
    const QString event = sentEventName();
    if (!event.isEmpty())
        platform::Analytics::logEvent(event);
    closeScreen();
    isSending_ = false;
    setAutoRotate(true);
}

void ComposeSuperVC::finishClientPost(PostEnd end, const QString &why)
{
    // The overlay is hidden once, for all three endings.
    HideActivityView();
    switch (end) {
    case PostEnd::Succeeded:
        postSucceeded();
        return;
    case PostEnd::Failed:
        endPost();
        return;
    case PostEnd::MayHaveBeenPublished:
        postMayHaveBeenPublished(why);
        return;
    }
}

void ComposeSuperVC::postMayHaveBeenPublished(const QString &why)
{
    // The server may have taken the post before its answer was lost: sending again could post it twice.
    m_attempts.reset();
    endPost();
    platform::Alert::show(why, platform::PostOutcome::mayHaveBeenPublishedText(), {L("OK")}, 0);
}

bool ComposeSuperVC::loginReady()
{
    NetworkService *service = NetworkRegistry::find(networkName());
    // Ready when there is no service or the account is already bound.
    if (!service || service->isBound())
        return true;
    NetworkService::LoginContext context;
    context.screen = this;
    context.from = NetworkService::Screen::Settings; // no row to run again: the user sends after the login
    service->startLogin(context);
    return false;
}

void ComposeSuperVC::loginRejected(bool tell)
{
    // The QPointer covers an unbind callback that arrives after the screen has gone.
    const auto forgotten = [self = QPointer<ComposeSuperVC>(this)] {
        auto &center = platform::NotificationCenter::defaultCenter();
        center.post(notifications::kReloadSettingsTable);
        center.post(notifications::kReloadShareTable);
        // The draft's name follows the Sina Weibo login, which has just gone.
        if (self && self->mTextView && !self->mTextView->text().isEmpty())
            self->saveDraft(self->mTextView->text());
    };
    if (NetworkService *service = NetworkRegistry::find(networkName()))
        service->unbind(forgotten);
    else
        forgotten();
    if (tell)
        platform::Alert::show(L("Error"), L("Authorization failed, please rebind your account"),
                              {QStringLiteral("OK")}, 0);
}

void ComposeSuperVC::requestEnded()
{
    using Kind = platform::PostOutcome::Kind;
    // Read from the request before it is released below.
    const platform::PostOutcome outcome = platform::PostOutcome::of(
        *mRequest, [this](int status, const QByteArray &body) { return readReply(status, body); });
    const bool rejected = outcome.kind == Kind::Refused && outcome.loginRejected;
    // Refusals for other reasons than the login, and posts not sent, may retry. Published and
    // Unknown never retry, since Unknown may already be posted.
    const bool retriable = (outcome.kind == Kind::Refused && !rejected) || outcome.kind == Kind::NotSent;
    // retriesAfterError is checked first, so attempts are counted only when the screen retries.
    // Example: three retries allow four sends; the fourth failure makes retryAfterError return
    // false and reset the count.
    if (retriable && retriesAfterError() && m_attempts.retryAfterError()) {
        sendWeiboInBackground();
        return;
    }
    // Released and deleted later, because this runs inside its signal.
    mRequest.release()->deleteLater();
    HideActivityView();
    switch (outcome.kind) {
    case Kind::Published:
        postSucceeded();
        return;
    case Kind::Unknown:
        postMayHaveBeenPublished(outcome.why);
        return;
    case Kind::Refused:
        if (rejected) {
            // A rejected login ends the post, then unbinds the account and tells the user.
            m_attempts.reset();
            endPost();
            loginRejected();
            return;
        }
        showPostFailure(outcome);
        endPost();
        return;
    case Kind::NotSent:
        // A post not sent clears the flag and rotation first, shows the failure, then runs
        // cleanUp.
        isSending_ = false;
        setAutoRotate(true);
        showPostFailure(outcome);
        cleanUp();
        return;
    }
}
