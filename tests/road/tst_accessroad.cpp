#include "support/FakeLevelMeter.h"
#include "support/KeyWalk.h"
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "capture/ImagesPickerVC.h"
#include "capture/TakePictureViewController.h"
#include "editor/GifEditViewController.h"
#include "editor/RoadFixtures.h"
#include "effects/ChooseLomoViewController.h"
#include "effects/ImageHelper.h"
#include "library/LibraryFixtures.h"
#include "library/LocalGifViewController.h"
#include "library/LocalPreviewViewController.h"
#include "library/ThemeItem.h"
#include "networks/NetworkServices.h"
#include "networks/renren/ChooseRRFriendsVC.h"
#include "platform/device/CameraSourceSynthetic.h"
#include "platform/store/Localized.h"
#include "platform/store/Paths.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Alert.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"
#include "share/NetworkService.h"
#include "share/hub/SettingsViewController.h"
#include "share/hub/ShareGifViewController.h"
#include "share/mentions/AtListVC.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QListWidget>

using namespace platform;
using mirvotest::focusedName;
using mirvotest::press;
using mirvotest::tabTo;

namespace {

void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

QString describe(QWidget *w)
{
    return QStringLiteral("%1 \"%2\" at %3,%4")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
        .arg(w->mapTo(w->window(), QPoint()).x())
        .arg(w->mapTo(w->window(), QPoint()).y());
}

// What a keyboard and a screen reader cannot use among the controls showing in `scope`: a button, row,
// toggle or slider without a name, or one that Tab does not reach; a grid item without a name.
QStringList unusable(QWidget *scope)
{
    QStringList out;
    const QList<QWidget *> chain = KeyboardNavigation::focusChain(scope);
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        const bool row = w->property(Accessibility::kRoleProperty).toInt() == QAccessible::ListItem;
        if (!w->isVisible() || Accessibility::isCovered(w))
            continue;
        if (auto *grid = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < grid->count(); ++i)
                if (grid->item(i)->data(Qt::AccessibleTextRole).toString().isEmpty())
                    out << describe(w) + QStringLiteral(": item %1 has no name").arg(i);
        }
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<ThumbSlider *>(w) && !row)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out << describe(w) + QStringLiteral(": no name");
        if (w->isEnabled() && !chain.contains(w))
            out << describe(w) + QStringLiteral(": Tab does not reach it");
    }
    // Any other stop of Tab (a text field, a list) must say what it is, or it is a stop for nothing.
    for (QWidget *w : chain) {
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<ThumbSlider *>(w) ||
            w->property(Accessibility::kRoleProperty).toInt() == QAccessible::ListItem)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out << describe(w) + QStringLiteral(": Tab stops on it, and it has no name");
    }
    return out;
}

QByteArray smallGif()
{
    return libfix::gifBytes({roadtest::colourFrame(0, 2, 16), roadtest::colourFrame(1, 2, 16)});
}

} // namespace

