/*
 * Runs the Sina Weibo login screen, from the form to a saved account. Login, or Return in either
 * field, shows the busy box and starts an xAuth token request signed with HMAC-SHA1. `requestDone`
 * stores the returned token pair on the app delegate and starts the credentials check, whose user
 * object `requestFinished` turns into an account. `saveAccountInfo` then decides whether the
 * screen resumes its opener and closes. `m_loginRequest` holds the one request in flight.
 * `startRequest` installs it, `endRequest` hands it to deferred deletion from its own callback,
 * and `dismiss` or a new step drops it so a late reply is never seen.
 */
#include "networks/sina-weibo/AccountMgrVC.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "app/Themes.h"
#include "app/Users.h"
#include "networks/SignedRequest.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/Spinner.h"
#include "share/XAuthAISHttp.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

using platform::L;
using platform::NetworkConfig;

namespace {
// Per-request network timeout in seconds, applied in `startRequest`.
constexpr double kTimeOut = 20.0;
constexpr auto kSina = NetworkConfig::Network::SinaWeibo;

QFont boldFont(int px)
{
    QFont f;
    f.setBold(true);
    f.setPixelSize(px);
    return f;
}

QLabel *addLabel(QWidget *parent, const QRect &frame, const QString &text, int px, const QColor &colour)
{
    auto *label = new platform::Label(text, parent);
    label->setGeometry(frame);
    // The frames were measured for a narrower face: a longer text shrinks until it fits.
    QFont font = boldFont(px);
    // Shrinks one pixel at a time until the text fits the frame width less 2, stopping at 11 px.
    // Example: a 150-wide frame needs an advance of at most 148.
    while (font.pixelSize() > 11 && QFontMetrics(font).horizontalAdvance(text) > frame.width() - 2)
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // Captions laid over the buttons let clicks through to the buttons beneath them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The member pointer picks which theme path to load. The bundled fallback is used when there is no
// app, no theme, or the theme image is null.
QPixmap themePicture(QString Themes::*path, const QString &fallback)
{
    const AppDelegate *app = AppDelegate::shared();
    if (app && app->mDefaultTheme) {
        const QImage img = Themes::ImgForString(app->mDefaultTheme.get()->*path);
        if (!img.isNull())
            return QPixmap::fromImage(img);
    }
    return platform::Bundle::pixmap(fallback);
}
} // namespace

AccountMgrVC::AccountMgrVC(QWidget *parent) : platform::ViewController(parent)
{
    resize(540, 620);
    loadMainUI();
}

AccountMgrVC::~AccountMgrVC() = default; // the request in flight goes with it and reports nothing

void AccountMgrVC::setSuperVC(platform::ViewController *vc, std::function<void()> presentComposeVCAfterDelay)
{
    m_superVC = vc;
    m_resumeSuperVC = std::move(presentComposeVCAfterDelay);
}

void AccountMgrVC::loadMainUI()
{
    mBackView = new QWidget(this);
    mBackView->setObjectName(QStringLiteral("mBackView"));
    mBackView->setGeometry(0, 0, 540, 620);
    mBackView->setAutoFillBackground(true);
    QPalette pal = mBackView->palette();
    pal.setBrush(QPalette::Window, QBrush(platform::Bundle::pixmap(QStringLiteral("login.png"))));
    mBackView->setPalette(pal);

    const auto field = [this](const QRect &frame, const QString &placeholder) {
        auto *f = new QLineEdit(mBackView);
        f->setGeometry(frame);
        f->setFont(boldFont(23));
        f->setPlaceholderText(placeholder);
        f->setAccessibleName(placeholder);
        f->setStyleSheet(
            QStringLiteral("QLineEdit { background: white; color: black; border: 1px solid "
                           "rgb(150,150,150); border-radius: 4px; padding: 0 6px; }"
                           "QLineEdit:disabled { background: rgb(235,235,235); color: rgb(90,90,90); }"));
        return f;
    };
    addLabel(mBackView, QRect(41, 212, 150, 30), L("Login ID:"), 26, Qt::white)
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mID = field(QRect(190, 215, 290, 40), L("Email"));
    mID->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    addLabel(mBackView, QRect(41, 275, 150, 30), L("Password:"), 26, Qt::white)
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    mPWD = field(QRect(190, 278, 290, 40), L("Account Password"));
    mPWD->setEchoMode(QLineEdit::Password);
    connect(mID, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });
    connect(mPWD, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(); });

    const AppDelegate *app = AppDelegate::shared();
    // A saved account prefills the login id. When a password is stored too, both fields are
    // locked, and the login reuses the stored credentials.
    if (const Accounts *account = app ? app->mDefaultAccount.get() : nullptr) {
        mID->setText(account->mLoginID);
        if (!account->mLoginPass.isEmpty()) {
            mPWD->setText(account->mLoginPass);
            mID->setEnabled(false);
            mPWD->setEnabled(false);
        }
    }

    const auto button = [this](const QRect &frame, QString Themes::*image, const QString &fallback,
                               const QString &title, int captionX) {
        auto *b = new platform::ImageButton(title, this);
        b->setGeometry(frame);
        b->setImage(themePicture(image, fallback));
        // The caption: a black half-opaque copy one point above a white one.
        auto *shadow = addLabel(this, QRect(captionX - 8, 5, 66, 30), title, 15, Qt::black);
        shadow->setGraphicsEffect(nullptr);
        QPalette p = shadow->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 0, 128));
        shadow->setPalette(p);
        addLabel(this, QRect(captionX - 8, 6, 66, 30), title, 15, Qt::white);
        return b;
    };
    cancelBtn = button(QRect(0, 6, 80, 33), &Themes::mBtnLeft, QStringLiteral("Theme/slate/button_left.png"),
                       L("Cancel"), 15); // centred on the button: "Cancel" is wider than its 50-point label
    setEscapeButton(cancelBtn);
    connect(cancelBtn, &QAbstractButton::clicked, this, &AccountMgrVC::dismiss);
    loginBtn = button(QRect(460, 6, 80, 33), &Themes::mBtnRight,
                      QStringLiteral("Theme/slate/button_right.png"), L("Login"), 480);
    connect(loginBtn, &QAbstractButton::clicked, this, &AccountMgrVC::login);
}

