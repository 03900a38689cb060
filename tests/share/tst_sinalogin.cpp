/*
 * Drives the Sina Weibo login screen end to end against a scripted peer process that plays the
 * network, checking what the user sees and what gets stored. Each test starts from an empty home,
 * an empty keyring entry and a peer holding one account; `init` builds a fresh `Stage` and
 * `cleanup` tears it down and clears the keyring again. The tests cover several paths into the
 * login: the share screen's first row, the settings' first row, and the GIF editor's Done button.
 * After each path they assert the alerts, focus, sheet stack, peer requests and the stored account
 * state. Data-driven tests feed rows through `QFETCH`, and `nothingStored` is the shared check
 * that a failed or cancelled login left no trace.
 */
#include "networks/LoginSteps.h"
#include "share/ShareFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/KeyWalk.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "app/FrameList.h"
#include "app/Users.h"
#include "editor/GifEditViewController.h"
#include "editor/RoadFixtures.h"
#include "networks/sina-weibo/AccountMgrVC.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Keychain.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/TextView.h"
#include "share/compose/ComposeDraft.h"
#include "share/hub/SettingsViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>

using namespace sharetest;
using mirvotest::PeerProcess;
using platform::Sheet;

namespace {
// This program's own account, so that programs running side by side in one keyring do not meet.
const QString kLogin = QStringLiteral("login-test@example.com");
// Contains a space and non-ASCII characters, so it must survive the signed token form and the
// keyring unchanged; the editor test reads it back from the keyring and compares.
const QString kPassword = QStringLiteral("pass word 密码");

// Returns null both when no sheet is open and when the top sheet holds something other than a
// login screen, because `qobject_cast` yields null on a type mismatch; tests use that null to see
// that the login has closed.
AccountMgrVC *topLogin()
{
    Sheet *top = Sheet::topSheet();
    return top ? qobject_cast<AccountMgrVC *>(top->content()) : nullptr;
}

// Fills both fields and clicks the button without waiting, so callers must wait for the outcome
// themselves (an alert, a dismissed sheet or the request count).
void signIn(AccountMgrVC *login, const QString &id, const QString &password)
{
    login->mID->setText(id);
    login->mPWD->setText(password);
    QTest::mouseClick(login->loginBtn, Qt::LeftButton);
}

// Checks every place a login can leave a trace: the defaults key, the keyring token, the profile
// archive for the login id, and the app's default account. Any one of these present makes it
// false.
bool nothingStored()
{
    Accounts probe;
    probe.mLoginID = kLogin;
    // The probe's token stays empty when the keyring holds no entry for `kLogin`, which is what
    // the second condition relies on.
    probe.loadPassFromKeyChain();
    return !platform::UserDefaults::standard().contains("mLoginID") && probe.mAccessToken.isEmpty() &&
           !QFile::exists(Users::profileArchivePath(kLogin)) && !AppDelegate::shared()->mDefaultAccount;
}
} // namespace

// Test fixture: the peer process is started once for the whole case, while `stage` and `sina` are
// rebuilt before every test function.
class TestSinaLogin : public QObject {
    Q_OBJECT
    PeerProcess peer{"sina_weibo_peer.py"};
    // Created in `init` and destroyed in `cleanup`, so no window or sheet carries over between
    // tests.
    std::unique_ptr<Stage> stage;
    // Returned by `registerNetworks` in `init`; tests read `composeAsked` and `composeGif` from it
    // and set `realCompose` when the real compose screen must appear.
    RecordingSinaWeibo *sina = nullptr;

