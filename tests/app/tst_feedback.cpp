/*
 * Drives AppDelegate's user feedback on a real main window. showErrorMsg sends a text to nothing,
 * a toast or an alert, and showSmallErrorMsg shows toasts one after another, each staying up
 * kToastMs. ShowActivityViewWith and HideActivityView build and remove a busy box. Requests from
 * either thread only take effect once posted events are delivered, so the tests call
 * sendPostedEvents before checking. Stacking is read from the order of the window's children. init
 * gives each test a fresh delegate and window with instant animations, and cleanup closes open
 * alerts and deletes the delegate. Tables check the static helpers sinaCountWord and urlEncode.
 */
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "app/OverlayView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Spinner.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <ctime>

using platform::Alert;

namespace {

// Runs f on a new thread and blocks until it has finished, so anything f posts is queued before
// the caller goes on.
void runOnWorker(const std::function<void()> &f)
{
    std::unique_ptr<QThread> t(QThread::create(f));
    t->start();
    t->wait();
}

OverlayView *overlay(const QPointer<QWidget> &p)
{
    // Gives null when the pointer is null or the widget is not an OverlayView.
    return qobject_cast<OverlayView *>(p.data());
}

QString labelText(QWidget *overlay, const char *name)
{
    auto *l = overlay ? overlay->findChild<QLabel *>(name) : nullptr;
    return l ? l->text() : QString("<none>");
}

int visibleOverlays(QWidget *window, const char *name)
{
    int n = 0;
    // Counts only direct children with this object name that are visible, so a hidden leftover
    // adds nothing.
    for (QWidget *w : window->findChildren<QWidget *>(name, Qt::FindDirectChildrenOnly))
        n += w->isVisible();
    return n;
}

// The milliseconds within the current second of the monotonic clock, which Qt's timers run on.
int monotonicMsOfSecond()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // tv_nsec is below one billion, so the result lies between 0 and 999.
    return int(now.tv_nsec / 1000000);
}

} // namespace

class TestFeedback : public QObject {
    Q_OBJECT
    AppDelegate *m_app = nullptr;

private slots:
    void init()
    {
        // Instant animations let overlays reach their final state without waiting; the timing
        // tests turn this off.
        platform::Animation::setInstant(true);
        m_app = new AppDelegate;
        m_app->mMainWin = new QWidget;
        m_app->mMainWin->resize(platform::Window::kWidth, platform::Window::kHeight);
        platform::Window::setMain(m_app->mMainWin);
        m_app->mMainWin->show();
    }
    void cleanup()
    {
        // Closing each open alert with its first button keeps one test's alerts out of the next
        // test's openAlerts count.
        for (Alert *a : Alert::openAlerts())
            a->clickButton(0);
        delete m_app;
        // Restores instant animation for tests that turned it off.
        platform::Animation::setInstant(true);
    }