void AccountMgrVC::viewDidAppear(bool)
{
    // Focus goes to the first field still needing input; with both fields locked, the screen
    // itself takes focus.
    if (mID->isEnabled() && !mID->text().isEmpty())
        mPWD->setFocus();
    else if (mID->isEnabled())
        mID->setFocus();
    else
        setFocus(); // only Login and Cancel remain
}

// --- Sign-in ---

void AccountMgrVC::login()
{
    // With either field empty nothing happens, and no busy box is shown.
    if (!mID->text().isEmpty() && !mPWD->text().isEmpty())
        verifyUser();
}

bool AccountMgrVC::textFieldShouldReturn()
{
    if (mID->text().isEmpty() || mPWD->text().isEmpty())
        return false;
    verifyUser();
    return true;
}

void AccountMgrVC::verifyUser()
{
    // The busy box is hidden again by `requestWentWrong`, `requestFinished`, `requestFailed` or
    // `dismiss`.
    ShowActivityView();
    getAccessTokenForIDAndPass(mID->text(), mPWD->text());
}

platform::OAuth1::Params AccountMgrVC::accessTokenFields(const QUrl &url, const QString &loginID,
                                                         const QString &password, const QString &appKey,
                                                         const QString &appSecret, qint64 timestamp,
                                                         const QString &nonce)
{
    // The signature base string is built from exactly these fields, so a field added after it
    // would go unsigned.
    platform::OAuth1::Params fields{
        {QStringLiteral("x_auth_username"), loginID},
        {QStringLiteral("x_auth_password"), password},
        {QStringLiteral("x_auth_mode"), QStringLiteral("client_auth")},
        {QStringLiteral("oauth_consumer_key"), appKey},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), QString::number(timestamp)},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
        {QStringLiteral("source"), appKey},
        {QStringLiteral("oauth_nonce"), nonce},
    };
    const QString base = platform::OAuth1::signatureBaseString("POST", url, fields);
    // xAuth has no token secret yet, so the key is the encoded app secret plus a bare "&".
    // Example: secret "abc" gives "abc&".
    const QString key = platform::OAuth1::percentEncode(appSecret) + QLatin1Char('&');
    // The signature is appended after the base is computed, so it is not part of what it signs.
    fields.append(
        {QStringLiteral("oauth_signature"), XAuthAISHttp::rawHMAC_SHA1EncodeStringUsingKey(base, key)});
    return fields;
}

