#pragma once
#include "platform/net/HttpFormRequest.h"
#include "platform/net/OAuth1.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
namespace platform {
class ImageButton;
class Spinner;
} // namespace platform

// The Sina Weibo login: a login id and a password are exchanged for a token pair (xAuth), the pair is checked
// with the credentials check, and the account and its user record become the application's account. Both
// requests are asynchronous; a new sign-in or closing the screen cancels the one in flight, so a late reply
// reaches nobody.
class AccountMgrVC : public platform::ViewController {
    Q_OBJECT
public:
    explicit AccountMgrVC(QWidget *parent = nullptr);
    ~AccountMgrVC() override;

    // The share screen that opened it, and what it runs there after a successful login.
    void setSuperVC(platform::ViewController *vc, std::function<void()> presentComposeVCAfterDelay);
    platform::ViewController *superVC() const { return m_superVC; }

    QLineEdit *mID = nullptr;
    QLineEdit *mPWD = nullptr;
    QWidget *mBackView = nullptr;
    QWidget *activityView = nullptr;
    platform::ImageButton *cancelBtn = nullptr;
    platform::ImageButton *loginBtn = nullptr;

    // Login button: starts the sign-in when both fields hold text.
    void login();
    // The Done key of either field; true when it started the sign-in.
    bool textFieldShouldReturn();
    void dismiss();
    platform::HttpRequest *loginRequest() const { return m_loginRequest.get(); }

    // The nine fields of the token request, "oauth_signature" last, signed for `url` with the app secret.
    static platform::OAuth1::Params accessTokenFields(const QUrl &url, const QString &loginID,
                                                      const QString &password, const QString &appKey,
                                                      const QString &appSecret, qint64 timestamp,
                                                      const QString &nonce);
    // The token pair of the token reply, read by position; none when the reply is not a usable pair.
    static std::optional<std::pair<QString, QString>> tokenPairFromReply(const QString &reply);

    void viewDidAppear(bool animated) override;

private:
    void loadMainUI();
    void verifyUser();
    void getAccessTokenForIDAndPass(const QString &loginID, const QString &password);
    void requestDone(platform::HttpRequest *request);
    void requestWentWrong();
    void doVerifyUserForXauth();
    void requestFinished(platform::HttpRequest *request);
    // The login's record is kept (or not, the user told): the screen goes, or stays for another try.
    void accountSaved(bool saved);
    void requestFailed(platform::HttpRequest *request);
    void ShowActivityView();
    void HideActivityView();
    void startRequest(std::unique_ptr<platform::HttpRequest> request);
    void endRequest();

    std::unique_ptr<platform::HttpRequest> m_loginRequest;
    QPointer<platform::ViewController> m_superVC;
    std::function<void()> m_resumeSuperVC;
    platform::Spinner *m_spinner = nullptr;
};
