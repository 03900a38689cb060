/*
 * Exercises the UI layer inside a plain widget that is set as the main window. It covers pushing
 * and popping on a navigation stack, popping to the root, a form sheet presented over a screen,
 * and alerts with their answers, placement and text layout. A recording controller appends
 * "name:hook" to a shared list, so tests can compare the exact order of appearance hooks. init
 * makes a fresh window for each test and cleanup deletes it, together with the widgets parented to
 * it.
 */
#include "support/TestEnv.h"

#include "platform/ui/Alert.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

using namespace platform;

namespace {
// Logs each of the four appearance hooks as "name:hook". The animated flag is ignored, so instant
// and animated runs must produce the same log.
class RecordingVC : public ViewController {
public:
    RecordingVC(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    void viewWillAppear(bool) override { m_log->append(m_name + ":willAppear"); }
    void viewDidAppear(bool) override { m_log->append(m_name + ":didAppear"); }
    void viewWillDisappear(bool) override { m_log->append(m_name + ":willDisappear"); }
    void viewDidDisappear(bool) override { m_log->append(m_name + ":didDisappear"); }

private:
    QString m_name;
    // Not owned: the list lives on the test's stack and outlives the controller within each test.
    QStringList *m_log;
};
} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(Window::kWidth, Window::kHeight);
        Window::setMain(m_window);
    }
    void cleanup() { delete m_window; }

    void pushPopFireEachHookOnce_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("instant") << false;
        QTest::newRow("animated") << true;
    }
    void pushPopFireEachHookOnce()
    {
        QFETCH(bool, animated);
        QStringList log;
        auto *root = new RecordingVC("root", &log);
        auto *nav = new NavigationController(root, m_window);
        nav->setGeometry(m_window->rect());
        m_window->show();
        // Once the window is shown, the root has had exactly its will and did appear hooks.
        QCOMPARE(log, QStringList({"root:willAppear", "root:didAppear"}));
        log.clear();

        // QPointer becomes null when the controller is deleted. That is how the end of the test
        // sees that popping frees the screen.
        QPointer<RecordingVC> second = new RecordingVC("second", &log);
        nav->pushViewController(second, animated);
        // An animated push finishes later from the event loop, so the log is checked only once no
        // transition is running.
        QTRY_VERIFY(!nav->isTransitioning());
        // Both will-hooks come before both did-hooks, and at each stage the outgoing screen is
        // called before the incoming one.
        QCOMPARE(log, QStringList({"root:willDisappear", "second:willAppear", "root:didDisappear",
                                   "second:didAppear"}));
        QCOMPARE(nav->topViewController(), second.data());
        QCOMPARE(second->geometry(), nav->rect());
        log.clear();

        nav->popViewControllerAnimated(animated);
        QTRY_VERIFY(!nav->isTransitioning());
        QCOMPARE(log, QStringList({"second:willDisappear", "root:willAppear", "second:didDisappear",
                                   "root:didAppear"}));
        // Deletion may happen later than the pop itself, hence polling instead of a direct check.
        QTRY_VERIFY(second.isNull()); // popped screens go
        QCOMPARE(nav->viewControllers().size(), 1);
    }

    void popToRootRemovesEveryScreenAbove()
    {
        QStringList log;
        auto *nav = new NavigationController(new RecordingVC("root", &log), m_window);
        m_window->show();
        QPointer<ViewController> a = new RecordingVC("a", &log);
        QPointer<ViewController> b = new RecordingVC("b", &log);
        nav->pushViewController(a, false);
        // b's animated push is still running when popToRoot starts. Both a and b are removed only
        // because that push completes as soon as the new transition begins.
        nav->pushViewController(b, true); // completes at once when a new transition starts
        nav->popToRootViewControllerAnimated(false);
        QCOMPARE(nav->viewControllers().size(), 1);
        QTRY_VERIFY(a.isNull() && b.isNull());
    }

    void sheetShowsContentAtGivenFrameWithoutPresenterHooks()
    {
        QStringList log;
        auto *root = new RecordingVC("root", &log);
        auto *nav = new NavigationController(root, m_window);
        m_window->show();
        log.clear();
        auto *content = new RecordingVC("sheet", &log);
        auto *inner = new NavigationController(content);
        // The sheet wraps its own navigation controller around the content. The root gets no hooks
        // from presenting it, as the log afterwards shows only the sheet's entries.
        Sheet *sheet = root->presentModalViewController(inner, SheetStyle::FormSheet, true);
        QCOMPARE(sheet->containerFrame(), Sheet::kPlatformFrame);
        sheet->setContainerFrame(Sheet::kSheetFrame);
        // kSheetFrame is a 540 by 620 rectangle at (114, 212), and the content is resized to fill
        // it exactly.
        QCOMPARE(sheet->containerFrame(), QRect(114, 212, 540, 620));
        QCOMPARE(content->size(), QSize(540, 620));
        QCOMPARE(content->navigationController(), inner);
        QCOMPARE(content->containingSheet(), sheet);
        QCOMPARE(log, QStringList({"sheet:willAppear", "sheet:didAppear"}));
        log.clear();
        bool done = false;
        // Dismissal is animated, so its end is seen through the callback rather than when the call
        // returns.
        content->dismissModalViewControllerAnimated(true, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(log, QStringList({"sheet:willDisappear", "sheet:didDisappear"}));
        QVERIFY(Sheet::openSheets().isEmpty());
        Q_UNUSED(nav);
    }

    void alertAnswersByIndexAndEscape()
    {
        m_window->show();
        // -2 is not the index of any button, so if the value is unchanged, no answer has been
        // delivered.
        int answered = -2;
        // The fourth argument is the index that Escape answers with, here 0, the "No" button.
        Alert::show("Title", "Message", {"No", "Yes"}, 0, [&](int i) { answered = i; });
        QCOMPARE(Alert::openAlerts().size(), 1);
        QCOMPARE(Alert::last()->buttonTitles(), QStringList({"No", "Yes"}));
        Alert::last()->clickButton(1);
        QCOMPARE(answered, 1);
        QVERIFY(Alert::openAlerts().isEmpty());

        Alert::show("T", "M", {"No", "Yes"}, 0, [&](int i) { answered = i; });
        QTest::keyClick(Alert::last(), Qt::Key_Escape);
        QCOMPARE(answered, 0);

        answered = -2;
        // An escape index of -1 means Escape has no effect, so the only way to answer is a button.
        Alert *a = Alert::show("T", "M", {"OK"}, -1, [&](int i) { answered = i; });
        QTest::keyClick(a, Qt::Key_Escape);
        QCOMPARE(answered, -2); // no escape button: Esc does nothing
        a->clickButton(0);
        QCOMPARE(answered, 0);
    }

    void alertSitsInTheWindowCentreOverADimmedBackdrop()
    {
        auto *under = new QPushButton(QStringLiteral("Under"), m_window);
        under->setGeometry(0, 0, 200, 60);
        QPalette pal = m_window->palette();
        pal.setColor(QPalette::Window, Qt::white);
        m_window->setPalette(pal);
        m_window->setAutoFillBackground(true);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        Alert *a = Alert::show("Retake all?", "", {"Cancel", "OK"}, 0);
        QCOMPARE(a->parentWidget(), m_window);
        QCOMPARE(a->geometry(), m_window->rect());
        auto *box = a->findChild<QWidget *>(QStringLiteral("alertBox"));
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->geometry().center(), m_window->rect().center());
        // Clicks off the box land on the backdrop, not on the screen behind.
        QCOMPARE(m_window->childAt(under->geometry().center()), a);
        // The window background is white (lightness 255), and x = 400 is clear of the 200 px wide
        // button. That pixel therefore shows white seen through the backdrop and must fall between
        // 80 and 200.
        const QImage shot = m_window->grab().toImage();
        const QColor dimmed = shot.pixelColor(400, 40);
        QVERIFY2(dimmed.lightness() < 200 && dimmed.lightness() > 80, qPrintable(dimmed.name()));
        // A point just inside the box's left edge, at mid-height, where the box's own dark face
        // shows.
        const QColor face = shot.pixelColor(box->geometry().left() + 6, box->geometry().center().y());
        QVERIFY2(face.lightness() < 70, qPrintable(face.name())); // the dark box
        QTest::keyClick(a, Qt::Key_Escape);
        QVERIFY(Alert::openAlerts().isEmpty());
    }

    // Every line of a wrapped title and message lies inside the box.
    void alertFitsItsText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("not set up") << "Tencent Weibo"
                                    << "Tencent Weibo is not set up on this computer: add "
                                       "tencentweibo/appKey, tencentweibo/appSecret to "
                                       "/root/.config/MirvoGif_HD/config.ini.";
        QTest::newRow("long title, short message")
            << "Authorization failed, please rebind your account and then try again"
            << "OK";
        QTest::newRow("one line") << "Error"
                                  << "Share GIF successfully!";
    }
    void alertFitsItsText()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        Alert *a = Alert::show(title, message, {"OK"}, 0);
        auto *box = a->findChild<QWidget *>(QStringLiteral("alertBox"));
        QVERIFY(box);
        for (QLabel *label : box->findChildren<QLabel *>()) {
            QVERIFY(box->rect().contains(label->geometry()));
            // Measures how tall the label's text becomes when wrapped to the label's width, with
            // 10000 px of room to grow. If wrapped lines were being clipped, this height would
            // exceed the label's height.
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, label->width(), 10000), Qt::AlignCenter | Qt::TextWordWrap, label->text());
            QVERIFY2(
                needed.height() <= label->height(),
                qPrintable(
                    QString("%1: %2 > %3").arg(label->text()).arg(needed.height()).arg(label->height())));
        }
        for (QPushButton *button : box->findChildren<QPushButton *>())
            QVERIFY(box->rect().contains(button->geometry()));
        // Setting MIRVO_SHOTS to a directory saves one picture per data row, named after its tag,
        // so the layout can be checked by eye.
        if (const QString dir = qEnvironmentVariable("MIRVO_SHOTS"); !dir.isEmpty())
            m_window->grab().save(dir + "/alert-" + QTest::currentDataTag() + ".png");
        a->clickButton(0);
    }

private:
    // Created by init and deleted by cleanup for each test function and data row.
    QWidget *m_window = nullptr;
};

MIRVO_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