    void showErrorMsgRouting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fromWorker");
        QTest::addColumn<QString>("outcome");
        // Each case runs twice, once on the main thread and once on a worker, with the same
        // expected outcome.
        for (bool worker : {false, true}) {
            const char *from = worker ? " (worker)" : "";
            // Timeouts and data-loading failures show nothing, a connection failure gets a toast,
            // and any other text opens an alert.
            QTest::addRow("timed out%s", from) << "The request timed out" << worker << "nothing";
            QTest::addRow("loading data%s", from)
                << "Error occurred when loading data" << worker << "nothing";
            QTest::addRow("connection failure%s", from)
                << "A connection failure occurred" << worker << "toast";
            QTest::addRow("other%s", from) << "The server said no" << worker << "alert";
        }
        // The silenced texts must match in full: a trailing full stop is enough to get an alert.
        QTest::newRow("almost the same text") << "The request timed out." << false << "alert";
    }
    void showErrorMsgRouting()
    {
        QFETCH(QString, text);
        QFETCH(bool, fromWorker);
        QFETCH(QString, outcome);
        if (fromWorker)
            runOnWorker([&] { m_app->showErrorMsg(text); });
        else
            m_app->showErrorMsg(text);
        // Delivers the queued request so the toast or alert exists before the checks.
        QCoreApplication::sendPostedEvents();

        QCOMPARE(bool(m_app->errorMsgView), outcome == "toast");
        QCOMPARE(Alert::openAlerts().size(), outcome == "alert" ? 1 : 0);
        if (outcome == "toast")
            QCOMPARE(labelText(m_app->errorMsgView, "errorMsgLabel"), text);
        if (outcome == "alert") {
            Alert *a = Alert::last();
            QCOMPARE(a->title(), QString("Error"));
            QCOMPARE(a->message(), text);
            QCOMPARE(a->buttonTitles(), QStringList({"OK"}));
            // Escape maps to the single OK button.
            QCOMPARE(a->escapeIndex(), 0);
        }
    }

    void toastTiming()
    {
        // Real animation timing is needed to see the fade in and how long the toast stays up.
        platform::Animation::setInstant(false);
        // Shown just after a whole second of the monotonic clock: a timer allowed to round its 3 s to the
        // second would fire about 0.1 s early here.
        (void)QTest::qWaitFor([] { return monotonicMsOfSecond() >= 100 && monotonicMsOfSecond() < 130; },
                              2000);
        QElapsedTimer clock;
        // The clock starts before the show, so the measured time can only be longer than the
        // toast's real time on screen.
        clock.start();
        m_app->showSmallErrorMsg("first");
        QCoreApplication::sendPostedEvents();
        QPointer<OverlayView> first = overlay(m_app->errorMsgView);
        QVERIFY(first);
        QCOMPARE(first->geometry(), QRect(304, 160, 160, 40)); // centred above the sheets
        QCOMPARE(first->box()->geometry(), QRect(0, 0, 160, 40));
        QVERIFY(first->boxOpacity() < 0.5); // fading in

        // Faded in well before it starts to fade out, however late the machine lets the test look.
        QTRY_COMPARE_WITH_TIMEOUT(first->boxOpacity(), 1.0, OverlayView::kToastMs / 2);
        QCOMPARE(first->boxScale(), 1.0);

        // The fade out starts with the box growing; it may be seen late, never early.
        QVERIFY(QTest::qWaitFor([&] { return first.isNull() || first->boxScale() > 1.0; }, 8000));
        // If the box grew before kToastMs had passed since the show, the fade out started early.
        QVERIFY2(clock.elapsed() >= OverlayView::kToastMs, qPrintable(QString::number(clock.elapsed())));
        // Once faded out, the toast is hidden or deleted, and the delegate's pointer to it is
        // cleared.
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull() || !first->isVisible(), 8000);
        QVERIFY(!m_app->errorMsgView);
    }

    // A toast asked for while one is up waits its turn, so that each is read in full; one already waiting
    // is not shown twice.
    void toastsAskedWhileOneIsUpFollowInTurn_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("apartMs");
        QTest::addColumn<QStringList>("shown");
        // In both rows the second request comes while the first toast is up, so it must wait
        // rather than replace the first.
        QTest::newRow("second 1.3 s after the first")
            << QStringList{"first", "second"} << 1300 << QStringList{"first", "second"};
        QTest::newRow("second 0.5 s after the first")
            << QStringList{"first", "second"} << 500 << QStringList{"first", "second"};
        // A text already waiting in the queue is not queued again, so four requests give three
        // toasts.
        QTest::newRow("one already waiting") << QStringList{"first", "second", "second", "third"} << 100
                                             << QStringList{"first", "second", "third"};
        // A request that repeats the text on screen is dropped as well.
        QTest::newRow("the one on screen")
            << QStringList{"first", "first", "second"} << 100 << QStringList{"first", "second"};
    }
    void toastsAskedWhileOneIsUpFollowInTurn()
    {
        QFETCH(QStringList, asked);
        QFETCH(int, apartMs);
        QFETCH(QStringList, shown);
        // Each request fires i * apartMs after the start; m_app as context drops the timer if the
        // delegate is deleted first.
        for (int i = 0; i < asked.size(); ++i)
            QTimer::singleShot(i * apartMs, m_app,
                               [this, text = asked[i]] { m_app->showSmallErrorMsg(text); });
        QStringList seen;
        for (int i = 0; i < shown.size(); ++i) {
            // Waits for the next toast in turn to appear.
            QVERIFY(QTest::qWaitFor([&] { return overlay(m_app->errorMsgView) != nullptr; }, 8000));
            QPointer<OverlayView> toast = overlay(m_app->errorMsgView);
            QElapsedTimer up;
            up.start();
            seen << labelText(toast, "errorMsgLabel");
            // With MIRVO_SHOTS set, the window is saved as a picture while the second toast is up,
            // named after the data row.
            if (const QString dir = qEnvironmentVariable("MIRVO_SHOTS"); !dir.isEmpty() && i == 1)
                m_app->mMainWin->grab().save(dir + "/toast-queued-" + QTest::currentDataTag() + ".png");
            QTRY_VERIFY_WITH_TIMEOUT(toast.isNull() || !toast->isVisible(), 8000);
            if (i > 0) // a toast shown from the queue stays its full time too
                QVERIFY2(up.elapsed() >= OverlayView::kToastMs - 100,
                         qPrintable(QString::number(up.elapsed())));
        }
        QCOMPARE(seen, shown);
        // After a short pause no further toast has appeared, so no text was shown twice.
        QTest::qWait(300);
        QVERIFY(!m_app->errorMsgView);
    }

    // The whole text shows, and the toast lies outside every sheet, so it covers none of their controls.
    void toastShowsItsWholeTextOutsideTheSheets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("connection failure") << "A connection failure occurred";
        QTest::newRow("short") << "x";
        // Three copies of a long sentence are wider than the window, so the label must wrap to
        // show all of it.
        QTest::newRow("longer than the window")
            << QString("A connection failure occurred while the post was being sent to the server ")
                   .repeated(3);
    }
    void toastShowsItsWholeTextOutsideTheSheets()
    {
        QFETCH(QString, text);
        m_app->showSmallErrorMsg(text);
        QCoreApplication::sendPostedEvents();
        auto *toast = overlay(m_app->errorMsgView);
        QVERIFY(toast);
        QVERIFY(m_app->mMainWin->rect().contains(toast->geometry()));
        // The toast must not overlap the sheet frame, so it hides none of the sheet's controls.
        QVERIFY(!toast->geometry().intersects(platform::Sheet::kSheetFrame));
        auto *label = toast->findChild<QLabel *>("errorMsgLabel");
        QFontMetrics metrics(label->font());
        // The needed size is measured with the label's own wrap setting, so a label that does not
        // wrap fails once the text is wider than it.
        const int flags = Qt::AlignCenter | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = metrics.boundingRect(label->rect(), flags, text);
        QVERIFY2(label->rect().contains(needed), qPrintable(QString("%1x%2 in %3x%4")
                                                                .arg(needed.width())
                                                                .arg(needed.height())
                                                                .arg(label->width())
                                                                .arg(label->height())));
        // The label's geometry is relative to the toast, so adding the toast's position puts it in
        // window coordinates.
        QVERIFY(toast->geometry().contains(label->geometry().translated(toast->pos())));
        if (const QString dir = qEnvironmentVariable("MIRVO_SHOTS"); !dir.isEmpty()) {
            QTest::qWait(300); // faded in
            m_app->mMainWin->grab().save(dir + "/toast-" + QTest::currentDataTag() + ".png");
        }
    }

    void overlaysStayAboveSheets()
    {
        m_app->showSmallErrorMsg("toast");
        m_app->ShowActivityViewWith("busy");
        QCoreApplication::sendPostedEvents();
        auto *presenter = new platform::ViewController(m_app->mMainWin);
        // The sheet is presented after both overlays exist, so it is the newest of them, yet the
        // overlays must still stack above it.
        presenter->presentModalViewController(new platform::ViewController, platform::SheetStyle::FormSheet,
                                              false);
        QVERIFY(platform::Sheet::topSheet());
        const QObjectList children = m_app->mMainWin->children();
        // A later sibling is painted over earlier ones, so a higher index means the overlay is
        // drawn above the sheet.
        const qsizetype sheetAt = children.indexOf(platform::Sheet::topSheet());
        QVERIFY(children.indexOf(m_app->errorMsgView.data()) > sheetAt);
        QVERIFY(children.indexOf(m_app->activityView.data()) > sheetAt);
    }

    void busyBoxRequestsTakeEffectInCallOrder_data()
    {
        QTest::addColumn<QStringList>("calls"); // "w:" from a worker thread, "m:" from the main thread
        QTest::addColumn<QString>("shown");     // the box's text, or "<none>"
        QTest::newRow("show") << QStringList{"w:show A"} << "A";
        // A show while a box is pending or up keeps the text of the first show.
        QTest::newRow("second show keeps the first text") << QStringList{"w:show A", "w:show B"} << "A";
        QTest::newRow("show then hide") << QStringList{"w:show A", "w:hide"} << "<none>";
        QTest::newRow("hide without a box") << QStringList{"w:hide"} << "<none>";
        // After a hide, a new show builds a fresh box with the new text.
        QTest::newRow("show hide show builds anew") << QStringList{"w:show A", "w:hide", "w:show B"} << "B";
        QTest::newRow("worker show, main hide") << QStringList{"w:show A", "m:hide"} << "<none>";
        // Calls mixed across threads still take effect in the order they were made.
        QTest::newRow("main show, worker hide, main show")
            << QStringList{"m:show A", "w:hide", "m:show C"} << "C";
    }
    void busyBoxRequestsTakeEffectInCallOrder()
    {
        QFETCH(QStringList, calls);
        QFETCH(QString, shown);
        for (const QString &call : calls) {
            // Drops the "w:" or "m:" prefix; mid(5) below then drops "show ".
            const QString what = call.mid(2);
            auto request = [this, what] {
                if (what == "hide")
                    m_app->HideActivityView();
                else
                    m_app->ShowActivityViewWith(what.mid(5));
            };
            if (call.startsWith("w:"))
                runOnWorker(request);
            else
                request();
        }
        QVERIFY(!m_app->activityView); // nothing happens before the main thread carries the requests out
        QCoreApplication::sendPostedEvents();
        QCOMPARE(labelText(m_app->activityView, "activityLabel"), shown);
        // Exactly one visible activity overlay, so no box from an earlier show is left behind.
        QCOMPARE(visibleOverlays(m_app->mMainWin, "activityView"), shown == "<none>" ? 0 : 1);
        if (shown == "<none>") {
            // With no box, the loading view and label pointers are cleared too.
            QVERIFY(!m_app->mLoadingView && !m_app->activityLabel);
        } else {
            QCOMPARE(m_app->activityLabel->text(), shown);
            QCOMPARE(m_app->mLoadingView->parentWidget(), m_app->activityView.data());
        }
    }

    void alertsAndToastsQueueWithTheBusyBox_data()
    {
        QTest::addColumn<QStringList>("calls");    // in call order; "w:" from a worker thread
        QTest::addColumn<QStringList>("stacking"); // bottom to top once carried out
        // Whichever thread made the requests, the one made later stacks above the earlier one.
        QTest::newRow("busy box, then alert")
            << QStringList{"w:busy", "m:alert"} << QStringList{"busy", "alert"};
        QTest::newRow("alert, then busy box")
            << QStringList{"m:alert", "w:busy"} << QStringList{"alert", "busy"};
        QTest::newRow("busy box, then toast")
            << QStringList{"w:busy", "m:toast"} << QStringList{"busy", "toast"};
        QTest::newRow("toast, then busy box")
            << QStringList{"m:toast", "m:busy"} << QStringList{"toast", "busy"};
    }
    void alertsAndToastsQueueWithTheBusyBox()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, stacking);
        for (const QString &call : calls) {
            const QString what = call.mid(2);
            auto request = [this, what] {
                if (what == "busy")
                    m_app->ShowActivityViewWith("busy");
                else if (what == "alert")
                    m_app->showErrorMsg("The server said no");
                else
                    m_app->showSmallErrorMsg("A connection failure occurred");
            };
            if (call.startsWith("w:"))
                runOnWorker(request);
            else
                request();
        }
        // None of the three kinds appears before posted events are delivered, so their stacking
        // follows the order of the requests.
        QVERIFY(Alert::openAlerts().isEmpty() && !m_app->errorMsgView && !m_app->activityView);
        QCoreApplication::sendPostedEvents();
        // Maps a stacking name to its widget; for an alert that is the most recently opened one.
        auto widgetOf = [this](const QString &name) -> QObject * {
            if (name == "busy")
                return m_app->activityView.data();
            if (name == "toast")
                return m_app->errorMsgView.data();
            return Alert::last();
        };
        QObject *lower = widgetOf(stacking.first());
        QObject *upper = widgetOf(stacking.last());
        QVERIFY(lower && upper);
        // Child order only means stacking order between siblings, so both need the same parent.
        QCOMPARE(lower->parent(), upper->parent());
        const QObjectList children = lower->parent()->children();
        QVERIFY(children.indexOf(lower) < children.indexOf(upper));
    }

    void busyBoxLayoutAndTiming()
    {
        // Real timing is needed to see the fade in.
        platform::Animation::setInstant(false);
        m_app->ShowActivityViewWith("Sending...");
        QCoreApplication::sendPostedEvents();
        OverlayView *box = overlay(m_app->activityView);
        QVERIFY(box);
        QCOMPARE(box->parentWidget(), m_app->mMainWin);
        QCOMPARE(box->geometry(), QRect(224, 312, 540, 620));
        QCOMPARE(m_app->mLoadingView->geometry(), QRect(110, 75, 100, 64));
        // The box at x 224 plus the view's 110 gives 334, and half of its 100-pixel width brings
        // the centre to 384.
        QCOMPARE(m_app->mLoadingView->mapTo(m_app->mMainWin, QPoint(0, 0)).x() + 50, 384); // centred at x 384
        QCOMPARE(m_app->activityLabel->geometry(), QRect(0, 37, 100, 21));
        auto *spinner = m_app->mLoadingView->findChild<platform::Spinner *>();
        QVERIFY(spinner && spinner->isAnimating());
        // Width 22 at x 39 puts the spinner's centre at 50, the middle of the 100-pixel loading
        // view.
        QCOMPARE(spinner->geometry(), QRect(39, 10, 22, 22));
        QVERIFY(box->boxOpacity() < 0.5); // fades in over 0.2 s
        QTRY_COMPARE_WITH_TIMEOUT(box->boxOpacity(), 1.0, 2000);
        QCOMPARE(box->boxScale(), 1.0);

        m_app->HideActivityView();
        QCoreApplication::sendPostedEvents();
        // The box goes at once, without a fade out.
        QVERIFY(!m_app->activityView); // no fade-out
        QCOMPARE(visibleOverlays(m_app->mMainWin, "activityView"), 0);
    }

    void sinaCountWord_data()
    {
        // Units count two half-width characters: a letter or space counts half, a Chinese
        // character counts one, and halves round up.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        const QString han = QString::fromUtf8("中");
        QTest::newRow("empty") << "" << 0;
        // Text made only of whitespace counts zero.
        QTest::newRow("three spaces") << "   " << 0;
        QTest::newRow("tab and space") << "\t " << 0;
        QTest::newRow("two letters") << "ab" << 1;
        QTest::newRow("three letters") << "abc" << 2;
        QTest::newRow("two Chinese") << han + han << 2;
        // Letter, space and letter make 1.5 halves' worth, which rounds up to 2.
        QTest::newRow("letter space letter") << "a b" << 2;
        QTest::newRow("Chinese space letter") << han + " a" << 2;
        QTest::newRow("line feed counts half") << "a\n" << 1;
        // One emoji, made of two UTF-16 units, counts 2.
        QTest::newRow("surrogate pair counts 2") << QString::fromUtf8("😀") << 2;
        QTest::newRow("140 Chinese") << han.repeated(140) << 140;
        QTest::newRow("280 letters") << QString(280, 'x') << 140;
        // 281 halves make 140.5, which rounds up to 141.
        QTest::newRow("281 letters") << QString(281, 'x') << 141;
    }
    void sinaCountWord()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QCOMPARE(AppDelegate::sinaCountWord(text), units);
    }

    void urlEncode_data()
    {
        // Letters, digits and -._~ stay as they are; every other byte of the UTF-8 text becomes
        // %XX in upper-case hex.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space and ampersand") << "a b&c"
                                             << "a%20b%26c";
        // The character is three UTF-8 bytes, so it becomes three escapes.
        QTest::newRow("Chinese") << QString::fromUtf8("中") << "%E4%B8%AD";
        QTest::newRow("unreserved stay") << "AZaz09-._~"
                                         << "AZaz09-._~";
        QTest::newRow("reserved all escaped") << "!*'();:@&=+$,/?%#[]"
                                              << "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D";
        QTest::newRow("empty") << ""
                               << "";
    }
    void urlEncode()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(AppDelegate::urlEncode(text), encoded);
    }
};

MIRVO_TEST_MAIN(TestFeedback)
#include "tst_feedback.moc"
