/*
 * Checks what the platform's controls report to assistive technology against what is actually on
 * screen. `MarkedWindow` builds and shows a black window with one red control, and `checkExtents`
 * compares the control's accessible rectangle with the bounding box of its red pixels in a grab,
 * then walks `childAt` from the host to check hit-testing. The 0.75 rows shrink the window in this
 * process through `Window::setShrinkFactor`. The 2.0 rows rerun this same binary as a child with
 * `QT_SCALE_FACTOR` set, and the child runs only the rows matching its factor.
 * `rolesStatesAndCover` checks toggle and slider roles, states and values, and that a presented
 * sheet hides the screen beneath it.
 */
#include "support/TestEnv.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>

using namespace platform;

namespace {
// Pure red against the black window background, so only the control's own pixels match it in a
// grab.
const QColor kMark(255, 0, 0);

// Where `colour` is drawn in a grab, in the grab's pixels.
QRect drawnRect(const QImage &shot, const QColor &colour)
{
    // Starts as a null rect and grows by uniting one-pixel rects, giving the bounding box; for
    // example, matches at (10,20) and (89,59) give 10,20 80x40. With no match it stays empty,
    // which `checkExtents` rejects.
    QRect r;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == colour)
                r |= QRect(x, y, 1, 1);
    return r;
}

// The window with one red control in it (an image button, a plain label, a text field or a text box),
// shown as the program shows its window.
struct MarkedWindow {
    // Owned by this struct and deleted in the destructor, together with the control parented to
    // it.
    QWidget *window = new QWidget;
    QWidget *control = nullptr;
    explicit MarkedWindow(const QString &kind)
    {
        window->resize(Window::kWidth, Window::kHeight);
        QPalette pal = window->palette();
        pal.setColor(QPalette::Window, Qt::black);
        window->setPalette(pal);
        window->setAutoFillBackground(true);
        Window::setMain(window);
        // Text and background share one colour and there is no border, so the whole widget paints
        // red and its bounding box equals its geometry.
        const QString red = QStringLiteral("background: %1; color: %1; border: none;").arg(kMark.name());
        if (kind == QLatin1String("button")) {
            auto *button = new ImageButton(QStringLiteral("Shutter"), window);
            QPixmap image(80, 40);
            image.fill(kMark);
            button->setImage(image);
            control = button;
        } else if (kind == QLatin1String("label")) {
            control = new QLabel(QStringLiteral("Frames"), window);
        } else if (kind == QLatin1String("field")) {
            control = new QLineEdit(QStringLiteral("account"), window);
        } else {
            control = new QPlainTextEdit(QStringLiteral("Some text"), window);
        }
        // The button already draws red through its 80x40 image, the same size as its geometry.
        if (kind != QLatin1String("button"))
            control->setStyleSheet(red);
        control->setAccessibleName(kind);
        control->setGeometry(100, 200, 80, 40);
        // The window is made main before it is shown.
        Window::show(window);
    }
    ~MarkedWindow()
    {
        // Teardown runs in the reverse order of construction: dismiss, clear main, then delete.
        Window::dismiss(window);
        Window::setMain(nullptr);
        delete window;
    }
};

// Set only in the environment of the child process started by `extentsMatchDrawing`.
bool isScaleChild()
{
    return qEnvironmentVariableIsSet("MIRVO_SCALE_CHILD");
}
} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    // The control's reported extents are where its pixels are on the screen.
    void checkExtents(const QString &kind)
    {
        MarkedWindow w(kind);
        QWidget *host = Window::host();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        // Converts logical positions to device pixels; for example, a host at logical (5,10) with
        // ratio 2 sits at (10,20).
        const qreal dpr = host->devicePixelRatioF();
        // The grab is measured in the host's device pixels, so `drawn` is relative to the host's
        // top-left corner.
        const QImage shot = host->grab().toImage();
        const QRect drawn = drawnRect(shot, kMark);
        QVERIFY(!drawn.isEmpty());
        // The host's own place on the screen in device pixels (the screen starts at the origin here).
        const QPoint hostAt = (QPointF(host->mapToGlobal(QPoint(0, 0))) * dpr).toPoint();
        const QRect expected = drawn.translated(hostAt);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w.control);
        QVERIFY(iface);
        const QRect reported = iface->rect();
        // Allows one pixel per edge for rounding. At 0.75, the control at x=100 and 80 wide is
        // drawn from 75 and 60 wide.
        QVERIFY2(std::abs(reported.left() - expected.left()) <= 1 &&
                     std::abs(reported.top() - expected.top()) <= 1 &&
                     std::abs(reported.width() - expected.width()) <= 1 &&
                     std::abs(reported.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("reported %1,%2 %3x%4, drawn %5,%6 %7x%8")
                                .arg(reported.x())
                                .arg(reported.y())
                                .arg(reported.width())
                                .arg(reported.height())
                                .arg(expected.x())
                                .arg(expected.y())
                                .arg(expected.width())
                                .arg(expected.height())));
        // What lies under the control's centre is the control, or a part of it (a text box's page inside its
        // frame).
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(host);
        // Descends through `childAt` at the centre in screen coordinates until no deeper child
        // remains, reaching the innermost interface there.
        QAccessibleInterface *hit = root;
        while (QAccessibleInterface *child = hit->childAt(expected.center().x(), expected.center().y()))
            hit = child;
        auto *hitWidget = qobject_cast<QWidget *>(hit->object());
        // A descendant is accepted because `QPlainTextEdit` hit-tests to the viewport inside its
        // frame.
        QVERIFY(hitWidget == w.control || w.control->isAncestorOf(hitWidget));
    }