    // The share screen's Sina Weibo row with nothing stored: the login screen.
    AccountMgrVC *openLoginFromShare()
    {
        // Clicks cell (0, 0) of the share table, the Sina Weibo row; with no stored account this
        // presents the login sheet, which `topLogin` then picks up, or null if it did not open.
        stage->openShare();
        QTest::mouseClick(
            Sheet::topSheet()->findChild<ShareGifViewController *>()->shareTableView->cellWidget(0, 0),
            Qt::LeftButton);
        return topLogin();
    }
    void forgetAccount()
    {
        // A throwaway `Accounts` with only the login id set is enough to address the keyring entry
        // to remove.
        Accounts account;
        account.mLoginID = kLogin;
        account.removePassFromKeyChain();
    }

private slots:
    // A failed start stops the whole case with the peer's own error text; the maker user id set
    // here is the one the follow test later expects in `/friendships/create/1007.json`.
    void initTestCase()
    {
        QString error;
        QVERIFY2(peer.start(&error), qPrintable(error));
        peer.useAsSinaWeibo();
        mirvotest::TestEnv::instance().setConfig("sinaweibo/makerUserId", "1007");
    }
    void init()
    {
        // Order matters: the home and keyring are cleared before the peer is reset, and the
        // `Stage` is built only after networks are registered, so every screen sees a clean disk
        // and the new recording network.
        mirvotest::TestEnv::instance().resetHome();
        forgetAccount();
        peer.reset();
        // The peer knows exactly one account, `kLogin` with `kPassword` and uid 1006; that uid is
        // why issued tokens start with `token-1006-` and why the follow is recorded for 1006.
        peer.mergeState(QJsonObject{
            {"accounts", QJsonObject{{kLogin, QJsonObject{{"password", kPassword}, {"uid", 1006}}}}}});
        sina = registerNetworks();
        stage = std::make_unique<Stage>();
    }
    void cleanup()
    {
        // The stage goes first so no screen is still running login work when the keyring entry is
        // removed.
        stage.reset();
        forgetAccount();
    }

