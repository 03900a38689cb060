/*
 * Drives the Qzone sharing flow end to end against a scripted peer process that is started once
 * for the whole run. The flow covers the share screen's Qzone row, the login page, the compose
 * screen and its upload, and the settings row. Before each test, init clears home, peer state and
 * the stored Qzone login, builds a fresh Stage and starts recording the two reload notifications
 * into m_notes. After each test, cleanup drops the stage and the login again. The data-driven
 * cases pair each test with rows of peer state, scripted peer rules and the expected alert texts,
 * logged events and notifications.
 */
#include "networks/LoginSteps.h"
#include "networks/PageKeys.h"
#include "networks/QzoneFixtures.h"
#include "share/ShareFixtures.h"
#include "support/LoggedEvents.h"
#include "support/TestEnv.h"

#include "networks/qzone/ZOQzoneShareViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebPageView.h"
#include "share/compose/ComposeDraft.h"
#include "share/hub/SettingsViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace sharetest;
using namespace qzonetest;
using mirvotest::PeerProcess;
using platform::Alert;
using platform::Sheet;

namespace {
using mirvotest::loggedEvents;

// Posted events are flushed first, so an alert queued by the last click is open before the count
// is taken. It returns null when zero alerts are open and also when several are, so a check fails
// instead of reading an arbitrary one.
Alert *onlyAlert()
{
    QCoreApplication::sendPostedEvents();
    const QList<Alert *> open = Alert::openAlerts();
    return open.size() == 1 ? open.first() : nullptr;
}

// Yields the compose controller only when it is the content of the top sheet, that sheet is not
// being dismissed, and the controller reports it has appeared. A compose screen that is sliding
// out, or one covered by another sheet, gives null, which lets tests wait for it to come or to go.
ZOQzoneShareViewController *topCompose()
{
    Sheet *top = Sheet::topSheet();
    auto *compose =
        top && !top->isDismissing() ? qobject_cast<ZOQzoneShareViewController *>(top->content()) : nullptr;
    return compose && compose->isAppeared() ? compose : nullptr;
}

// QVERIFY returns from this helper only. A null button records the failure and skips the click,
// but the calling test keeps running.
void click(QAbstractButton *button)
{
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// With MIRVO_SHOTS set to a folder, the window is saved there under `name`.
void shoot(const QString &name)
{
    // When the variable is unset or empty, nothing is saved and the test runs as usual.
    const QString dir = qEnvironmentVariable("MIRVO_SHOTS");
    if (!dir.isEmpty())
        platform::Window::main()->grab().save(dir + QLatin1Char('/') + name);
}
} // namespace

// The Qzone rows of the share and settings screens and the Qzone compose screen, against the Qzone peer.
class TestQzoneShare : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"qzone_peer.py"};
    // Rebuilt in every init and destroyed in cleanup, so each test function starts with fresh
    // windows and a fresh app object.
    std::unique_ptr<Stage> m_stage;
    QStringList m_notes; // the reload notifications, in order

    // QTest::qWaitFor uses its default five-second timeout here. If the share screen has not
    // appeared by then, the result is null and the caller's QVERIFY fails.
    ShareGifViewController *openShare()
    {
        ShareGifViewController *share = m_stage->openShare(mirvotest::tinyGif());
        return QTest::qWaitFor([&] { return share->isAppeared(); }) ? share : nullptr;
    }
    // The compose screen as the share screen's Qzone row opens it, with a stored login.
    ZOQzoneShareViewController *openCompose()
    {
        // The stored login comes from logIn against the peer. Any result other than kSuccess
        // returns null before any screen opens.
        if (logIn(m_peer) != ZOQzone::kSuccess)
            return nullptr;
        ShareGifViewController *share = openShare();
        if (!share)
            return nullptr;
        // Row 0, column 4 of the share table is the Qzone row in every test here. With a login
        // stored, tapping it opens the compose sheet rather than the login page.
        QTest::mouseClick(share->shareTableView->cellWidget(0, 4), Qt::LeftButton);
        // topCompose is asked again after the wait because qWaitFor only reports whether the
        // condition became true, not the pointer itself.
        return QTest::qWaitFor([] { return topCompose(); }) ? topCompose() : nullptr;
    }
    // The login page that the share screen's Qzone row opens, once loaded; null when it does not load.
    QzoneLoginDialog *loadedLoginPage()
    {
        ShareGifViewController *share = openShare();
        if (!share)
            return nullptr;
        // init removed any stored login, so here the row opens the login dialog instead of
        // compose.
        click(share->shareTableView->cellWidget(0, 4));
        if (!QTest::qWaitFor([] { return loginDialog(); }))
            return nullptr;
        QzoneLoginDialog *dialog = loginDialog();
        // The spy is attached only once the dialog exists. A load that finished earlier would not
        // be caught, the wait would time out, and the result would be null.
        QSignalSpy loaded(dialog->mWebView, &platform::WebPageView::loadFinished);
        return loaded.wait(mirvotest::kFirstWebPageMs) ? dialog : nullptr;
    }