class TestAccessRoad : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        // Nothing leaves the machine, whatever a screen asks for.
        for (const char *network : {"sinaweibo", "tencentweibo", "renren", "kaixin001", "qzone"})
            env.setConfig(QLatin1String(network) + QStringLiteral("/apiBase"),
                          QStringLiteral("http://127.0.0.1:9/"));
        registerNetworkServices();
    }

    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        touch(Paths::library() + QStringLiteral("/seenhelphome.cache"));
        touch(Paths::library() + QStringLiteral("/seenhelpedit.cache"));
        QFile gif(QDir(Paths::documents()).filePath(QStringLiteral("MirvoGif-20261214-223700.gif")));
        QVERIFY(gif.open(QIODevice::WriteOnly));
        gif.write(smallGif());
    }

    // Every screen and sheet on the road of a GIF: each showing control has a name and Tab reaches it;
    // Escape does what the screen's Cancel or Back does.
    void everyControlNamedAndReachable_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("escape");
        QTest::newRow("capture") << "capture"
                                 << "nothing";
        QTest::newRow("album") << "album"
                               << "closes the popover";
        QTest::newRow("effect chooser") << "chooser"
                                        << "steps back";
        QTest::newRow("editor") << "editor"
                                << "steps back";
        QTest::newRow("saved GIFs") << "grid"
                                    << "steps back";
        QTest::newRow("saved GIF preview") << "preview"
                                           << "steps back";
        QTest::newRow("share") << "share"
                               << "closes the sheet";
        QTest::newRow("settings") << "settings"
                                  << "closes the sheet";
        for (int i = 0; i < 5; ++i)
            QTest::newRow(qPrintable(QStringLiteral("compose %1").arg(i)))
                << QStringLiteral("compose %1").arg(i) << "steps back, asking first when there is text";
        QTest::newRow("Sina Weibo mention picker") << "sina picker"
                                                   << "closes the sheet";
        QTest::newRow("Renren friend picker") << "renren picker"
                                              << "closes the sheet";
        QTest::newRow("alert") << "alert"
                               << "answers the alert";
    }
    void everyControlNamedAndReachable()
    {
        QFETCH(QString, screen);
        QFETCH(QString, escape);
        mirvotest::FakeLevelMeter meter;
        AppDelegate app;
        app.loadTheme();
        app.loadEmotions();
        auto *capture = new TakePictureViewController;
        mirvotest::Stage stage(capture);
        QVERIFY(stage.activate());
        NavigationController *nav = stage.nav;
        QVERIFY2(capture->glView(), "no OpenGL ES context for the capture screen");
        const QList<QImage> frames = roadtest::colourFrames(3);

        auto push = [nav](ViewController *vc) {
            nav->pushViewController(vc, false);
            QTRY_VERIFY(!nav->isTransitioning());
        };
        auto sheetWith = [capture](ViewController *content) {
            Sheet *sheet = capture->presentModalViewController(content, SheetStyle::PageSheet, false);
            sheet->setContainerFrame(Sheet::kSheetFrame);
            return sheet;
        };
        ViewController *top = capture;
        if (screen == QLatin1String("album")) {
            QTest::mouseClick(stage.button(QStringLiteral("imagePickerBtn")), Qt::LeftButton);
            QTRY_COMPARE(Popover::openPopovers().size(), 1);
            auto *picker = qobject_cast<ImagesPickerVC *>(Popover::openPopovers().first()->content());
            QVERIFY(picker);
            QDir pictures(Paths::pictures());
            QVERIFY(pictures.mkpath(QStringLiteral("holiday")));
            roadtest::colourFrame(0).save(pictures.filePath(QStringLiteral("beach.png")));
            picker->openFolder(Paths::pictures());
            picker->imagePickerControllerDidFinishPickingMediaWithInfo(frames.first());
        } else if (screen == QLatin1String("chooser")) {
            auto *chooser = new ChooseLomoViewController;
            chooser->capturedImages = frames;
            push(chooser);
            top = chooser;
        } else if (screen == QLatin1String("editor")) {
            auto *editor = new GifEditViewController;
            editor->setCapturedImages(std::make_shared<FrameList>(frames));
            push(editor);
            QTRY_COMPARE(editor->imageButton.size(), 3);
            top = editor;
        } else if (screen == QLatin1String("grid") || screen == QLatin1String("preview")) {
            auto *grid = new LocalGifViewController;
            push(grid);
            top = grid;
            QCOMPARE(grid->mArrayItems().size(), 1);
            if (screen == QLatin1String("preview")) {
                QTest::mouseClick(grid->mArrayItems().first()->mIconBtn(), Qt::LeftButton);
                QTRY_VERIFY(qobject_cast<LocalPreviewViewController *>(nav->topViewController()));
                QTRY_VERIFY(!nav->isTransitioning());
                top = nav->topViewController();
            }
        } else if (screen == QLatin1String("share")) {
            ShareGifViewController::presentFrom(capture, smallGif());
        } else if (screen == QLatin1String("settings")) {
            QTest::mouseClick(stage.button(QStringLiteral("leftBtn")), Qt::LeftButton);
        } else if (screen.startsWith(QLatin1String("compose"))) {
            const int n = screen.section(QLatin1Char(' '), 1).toInt();
            sheetWith(NetworkRegistry::services().at(n)->makeComposeVC(smallGif()));
        } else if (screen == QLatin1String("sina picker")) {
            sheetWith(new AtListVC);
        } else if (screen == QLatin1String("renren picker")) {
            sheetWith(new ChooseRRFriendsVC);
        } else if (screen == QLatin1String("alert")) {
            Alert::show(QStringLiteral("Retake all?"), QString(), {L("Cancel"), L("Yes")}, 0);
        }
        QTest::qWait(50);
        if (screen != QLatin1String("alert")) {
            // A screen that says so at once (a network without keys) is answered with Escape first.
            for (int i = 0; i < 3 && !Alert::openAlerts().isEmpty(); ++i)
                press(Qt::Key_Escape);
            QVERIFY(Alert::openAlerts().isEmpty());
        }

        QWidget *scope = KeyboardNavigation::scope();
        QVERIFY(scope);
        const QStringList problems = unusable(scope);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(!KeyboardNavigation::focusChain(scope).isEmpty());

        Sheet *sheet = Sheet::topSheet();
        press(Qt::Key_Escape);
        if (escape == QLatin1String("nothing")) {
            QCOMPARE(nav->topViewController(), static_cast<ViewController *>(capture));
        } else if (escape == QLatin1String("closes the popover")) {
            QTRY_VERIFY(Popover::openPopovers().isEmpty());
        } else if (escape == QLatin1String("steps back")) {
            QTRY_VERIFY(nav->topViewController() != top);
            QVERIFY(!nav->viewControllers().contains(top));
        } else if (escape == QLatin1String("closes the sheet")) {
            QVERIFY(sheet);
            QTRY_VERIFY(!Sheet::openSheets().contains(sheet));
        } else if (escape == QLatin1String("steps back, asking first when there is text")) {
            // Back: with text it asks first, and Escape on that question keeps the text; without, it closes.
            QTRY_VERIFY(!Alert::openAlerts().isEmpty() || !Sheet::openSheets().contains(sheet));
            if (!Alert::openAlerts().isEmpty()) {
                press(Qt::Key_Escape);
                QTRY_VERIFY(Alert::openAlerts().isEmpty());
                QVERIFY(Sheet::openSheets().contains(sheet));
            }
        } else if (escape == QLatin1String("answers the alert")) {
            QTRY_VERIFY(Alert::openAlerts().isEmpty());
        }
        for (Sheet *s : Sheet::openSheets())
            s->dismiss(false);
    }

    // The road of one GIF with the keyboard alone: a burst, an effect, slower, reversed, a frame left out,
    // Done, and the share sheet, which Escape closes.
    void keyboardRoadToTheShareSheet()
    {
        mirvotest::FakeLevelMeter meter;
        AppDelegate app;
        app.loadTheme();
        auto *capture = new TakePictureViewController;
        mirvotest::Stage stage(capture);
        QVERIFY(stage.activate());
        NavigationController *nav = stage.nav;
        QVERIFY2(capture->glView(), "no OpenGL ES context for the capture screen");

        QVERIFY(tabTo(L("Shutter")));
        press(Qt::Key_Space);
        QVERIFY(capture->captureTimer() && capture->captureTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(stage.button(QStringLiteral("camBtn"))->isEnabled(),
                                 10000); // enough frames to stop
        QVERIFY(tabTo(L("Shutter")));
        press(Qt::Key_Space);

        QTRY_VERIFY(qobject_cast<ChooseLomoViewController *>(nav->topViewController()));
        auto *chooser = qobject_cast<ChooseLomoViewController *>(nav->topViewController());
        QTRY_VERIFY(!nav->isTransitioning());
        const QString effect = L(ImageHelper::effectLabel(2));
        QVERIFY(tabTo(effect));
        press(Qt::Key_Return);
        QCOMPARE(chooser->chosenEffect(), 2);
        press(Qt::Key_Left); // along the strip
        QCOMPARE(focusedName(), L(ImageHelper::effectLabel(1)));
        QCOMPARE(chooser->chosenEffect(), 2);
        QVERIFY(tabTo(L("Done")));
        press(Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GifEditViewController *>(nav->topViewController()), 60000);
        auto *editor = qobject_cast<GifEditViewController *>(nav->topViewController());
        QTRY_VERIFY(editor->isAppeared() && !nav->isTransitioning());
        QVERIFY(tabTo(L("Speed")));
        press(Qt::Key_Left);
        QCOMPARE(editor->gifIntervalTime, 0.25f);
        QVERIFY(tabTo(L("Play order: forward")));
        press(Qt::Key_Space);
        QCOMPARE(editor->playOrder(), 1);
        QCOMPARE(focusedName(), L("Play order: reverse"));
        QVERIFY(tabTo(L("Frame 2, kept")));
        press(Qt::Key_Space);
        QCOMPARE(focusedName(), L("Frame 2, left out"));
        QVERIFY(!editor->imageConvertYesOrNo.at(1));
        QVERIFY(tabTo(L("Done")));
        press(Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(Sheet::topSheet(), 60000);
        auto *share = Sheet::topSheet()->findChild<ShareGifViewController *>();
        QVERIFY(share);
        QVERIFY(!share->gifData().isEmpty());
        // The keys now work in the sheet, not on the editor under it.
        press(Qt::Key_Tab);
        QVERIFY(Sheet::topSheet()->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(tabTo(L("Cancel")));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!Sheet::topSheet());
        QCOMPARE(nav->topViewController(), static_cast<ViewController *>(editor));
    }
};

MIRVO_TEST_MAIN(TestAccessRoad)
#include "tst_accessroad.moc"