    // A screen reader is told where the login's first field and its button are drawn once the sheets have
    // slid in, in the window at full size and shrunk.
    void loginReportedWhereDrawn_data()
    {
        QTest::addColumn<double>("shrink");
        // Each row gives the factor passed to `stage->shrink`; the shrunk row uses 0.75.
        QTest::newRow("full size") << 1.0;
        QTest::newRow("shrunk to fit 1366 x 768") << 0.75;
    }
    void loginReportedWhereDrawn()
    {
        QFETCH(double, shrink);
        // Keeps animations running, so the sheets really slide in and the positions change while
        // the loop below polls.
        const auto animations = mirvotest::animationsOn();
        stage->shrink(shrink);
        AccountMgrVC *login = openLoginFromShare();
        QVERIFY(login);
        // The casts give both entries one pointer type so they fit in a single initializer list.
        for (QWidget *w : {static_cast<QWidget *>(login->mID), static_cast<QWidget *>(login->loginBtn)}) {
            const auto drawn = [w] {
                // `QRect(topLeft, bottomRight)` counts both corners as inside, hence the minus
                // one: a field 100 wide drawn from x = 10 maps its far edge to 110 and gets right
                // = 109, a width of 100.
                return QRect(w->mapToGlobal(QPoint(0, 0)),
                             w->mapToGlobal(QPoint(w->width(), w->height())) - QPoint(1, 1));
            };
            const auto reported = [w] { return QAccessible::queryAccessibleInterface(w)->rect(); };
            const auto near = [&] {
                const QRect a = drawn(), b = reported();
                // Each of the four edges may differ by at most 2 pixels, which absorbs rounding
                // when the window is scaled by 0.75.
                return std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2 &&
                       std::abs(a.right() - b.right()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2;
            };
            // Retried for up to 10 s because the reported and drawn rects only agree once the
            // slide has finished; the failure message prints both rects at the last try.
            QTRY_VERIFY2_WITH_TIMEOUT(
                near(),
                qPrintable(QStringLiteral("%1 reported at %2,%3 %4x%5, drawn at %6,%7 %8x%9")
                               .arg(w->accessibleName())
                               .arg(reported().x())
                               .arg(reported().y())
                               .arg(reported().width())
                               .arg(reported().height())
                               .arg(drawn().x())
                               .arg(drawn().y())
                               .arg(drawn().width())
                               .arg(drawn().height())),
                10000);
        }
    }

    // The login screen by keys, at full size and in the shrunk window: it opens with the keyboard in its
    // first field, Tab goes round its controls and back to Cancel, and Escape closes it.
    void loginByKeys_data() { loginReportedWhereDrawn_data(); }
    void loginByKeys()
    {
        QFETCH(double, shrink);
        stage->shrink(shrink);
        // Keyboard focus only moves within an active window, so the host window is activated
        // before any key is pressed.
        QVERIFY(mirvotest::activateWindow(platform::Window::host()));
        AccountMgrVC *login = openLoginFromShare();
        QVERIFY(login);
        Sheet *sheet = Sheet::topSheet();
        // The first field must hold the keyboard as soon as the sheet opens, before any Tab.
        QTRY_COMPARE(mirvotest::focusedWidget(), login->mID);
        mirvotest::FocusLog log;
        // Expected order from `mID`: password, Cancel, Login, and back round to the id field.
        const QList<QWidget *> round{login->mPWD, login->cancelBtn, login->loginBtn, login->mID};
        for (QWidget *next : round) {
            mirvotest::press(Qt::Key_Tab);
            QCOMPARE(mirvotest::focusedWidget(), next);
        }
        // From the id field, Shift+Tab must go backwards to the Login button.
        mirvotest::press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(mirvotest::focusedWidget(), login->loginBtn);
        // Four Tabs plus one Shift+Tab make exactly five focus moves, and none may land outside
        // the sheet.
        QVERIFY2(log.size() == 5 && log.outside(sheet).isEmpty(), qPrintable(log.names()));
        mirvotest::press(Qt::Key_Escape);
        QTRY_VERIFY(!Sheet::openSheets().contains(sheet));
        // After Escape the share sheet is top again and must hold the keyboard focus.
        QVERIFY(Sheet::topSheet()->isAncestorOf(mirvotest::focusedWidget())); // back in the share screen
    }

    void tokenReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("secret");
        // The reply is split on `&` and `=`, and the first two values become the token and the
        // secret; the other rows check that any missing separator or empty value gives no pair.
        QTest::newRow("three pairs") << "oauth_token=t1&oauth_token_secret=s1&user_id=9"
                                     << "t1"
                                     << "s1";
        // Values are taken by position, so arbitrary key names still produce the pair `t2`, `s2`.
        QTest::newRow("names are not compared") << "a=t2&b=s2"
                                                << "t2"
                                                << "s2";
        QTest::newRow("no &") << "oauth_token=t1"
                              << ""
                              << "";
        QTest::newRow("no =") << "oauth_token&oauth_token_secret"
                              << ""
                              << "";
        QTest::newRow("empty token") << "oauth_token=&oauth_token_secret=s1"
                                     << ""
                                     << "";
        QTest::newRow("empty secret") << "oauth_token=t1&oauth_token_secret="
                                      << ""
                                      << "";
        // A JSON error body has no `&`, so it falls under the same no-pair rule.
        QTest::newRow("error body") << "{\"error_code\":40309,\"error\":\"password_error\"}"
                                    << ""
                                    << "";
    }
    void tokenReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, token);
        QFETCH(QString, secret);
        const auto pair = AccountMgrVC::tokenPairFromReply(reply);
        // An empty expected token marks a row where no pair may come back at all.
        QCOMPARE(pair.has_value(), !token.isEmpty());
        if (pair)
            QCOMPARE(*pair, std::make_pair(token, secret));
    }

    // Each row of the failure table: what the user sees, and nothing stored.
    void failures_data()
    {
        QTest::addColumn<QString>("path");
        // A non-empty rule gets the row's path added below and is scripted into the peer; an empty
        // one leaves the peer to answer from its account state, which rejects the password
        // `wrong`.
        QTest::addColumn<QJsonObject>("rule"); // empty: the peer's own answer
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("alert"); // empty: no alert (a toast instead)
        const QString token = "/oauth/access_token", check = "/account/verify_credentials.json";
        const QString xauth = "SINA XAuth error, please try again later.";
        // Any failure at the token step, whether a wrong password, a dropped request or an
        // unusable reply, shows the same XAuth message.
        QTest::newRow("wrong password") << token << QJsonObject() << "wrong" << xauth;
        QTest::newRow("token request dropped") << token << QJsonObject{{"drop", true}} << kPassword << xauth;
        QTest::newRow("reply not a pair")
            << token << QJsonObject{{"status", 200}, {"body", "oauth_token=x"}} << kPassword << xauth;
        QTest::newRow("check not JSON")
            << check << QJsonObject{{"status", 200}, {"body", "<html>busy</html>"}} << kPassword
            << "Error occurred when parsing data";
        QTest::newRow("check JSON but not an object")
            << check << QJsonObject{{"status", 200}, {"body", "[1, 2]"}} << kPassword
            << "Error occurred when parsing data";
        QTest::newRow("check error_code")
            << check << QJsonObject{{"status", 401}, {"json", QJsonObject{{"error_code", 40107}}}}
            << kPassword << "Authentication failed";
        QTest::newRow("check 503 without error_code")
            << check << QJsonObject{{"status", 503}, {"json", QJsonObject{{"error", "busy"}}}} << kPassword
            << "service unavailable";
        QTest::newRow("check object that is no user")
            << check << QJsonObject{{"status", 200}, {"json", QJsonObject{{"result", "ok"}}}} << kPassword
            << "Error occurred when parsing data";
        // Only a dropped credentials check gives no alert; the test then expects the
        // connection-failure toast instead.
        QTest::newRow("check dropped") << check << QJsonObject{{"drop", true}} << kPassword << "";
    }
    void failures()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, rule);
        QFETCH(QString, password);
        QFETCH(QString, alert);
        if (!rule.isEmpty()) {
            rule["path"] = path;
            peer.script(rule);
        }
        AccountMgrVC *login = openLoginFromShare();
        QVERIFY(login);
        signIn(login, kLogin, password);
        // The spinner must be showing right after the click, before any reply.
        QVERIFY(login->activityView && login->activityView->isVisible());
        // Up to 15 s for the login request to finish, however it fails, before the spinner and
        // alert are checked.
        QTRY_VERIFY_WITH_TIMEOUT(!login->loginRequest(), 15000);
        QTRY_VERIFY(!login->activityView->isVisible());
        if (alert.isEmpty()) {
            QVERIFY(!platform::Alert::last());
            QVERIFY(stage->app->errorMsgView); // "A connection failure occurred" as a toast
        } else {
            QTRY_VERIFY(platform::Alert::last());
            QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Error"));
            QCOMPARE(platform::Alert::last()->message(), alert);
        }
        // The fields are enabled again and the sheet stays open, so the user can retry; nothing
        // may be stored and no compose screen may be asked for.
        QVERIFY(login->mID->isEnabled() && login->mPWD->isEnabled());
        QCOMPARE(topLogin(), login); // still open: the user may try again
        QVERIFY(nothingStored());
        QCOMPARE(sina->composeAsked, 0);
    }

    // A login on a disk that refuses writes keeps nothing: the profile cannot be written, so nothing goes to
    // the keyring. The user is told, the login screen stays, and the row still reads "Not Connected".
    void fullDiskKeepsNothing()
    {
        ShareGifViewController *share = stage->openShare();
        QTest::mouseClick(share->shareTableView->cellWidget(0, 0), Qt::LeftButton);
        AccountMgrVC *login = topLogin();
        QVERIFY(login);
        // The sign-in runs while writes are refused, and the second lambda reports when the alert
        // has appeared.
        QVERIFY(mirvotest::onFullDisk([&] { signIn(login, kLogin, kPassword); },
                                      [] { return platform::Alert::last() != nullptr; }));
        mirvotest::shot(platform::Alert::last(), "sina-login-not-kept");
        QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Error"));
        const QString message = platform::Alert::last()->message();
        QVERIFY2(message.startsWith("Your Sina Weibo login could not be kept: "), qPrintable(message));
        // Exactly one credentials check reached the peer, so the failure came from storing, not
        // from the network.
        QCOMPARE(peer.requests("/account/verify_credentials.json").size(),
                 1); // the login itself went through
        QVERIFY(nothingStored());
        QCOMPARE(topLogin(), login);
        QVERIFY(login->mID->isEnabled() && login->mPWD->isEnabled());
        QCOMPARE(sina->composeAsked, 0);
        // The share row still shows the not-connected label.
        QCOMPARE(row(share->shareTableView, 0, 0).second, QStringLiteral("Not Connected"));
        // As after a restart: only what reached the file and the keyring.
        platform::UserDefaults::reset();
        // Dropping the in-memory defaults and keyring cache leaves only what was persisted, so the
        // second `nothingStored` sees the state after a restart.
        platform::Keychain::forgetCache();
        QVERIFY(nothingStored());
    }

    void cancelDuringSignInLogsNobodyIn_data()
    {
        QTest::addColumn<QString>("path"); // the step that never answers
        QTest::newRow("access token") << "/oauth/access_token";
        QTest::newRow("credentials check") << "/account/verify_credentials.json";
    }
    // The window answers while a step waits, and Cancel ends the sign-in at once with nothing stored.
    void cancelDuringSignInLogsNobodyIn()
    {
        QFETCH(QString, path);
        // The scripted step never replies, so the sign-in stays waiting at that path.
        peer.script(logintest::neverAnswers(path));
        AccountMgrVC *login = openLoginFromShare();
        signIn(login, kLogin, kPassword);
        // One request at the path confirms the sign-in is parked there before the window and
        // Cancel are tried.
        QTRY_COMPARE(peer.requests(path).size(), 1);
        QVERIFY(logintest::windowTakesInput(login));
        QTest::mouseClick(login->cancelBtn, Qt::LeftButton);
        // `kCancelClosesMs` is how long Cancel may take to close the login.
        QTRY_VERIFY_WITH_TIMEOUT(!topLogin(), logintest::kCancelClosesMs);
        // Half a second lets any late reply or storing work land before checking that nothing was
        // kept.
        QTest::qWait(500);
        QVERIFY(nothingStored());
        QCOMPARE(sina->composeAsked, 0);
    }

    // A credentials check that trickles ends at the login steps' deadline, not in silence: the user is told
    // and nothing is stored. The deadline is the one every network's login step has.
    void credentialsCheckThatTricklesEndsWithAMessage()
    {
        const QString check = QStringLiteral("/account/verify_credentials.json");
        // Confirms the default deadline before the guard below shortens it to 3 s for this test.
        QCOMPARE(SignedRequest::stepDeadlineSeconds(), 30.0); // the most a user waits; shortened here
        logintest::ShortStepDeadline deadline(3);
        peer.script({{"path", check}, {"trickle", 0.2}});
        AccountMgrVC *login = openLoginFromShare();
        QVERIFY(login);
        signIn(login, kLogin, kPassword);
        // Read once right after the click and again once the check request has reached the peer,
        // so the credentials step keeps the same 3 s deadline as the token step.
        QCOMPARE(login->loginRequest()->deadlineSeconds(), 3.0);
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests(check).size(), 1, 15000);
        QCOMPARE(login->loginRequest()->deadlineSeconds(), 3.0);
        // The trickle keeps the 20 s time-out from firing: only the deadline ends the check.
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->title(), QStringLiteral("Error"));
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("The request timed out"));
        // The screenshot is saved only when the `MIRVO_SHOTS` environment variable names a
        // directory.
        if (const QString dir = qEnvironmentVariable("MIRVO_SHOTS"); !dir.isEmpty())
            stage->window->grab().save(dir + "/sina-login-timed-out.png");
        QVERIFY(!login->activityView->isVisible());
        QVERIFY(login->mID->isEnabled() && login->mPWD->isEnabled());
        QCOMPARE(topLogin(), login);
        QVERIFY(nothingStored());
        QCOMPARE(sina->composeAsked, 0);
    }

    void prefillsTheStoredAccount_data()
    {
        QTest::addColumn<QString>("password");
        // An empty password stands for an account stored with only its login id.
        QTest::newRow("login id only") << "";
        QTest::newRow("with password") << "secret";
    }
    void prefillsTheStoredAccount()
    {
        QFETCH(QString, password);
        // The stored account is set before the login screen is presented, so it is what the screen
        // prefills from.
        stage->app->mDefaultAccount = std::make_unique<Accounts>();
        stage->app->mDefaultAccount->mLoginID = kLogin;
        stage->app->mDefaultAccount->mLoginPass = password;
        QVERIFY(stage->activate());
        auto *login = new AccountMgrVC;
        stage->root->presentModalViewController(login, platform::SheetStyle::FormSheet, true);
        QTRY_VERIFY(login->isAppeared());
        QCOMPARE(login->mID->text(), kLogin);
        QCOMPARE(login->mPWD->text(), password);
        // The fields are locked exactly when a password is stored, and editable when only the id
        // is known.
        QCOMPARE(login->mID->isEnabled(), password.isEmpty());
        QCOMPARE(login->mPWD->isEnabled(), password.isEmpty());
        // With only the id filled, focus goes straight to the password field; with both filled,
        // neither field takes focus.
        if (password.isEmpty())
            QTRY_COMPARE(QApplication::focusWidget(), login->mPWD);
        else
            QVERIFY(QApplication::focusWidget() != login->mID && QApplication::focusWidget() != login->mPWD);
    }

    // From a GIF made in the editor to the share screen, its login, the compose screen and the post.
    void fromTheEditorThroughTheLoginToThePost()
    {
        // Makes the recording network show the real compose screen, since this test types into it
        // and sends.
        sina->realCompose = true;
        auto *editor = new GifEditViewController;
        // A three-frame GIF is encoded on Done; the encoding is allowed up to 30 s.
        editor->setCapturedImages(std::make_shared<FrameList>(roadtest::colourFrames(3)));
        stage->nav->pushViewController(editor, false);
        QTRY_VERIFY(editor->isAppeared());
        QSignalSpy encoded(editor, &GifEditViewController::encodingFinished);
        QTest::mouseClick(editor->doneBtn, Qt::LeftButton);
        QVERIFY(encoded.wait(30000));
        QTRY_VERIFY(Sheet::topSheet());
        auto *share = Sheet::topSheet()->findChild<ShareGifViewController *>();
        QVERIFY(share);
        // The share screen must carry exactly the bytes the editor produced, and the upload
        // checked later compares against the same bytes.
        QCOMPARE(share->gifData(), editor->gifData);

        QTest::mouseClick(share->shareTableView->cellWidget(0, 0), Qt::LeftButton);
        AccountMgrVC *login = topLogin();
        QVERIFY(login);
        // A wrong password first: the alert is dismissed and nothing may be stored before the real
        // login is tried on the same screen.
        signIn(login, kLogin, "wrong");
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->message(),
                 QStringLiteral("SINA XAuth error, please try again later."));
        platform::Alert::last()->clickButton(0);
        QVERIFY(nothingStored());

        // The spy is attached to the login sheet before the second sign-in, so its dismissal marks
        // success.
        QSignalSpy done(Sheet::topSheet(), &Sheet::dismissed);
        signIn(login, kLogin, kPassword);
        QVERIFY(done.wait(15000));
        // The token request carried the nine fields and their signature, signed as oauthlib checks them.
        const QJsonObject tokenRequest = peer.lastRequest("/oauth/access_token");
        QVERIFY(tokenRequest["oauth"]["valid"].toBool());
        QStringList formNames;
        // Each form entry is a name-value array; only the names are gathered and sorted so field
        // order does not matter.
        for (const QJsonValue &field : tokenRequest["form"].toArray())
            formNames << field.toArray().at(0).toString();
        formNames.sort();
        QCOMPARE(formNames, QStringList({"oauth_consumer_key", "oauth_nonce", "oauth_signature",
                                         "oauth_signature_method", "oauth_timestamp", "oauth_version",
                                         "source", "x_auth_mode", "x_auth_password", "x_auth_username"}));
        const QJsonObject checkRequest = peer.lastRequest("/account/verify_credentials.json");
        QVERIFY(checkRequest["oauth"]["valid"].toBool());

        Accounts stored;
        stored.mLoginID = kLogin;
        QVERIFY(stored.loadPassFromKeyChain());
        QCOMPARE(stored.mLoginPass, kPassword);
        // The peer issues tokens prefixed with the account's uid.
        QVERIFY(stored.mAccessToken.startsWith("token-1006-"));
        QVERIFY(!stored.mAccessTokenSecret.isEmpty());
        auto &d = platform::UserDefaults::standard();
        QCOMPARE(d.string("mLoginID"), kLogin);
        QCOMPARE(d.string("sina_screen_name"), Users::deletedUserName()); // the peer's user 1006 has none
        const auto archived = Users::unarchiveFromFile(Users::profileArchivePath(kLogin));
        QVERIFY(archived);
        QCOMPARE(archived->uid, quint64(1006));
        // The app's default account now carries the same token as the keyring.
        QCOMPARE(stage->app->mDefaultAccount->mAccessToken, stored.mAccessToken);
        QCOMPARE(row(share->shareTableView, 0, 0).second, Users::deletedUserName());

        // 0.5 s after the login the share screen presents the compose screen itself, at the sheet frame.
        QCOMPARE(sina->composeAsked, 0);
        // The compose request is not there right after the login; `QTRY_COMPARE` waits for it to
        // arrive, exactly once.
        QTRY_COMPARE(sina->composeAsked, 1);
        QCOMPARE(sina->composeGif, editor->gifData);
        Sheet *top = Sheet::topSheet();
        QCOMPARE(top->presenter(), share);
        // The compose sheet is presented by the share screen itself, at the standard sheet frame.
        QCOMPARE(top->containerFrame(), Sheet::kSheetFrame);

        auto *compose = top->findChild<ComposeWeiboVC *>();
        QVERIFY(compose);
        QTRY_VERIFY(compose->isAppeared());
        compose->mTextView->setFocus();
        QTest::keyClicks(compose->mTextView, "first gif ");
        const QString text = compose->mTextView->text();
        QSignalSpy closed(top, &Sheet::dismissed);
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        // Send closes the compose sheet once the upload has finished, within 15 s.
        QVERIFY(closed.wait(15000));
        const QJsonObject upload = peer.lastRequest("/statuses/upload.json");
        QVERIFY(upload["oauth"]["valid"].toBool());
        QCOMPARE(upload["oauth"]["params"]["oauth_token"].toString(), stored.mAccessToken);
        QByteArray pic;
        // The upload is multipart; the `pic` part comes back base64-encoded from the peer and must
        // decode to the editor's GIF.
        for (const QJsonValue &part : upload["parts"].toArray())
            if (part["name"] == "pic")
                pic = QByteArray::fromBase64(part["data_base64"].toString().toLatin1());
        QCOMPARE(pic, editor->gifData);
        // The posted status is the typed text with its trailing space trimmed.
        QCOMPARE(peer.state()["statuses"][0]["text"].toString(), text.trimmed());
        QTRY_VERIFY(platform::Alert::last());
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("Share GIF successfully!"));
        // After the post, the share screen's navigation controller is on top again.
        QCOMPARE(Sheet::topSheet()->content(), share->navigationController());
    }

    // The network rejects the account's token on Send: the account is forgotten, the row says so, the next
    // Send opens the login and after it the same text posts.
    void rejectedTokenIsForgottenAndTheTextPostsAfterTheNextLogin()
    {
        sina->realCompose = true;
        ShareGifViewController *share = stage->openShare(mirvotest::tinyGif());
        QTest::mouseClick(share->shareTableView->cellWidget(0, 0), Qt::LeftButton);
        QSignalSpy loggedIn(Sheet::topSheet(), &Sheet::dismissed);
        signIn(topLogin(), kLogin, kPassword);
        QVERIFY(loggedIn.wait(15000));
        QTRY_VERIFY(Sheet::topSheet()->findChild<ComposeWeiboVC *>());
        QPointer<ComposeWeiboVC> compose = Sheet::topSheet()->findChild<ComposeWeiboVC *>();
        QTRY_VERIFY(compose->isAppeared());
        compose->mTextView->setFocus();
        QTest::keyClicks(compose->mTextView, "kept ");
        const QString text = compose->mTextView->text().trimmed();
        // With `times` set to 1, only the first upload is rejected with 401 and later uploads
        // reach the peer normally.
        peer.script({{"path", "/statuses/upload.json"},
                     {"status", 401},
                     {"json", QJsonObject{{"error_code", 40113}, {"error", "40113:Error: token_rejected"}}},
                     {"times", 1}});

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->message(),
                 QStringLiteral("Authorization failed, please rebind your account"));
        platform::Alert::last()->clickButton(0);
        // The rejected upload reached the peer exactly once.
        QCOMPARE(peer.requests("/statuses/upload.json").size(), 1); // not retried
        // Waits for the keyring work started by the rejection before probing the keyring.
        QVERIFY(mirvotest::keyringWorkDone());
        Accounts probe;
        probe.mLoginID = kLogin;
        probe.loadPassFromKeyChain();
        QVERIFY(probe.mAccessToken.isEmpty());
        QVERIFY(!platform::UserDefaults::standard().contains("mLoginID"));
        QVERIFY(!stage->app->mDefaultAccount);
        QTRY_COMPARE(row(share->shareTableView, 0, 0).second, QStringLiteral("Not Connected"));
        QVERIFY(compose);
        QCOMPARE(compose->mTextView->text(), text);
        // The typed text is kept both in the open compose screen and in the saved draft.
        QCOMPARE(ComposeDraft::read().value_or(QString()), text);

        // With no account left, Send opens the login, presented by the compose screen rather than
        // the share screen.
        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        AccountMgrVC *login = topLogin();
        QVERIFY(login);
        QCOMPARE(Sheet::topSheet()->presenter(), compose.data());
        QSignalSpy again(Sheet::topSheet(), &Sheet::dismissed);
        signIn(login, kLogin, kPassword);
        QVERIFY(again.wait(15000));
        QVERIFY(compose);
        // After the new login the compose screen is idle again, so the text posts only on the next
        // Send.
        QVERIFY(!compose->isSending());

        QTest::mouseClick(compose->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        QCOMPARE(platform::Alert::last()->message(), QStringLiteral("Share GIF successfully!"));
        // A single status on the peer shows the rejected upload posted nothing and the text posted
        // once.
        QCOMPARE(peer.state()["statuses"].toArray().size(), 1);
        QCOMPARE(peer.state()["statuses"][0]["text"].toString(), text);
    }

    // The same login from the settings ends with the follow prompt; "Yes" sends a signed follow request.
    void fromTheSettingsToTheFollowRequest()
    {
        auto *settings = new SettingsViewController;
        // Presented as a page sheet inside a navigation controller, the path by which the settings
        // open the login.
        stage->root->presentModalViewController(new platform::NavigationController(settings),
                                                platform::SheetStyle::PageSheet, true);
        // The first settings row opens the Sina Weibo login while no account is stored.
        QTest::mouseClick(settings->settingsTableView->cellWidget(0, 0), Qt::LeftButton);
        AccountMgrVC *login = topLogin();
        QVERIFY(login);
        signIn(login, kLogin, kPassword);
        QTRY_VERIFY_WITH_TIMEOUT(platform::Alert::last(), 15000);
        platform::Alert *follow = platform::Alert::last();
        QCOMPARE(follow->message(), QStringLiteral("To get the latest news, follow Mirvo on Weibo"));
        // The follow prompt appears and the login sheet is gone, while the prompt's outcome is
        // tested below.
        QTRY_VERIFY(!topLogin());
        QCOMPARE(row(settings->settingsTableView, 0, 0).second, Users::deletedUserName());

        const QString token = stage->app->mDefaultAccount->mAccessToken;
        // Button 1 is the prompt's Yes.
        follow->clickButton(1);
        // Changing the token right after Yes must not affect the request, which has to carry the
        // token from before the click.
        stage->app->mDefaultAccount->mAccessToken = "changed-after-yes"; // the work thread took a copy
        QTRY_VERIFY_WITH_TIMEOUT(!peer.requests("/friendships/create/1007.json").isEmpty(), 15000);
        const QJsonObject request = peer.lastRequest("/friendships/create/1007.json");
        QVERIFY2(request["oauth"]["valid"].toBool(), qPrintable(request["oauth"]["reason"].toString()));
        QCOMPARE(request["oauth"]["params"]["oauth_token"].toString(), token);
        // The follow form holds only the maker user id configured in `initTestCase`.
        QCOMPARE(request["form"].toArray(), QJsonArray({QJsonArray({"user_id", "1007"})}));
        QTRY_COMPARE(peer.state()["follows"].toArray().size(), 1);
        // The peer records the follow for the logged-in account, uid 1006.
        QCOMPARE(peer.state()["follows"][0]["uid"].toInt(), 1006);
        QCOMPARE(sina->composeAsked, 0);
    }

    void noFollowPromptWithoutSettings()
    {
        stage->openShare();
        QTest::mouseClick(
            Sheet::topSheet()->findChild<ShareGifViewController *>()->shareTableView->cellWidget(0, 0),
            Qt::LeftButton);
        signIn(topLogin(), kLogin, kPassword);
        // On the share path a successful login leads to compose; by the time compose has been
        // asked for, no follow alert may have appeared.
        QTRY_VERIFY_WITH_TIMEOUT(sina->composeAsked == 1, 15000);
        QVERIFY(!platform::Alert::last());
    }
};

MIRVO_TEST_MAIN(TestSinaLogin)
#include "tst_sinalogin.moc"