void AccountMgrVC::getAccessTokenForIDAndPass(const QString &loginID, const QString &password)
{
    // Drops any earlier request first, so its reply cannot reach this screen.
    m_loginRequest.reset();
    const QUrl url = NetworkConfig::apiUrl(kSina, QStringLiteral("oauth/access_token"));
    auto request = std::make_unique<platform::HttpFormRequest>(url);
    const auto fields = accessTokenFields(url, loginID, password, NetworkConfig::appKey(kSina),
                                          NetworkConfig::appSecret(kSina), QDateTime::currentSecsSinceEpoch(),
                                          XAuthAISHttp::createNonce());
    for (const auto &[name, value] : fields)
        request->addPostValueForKey(value, name);
    request->onFinished(this, [this](platform::HttpRequest *r) { requestDone(r); });
    // A transport failure here shows only the generic xAuth message, not the request's own error
    // text.
    request->onFailed(this, [this](platform::HttpRequest *) {
        endRequest();
        requestWentWrong();
    });
    startRequest(std::move(request));
}

std::optional<std::pair<QString, QString>> AccountMgrVC::tokenPairFromReply(const QString &reply)
{
    // Reads by position, not by name. Example: "oauth_token=A&oauth_token_secret=B&user_id=7"
    // gives (A, B), and "a=&b=c" gives none because the first value is empty.
    const QStringList parts = reply.split(QLatin1Char('&'));
    if (parts.size() < 2)
        return std::nullopt;
    const QStringList first = parts.at(0).split(QLatin1Char('='));
    const QStringList second = parts.at(1).split(QLatin1Char('='));
    if (first.size() < 2 || second.size() < 2 || first.at(1).isEmpty() || second.at(1).isEmpty())
        return std::nullopt;
    return std::pair{first.at(1), second.at(1)};
}

void AccountMgrVC::requestDone(platform::HttpRequest *request)
{
    // The response is read before `endRequest` hands the request to deferred deletion.
    const QString reply = request->responseString();
    endRequest();
    const auto pair = tokenPairFromReply(reply);
    if (!pair) {
        requestWentWrong();
        return;
    }
    // The pair is kept on the app delegate, where `doVerifyUserForXauth` and `requestFinished`
    // read it back.
    if (auto *app = AppDelegate::shared()) {
        app->mCurrentUserOAuthToken = pair->first;
        app->mCurrentUserOAuthTokenSecret = pair->second;
    }
    doVerifyUserForXauth();
}

void AccountMgrVC::requestWentWrong()
{
    HideActivityView();
    if (auto *app = AppDelegate::shared())
        app->showErrorMsg(L("SINA XAuth error, please try again later."));
}

void AccountMgrVC::doVerifyUserForXauth()
{
    m_loginRequest.reset();
    const AppDelegate *app = AppDelegate::shared();
    auto request = std::make_unique<XAuthAISHttp>(
        NetworkConfig::apiUrl(kSina, QStringLiteral("account/verify_credentials.json")));
    // The check is signed for GET with no body parameters, using the token pair just received.
    request->addRequestHeader("Authorization", platform::OAuth1::authorizationHeader(
                                                   request->url(), "GET", std::nullopt,
                                                   XAuthAISHttp::credentialsWithToken(
                                                       app ? app->mCurrentUserOAuthToken : QString(),
                                                       app ? app->mCurrentUserOAuthTokenSecret : QString())));
    request->onFinished(this, [this](platform::HttpRequest *r) { requestFinished(r); });
    request->onFailed(this, [this](platform::HttpRequest *r) { requestFailed(r); });
    startRequest(std::move(request));
}