private slots:
    // Two scales times four kinds give eight rows, tagged like "doubled on a 4K screen, label".
    void extentsMatchDrawing_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("kind");
        const QList<std::pair<const char *, double>> scales{{"scaled down to fit 1366 x 768", 0.75},
                                                            {"doubled on a 4K screen", 2.0}};
        for (const auto &[name, scale] : scales)
            for (const char *kind : {"button", "label", "field", "text box"})
                QTest::addRow("%s, %s", name, kind) << scale << QString::fromLatin1(kind);
    }
    void extentsMatchDrawing()
    {
        QFETCH(double, scale);
        QFETCH(QString, kind);
        // In the child, rows whose scale differs from its `QT_SCALE_FACTOR` return at once and
        // count as passing.
        if (isScaleChild()) {
            // `QString::number(2.0)` gives "2", which reads back as exactly 2.0, so the comparison
            // can be exact.
            if (scale == qEnvironmentVariable("QT_SCALE_FACTOR").toDouble())
                checkExtents(kind);
            return;
        }
        if (scale < 1) {
            // Shrinking is done in this process; the factor is reset to 1 afterwards so later rows
            // are unaffected.
            Window::setShrinkFactor(scale);
            checkExtents(kind);
            Window::setShrinkFactor(1);
            return;
        }
        // Qt's scale factor is read once, when the application starts.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MIRVO_SCALE_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        child.setProcessEnvironment(env);
        // The "function:tag" argument makes the child run just this row.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("extentsMatchDrawing:") + QTest::currentDataTag()});
        QVERIFY(child.waitForFinished(60000));
        // Both outputs become the failure message, so the child's own failure shows up here.
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
    }

    // Toggles read as toggles with their state, sliders as sliders with their value, and a screen under
    // a sheet is not showing.
    void rolesStatesAndCover()
    {
        // The child runs only the scaled extents rows.
        if (isScaleChild())
            return;
        auto *window = new QWidget;
        window->resize(Window::kWidth, Window::kHeight);
        Window::setMain(window);
        auto *root = new ViewController;
        auto *nav = new NavigationController(root, window);
        nav->setGeometry(window->rect());
        auto *toggle = new ImageButton(QStringLiteral("Frame 1, kept"), root);
        toggle->setGeometry(10, 10, 50, 50);
        // A toggle with its selection is what makes the button report as a checked `CheckBox`.
        toggle->setToggle(true);
        toggle->setSelected(true);
        auto *slider = new ThumbSlider(ThumbSlider::Report::WhileDragging, root);
        slider->setAccessibleName(QStringLiteral("Speed"));
        slider->setGeometry(10, 100, 300, 50);
        // With a step of 1, Left from the maximum 1.0 lands on 0. Each change, whether from an
        // action or a key, emits `valueChanged` once.
        slider->setKeyStep(1);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QAccessibleInterface *t = QAccessible::queryAccessibleInterface(toggle);
        QCOMPARE(t->role(), QAccessible::CheckBox);
        QCOMPARE(t->text(QAccessible::Name), QStringLiteral("Frame 1, kept"));
        QVERIFY(t->state().checkable);
        QVERIFY(t->state().checked);
        QVERIFY(t->state().focusable);
        toggle->setSelected(false);
        QVERIFY(!t->state().checked);

        QAccessibleInterface *s = QAccessible::queryAccessibleInterface(slider);
        QCOMPARE(s->role(), QAccessible::Slider);
        QAccessibleValueInterface *value = s->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toDouble(), -1.0);
        QCOMPARE(value->maximumValue().toDouble(), 1.0);
        QSignalSpy moved(slider, &ThumbSlider::valueChanged);
        // The increase action takes the value to the maximum of 1.0.
        s->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        QCOMPARE(value->currentValue().toDouble(), 1.0);
        QCOMPARE(moved.size(), 1);
        slider->setFocus(Qt::TabFocusReason);
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(slider->value(), 0.f);
        QCOMPARE(moved.size(), 2);

        QVERIFY(!t->state().invisible);
        auto *content = new ViewController;
        // Presenting a form sheet over `root` makes the toggle report invisible and offscreen,
        // while the sheet's content stays visible.
        Sheet *sheet = root->presentModalViewController(content, SheetStyle::FormSheet, false);
        QVERIFY(t->state().invisible);
        QVERIFY(t->state().offscreen);
        QVERIFY(!QAccessible::queryAccessibleInterface(content)->state().invisible);
        sheet->dismiss(false);
        // Polls until the toggle is showing again rather than expecting it right after `dismiss`.
        QTRY_VERIFY(!t->state().invisible);

        // Main is cleared before the window it points to is deleted.
        Window::setMain(nullptr);
        delete window;
    }
};

MIRVO_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
