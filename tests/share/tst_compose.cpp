/*
 * Tests ComposeWeiboVC, the Sina Weibo compose sheet, against a peer process playing the Sina
 * Weibo API. The cases cover the initial text and caret, the character counter and send caption,
 * topic, emoticon and mention insertions, and the autosaved draft kept per login. They also cover
 * discard, the emoticon keyboard, the image preview, autorotation, and posting with retries,
 * refusals, time-outs and failure alerts. initTestCase builds the main window and a root
 * controller once; init resets home and the peer and installs a default account with the peer's
 * credentials. Each case opens the screen through open(), as the share screen does, and cleanup
 * closes alerts and sheets, then waits for m_compose to become null when the screen is deleted.
 */
#include "support/FileSizeLimit.h"
#include "support/LoggedEvents.h"
#include "support/PeerProcess.h"
#include "support/TestEnv.h"

#include "app/Accounts.h"
#include "app/AppDelegate.h"
#include "app/ThemeFont.h"
#include "networks/sina-weibo/ComposeWeiboVC.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/NetworkConfig.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "share/compose/ComposeDraft.h"
#include "share/compose/EmotionInputView.h"
#include "share/compose/EmotionMaskView.h"
#include "share/compose/GIFBroswerVC.h"
#include "share/mentions/AtListTableVC.h"
#include "share/mentions/AtListVC.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

using mirvotest::PeerProcess;
using platform::Alert;