void AccountMgrVC::requestFinished(platform::HttpRequest *request)
{
    const QByteArray data = request->responseData();
    const int status = request->responseStatusCode();
    endRequest();
    HideActivityView();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    const bool isObject = error.error == QJsonParseError::NoError && doc.isObject();
    const QJsonObject user = doc.object();
    // An object carrying "error_code" is reported as failed authentication, whatever the HTTP
    // status.
    if (isObject && user.contains(QStringLiteral("error_code"))) {
        platform::Alert::show(L("Error"), L("Authentication failed"), {L("OK")}, 0);
        return;
    }
    // A non-2xx status without an error object shows the status's own text.
    if (status < 200 || status > 299) {
        platform::Alert::show(L("Error"), platform::HttpRequest::localizedStringForStatusCode(status),
                              {L("OK")}, 0);
        return;
    }
    // Only a user object logs in: it carries the user's id.
    if (!isObject || !user.contains(QStringLiteral("id"))) {
        platform::Alert::show(L("Error"), L("Error occurred when parsing data"), {L("OK")}, 0);
        return;
    }
    AppDelegate *app = AppDelegate::shared();
    // Without an app delegate the busy box is already hidden and nothing is saved.
    if (!app)
        return;
    Accounts account;
    account.mLoginID = mID->text();
    account.mLoginPass = mPWD->text();
    account.mAccessToken = app->mCurrentUserOAuthToken;
    account.mAccessTokenSecret = app->mCurrentUserOAuthTokenSecret;
    account.mAccountUser = std::make_unique<Users>(Users::fromSinaJSON(user, Users::Gender::Fill));
    // The profile archive, the keyring entries and the defaults; the screen goes on only when all are kept.
    app->saveAccountInfo(account, [self = QPointer<AccountMgrVC>(this), account](bool saved) {
        if (saved) {
            if (AppDelegate *app = AppDelegate::shared())
                app->mDefaultAccount = std::make_unique<Accounts>(account);
            auto &center = platform::NotificationCenter::defaultCenter();
            center.post(notifications::kReloadSettingsTable);
            center.post(notifications::kReloadShareTable);
            center.post(notifications::kFollowMirvo);
        }
        if (self)
            self->accountSaved(saved);
    });
}

void AccountMgrVC::accountSaved(bool saved)
{
    if (!saved) {
        // The fields are unlocked, even if they were prefilled from a stored account, so the user
        // can correct them and retry.
        mID->setEnabled(true);
        mPWD->setEnabled(true);
        return; // the user has been told; nothing new is bound
    }
    mID->clearFocus();
    mPWD->clearFocus();
    // The opener is resumed only while it still exists, since the QPointer clears when it goes,
    // and only when a resume function was given.
    if (m_superVC && m_resumeSuperVC)
        m_resumeSuperVC();
    dismiss();
}

void AccountMgrVC::requestFailed(platform::HttpRequest *request)
{
    const QString text = request->error();
    // The error is read before `endRequest` gives the request away.
    const bool timedOut = request->errorCode() == platform::HttpRequest::Error::TimedOut;
    endRequest();
    HideActivityView();
    mID->setEnabled(true);
    mPWD->setEnabled(true);
    // The delegate's message drops a time-out; after a wait the user is told why it ended.
    if (timedOut)
        platform::Alert::show(L("Error"), text, {L("OK")}, 0);
    else if (auto *app = AppDelegate::shared())
        app->showErrorMsg(text);
}

void AccountMgrVC::startRequest(std::unique_ptr<platform::HttpRequest> request)
{
    // Each request gets both a network timeout and an overall deadline.
    request->setTimeOutSeconds(kTimeOut);
    // A step the user waits on ends as the other networks' login steps do.
    request->setDeadlineSeconds(SignedRequest::stepDeadlineSeconds());
    m_loginRequest = std::move(request);
    m_loginRequest->startAsynchronous();
}

void AccountMgrVC::endRequest()
{
    // Called from the request's own signal: it goes once that returns.
    if (m_loginRequest)
        m_loginRequest.release()->deleteLater();
}

void AccountMgrVC::dismiss()
{
    m_loginRequest.reset(); // a late reply logs nobody in
    HideActivityView();
    dismissModalViewControllerAnimated(true);
}

// --- Busy box ---

void AccountMgrVC::ShowActivityView()
{
    // The busy box is built on first use and then reused; `m_spinner` is created with it.
    if (!activityView) {
        activityView = new QWidget(this);
        activityView->setObjectName(QStringLiteral("activityView"));
        activityView->setGeometry(220, 270, 100, 64);
        activityView->setAttribute(Qt::WA_StyledBackground);
        activityView->setStyleSheet(
            QStringLiteral("#activityView { background: rgba(0,0,0,128); border-radius: 5px; "
                           "border: 1px solid transparent; }"));
        m_spinner = new platform::Spinner(activityView);
        m_spinner->setGeometry(39, 10, 22, 22);
        addLabel(activityView, QRect(0, 37, 100, 21), L("Loading ..."), 14, Qt::white);
    }
    m_spinner->startAnimating();
    activityView->show();
    // Raised so it stays above the fields and buttons.
    activityView->raise();
}

void AccountMgrVC::HideActivityView()
{
    // Nothing is shown before the first `ShowActivityView`, so there is nothing to hide.
    if (!activityView)
        return;
    m_spinner->stopAnimating();
    activityView->hide();
}