private slots:
    // The peer starts once for all tests, and useQzonePeer points the Qzone network at it. If the
    // start fails, the test reports the peer's own error text.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        useQzonePeer(m_peer);
    }
    void init()
    {
        // Home, peer state and the stored login are cleared, and the keyring work is waited out,
        // before networks are registered and the stage is built. This way no screen reads a login
        // left over from the previous test.
        mirvotest::TestEnv::instance().resetHome();
        m_peer.reset();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
        registerNetworks();
        m_stage = std::make_unique<Stage>();
        m_stage->app->loadTheme();
        m_stage->app->loadEmotions();
        m_notes.clear();
        // Both observers hang on the stage's window and capture the name by value. Each
        // notification appends its own name, so m_notes keeps both the order and the count.
        auto &center = platform::NotificationCenter::defaultCenter();
        for (const QString name : {"Reload_SettingsTable", "Reload_ShareTable"})
            center.addObserver(m_stage->window, name,
                               [this, name](const platform::Notification &) { m_notes << name; });
    }
    void cleanup()
    {
        // The stage goes first so its screens are gone before the login is removed and the keyring
        // is drained again.
        m_stage.reset();
        ZOQzone::removeAuthInformation();
        QVERIFY(mirvotest::keyringWorkDone());
    }

    // Checks what sets the Qzone compose screen apart: its "New GIF" title, and mButton4 both
    // disabled and drawn through an opacity effect at 0.5.
    void composeScreenDiffers()
    {
        ZOQzoneShareViewController *compose = openCompose();
        QVERIFY(compose);
        shoot("qzone-compose.png");
        QCOMPARE(compose->mTitleLabel->text(), QStringLiteral("New GIF"));
        QVERIFY(!compose->mButton4->isEnabled());
        auto *faded = qobject_cast<QGraphicsOpacityEffect *>(compose->mButton4->graphicsEffect());
        QVERIFY(faded);
        QCOMPARE(faded->opacity(), 0.5);
        compose->openAt(); // "@" does nothing, even when asked directly
        // After openAt the same controller is still the top, undismissed, appeared sheet.
        QCOMPARE(topCompose(), compose);
    }

    // Each row gives the text to put in compose and the photo description the peer should store.
    // An invalid uploaded value means Send must refuse the text.
    void sendRules_data()
    {
        QTest::addColumn<QVariant>("text"); // invalid: the untouched initial text
        QTest::addColumn<QVariant>("uploaded");
        // The untouched initial text is expected at the peer with its surrounding blanks trimmed.
        QTest::newRow("initial text, blanks trimmed") << QVariant() << QVariant("分享图片#MirvoGIF#");
        QTest::newRow("empty text, empty description") << QVariant("") << QVariant("");
        // Only the outer spaces go; the inner space and the emoji stay. The emoji alone takes two
        // UTF-16 units.
        QTest::newRow("emoji sent as shown") << QVariant(" 好 😀 ") << QVariant("好 😀");
        // 141 copies of one character make 141 UTF-16 units, one more than the 140 named in the
        // refusal alert.
        QTest::newRow("141 units refused") << QVariant(QString(141, QChar(0x5b57))) << QVariant();
    }
    void sendRules()
    {
        QFETCH(QVariant, text);
        QFETCH(QVariant, uploaded);
        ZOQzoneShareViewController *compose = openCompose();
        QVERIFY(compose);
        // An invalid value skips setText, so whatever text compose opened with is what gets sent.
        if (text.isValid())
            compose->mTextView->setText(text.toString());
        click(compose->mSendBtn);
        // The refusal is checked without waiting, so the alert must already be open once posted
        // events are flushed. Sending never starts, rotation stays on, and after 200 ms there is
        // still no upload request and compose is still on top.
        if (!uploaded.isValid()) {
            Alert *alert = onlyAlert();
            QVERIFY(alert);
            QCOMPARE(alert->message(), QStringLiteral("Text must be no more than 140 characters"));
            QVERIFY(!compose->isSending());
            QVERIFY(m_stage->app->autoRotateEnabled);
            QTest::qWait(200);
            QVERIFY(m_peer.requests("/photo/upload_pic").isEmpty());
            QCOMPARE(topCompose(), compose);
            return;
        }
        // Waits until the peer has recorded exactly one photo, then compares that photo's
        // description.
        QTRY_COMPARE(m_peer.state()["photos"].toArray().size(), 1);
        QCOMPARE(m_peer.state()["photos"][0]["photodesc"].toString(), uploaded.toString());
    }

    // Each row sets the peer state, the upload_pic rule, whether the login expires, the alert
    // title and message, whether compose closes, and the logged events and reload notifications
    // expected. In these rows only the success case closes the screen and logs events.
    void completion_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QJsonObject>("rule"); // for upload_pic, beside a half-second delay
        QTest::addColumn<bool>("expire");      // the stored login expires before Send
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("notes");
        const QString sharing = QStringLiteral("Error occurred when sharing GIF");
        QTest::newRow("20000") << QJsonObject() << QJsonObject() << false << ""
                               << "Share GIF successfully!" << true
                               << QStringList{"MirvoGIF_HD Sent Total", "MirvoGIF_HD Sent to Qzone"}
                               << QStringList();
        // upload_ret 100015 gives the rebind alert and keeps compose open. It posts both reload
        // notifications, the settings table first and the share table second.
        QTest::newRow("40000") << QJsonObject{{"upload_ret", 100015}} << QJsonObject() << false << "Error"
                               << "Authorization failed, please rebind your account" << false << QStringList()
                               << QStringList{"Reload_SettingsTable", "Reload_ShareTable"};
        QTest::newRow("99999 other ret") << QJsonObject{{"upload_ret", 1}} << QJsonObject() << false
                                         << "Error" << sharing << false << QStringList() << QStringList();
        // A 500 status counts as a failure even though the body carries ret 0. Because the upload
        // may still have gone through, the message warns before a resend.
        QTest::newRow("99999 500 with ret 0")
            << QJsonObject() << QJsonObject{{"status", 500}, {"json", QJsonObject{{"ret", 0}}}} << false
            << "Server responded with an error (500 internal server error)"
            << "The post may have been published. Please check before sending it again." << false
            << QStringList() << QStringList();
        // The peer drops the connection after receiving the upload. The alert gets a
        // connection-failure title and the same "may have been published" warning.
        QTest::newRow("99999 closed after the upload")
            << QJsonObject() << QJsonObject{{"drop", true}} << false << "A connection failure occurred"
            << "The post may have been published. Please check before sending it again." << false
            << QStringList() << QStringList();
    }
    // The draft is written before compose opens, and the check on the next lines shows compose
    // loads its text from that draft.
    void completion()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, rule);
        QFETCH(bool, expire);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        QFETCH(QStringList, events);
        QFETCH(QStringList, notes);
        const QString draft = QStringLiteral("草稿 draft");
        QVERIFY(ComposeDraft::write(draft));
        QPointer<ZOQzoneShareViewController> compose = openCompose();
        QVERIFY(compose);
        QCOMPARE(compose->mTextView->text(), draft);
        m_peer.mergeState(state);
        // The row's rule always gets this path and a half-second delay; a row with an empty rule
        // ends up with only these two keys.
        rule["path"] = "/photo/upload_pic";
        rule["delay"] = 0.5;
        m_peer.script(rule);
        // An expiry one second in the past, written as an ISO date with milliseconds, makes the
        // stored login count as expired before Send.
        if (expire)
            platform::UserDefaults::standard().setValue(
                ZOQzone::kExpirationDate,
                QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs));
        // The events logged so far are kept aside so that only the events Send produces are
        // compared, through mid.
        const QStringList eventsBefore = loggedEvents();
        m_notes.clear();

        click(compose->mSendBtn);
        // The half-second delay keeps the upload in flight while these checks run. With an expired
        // login no upload starts, so the checks are skipped.
        if (!expire) {
            // Uploading: Back is off, the screen turns no more.
            QVERIFY(compose->isSending());
            QVERIFY(!compose->mBackBtn->isEnabled());
            QVERIFY(!m_stage->app->autoRotateEnabled);
        }
        QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 15000);
        QCOMPARE(onlyAlert()->title(), title);
        QCOMPARE(onlyAlert()->message(), message);
        QCOMPARE(onlyAlert()->buttonTitles(), QStringList{"OK"});
        QCOMPARE(loggedEvents().mid(eventsBefore.size()), events);
        QCOMPARE(m_notes, notes);
        // Rotation is back on in every outcome once the alert is up.
        QVERIFY(m_stage->app->autoRotateEnabled);
        // On success, compose goes away and the draft is cleared.
        if (closed) {
            QTRY_VERIFY(!topCompose());
            QVERIFY(!ComposeDraft::read());
            return;
        }
        // A failure keeps the screen, its text and the draft, ready to send again.
        QTest::qWait(300);
        QCOMPARE(topCompose(), compose.data());
        QVERIFY(!compose->isSending());
        QVERIFY(compose->mBackBtn->isEnabled());
        QCOMPARE(compose->mTextView->text(), draft);
        QCOMPARE(ComposeDraft::read().value_or(QString()), draft);
    }

    // After the network rejected the login, or once it has expired, Send opens the login and keeps the
    // text; after the login the same text is uploaded.
    void sendWithoutAValidLoginOpensTheLogin_data()
    {
        QTest::addColumn<bool>("rejected"); // else expired
        QTest::newRow("rejected by the network") << true;
        QTest::newRow("expired") << false;
    }
    void sendWithoutAValidLoginOpensTheLogin()
    {
        QFETCH(bool, rejected);
        // Compose opens with a stored login, and the share screen under it is found as a child of
        // the first open sheet.
        QPointer<ZOQzoneShareViewController> compose = openCompose();
        QVERIFY(compose);
        ShareGifViewController *share = Sheet::openSheets().first()->findChild<ShareGifViewController *>();
        QVERIFY(share);
        compose->mTextView->setText(QString());
        compose->mTextView->setFocus();
        QTest::keyClicks(compose->mTextView, "kept text"); // typed: the draft holds it
        // First Send is rejected with 100015. OK is pressed, the peer is set back to upload_ret 0,
        // and the test waits for the row to read "Not Connected", which shows the stored login was
        // dropped.
        if (rejected) {
            m_peer.mergeState({{"upload_ret", 100015}});
            click(compose->mSendBtn);
            QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 15000);
            QCOMPARE(onlyAlert()->message(),
                     QStringLiteral("Authorization failed, please rebind your account"));
            onlyAlert()->clickButton(0);
            m_peer.mergeState({{"upload_ret", 0}});
            QTRY_COMPARE(row(share->shareTableView, 0, 4).second, QStringLiteral("Not Connected"));
        } else {
            platform::UserDefaults::standard().setValue(
                ZOQzone::kExpirationDate,
                QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs));
        }
        // The upload count is taken now so the next Send can be shown to upload nothing.
        const qsizetype uploads = m_peer.requests("/photo/upload_pic").size();

        // With no valid login, Send opens the login dialog. No upload and no alert follow, and
        // both the text and the draft keep the typed words.
        click(compose->mSendBtn);
        QTRY_VERIFY(loginDialog());
        QCOMPARE(m_peer.requests("/photo/upload_pic").size(), uploads);
        QVERIFY(Alert::openAlerts().isEmpty());
        QCOMPARE(compose->mTextView->text(), QStringLiteral("kept text"));
        QCOMPARE(ComposeDraft::read().value_or(QString()), QStringLiteral("kept text"));
        // Simulates the page redirecting with the user's approval.
        loginDialog()->redirectReached(pageRedirect(m_peer, true));
        QTRY_VERIFY_WITH_TIMEOUT(ZOQzone().isConnected(), 15000);
        // Once the login is stored, the row shows the nickname and the same compose screen is
        // again on top.
        QTRY_COMPARE(row(share->shareTableView, 0, 4).second, kNickname);
        QTRY_COMPARE(topCompose(), compose.data());

        click(compose->mSendBtn);
        QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 15000);
        QCOMPARE(onlyAlert()->message(), QStringLiteral("Share GIF successfully!"));
        // The newest photo the peer holds carries the kept text.
        QCOMPARE(m_peer.state()["photos"].toArray().last()["photodesc"].toString(),
                 QStringLiteral("kept text"));
        // Enter answers the alert as soon as it is up, and the keyboard is back in the share screen.
        QVERIFY(mirvotest::activateWindow(m_stage->window));
        // The alert must be gone right after the key press, then focus must come back inside the
        // share screen.
        mirvotest::press(Qt::Key_Return);
        QVERIFY(Alert::openAlerts().isEmpty());
        QTRY_VERIFY(share->isAncestorOf(mirvotest::focusedWidget()));
    }

    // With the application id removed after a login, Send says the setting is missing and sends nothing.
    void withoutApplicationIdSendSaysSo()
    {
        // The application id is emptied only after compose has opened with a stored login.
        ZOQzoneShareViewController *compose = openCompose();
        QVERIFY(compose);
        compose->mTextView->setText(QStringLiteral("kept"));
        mirvotest::TestEnv::instance().setConfig("qzone/appId", "");
        click(compose->mSendBtn);
        // Not waited for: the alert must be open right after the click.
        Alert *alert = onlyAlert();
        // useQzonePeer runs before any QVERIFY, so it still runs when one of the checks below
        // fails and ends the test early.
        useQzonePeer(m_peer);
        QVERIFY(alert);
        QVERIFY2(alert->message().contains("qzone/appId"), qPrintable(alert->message()));
        QVERIFY(!compose->isSending());
        QVERIFY(m_stage->app->autoRotateEnabled);
        // After 200 ms the peer still has no upload, and compose keeps its text on top.
        QTest::qWait(200);
        QVERIFY(m_peer.requests("/photo/upload_pic").isEmpty());
        QCOMPARE(topCompose(), compose);
        QCOMPARE(compose->mTextView->text(), QStringLiteral("kept"));
    }

    // The upload's answer after the screen has closed reaches nothing.
    void answerAfterTheScreenHasGone()
    {
        // The upload is delayed by one second. The test waits until the peer has the request, then
        // dismisses compose; the QPointer turns null once the controller is deleted. The 1.5 s
        // wait outlasts the delay, and no alert may open while rotation is back on.
        QPointer<ZOQzoneShareViewController> compose = openCompose();
        QVERIFY(compose);
        m_peer.script({{"path", "/photo/upload_pic"}, {"delay", 1.0}});
        click(compose->mSendBtn);
        QVERIFY(compose->isSending());
        QTRY_COMPARE_WITH_TIMEOUT(m_peer.requests("/photo/upload_pic").size(), 1, 5000);
        compose->dismiss();
        QTRY_VERIFY(!compose);
        QTest::qWait(1500);
        QCOMPARE(Alert::openAlerts().size(), 0);
        QVERIFY(m_stage->app->autoRotateEnabled);
    }

    // The login page's own buttons by keys, from the sheet's Cancel and back; Escape cancels the login.
    void pageByKeys_data() { logintest::addKeyWalkRows(); }
    // startKeyWalkRow may report that the row ran elsewhere, in which case there is nothing left
    // to do here. Otherwise the loaded page is walked by keys over its allow and cancel elements
    // plus the sheet's Cancel, and an empty error string means the walk passed.
    void pageByKeys()
    {
        const logintest::KeyWalkRow row = logintest::startKeyWalkRow(*m_stage);
        if (row.ranElsewhere)
            return;
        QzoneLoginDialog *dialog = loadedLoginPage();
        QVERIFY(dialog);
        const QString error = logintest::walkPageByKeys(dialog->mWebView, {"allow", "cancel"},
                                                        platform::L("Cancel"), row.heard.get());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY(!loginDialog());
        QVERIFY(Alert::openAlerts().isEmpty()); // a cancelled login says nothing
        QVERIFY(nothingStored());
    }

    // A screen reader is told where the page's buttons are drawn once the sheets have slid in, in the window
    // at full size and shrunk.
    void pageReportedWhereDrawn_data() { logintest::addWindowSizeRows(); }
    // Animations stay on for the length of the test through the returned guard. After the stage
    // shrinks, the web view must be a separate window exactly when shrink is below 1. Each
    // expected button is given by element id, accessible name and role.
    void pageReportedWhereDrawn()
    {
        QFETCH(double, shrink);
        const auto animations = mirvotest::animationsOn();
        m_stage->shrink(shrink);
        QzoneLoginDialog *dialog = loadedLoginPage();
        QVERIFY(dialog);
        QCOMPARE(dialog->mWebView->webView()->isWindow(), shrink < 1);
        const QString error =
            logintest::reportedWhereDrawn(dialog->mWebView, {{"allow", "Allow", QAccessible::Button},
                                                             {"cancel", "Cancel", QAccessible::Button}});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The share screen closing under the login page takes the page and its login with it.
    void loginEndsWithItsScreen()
    {
        // The redirect is built while the login is still open. The share sheet is then dismissed
        // with no animation.
        QPointer<ShareGifViewController> share = openShare();
        QVERIFY(share);
        click(share->shareTableView->cellWidget(0, 4));
        QTRY_VERIFY(loginDialog());
        QPointer<QzoneLoginDialog> dialog = loginDialog();
        const QUrl redirect = pageRedirect(m_peer, true);
        share->containingSheet()->dismiss(false);
        QTRY_VERIFY(!share);
        // The dialog must be deleted or at least hidden. If it still exists, a late redirect is
        // fed to it, and after 500 ms the peer must have no /oauth2.0/me request, with no alert
        // and no stored login.
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        if (dialog)
            dialog->redirectReached(redirect); // a late redirect starts nothing
        QTest::qWait(500);
        QVERIFY(m_peer.requests("/oauth2.0/me").isEmpty());
        QVERIFY(Alert::openAlerts().isEmpty());
        QVERIFY(nothingStored());
    }

    // Each row sets peer state, an optional scripted rule, whether the redirect grants access, and
    // the expected message. Cancelling says nothing; a refused login, a missing nickname and a
    // rejected token all give the binding message; a dropped /oauth2.0/me request gives
    // "Connection failed".
    void rowLoginFailure_data()
    {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QString>("message"); // empty: no alert
        const QString binding = QStringLiteral("Error occurred when binding your account");
        QTest::newRow("cancelled") << QJsonObject() << QJsonObject() << false << "";
        QTest::newRow("refused") << QJsonObject{{"login_error", "server_error"}} << QJsonObject() << true
                                 << binding;
        QTest::newRow("no network") << QJsonObject() << QJsonObject{{"path", "/oauth2.0/me"}, {"drop", true}}
                                    << true << "Connection failed";
        QTest::newRow("no nickname") << QJsonObject{{"user_info_ret", 1}} << QJsonObject() << true << binding;
        QTest::newRow("token rejected")
            << QJsonObject{{"user_info_ret", 100014}} << QJsonObject() << true << binding;
    }
    void rowLoginFailure()
    {
        QFETCH(QJsonObject, state);
        QFETCH(QJsonObject, rule);
        QFETCH(bool, allow);
        QFETCH(QString, message);
        // The state is always merged, but a rule is scripted only when the row has one.
        m_peer.mergeState(state);
        if (!rule.isEmpty())
            m_peer.script(rule);
        ShareGifViewController *share = openShare();
        QVERIFY(share);
        click(share->shareTableView->cellWidget(0, 4));
        QTRY_VERIFY(loginDialog());
        // The redirect the page would reach, granting or refusing access as the row says.
        loginDialog()->redirectReached(pageRedirect(m_peer, allow));
        if (message.isEmpty()) {
            QTest::qWait(500);
            QVERIFY(Alert::openAlerts().isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 15000);
            QCOMPARE(onlyAlert()->title(), QStringLiteral("Error"));
            QCOMPARE(onlyAlert()->message(), message);
            QCOMPARE(onlyAlert()->buttonTitles(), QStringList{"OK"});
        }
        QTest::qWait(1200); // past the delay after a login: nothing opens
        QVERIFY(!topCompose());
        // After any failure the row still reads "Not Connected".
        QCOMPARE(row(share->shareTableView, 0, 4).second, QStringLiteral("Not Connected"));
    }

    // The message column only matters for the deadline rows. A stalled open-id step ends with
    // "Connection failed", while a stalled user-info step ends with the binding message.
    void stepThatNeverAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cancel");     // else the deadline ends it
        QTest::addColumn<QString>("message"); // the deadline's
        const QString binding = QStringLiteral("Error occurred when binding your account");
        QTest::newRow("open id, Cancel") << "/oauth2.0/me" << true << "";
        QTest::newRow("open id, deadline") << "/oauth2.0/me" << false << "Connection failed";
        QTest::newRow("user info, Cancel") << "/user/get_user_info" << true << "";
        QTest::newRow("user info, deadline") << "/user/get_user_info" << false << binding;
    }
    // The sheet stays, busy, while a step of the login waits, and the window answers; Cancel ends the login
    // at once with nothing stored, the deadline with a message.
    void stepThatNeverAnswers()
    {
        QFETCH(QString, path);
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        // Shortens the login step deadline for this test; the 3500 ms wait after Cancel below is
        // meant to outlast it.
        logintest::ShortStepDeadline deadline(3);
        m_peer.script(logintest::neverAnswers(path));
        ShareGifViewController *share = openShare();
        QVERIFY(share);
        click(share->shareTableView->cellWidget(0, 4));
        QTRY_VERIFY(loginDialog());
        QzoneLoginDialog *dialog = loginDialog();
        dialog->redirectReached(pageRedirect(m_peer, true));
        // Waits until the peer has received the stalled request, so the login is stuck in that
        // step.
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.requests(path).isEmpty(), 15000);
        // While the step waits, the same dialog is still up and its window still accepts input.
        QCOMPARE(loginDialog(), dialog);
        QVERIFY(logintest::windowTakesInput(dialog));
        if (cancel) {
            click(dialog->cancelBtn);
            QTRY_VERIFY_WITH_TIMEOUT(!loginDialog(), logintest::kCancelClosesMs);
            QTest::qWait(3500); // past the deadline: nothing comes back to life
            QVERIFY(Alert::openAlerts().isEmpty());
            QVERIFY(nothingStored());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 10000);
            QCOMPARE(onlyAlert()->message(), message);
            QVERIFY(!loginDialog());
        }
        // In both endings nothing is connected, no compose opens within 1.2 s, and the row reads
        // "Not Connected".
        QVERIFY(!ZOQzone().isConnected());
        QTest::qWait(1200);
        QVERIFY(!topCompose());
        QCOMPARE(row(share->shareTableView, 0, 4).second, QStringLiteral("Not Connected"));
    }

    // With the application id emptied before the row is tapped, the alert names qzone/appId, no
    // login dialog opens, and the peer receives no request of any kind.
    void withoutApplicationIdTheRowSaysSo()
    {
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig("qzone/appId", "");
        ShareGifViewController *share = openShare();
        QVERIFY(share);
        click(share->shareTableView->cellWidget(0, 4));
        Alert *alert = onlyAlert();
        // Runs before the checks so it still runs when a check below fails.
        useQzonePeer(m_peer);
        QVERIFY(alert);
        QVERIFY2(alert->message().contains("qzone/appId"), qPrintable(alert->message()));
        QVERIFY(!loginDialog());
        QVERIFY(m_peer.requests().isEmpty());
    }

    // A login is stored first, then settings is presented as a page sheet over the share screen,
    // where its Qzone row shows the nickname.
    void disconnectInSettings()
    {
        QCOMPARE(logIn(m_peer), ZOQzone::kSuccess);
        ShareGifViewController *share = openShare();
        QVERIFY(share);
        auto *settings = new SettingsViewController;
        share->navigationController()->presentModalViewController(
            new platform::NavigationController(settings), platform::SheetStyle::PageSheet, true);
        QCOMPARE(row(settings->settingsTableView, 0, 4).second, kNickname);
        click(settings->settingsTableView->cellWidget(0, 4));
        QTRY_VERIFY(platform::ActionSheet::last());
        // The stored login is gone right after the click, with no wait, and both the settings
        // table and the share table read "Not Connected".
        platform::ActionSheet::last()->clickButton(0); // "Disconnect"
        QVERIFY(nothingStored());
        QCOMPARE(row(settings->settingsTableView, 0, 4).second, QStringLiteral("Not Connected"));
        QCOMPARE(row(share->shareTableView, 0, 4).second, QStringLiteral("Not Connected"));
    }

    // The whole road: the share screen's Qzone row, the real login page, the stored login seen everywhere,
    // the compose screen a second later, and the upload the peer checks.
    void shareRowLoginThenPost()
    {
        // Screens made before the login.
        auto *earlier = new ShareGifViewController(m_stage->window);
        // These two screens are built before the login and kept hidden, to show that the login
        // later reaches screens that already existed.
        auto *settings = new SettingsViewController(m_stage->window);
        earlier->hide();
        settings->hide();
        QCOMPARE(row(earlier->shareTableView, 0, 4).second, QStringLiteral("Not Connected"));

        ShareGifViewController *share = openShare();
        QVERIFY(share);
        QCOMPARE(row(share->shareTableView, 0, 4).second, QStringLiteral("Not Connected"));
        click(share->shareTableView->cellWidget(0, 4));
        QTRY_VERIFY(loginDialog());
        platform::WebPageView *page = loginDialog()->mWebView;
        QSignalSpy loaded(page, &platform::WebPageView::loadFinished);
        QVERIFY(loaded.wait(mirvotest::kFirstWebPageMs));
        // The first argument of loadFinished is true, so the page loaded successfully.
        QCOMPARE(loaded.first().first().toBool(), true);
        QTest::qWait(300); // the page paints
        shoot("qzone-login.png");
        // The pause before the compose screen starts with the login, which is after this click.
        QElapsedTimer sinceLogin;
        sinceLogin.start();
        // Presses the page's allow element through JavaScript, the way a user's click would.
        page->webView()->page()->runJavaScript("document.getElementById('allow').click()");

        QTRY_COMPARE_WITH_TIMEOUT(row(share->shareTableView, 0, 4).second, kNickname, 15000);
        // The stored token, open id, nickname and expiry must all be present, and the hidden
        // screens made earlier must show the nickname.
        QVERIFY(storedToken().startsWith("QZTOKEN"));
        const auto &defaults = platform::UserDefaults::standard();
        QCOMPARE(defaults.value(ZOQzone::kOpenID).toString(), kOpenId);
        QCOMPARE(defaults.value(ZOQzone::kUserName).toString(), kNickname);
        QVERIFY(defaults.contains(ZOQzone::kExpirationDate));
        QCOMPARE(row(earlier->shareTableView, 0, 4).second, kNickname);
        QCOMPARE(row(settings->settingsTableView, 0, 4).second, kNickname);
        QVERIFY(!loginDialog());

        QTRY_VERIFY_WITH_TIMEOUT(topCompose(), 5000);
        // Compose must open at least 900 ms after the allow click; the timer was started just
        // before that click.
        QVERIFY2(sinceLogin.elapsed() >= 900, qPrintable(QString::number(sinceLogin.elapsed())));
        ZOQzoneShareViewController *compose = topCompose();
        // Surrounded by spaces; the description checked below is the same text trimmed.
        compose->mTextView->setText(QStringLiteral("  看我的 GIF #MirvoGIF# "));
        const QStringList eventsBefore = loggedEvents();
        click(compose->mSendBtn);
        QTRY_VERIFY_WITH_TIMEOUT(onlyAlert(), 15000);
        QCOMPARE(onlyAlert()->message(), QStringLiteral("Share GIF successfully!"));
        const QJsonObject photo = m_peer.state()["photos"][0].toObject();
        QCOMPARE(photo["photodesc"].toString(), QStringLiteral("看我的 GIF #MirvoGIF#"));
        QCOMPARE(photo["title"].toString(), QStringLiteral("MirvoGIF"));
        // The base64 picture the peer received decodes to exactly the GIF that was shared.
        QCOMPARE(QByteArray::fromBase64(photo["picture_base64"].toString().toLatin1()), mirvotest::tinyGif());
        QVERIFY(m_peer.lastRequest("/photo/upload_pic")["fields_ok"].toBool());
        QCOMPARE(loggedEvents().mid(eventsBefore.size()),
                 (QStringList{"MirvoGIF_HD Sent Total", "MirvoGIF_HD Sent to Qzone"}));
        // After success the draft is cleared, compose closes, and the share screen's navigation
        // controller is the top sheet again.
        QVERIFY(!ComposeDraft::read());
        QTRY_VERIFY(!topCompose());
        QCOMPARE(Sheet::topSheet()->content(),
                 static_cast<platform::ViewController *>(share->navigationController()));
    }
};

// The .moc include right after this supplies the meta-object code for the Q_OBJECT class defined
// in this .cpp.
MIRVO_TEST_MAIN(TestQzoneShare)
#include "tst_qzoneshare.moc"