namespace {
// This is the alert message expected when every attempt gets an error answer.
const QString kParseError = QStringLiteral("Error occurred when parsing data");

// The Sina Weibo screen with a short time-out, for the time-out case.
class QuickTimeOutCompose : public ComposeWeiboVC {
protected:
    // Cuts the request time-out to 0.5 s, so a peer answer scripted as "slow:2" arrives after the
    // client has given up.
    std::unique_ptr<platform::HttpRequest> makeRequest(const QString &text) override
    {
        auto request = ComposeWeiboVC::makeRequest(text);
        request->setTimeOutSeconds(0.5);
        return request;
    }
};

using mirvotest::loggedEvents;

// Both helpers read the open alerts' messages or titles in order; value(0) in tests is the first,
// or an empty string if none is open.
QStringList alertMessages()
{
    QCoreApplication::sendPostedEvents(); // alerts are queued with the other overlays
    QStringList out;
    for (Alert *a : Alert::openAlerts())
        out << a->message();
    return out;
}

QStringList alertTitles()
{
    QCoreApplication::sendPostedEvents();
    QStringList out;
    for (Alert *a : Alert::openAlerts())
        out << a->title();
    return out;
}

// Typed text as one key press (QTest::keyClicks takes ASCII only).
void type(QWidget *w, const QString &text)
{
    // Key code 0 with text delivers any Unicode string as a single key press; for example, 140 CJK
    // characters arrive in one event.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

// Button 0 is Cancel on the discard question and the only button on plain messages.
void closeAlerts()
{
    for (Alert *a : Alert::openAlerts())
        a->clickButton(0);
}
} // namespace

class TestCompose : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"sina_weibo_peer.py"};
    AppDelegate m_app;
    platform::ViewController *m_root = nullptr;
    // A QPointer becomes null when the screen is deleted, which is how tests see that it was
    // dismissed.
    QPointer<ComposeWeiboVC> m_compose;

    // As the share screen opens it: a navigation controller in a form sheet, the GIF handed over first.
    ComposeWeiboVC *open(ComposeWeiboVC *compose = nullptr, const QByteArray &gif = mirvotest::tinyGif())
    {
        // The GIF is handed over before the navigation controller is built, as the share screen
        // does.
        m_compose = compose ? compose : new ComposeWeiboVC;
        m_compose->setGifData(gif);
        auto *nav = new platform::NavigationController(m_compose);
        // The screen is shown as an animated form sheet at the fixed sheet frame.
        m_root->presentModalViewController(nav, platform::SheetStyle::FormSheet, true)
            ->setContainerFrame(platform::Sheet::kSheetFrame);
        // qWaitFor gives up after its default 5 seconds, and open then returns nullptr, which
        // every test checks with QVERIFY.
        if (!QTest::qWaitFor([&] { return m_compose && m_compose->isAppeared(); }))
            return nullptr;
        return m_compose;
    }
    int uploads() const { return int(m_peer.requests("/statuses/upload.json").size()); }
    QJsonArray statuses() const { return m_peer.state()["statuses"].toArray(); }
    // The peer uses the list for successive upload replies, one per attempt. For example, three
    // "error_code" answers followed by success make four attempts (see replies).
    void setAnswers(const QStringList &answers)
    {
        m_peer.mergeState({{"upload_answers", QJsonArray::fromStringList(answers)}});
    }
    void clickCell(EmotionInputView *kb, int cell)
    {
        // Works out the cell's point on a grid of 12 columns of 45 px, aimed 22 px into the cell.
        // For example, cell 13 is at (1·45+22, 1·45+22) = (67, 67).
        const QPoint p(cell % 12 * 45 + 22, cell / 12 * 45 + 22);
        QTest::mousePress(kb->maskView(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(kb->maskView(), Qt::LeftButton, {}, p);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        // Points the Sina Weibo configuration at the peer; init does it again after each reset.
        m_peer.useAsSinaWeibo();
        m_app.loadTheme();
        m_app.loadEmotions();
        m_app.mMainWin = new QWidget;
        m_app.mMainWin->resize(platform::Window::kWidth, platform::Window::kHeight);
        // The main window must be registered before any sheet is presented.
        platform::Window::setMain(m_app.mMainWin);
        m_root = new platform::ViewController(m_app.mMainWin);
        m_root->setGeometry(m_app.mMainWin->rect());
        m_app.mMainWin->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_app.mMainWin));
    }
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        m_peer.useAsSinaWeibo();
        m_peer.reset();
        m_app.mDefaultAccount = std::make_unique<Accounts>();
        // The account takes the peer's login and token pair so the peer can check the OAuth
        // signature; the login also names the draft file.
        m_app.mDefaultAccount->mLoginID = PeerProcess::kSinaLogin;
        m_app.mDefaultAccount->mAccessToken = PeerProcess::kSinaToken;
        m_app.mDefaultAccount->mAccessTokenSecret = PeerProcess::kSinaTokenSecret;
        QImage thumb(240, 240, QImage::Format_RGB32);
        thumb.fill(QColor(40, 120, 200));
        m_app.mOrgSelectedImage = thumb;
        m_app.autoRotateEnabled = true;
        // The shared insert location starts at 0 so tests can see compose actions move it.
        m_app.mTextviewInsertLocation = 0;
    }
    void cleanup()
    {
        // Queued alerts are delivered first so that closeAlerts finds them.
        QCoreApplication::processEvents(); // queued messages
        closeAlerts();
        for (platform::Sheet *s : platform::Sheet::openSheets())
            s->dismiss(false);
        // Dismissal is asynchronous, so the test waits for the sheets to close and then for the
        // compose screen to be deleted.
        QTRY_VERIFY(platform::Sheet::openSheets().isEmpty());
        QTRY_VERIFY(!m_compose);
    }

    void opensWithTheInitialTextAndTypingGoesFirst()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QCOMPARE(c->mTextView->text(), QStringLiteral("  分享图片#MirvoGIF#"));
        // The caret starts at 0, so typed text goes in front of the default text.
        QCOMPARE(c->mTextView->selectedLocation(), 0);
        // The counter shows 140 minus AppDelegate::sinaCountWord of the text, not minus its
        // length.
        QCOMPARE(c->mTextCount->text(),
                 QString::number(140 - AppDelegate::sinaCountWord(c->mTextView->text())));
        // The size label shows the GIF size in KB with one decimal; for example, 512 bytes would
        // read "0.5KB".
        QCOMPARE(c->mSizeLabel->text(), QString::asprintf("%.1fKB", mirvotest::tinyGif().size() / 1024.0));
        QTRY_COMPARE(c->mImageBackView->geometry(), QRect(15, 208, 44, 34));
        // Opening writes no draft; only the user's typing does, as the next checks show.
        QVERIFY(!QFile::exists(ComposeDraft::path()));

        QTest::keyClicks(c->mTextView, "abc");
        QCOMPARE(c->mTextView->text(), QStringLiteral("abc  分享图片#MirvoGIF#"));
        QCOMPARE(m_app.mTextviewInsertLocation, 3);
        QCOMPARE(ComposeDraft::read().value_or(QString()), c->mTextView->text());
        // The draft file name ends with the login followed by "_autosave".
        QVERIFY(ComposeDraft::path().endsWith(PeerProcess::kSinaLogin + "_autosave"));
    }

    void counterColoursAndTheSendCaption()
    {
        // Empty initial text leaves the send caption dimmed at 0.3 alpha.
        ComposeWeiboVC *c = open(new ComposeWeiboVC(QString()));
        QVERIFY(c);
        auto colour = [&] { return c->mTextCount->palette().color(QPalette::WindowText); };
        auto sendAlpha = [&] {
            return qRound(c->mSendLabel->palette().color(QPalette::WindowText).alphaF() * 100) / 100.0;
        };
        QCOMPARE(sendAlpha(), 0.3);
        // 140 CJK characters use the whole allowance, so the counter reads 0 and send becomes
        // fully opaque.
        type(c->mTextView, QString(140, QChar(0x4E2D)));
        QCOMPARE(c->mTextCount->text(), QStringLiteral("0"));
        QCOMPARE(colour(), m_app.mThemeFont->Compose_140Num_color);
        QCOMPARE(sendAlpha(), 1.0);
        // One more character puts the counter at -1 and switches it to the warning colour.
        QTest::keyClicks(c->mTextView, QStringLiteral("x"));
        QCOMPARE(c->mTextCount->text(), QStringLiteral("-1"));
        QCOMPARE(colour(), m_app.mThemeFont->Compose_140Num_Warning_color);
        // Over the limit, the text cannot be focused again.
        c->mTextView->clearFocus();
        QVERIFY(!c->mTextView->becomeFirstResponder());
    }

    void counterFollowsEveryInsertion_data()
    {
        QTest::addColumn<QString>("insertion");
        QTest::newRow("topic") << "#";
        QTest::newRow("picture emoticon") << "picture";
        QTest::newRow("text emoticon") << "text";
        QTest::newRow("mention") << "@";
    }
    void counterFollowsEveryInsertion()
    {
        QFETCH(QString, insertion);
        ComposeWeiboVC *c = open(new ComposeWeiboVC(QString()));
        QVERIFY(c);
        auto sendAlpha = [&] {
            return qRound(c->mSendLabel->palette().color(QPalette::WindowText).alphaF() * 100) / 100.0;
        };
        // Every insertion path below must leave text behind, update the counter and enable the
        // send caption.
        QCOMPARE(c->mTextCount->text(), QStringLiteral("140"));
        QCOMPARE(sendAlpha(), 0.3);
        if (insertion == "#") {
            QTest::mouseClick(c->mButton3, Qt::LeftButton);
        } else if (insertion == "@") {
            QTest::mouseClick(c->mButton4, Qt::LeftButton);
            auto *picker = qobject_cast<AtListVC *>(c->presentedSheet()->content());
            QVERIFY(picker);
            // The mention is inserted through the picker's table, as picking a user there would
            // do.
            picker->mTableVC()->insertAtUser(QStringLiteral("someone"));
        } else {
            QTest::mouseClick(c->mButton5, Qt::LeftButton);
            if (insertion == "text") {
                QTest::mouseClick(c->mEmotionView->textTab(), Qt::LeftButton);
                QTest::mouseClick(c->mEmotionView->textButtons().at(0), Qt::LeftButton);
            } else {
                clickCell(c->mEmotionView, 0);
            }
        }
        const QString text = c->mTextView->text();
        QVERIFY(!text.isEmpty());
        QCOMPARE(c->mTextCount->text(), QString::number(140 - AppDelegate::sinaCountWord(text)));
        QCOMPARE(sendAlpha(), 1.0);
    }

    void keyboardPlaceShowsTheComposeBackground()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTRY_COMPARE(c->mImageBackView->geometry(), QRect(15, 208, 44, 34));
        const QColor background = m_app.mThemeFont->Background_Compose_color;
        QVERIFY(background.isValid() && background != QColor(Qt::white));
        // These three points are in the area below the text page, where no keyboard is shown.
        const QList<QPoint> below{{2, 252}, {270, 430}, {537, 617}};
        QImage shot = c->grab().toImage();
        for (const QPoint &p : below)
            QCOMPARE(shot.pixelColor(p), background);
        QVERIFY(shot.pixelColor(270, 120) != background); // the page for the text

        QTest::mouseClick(c->mButton5, Qt::LeftButton);
        shot = c->grab().toImage();
        // Once the emoticon keyboard is open it covers that area.
        QVERIFY(shot.pixelColor(270, 430) != background); // under the emoticon keyboard
    }

    void draftRestoredAndNotRewrittenWhenEmptied()
    {
        // A draft already on disk replaces the default text when the screen opens.
        QVERIFY(ComposeDraft::write(QStringLiteral("written by another screen")));
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QCOMPARE(c->mTextView->text(), QStringLiteral("written by another screen"));
        c->mTextView->selectAll();
        QTest::keyClick(c->mTextView, Qt::Key_Delete);
        QCOMPARE(c->mTextView->text(), QString());
        // An empty text dims the send caption again, and the draft on disk keeps its last
        // non-empty text.
        QCOMPARE(qRound(c->mSendLabel->palette().color(QPalette::WindowText).alphaF() * 100), 30);
        QCOMPARE(ComposeDraft::read().value_or(QString()), QStringLiteral("written by another screen"));
    }

    // A disk that fills up keeps the last saved draft; the user is told once, not at every keystroke, and
    // again only after a save has worked in between.
    void draftThatCannotBeSavedIsToldOnce()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::keyClicks(c->mTextView, "saved");
        // The raw bytes of the saved draft are kept to check later that a failed save leaves them
        // untouched.
        const QByteArray saved = [] {
            QFile f(ComposeDraft::path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!saved.isEmpty());
        {
            // While the 16-byte file size limit holds, draft writes fail; two keystrokes must
            // raise only one alert.
            const mirvotest::FileSizeLimit full(16);
            type(c->mTextView, QStringLiteral("x"));
            type(c->mTextView, QStringLiteral("y"));
        }
        QCOMPARE(alertTitles(), QStringList{QStringLiteral("The draft could not be saved.")});
        QVERIFY(!Alert::openAlerts().first()->message().isEmpty());
        QFile f(ComposeDraft::path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), saved);
        closeAlerts();

        // A save that works re-arms the warning, so the next failure raises a new alert.
        type(c->mTextView, QStringLiteral("z"));
        QCOMPARE(alertTitles(), QStringList());
        QCOMPARE(ComposeDraft::read().value_or(QString()), c->mTextView->text());
        {
            const mirvotest::FileSizeLimit full(16);
            type(c->mTextView, QStringLiteral("w"));
        }
        QCOMPARE(alertTitles().size(), 1);
    }

    void unreadableDraftIsIgnored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("garbage") << QByteArray("not a draft at all");
        QTest::newRow("empty file") << QByteArray();
        // The truncated sample is a real draft with its last 9 bytes cut.
        QByteArray truncated;
        {
            ComposeDraft::write(QStringLiteral("a draft that will be cut short"));
            QFile f(ComposeDraft::path());
            f.open(QIODevice::ReadOnly);
            truncated = f.readAll();
            truncated.chop(9);
        }
        QTest::newRow("truncated") << truncated;
        QByteArray number;
        {
            // The stream holds two 32-bit words followed by a QVariant holding an int instead of a
            // string, written in the Qt 6.4 stream format.
            QDataStream out(&number, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_6_4);
            out << quint32(0x4d474446) << quint32(1) << QVariant(42);
        }
        QTest::newRow("not a string") << number;
    }
    void unreadableDraftIsIgnored()
    {
        QFETCH(QByteArray, bytes);
        QFile f(ComposeDraft::path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        // An unreadable draft leaves the default text in place.
        QCOMPARE(c->mTextView->text(), ComposeWeiboVC::defaultText());
    }

    void discardAsksThenDeletesTheDraft()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::keyClicks(c->mTextView, "x");
        QVERIFY(QFile::exists(ComposeDraft::path()));
        QTest::mouseClick(c->mBackBtn, Qt::LeftButton);
        QCOMPARE(Alert::last()->title(), QStringLiteral("Are you sure to discard?"));
        // Cancel keeps both the screen and its draft.
        Alert::last()->clickButton(0); // Cancel
        QVERIFY(m_compose);
        QVERIFY(QFile::exists(ComposeDraft::path()));
        QTest::mouseClick(c->mBackBtn, Qt::LeftButton);
        // Yes closes the screen and deletes the draft.
        Alert::last()->clickButton(1); // Yes
        QTRY_VERIFY(!m_compose);
        QVERIFY(!QFile::exists(ComposeDraft::path()));
    }

    void topicAtTheCaret()
    {
        ComposeWeiboVC *c = open(new ComposeWeiboVC(QStringLiteral("abcdef")));
        QVERIFY(c);
        // With the caret at 3 in "abcdef", the topic button inserts "##" there and leaves the
        // caret between them: "abc##def" with the caret at 4.
        c->mTextView->setSelectedLocation(3);
        QTest::mouseClick(c->mButton3, Qt::LeftButton);
        QCOMPARE(c->mTextView->text(), QStringLiteral("abc##def"));
        QCOMPARE(c->mTextView->selectedLocation(), 4);
        // Text inserted by the program writes no draft; only typing does.
        QVERIFY(!QFile::exists(ComposeDraft::path())); // a program's change writes no draft
    }

    void emoticonButtonTogglesTheKeyboard()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        c->mTextView->setSelectedLocation(5);
        QTest::mouseClick(c->mButton5, Qt::LeftButton);
        QVERIFY(c->mEmotionView->isVisible());
        // Opening the emoticon keyboard copies the caret to the delegate's insert location, and
        // closing it leaves the location unchanged.
        QCOMPARE(m_app.mTextviewInsertLocation, 5);
        QTest::mouseClick(c->mButton5, Qt::LeftButton);
        QVERIFY(c->mEmotionView->isHidden());
        QCOMPARE(m_app.mTextviewInsertLocation, 5);
    }

    void atOpensTheMentionPickerOnTheComposeText()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        c->mTextView->setSelectedLocation(4);
        // The preset 2 must be overwritten by the caret position 4 when the picker opens.
        m_app.mTextviewInsertLocation = 2;
        QTest::mouseClick(c->mButton4, Qt::LeftButton);
        QCOMPARE(m_app.mTextviewInsertLocation, 4);
        platform::Sheet *sheet = c->presentedSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->style(), platform::SheetStyle::PageSheet);
        QCOMPARE(sheet->containerFrame(), platform::Sheet::kSheetFrame);
        auto *picker = qobject_cast<AtListVC *>(sheet->content());
        QVERIFY(picker);
        // The picker inserts into this screen's text view.
        QCOMPARE(picker->mTableVC()->mComposeTextView(), c->mTextView);
    }

    void autorotationFollowsTheDelegate()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        using O = ComposeSuperVC::Orientation;
        // Portrait upside down is allowed and landscape is refused; with the delegate's flag off,
        // even portrait is refused.
        QVERIFY(c->shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown));
        QVERIFY(!c->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
        m_app.autoRotateEnabled = false;
        QVERIFY(!c->shouldAutorotateToInterfaceOrientation(O::Portrait));
    }

    void viewImageWritesTheCopyAndOpensThePreview()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::mouseClick(c->mPotoBtn, Qt::LeftButton);
        QCOMPARE(Alert::last()->buttonTitles().first(), QStringLiteral("View Image"));
        Alert::last()->clickButton(0);
        // View Image writes the GIF to home/tmp/tmp.gif before the preview opens, and the copy
        // stays after the preview closes.
        const QString copy = platform::Paths::home() + "/tmp/tmp.gif";
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), mirvotest::tinyGif());
        QTRY_VERIFY(m_app.mMainWin->findChild<GIFBroswerVC *>());
        auto *page = m_app.mMainWin->findChild<GIFBroswerVC *>();
        QVERIFY(page->movie()->isValid());
        QTest::mouseClick(page->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!m_app.mMainWin->findChild<GIFBroswerVC *>());
        // Closing the preview leaves the compose screen open.
        QVERIFY(m_compose);
        QVERIFY(QFile::exists(copy));
    }

    // Typing, "#", an emoji and a text emoticon, then Send: one signed multipart post.
    void sendPostsTheTextWithCodesAndTheGif()
    {
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::keyClicks(c->mTextView, "hi");
        // After "hi" the caret is at 2, and the topic button makes "hi##" with the caret at 3,
        // between the marks.
        QTest::mouseClick(c->mButton3, Qt::LeftButton); // hi##
        QCOMPARE(c->mTextView->selectedLocation(), 3);
        QTest::keyClicks(c->mTextView, "gif"); // hi#gif|#
        QTest::mouseClick(c->mButton5, Qt::LeftButton);
        // The emoticon's index in the keyboard layout is the grid cell that clickCell turns into a
        // point.
        const int star = int(c->mEmotionView->laidOutCodes().indexOf("[星星]"));
        QVERIFY(star >= 0);
        clickCell(c->mEmotionView, star);
        QTest::mouseClick(c->mEmotionView->textTab(), Qt::LeftButton);
        QTest::mouseClick(c->mEmotionView->textButtons().at(0), Qt::LeftButton);
        const QString smiley = c->mEmotionView->textEmoticons().at(0);
        // The text view shows the emoji character, while the posted text carries the "[星星]" code
        // in its place (see expected below).
        const QString shown = "hi#gif" + QString(QChar(0x2B50)) + smiley + "#  分享图片#MirvoGIF#";
        QCOMPARE(c->mTextView->text(), shown);
        QTest::keyClicks(c->mTextView, "!");
        const int count = AppDelegate::sinaCountWord(c->mTextView->text());
        QCOMPARE(c->mTextCount->text(), QString::number(140 - count));

        const QString sent = c->mTextView->text();
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        // While posting, the screen reports it is sending and the delegate's autorotation is off;
        // it is back on by the end.
        QVERIFY(c->isSending());
        QVERIFY(!m_app.autoRotateEnabled);
        QTRY_VERIFY(!m_compose);
        QCOMPARE(uploads(), 1);
        const QJsonObject req = m_peer.lastRequest("/statuses/upload.json");
        QVERIFY(req["oauth"]["valid"].toBool());
        QVERIFY(req["headers"]["content-type"].toString().startsWith("multipart/form-data"));
        QJsonObject pic;
        for (const QJsonValue &p : req["parts"].toArray())
            if (p["name"] == "pic")
                pic = p.toObject();
        QCOMPARE(pic["filename"].toString(), QStringLiteral("mirvogif.gif"));
        QCOMPARE(pic["content_type"].toString(), QStringLiteral("image/gif"));
        QCOMPARE(QByteArray::fromBase64(pic["data_base64"].toString().toLatin1()), mirvotest::tinyGif());
        QString expected = sent;
        expected.replace(QChar(0x2B50), QStringLiteral("[星星]"));
        // The peer receives the text trimmed, and its status field is the delegate's URL encoding
        // of that text.
        QCOMPARE(statuses().at(0)["text"].toString(), expected.trimmed());
        QCOMPARE(statuses().at(0)["status"].toString(), AppDelegate::urlEncode(expected.trimmed()));

        QCOMPARE(alertMessages(), QStringList{"Share GIF successfully!"});
        // A successful post logs two events and deletes the draft.
        QCOMPARE(loggedEvents(), (QStringList{"MirvoGIF_HD Sent Total", "MirvoGIF_HD Sent to Sina"}));
        QVERIFY(!QFile::exists(ComposeDraft::path()));
        QVERIFY(m_app.autoRotateEnabled);
    }

    void emptiedTextSendsTheStandInText()
    {
        // Text that is only spaces and a newline is posted as "Sharing Gif".
        ComposeWeiboVC *c = open(new ComposeWeiboVC(QStringLiteral("  \n ")));
        QVERIFY(c);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY(!m_compose);
        QCOMPARE(statuses().at(0)["text"].toString(), QStringLiteral("Sharing Gif"));
    }

    void sendRefusedBeforePosting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("gif");
        QTest::addColumn<QString>("message");
        // Both rows are refused before any upload: text over 140 units, and an empty GIF.
        QTest::newRow("over 140 units") << QString(141, QChar(0x4E2D)) << mirvotest::tinyGif()
                                        << "Weibo text must be no more than 140 characters";
        QTest::newRow("broken GIF") << "text" << QByteArray() << "Your GIF Image is broken.Please try again.";
    }
    void sendRefusedBeforePosting()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, gif);
        ComposeWeiboVC *c = open(new ComposeWeiboVC(text), gif);
        QVERIFY(c);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QFETCH(QString, message);
        QTRY_COMPARE(alertMessages().value(0), message); // the delegate's messages are queued
        QVERIFY(!c->isSending());
        // A refused send never turns autorotation off.
        QVERIFY(m_app.autoRotateEnabled);
        QCOMPARE(uploads(), 0);
    }

    void replies_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("alert");
        // Every failing row ends after four attempts except "not_json", which stops at once; a
        // success ends the attempts early. For example, "bad_gateway" followed by success gives
        // two.
        const QStringList four{"error_code", "error_code", "error_code", "error_code"};
        QTest::newRow("error_code four times") << four << 4 << false << kParseError;
        QTest::newRow("error_code three times, then success")
            << four.mid(1) << 4 << true << "Share GIF successfully!";
        QTest::newRow("not JSON: at once, may have been published")
            << QStringList{"not_json"} << 1 << false
            << "The post may have been published. Please check before sending it again.";
        QTest::newRow("502 with an error object")
            << QStringList{"bad_gateway", "bad_gateway", "bad_gateway", "bad_gateway"} << 4 << false
            << kParseError;
        QTest::newRow("502, then success")
            << QStringList{"bad_gateway"} << 2 << true << "Share GIF successfully!";
    }
    void replies()
    {
        QFETCH(QStringList, answers);
        QFETCH(bool, posted);
        setAnswers(answers);
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::keyClicks(c->mTextView, "x");
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        // The test waits until the screen has gone, after a post, or has stopped sending, after a
        // failure.
        QTRY_VERIFY(!m_compose || !m_compose->isSending());
        QTEST(uploads(), "attempts");
        QTEST(alertMessages().value(0), "alert");
        QCOMPARE(statuses().size(), posted ? 1 : 0);
        QCOMPARE(loggedEvents().size(), posted ? 2 : 0);
        // The draft survives unless the post went out.
        QCOMPARE(QFile::exists(ComposeDraft::path()), !posted);
        QCOMPARE(bool(m_compose), !posted);
        QVERIFY(m_app.autoRotateEnabled);
        if (m_compose)
            QCOMPARE(m_compose->sendErrorCount(), 0);
    }

    void aLaterSendMakesFourAttemptsAgain()
    {
        // Eight error answers cover two sends of four attempts each, which shows the count starts
        // again with each send.
        setAnswers(QStringList(8, "error_code"));
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY(!c->isSending());
        QCOMPARE(uploads(), 4);
        closeAlerts();
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY(!c->isSending());
        QCOMPARE(uploads(), 8);
        QCOMPARE(alertMessages(), QStringList{kParseError});
    }

    void sendDuringAPostDoesNothing()
    {
        // A one-second reply keeps the first post open while the second click arrives and is
        // ignored.
        setAnswers({"slow:1", "slow:1"});
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_compose, 10000);
        QCOMPARE(uploads(), 1);
    }

    void connectionFailureIsAToastAfterFourAttempts()
    {
        // Nothing listens on port 1 of this machine.
        mirvotest::TestEnv::instance().setConfig(
            platform::NetworkConfig::settingName(platform::NetworkConfig::Network::SinaWeibo, "apiBase"),
            "http://127.0.0.1:1/");
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY(!c->isSending());
        // A connection failure is reported as a toast in the delegate's error view, not as an
        // alert.
        QTRY_VERIFY(m_app.errorMsgView);
        QVERIFY(Alert::openAlerts().isEmpty());
        QCOMPARE(m_app.errorMsgView->findChild<QLabel *>("errorMsgLabel")->text(),
                 QStringLiteral("A connection failure occurred"));
        QCOMPARE(c->sendErrorCount(), 0);
        QVERIFY(m_app.autoRotateEnabled);
        QVERIFY(m_compose);
    }

    // The server may publish a post it answers too late: it is not sent again, and the user is told to check.
    void timeOutSaysThePostMayHaveGoneOut()
    {
        setAnswers({"slow:2"});
        ComposeWeiboVC *c = open(new QuickTimeOutCompose);
        QVERIFY(c);
        QTest::keyClicks(c->mTextView, "x");
        const QString text = c->mTextView->text();
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!c->isSending(), 15000);
        QTRY_COMPARE(alertMessages(),
                     QStringList{"The post may have been published. Please check before sending it again."});
        QCOMPARE(Alert::last()->title(), QStringLiteral("The request timed out"));
        // The peer publishes the post after the client has timed out, and the client does not send
        // it again.
        QTRY_COMPARE_WITH_TIMEOUT(statuses().size(), 1, 5000); // published after all
        QTest::qWait(300);
        QCOMPARE(uploads(), 1);
        QVERIFY(m_compose);
        // The text view keeps the sent text trimmed, while the draft keeps it untrimmed.
        QCOMPARE(c->mTextView->text(), text.trimmed());
        QCOMPARE(ComposeDraft::read().value_or(QString()), text);
        QCOMPARE(c->sendErrorCount(), 0);
        QVERIFY(loggedEvents().isEmpty());
        QVERIFY(m_app.autoRotateEnabled);
    }

    void discardDuringAPostCancelsIt()
    {
        setAnswers({"slow:1"});
        ComposeWeiboVC *c = open();
        QVERIFY(c);
        QTest::mouseClick(c->mSendBtn, Qt::LeftButton);
        // A request is running when Discard is pressed.
        QVERIFY(c->runningRequest());
        QTest::mouseClick(c->mBackBtn, Qt::LeftButton);
        Alert::last()->clickButton(1);
        QTRY_VERIFY(!m_compose);
        QVERIFY(m_app.autoRotateEnabled);
        QTest::qWait(1500); // past the slow reply
        // The cancelled request raises no alert and logs no event.
        QVERIFY(Alert::openAlerts().isEmpty());
        QVERIFY(loggedEvents().isEmpty());
    }
};

// The test entry point for this class; the moc include supplies its slots.
MIRVO_TEST_MAIN(TestCompose)
#include "tst_compose.moc"
