/*
 * Drives the app's screens under QtTest to check keyboard and screen-reader access along the road
 * from capture to sharing a GIF. initTestCase sets configuration once for the whole run: a
 * synthetic camera, a temporary album folder and local API bases for every network. It then
 * registers the services and starts the reader bus. init runs before every row: it resets the
 * home, marks both help pages as seen and writes one small saved GIF. Most tests build an
 * AppDelegate, a capture screen and a Stage, often through CaptureOnStage, then reach a screen or
 * layer by pushing view controllers, presenting sheets or pressing keys. They check focus, names
 * and accessibility state with the helpers in the anonymous namespace, which read widgets, their
 * accessible interfaces and grabs of the window.
 */
#include "support/FakeLevelMeter.h"
#include "support/KeyWalk.h"
#include "support/ReaderLog.h"
#include "support/ScreenReader.h"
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
#include "platform/ui/FocusLayers.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/Label.h"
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
#include <QPointer>
#include <QProcess>
#include <QWindow>

using namespace platform;
using mirvotest::focusedName;
using mirvotest::press;
using mirvotest::tabTo;
using mirvotest::tabToWidget;

namespace {

// Creates an empty file at path, or empties an existing one; the file closes when f leaves scope.
// init uses it for the two seen-help markers, and helpOverlayHoldsTheFocus removes one of them so
// its help page shows.
void touch(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// Labels a widget for failure messages: its class name, its object name in quotes and its top-left
// in its window's coordinates, e.g. QPushButton "leftBtn" at 10,20.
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
    // One line per problem found; an empty list means the scope passes.
    QStringList out;
    // The Tab order of scope is computed once, so every control below is checked against the same
    // chain.
    const QList<QWidget *> chain = KeyboardNavigation::focusChain(scope);
    // findChildren is recursive, so controls at any depth inside scope are checked, not only its
    // direct children.
    for (QWidget *w : scope->findChildren<QWidget *>()) {
        // A widget tagged with the list-item role through the accessibility role property counts
        // as a row, even though it is neither a button nor a slider.
        const bool row = w->property(Accessibility::kRoleProperty).toInt() == QAccessible::ListItem;
        // Hidden widgets and widgets reported as covered by an upper layer are out of reach on
        // purpose, so they are skipped and not reported.
        if (!w->isVisible() || Accessibility::isCovered(w))
            continue;
        // A list widget's items are not widgets, so each item's accessible text role is read
        // instead; a grid with three nameless items adds three lines, one per index.
        if (auto *grid = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < grid->count(); ++i)
                if (grid->item(i)->data(Qt::AccessibleTextRole).toString().isEmpty())
                    out << describe(w) + QStringLiteral(": item %1 has no name").arg(i);
        }
        // Only buttons, thumb sliders and rows must have a name and be reachable; any other widget
        // ends here, after its grid items, if any, were checked above.
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<ThumbSlider *>(w) && !row)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        // A missing interface counts the same as a blank name, and trimming makes a name made only
        // of spaces count as blank.
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out << describe(w) + QStringLiteral(": no name");
        // A disabled control may be left out of the chain; only an enabled one that is absent from
        // it is reported.
        if (w->isEnabled() && !chain.contains(w))
            out << describe(w) + QStringLiteral(": Tab does not reach it");
    }
    // Any other stop of Tab (a text field, a list) must say what it is, or it is a stop for nothing.
    for (QWidget *w : chain) {
        // Buttons, sliders and rows were already checked for a name in the first pass, so this
        // second pass skips them and looks only at the other stops.
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<ThumbSlider *>(w) ||
            w->property(Accessibility::kRoleProperty).toInt() == QAccessible::ListItem)
            continue;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            out << describe(w) + QStringLiteral(": Tab stops on it, and it has no name");
    }
    return out;
}

// Two frames, colourFrame indices 0 and 1, encoded as GIF bytes by the library fixture. The result
// is written as the saved GIF in init and handed as data to the share and compose screens.
QByteArray smallGif()
{
    return libfix::gifBytes({roadtest::colourFrame(0, 2, 16), roadtest::colourFrame(1, 2, 16)});
}

// Maps a rectangle from w's own coordinates into the main window's; only the top-left corner is
// mapped and the size is kept as it is.
QRect inWindow(const QWidget *w, const QRect &local)
{
    return QRect(w->mapTo(Window::main(), local.topLeft()), local.size());
}

// The keyboard's ring is drawn around `r` (window points): its colour lies just outside the middle of each
// side, on what the window shows.
bool ringDrawnAround(const QRect &r)
{
    // Grabs what the main window renders now, so the ring must already be painted when this is
    // called.
    const QImage shot = Window::main()->grab().toImage();
    // A pixel counts as ring colour when the summed absolute difference of its channels from
    // (255,170,40) is under 40. For example, (250,175,40) differs by 5+5+0=10 and counts, while
    // (200,170,40) differs by 55 and does not. Points outside the grab never count.
    const auto isRing = [&shot](QPoint p) {
        if (!shot.rect().contains(p))
            return false;
        const QColor c = shot.pixelColor(p);
        return std::abs(c.red() - 255) + std::abs(c.green() - 170) + std::abs(c.blue() - 40) < 40;
    };
    // Walks from 2 pixels inside the edge to 4 pixels outside it, seven points along the outward
    // direction. A ring drawn on the edge, just inside it or just outside it is found either way.
    const auto side = [&](QPoint at, QPoint outward) {
        for (int d = -2; d <= 4; ++d)
            if (isRing(at + outward * d))
                return true;
        return false;
    };
    // All four sides must show ring colour at their midpoints. One missing side fails the check,
    // for example a side that lies beyond the grab.
    const QPoint c = r.center();
    return side({r.left(), c.y()}, {-1, 0}) && side({r.right(), c.y()}, {1, 0}) &&
           side({c.x(), r.top()}, {0, -1}) && side({c.x(), r.bottom()}, {0, 1});
}

// The focused control, or for an item view its current item, shows the ring.
bool focusShown()
{
    QWidget *f = QApplication::focusWidget();
    // With no focus widget there is nothing to look for, so the result is false rather than a
    // search of the whole window.
    if (!f)
        return false;
    // For an item view the ring is expected around the current item's visual rect, taken in
    // viewport coordinates, not around the whole view.
    if (auto *view = qobject_cast<QAbstractItemView *>(f))
        return ringDrawnAround(inWindow(view->viewport(), view->visualRect(view->currentIndex())));
    return ringDrawnAround(inWindow(f, f->rect()));
}

QString focusedNameOf(QWidget *w)
{
    // Returns the accessible name of any widget, or an empty string for null or when there is no
    // interface. realKeysFromTheFirst uses it on the main window's own focus widget.
    QAccessibleInterface *iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The name of the grid's current item, as a screen reader reads it.
QAccessibleInterface *currentCell(QListWidget *grid)
{
    // The list's accessible children are indexed by row, so child(currentRow()) is the current
    // item; with no list interface the result is null.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(grid);
    return list ? list->child(grid->currentRow()) : nullptr;
}

bool isScaleChild()
{
    // Set only in the child process that reportedPositionsLieOnTheDrawing starts for a scale above
    // 1; only whether it is set matters, not its value.
    return qEnvironmentVariableIsSet("MIRVO_SCALE_CHILD");
}

// Where `colour` is drawn in a grab, in the grab's pixels.
QRect drawnRect(const QImage &shot, QColor colour)
{
    // Bounding box of every pixel within 24 of colour, measured as the summed channel difference,
    // built by uniting 1x1 rects; an empty rect means the colour was not found. For the mark
    // (250,0,250), a pixel (245,5,245) differs by 15 and is included. Every pixel is scanned, so
    // the cost grows with the grab's area.
    QRect r;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                r |= QRect(x, y, 1, 1);
        }
    return r;
}

// The capture screen on the shown and active main window, with its theme and a quiet microphone.
struct CaptureOnStage {
    // Declared first, so it is constructed before app and the capture screen and destroyed after
    // them.
    mirvotest::FakeLevelMeter meter;
    AppDelegate app;
    TakePictureViewController *capture = nullptr;
    // Members are destroyed in reverse order of declaration, so the stage goes before app and
    // meter.
    std::unique_ptr<mirvotest::Stage> stage;
    // shrink is passed to the Stage as given; realKeysFromTheFirst passes 0.75 and expects a host
    // separate from the main window below 1.
    explicit CaptureOnStage(double shrink = 1.0)
    {
        // The theme is loaded before the capture screen is constructed.
        app.loadTheme();
        capture = new TakePictureViewController;
        stage = std::make_unique<mirvotest::Stage>(capture, shrink);
    }
};

} // namespace

// QtTest runs the private slots as test functions, calling init before each row; m_pictures holds
// the album folder for the whole run, and init empties it.
class TestAccessRoad : public QObject {
    Q_OBJECT
    QTemporaryDir m_pictures;

private slots:
    void initTestCase()
    {
        // Runs once before all tests, so every setting made here holds for every row: a synthetic
        // camera source, the temporary album folder and each listed network's API base.
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig(QStringLiteral("camera/source"), QStringLiteral("synthetic"));
        // The temporary directory must exist before its path becomes the album folder.
        QVERIFY(m_pictures.isValid());
        env.setConfig(QStringLiteral("album/folder"), m_pictures.path());
        // Nothing leaves the machine, whatever a screen asks for.
        for (const char *network : {"sinaweibo", "tencentweibo", "renren", "kaixin001", "qzone"})
            env.setConfig(QLatin1String(network) + QStringLiteral("/apiBase"),
                          QStringLiteral("http://127.0.0.1:9/"));
        // Registered once for the run; the compose rows and the compose helper index
        // NetworkRegistry::services() from 0 to 4.
        registerNetworkServices();
        QString why;
        // If the reader bus cannot start, the reason it gives becomes the failure message and the
        // run stops here.
        QVERIFY2(mirvotest::startReaderBus(&why), qPrintable(why));
    }

    void init()
    {
        // Runs before every row: a fresh home, an emptied album folder, both help pages marked as
        // seen and one saved GIF in documents, so the saved-GIF grid always starts with exactly
        // one item.
        mirvotest::TestEnv::instance().resetHome();
        QDir pictures(m_pictures.path());
        // removeRecursively also removes the folder itself, so mkpath(".") creates it again,
        // empty.
        QVERIFY(pictures.removeRecursively() && pictures.mkpath(QStringLiteral(".")));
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
        // Each row names a screen and what Escape must do there; both strings are matched
        // literally in the if-chains below, so a new row needs a matching branch in each chain.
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
        // One compose row per registered network, indices 0 to 4; the test parses the row string's
        // second word back into the index.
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
        // Built in this order: the meter, then the app with its theme and emotions, then the
        // capture screen and its stage.
        mirvotest::FakeLevelMeter meter;
        AppDelegate app;
        app.loadTheme();
        app.loadEmotions();
        auto *capture = new TakePictureViewController;
        mirvotest::Stage stage(capture);
        // The test goes on to press keys, so the stage's window is made active first.
        QVERIFY(stage.activate());
        NavigationController *nav = stage.nav;
        // The capture screen needs an OpenGL ES context; without one the test stops here with that
        // message.
        QVERIFY2(capture->glView(), "no OpenGL ES context for the capture screen");
        const QList<QImage> frames = roadtest::colourFrames(3);

        // Pushes without animation and waits until the navigation controller reports no
        // transition, so each later step sees the pushed screen on top.
        auto push = [nav](ViewController *vc) {
            nav->pushViewController(vc, false);
            QTRY_VERIFY(!nav->isTransitioning());
        };
        // Presents content as a page sheet over the capture screen without animation and pins its
        // container to the standard sheet frame. The sheet is returned, though no caller here uses
        // it.
        auto sheetWith = [capture](ViewController *content) {
            Sheet *sheet = capture->presentModalViewController(content, SheetStyle::PageSheet, false);
            sheet->setContainerFrame(Sheet::kSheetFrame);
            return sheet;
        };
        // top is the screen that Escape must take off the stack in the steps-back rows; it stays
        // the capture screen for layers shown over it.
        ViewController *top = capture;
        if (screen == QLatin1String("album")) {
            // The album branch opens the popover by clicking its button. It then makes a holiday
            // subfolder and a beach.png in the pictures folder, opens that folder in the picker
            // and hands it the first frame as a picked image.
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
            // Waits until the editor has made one image button per frame, three here, before its
            // controls are checked.
            QTRY_COMPARE(editor->imageButton.size(), 3);
            top = editor;
        } else if (screen == QLatin1String("grid") || screen == QLatin1String("preview")) {
            auto *grid = new LocalGifViewController;
            push(grid);
            top = grid;
            // init wrote exactly one GIF, so the grid must list one item; the preview row opens
            // that item by clicking its icon.
            QCOMPARE(grid->mArrayItems().size(), 1);
            if (screen == QLatin1String("preview")) {
                QTest::mouseClick(grid->mArrayItems().first()->mIconBtn(), Qt::LeftButton);
                QTRY_VERIFY(qobject_cast<LocalPreviewViewController *>(nav->topViewController()));
                QTRY_VERIFY(!nav->isTransitioning());
                top = nav->topViewController();
            }
        } else if (screen == QLatin1String("share")) {
            // presentFrom shows the share sheet itself; its return value is not needed here.
            ShareGifViewController::presentFrom(capture, smallGif());
        } else if (screen == QLatin1String("settings")) {
            QTest::mouseClick(stage.button(QStringLiteral("leftBtn")), Qt::LeftButton);
        } else if (screen.startsWith(QLatin1String("compose"))) {
            // For "compose 3", section gives "3", so n is 3, the fourth registered service.
            const int n = screen.section(QLatin1Char(' '), 1).toInt();
            sheetWith(NetworkRegistry::services().at(n)->makeComposeVC(smallGif()));
        } else if (screen == QLatin1String("sina picker")) {
            sheetWith(new AtListVC);
        } else if (screen == QLatin1String("renren picker")) {
            sheetWith(new ChooseRRFriendsVC);
        } else if (screen == QLatin1String("alert")) {
            // The alert row shows a two-answer alert over the capture screen.
            Alert::show(QStringLiteral("Retake all?"), QString(), {L("Cancel"), L("Yes")}, 0);
        }
        // Lets the new screen settle for 50 ms before alerts are checked.
        QTest::qWait(50);
        if (screen != QLatin1String("alert")) {
            // A screen that says so at once (a network without keys) is answered with Escape first.
            for (int i = 0; i < 3 && !Alert::openAlerts().isEmpty(); ++i)
                press(Qt::Key_Escape);
            QVERIFY(Alert::openAlerts().isEmpty());
        }

        // scope is the topmost layer the keyboard works in, and every check from here on looks
        // only inside it.
        QWidget *scope = KeyboardNavigation::scope();
        QVERIFY(scope);
        const QStringList problems = unusable(scope);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // A layer with no Tab stops at all would pass unusable with nothing to report, so the
        // chain must also be non-empty.
        QVERIFY(!KeyboardNavigation::focusChain(scope).isEmpty());

        // The top sheet is taken before Escape, because once it closes topSheet no longer returns
        // it.
        Sheet *sheet = Sheet::topSheet();
        press(Qt::Key_Escape);
        if (escape == QLatin1String("nothing")) {
            // Escape on the bare capture screen must leave the stack as it was.
            QCOMPARE(nav->topViewController(), static_cast<ViewController *>(capture));
        } else if (escape == QLatin1String("closes the popover")) {
            QTRY_VERIFY(Popover::openPopovers().isEmpty());
        } else if (escape == QLatin1String("steps back")) {
            // Two checks: something else is on top, and top is gone from the stack rather than
            // only covered by another screen.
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
        // Closes, without animation, any sheet still open, so the next row starts with none.
        for (Sheet *s : Sheet::openSheets())
            s->dismiss(false);
    }

    // The album road with the keyboard alone: open the album, pick three pictures (one picked and unpicked
    // on the way), Next, and the chooser holds them in order; the focus shows at each step.
    void keyboardAlbumRoadToTheChooser()
    {
        // Four solid 60x60 pictures named with two-digit padding: i = 3 gives f03.png, so the
        // names run f00 to f03 in the order the test walks them.
        QDir pictures(Paths::pictures());
        QVERIFY(pictures.mkpath(QStringLiteral(".")));
        const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < colours.size(); ++i)
            QVERIFY(libfix::solid({60, 60}, colours.at(i))
                        .save(pictures.filePath(QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0')))));
        CaptureOnStage on;
        QVERIFY(on.stage->activate());
        TakePictureViewController *capture = on.capture;
        mirvotest::Stage &stage = *on.stage;
        NavigationController *nav = stage.nav;

        QVERIFY(tabTo(L("Album")));
        QVERIFY(focusShown());
        press(Qt::Key_Return);
        QTRY_COMPARE(Popover::openPopovers().size(), 1);
        auto *picker = qobject_cast<ImagesPickerVC *>(Popover::openPopovers().first()->content());
        QVERIFY(picker);
        // Waits for one thumbnail per picture, four here, before the grid is inspected.
        QTRY_COMPARE(picker->loadedThumbnailCount(), colours.size());
        QListWidget *grid = picker->grid();

        // The focus is in the popover, on the first picture.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        QCOMPARE(currentCell(grid)->text(QAccessible::Name), QStringLiteral("f00.png"));
        // The item itself, not only the list, must report focus, so a screen reader reads f00.png.
        QVERIFY(currentCell(grid)->state().focused);
        QVERIFY(focusShown());

        // Space picks and unpicks; the item says which.
        QVERIFY(currentCell(grid)->state().checkable);
        QVERIFY(!currentCell(grid)->state().checked);
        press(Qt::Key_Space);
        QCOMPARE(picker->choosedPhotos().size(), 1);
        QVERIFY(currentCell(grid)->state().checked && currentCell(grid)->state().selected);
        press(Qt::Key_Space);
        QCOMPARE(picker->choosedPhotos().size(), 0);
        QVERIFY(!currentCell(grid)->state().checked);
        // The %d in the localized text is filled in here for the comparison; with nothing picked,
        // the label must offer 20.
        QCOMPARE(picker->countLable()->text(),
                 L("Can also select %d").replace(QStringLiteral("%d"), QStringLiteral("20")));

        // The arrows move among the pictures; Enter picks too.
        press(Qt::Key_Space);
        // The Space above picked f00 again; Right moves to f01, which Enter picks, then Right and
        // Space pick f02, three in all.
        press(Qt::Key_Right);
        QCOMPARE(currentCell(grid)->text(QAccessible::Name), QStringLiteral("f01.png"));
        QVERIFY(focusShown());
        press(Qt::Key_Return);
        press(Qt::Key_Right);
        press(Qt::Key_Space);
        QCOMPARE(picker->choosedPhotos().size(), 3);
        // Three picked leaves 17 to choose: 20 - 3 = 17.
        QCOMPARE(picker->countLable()->text(),
                 L("Can also select %d").replace(QStringLiteral("%d"), QStringLiteral("17")));
        mirvotest::shot(grid, QStringLiteral("album-keys"));
        // Left from f02 returns to f01, which must still read as picked.
        press(Qt::Key_Left);
        QCOMPARE(currentCell(grid)->text(QAccessible::Name), QStringLiteral("f01.png"));
        QVERIFY(currentCell(grid)->state().checked);

        // Tab leaves the grid for the rest of the popover and comes back round, never out of it.
        QStringList stops;
        // Twelve Tabs; after each one the focus must still be inside the popover, and the name of
        // each stop is kept in order.
        for (int i = 0; i < 12; ++i) {
            press(Qt::Key_Tab);
            QVERIFY(Popover::openPopovers().first()->isAncestorOf(QApplication::focusWidget()));
            stops << focusedName();
            if (!stops.last().isEmpty()) // a nameless stop has no ring to look for
                QVERIFY2(focusShown(), qPrintable(stops.last()));
        }
        // The Remove picture 3 stop is expected because three pictures are now picked.
        QVERIFY(stops.contains(L("Next")));
        QVERIFY(stops.contains(L("Remove picture 3")));
        QVERIFY(stops.contains(L("Photos")));
        // Backtab from the twelfth stop must land on the eleventh, stops.at(size - 2), so
        // Shift+Tab walks the same cycle backwards.
        press(Qt::Key_Backtab);
        QCOMPARE(focusedName(), stops.at(stops.size() - 2));

        QVERIFY(tabTo(L("Next")));
        // The focus log starts just before Enter, so it records only the moves that leaving for
        // the chooser causes.
        mirvotest::FocusLog toChooser;
        press(Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<ChooseLomoViewController *>(nav->topViewController()));
        auto *chooser = qobject_cast<ChooseLomoViewController *>(nav->topViewController());
        QTRY_VERIFY(!nav->isTransitioning());
        QVERIFY(Popover::openPopovers().isEmpty());
        // Straight to the new screen, through no control of the capture screen on the way.
        QVERIFY2(toChooser.size() == 1 && toChooser.outside(chooser).isEmpty(),
                 qPrintable(toChooser.names()));
        // Three images in the order they were picked; the pixel sampled at 120,120 of each must
        // match colours 0, 1 and 2.
        QCOMPARE(chooser->capturedImages.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QColor(chooser->capturedImages.at(i).pixel(120, 120)), colours.at(i));
        // The focus came along to the new screen.
        QVERIFY(chooser->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(focusShown());
        // The fourth effect, index 3, must be a Tab stop on the chooser that shows the ring.
        QVERIFY(tabTo(L(ImageHelper::effectLabel(3))));
        QVERIFY(focusShown());
        mirvotest::shot(chooser, QStringLiteral("effect-keys"));
    }

    // A help page holds the focus alone while it shows, from the first start on; Enter, Space or Escape
    // closes it, and the keys then work on the screen again.
    void helpOverlayHoldsTheFocus_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("key");
        // Three closing keys on each of two screens, six rows in all, tagged like "capture,
        // Escape".
        for (const char *screen : {"capture", "editor"}) {
            QTest::addRow("%s, Enter", screen) << screen << int(Qt::Key_Return);
            QTest::addRow("%s, Space", screen) << screen << int(Qt::Key_Space);
            QTest::addRow("%s, Escape", screen) << screen << int(Qt::Key_Escape);
        }
    }
    void helpOverlayHoldsTheFocus()
    {
        QFETCH(QString, screen);
        QFETCH(int, key);
        const bool onCapture = screen == QLatin1String("capture");
        // The marker of the screen under test is removed so its help page shows; closing the help
        // must write the marker again, and init restores both markers before the next row.
        const QString marker = Paths::library() + (onCapture ? QStringLiteral("/seenhelphome.cache")
                                                             : QStringLiteral("/seenhelpedit.cache"));
        QVERIFY(QFile::remove(marker));
        CaptureOnStage on;
        QVERIFY(on.stage->activate());
        TakePictureViewController *capture = on.capture;
        mirvotest::Stage &stage = *on.stage;
        ViewController *top = capture;
        // For the editor row the editor is pushed; the help page then belongs to it, so top moves
        // to it.
        if (!onCapture) {
            auto *editor = new GifEditViewController;
            editor->setCapturedImages(std::make_shared<FrameList>(roadtest::colourFrames(3)));
            stage.nav->pushViewController(editor, false);
            QTRY_VERIFY(editor->isAppeared());
            top = editor;
        }
        // The help page is found as a button named Close help, and it alone must form the keyboard
        // scope.
        auto *help = mirvotest::findButton(top, L("Close help"));
        QVERIFY(help && help->isVisible());
        QCOMPARE(KeyboardNavigation::scope(), static_cast<QWidget *>(help));

        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(help));
        // Two Tabs, a Backtab and an arrow all leave the focus on the help button, and the ring
        // must show after each one.
        for (int k : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Left}) {
            press(k);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(help));
            QVERIFY(focusShown());
        }
        // What it covers is not reported as showing.
        const QString under = onCapture ? L("Sound trigger off") : L("Frame 1, kept");
        ImageButton *covered = mirvotest::findButton(top, under);
        QVERIFY(covered);
        QVERIFY(QAccessible::queryAccessibleInterface(covered)->state().invisible);
        QVERIFY(!QAccessible::queryAccessibleInterface(help)->state().invisible);
        QVERIFY(
            !QAccessible::queryAccessibleInterface(top)->state().invisible); // the screen holding it shows
        // The help page must carry a description for the screen reader as well as a name.
        QVERIFY(!QAccessible::queryAccessibleInterface(help)->text(QAccessible::Description).isEmpty());

        // Any of the three keys closes it; afterwards the marker exists again and the covered
        // control is reported as showing.
        press(key);
        QVERIFY(!help->isVisible());
        QVERIFY(QFile::exists(marker));
        QVERIFY(!QAccessible::queryAccessibleInterface(covered)->state().invisible);
        QCOMPARE(stage.nav->topViewController(), top); // Escape closed the help, not the screen
        press(Qt::Key_Tab);
        QVERIFY(top->isAncestorOf(QApplication::focusWidget()));
        // More than five stops means the whole screen's chain is back, not only the help button.
        QVERIFY(KeyboardNavigation::focusChain(KeyboardNavigation::scope()).size() > 5);
    }

    // What a screen reader is told matches what the screens show.
    void readsWhatTheScreensShow()
    {
        CaptureOnStage on;
        QVERIFY(on.stage->activate());
        TakePictureViewController *capture = on.capture;
        mirvotest::Stage &stage = *on.stage;
        // A shorthand for a widget's accessible interface, used by every check below.
        const auto iface = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w); };

        // The frames-left counter reads as its number.
        auto *counter = capture->findChild<QLabel *>(QStringLiteral("numberView"));
        QVERIFY(counter);
        // With a fresh home the counter starts at 20, and one single capture brings it to 19.
        QCOMPARE(iface(counter)->text(QAccessible::Name), QStringLiteral("20"));
        QCOMPARE(iface(counter)->role(), QAccessible::StaticText);
        capture->singleCapture();
        QCOMPARE(iface(counter)->text(QAccessible::Name), QStringLiteral("19"));

        // The mode switch reports the mode.
        auto *mode = capture->findChild<ThumbSlider *>(QStringLiteral("camSlider"));
        // The mode switch reports a range of 1 to 2, where 2 reads as single shot and 1 as
        // continuous.
        QAccessibleValueInterface *modeValue = iface(mode)->valueInterface();
        QCOMPARE(modeValue->minimumValue().toDouble(), 1.0);
        QCOMPARE(modeValue->maximumValue().toDouble(), 2.0);
        QCOMPARE(modeValue->currentValue().toDouble(), 2.0); // a single shot moved it
        QCOMPARE(iface(mode)->text(QAccessible::Value), L("single shot"));
        // The decrease action steps the value from 2 to 1 and must put the capture screen itself
        // into continuous mode, not only change the reported value.
        iface(mode)->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        QCOMPARE(modeValue->currentValue().toDouble(), 1.0);
        QCOMPARE(iface(mode)->text(QAccessible::Value), L("continuous"));
        QVERIFY(capture->isContinuousMode());

        // Under the album popover the capture screen is not showing.
        QVERIFY(!iface(stage.button(QStringLiteral("camBtn")))->state().invisible);
        // Opening the album popover from code makes the camera button report invisible; Escape
        // closes the popover and the button reports showing again.
        capture->pickImageAlbums();
        QVERIFY(iface(stage.button(QStringLiteral("camBtn")))->state().invisible);
        QVERIFY(!iface(capture->popoverController()->content())->state().invisible);
        press(Qt::Key_Escape);
        QTRY_VERIFY(Popover::openPopovers().isEmpty());
        QVERIFY(!iface(stage.button(QStringLiteral("camBtn")))->state().invisible);

        // The chosen effect is the checked one of the strip's radio buttons.
        auto *chooser = new ChooseLomoViewController;
        chooser->capturedImages = roadtest::colourFrames(3);
        stage.nav->pushViewController(chooser, false);
        QTRY_VERIFY(chooser->isAppeared());
        // Returns the indices of the checked effect buttons, or {-1} as soon as a button is not a
        // checkable radio button, so a wrong role fails the comparisons. At first only index 0 is
        // checked; after a click on button 4 only 4 is.
        const auto checkedEffects = [&] {
            QList<int> out;
            for (int i = 0; i < chooser->lomoBtns.size(); ++i) {
                QAccessibleInterface *b = iface(chooser->lomoBtns.at(i));
                if (b->role() != QAccessible::RadioButton || !b->state().checkable)
                    return QList<int>{-1};
                if (b->state().checked)
                    out << i;
            }
            return out;
        };
        QCOMPARE(checkedEffects(), QList<int>{0});
        chooser->lomoBtns.at(4)->click();
        QCOMPARE(checkedEffects(), QList<int>{4});

        // The frame toggles are check boxes; the speed reads as its stop.
        auto *editor = new GifEditViewController;
        editor->setCapturedImages(std::make_shared<FrameList>(roadtest::colourFrames(3)));
        stage.nav->pushViewController(editor, false);
        QTRY_COMPARE(editor->imageButton.size(), 3);
        // Frame 2, index 1, starts as a checked check box; imageButtonActon(1) leaves it out and
        // unchecks it.
        QAccessibleInterface *frame = iface(editor->imageButton.at(1));
        QCOMPARE(frame->role(), QAccessible::CheckBox);
        QVERIFY(frame->state().checkable && frame->state().checked);
        editor->imageButtonActon(1);
        QVERIFY(!frame->state().checked);
        // The speed slider runs from 1 to 3 and starts at 2, read as normal; setting 1 makes
        // gifIntervalTime 0.25 and reads as slow.
        QAccessibleInterface *speed = iface(editor->speedSlider);
        QCOMPARE(speed->valueInterface()->minimumValue().toDouble(), 1.0);
        QCOMPARE(speed->valueInterface()->maximumValue().toDouble(), 3.0);
        QCOMPARE(speed->valueInterface()->currentValue().toDouble(), 2.0);
        QCOMPARE(speed->text(QAccessible::Value), L("normal"));
        speed->valueInterface()->setCurrentValue(1);
        QCOMPARE(editor->gifIntervalTime, 0.25f);
        QCOMPARE(speed->text(QAccessible::Value), L("slow"));
    }

    // Where a screen reader is told an album picture or a capture image lies is where it is drawn, with the
    // window drawn scaled down to fit a small screen and doubled on a dense one.
    void reportedPositionsLieOnTheDrawing_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("node");
        // Two scales times four nodes, eight rows; %g prints 2.0 as "2", so a tag reads like
        // "counter at 2".
        for (double scale : {0.75, 2.0})
            for (const char *node : {"album picture 1", "album picture 6", "counter", "continuous sign"})
                QTest::addRow("%s at %g", node, scale) << scale << node;
    }
    void reportedPositionsLieOnTheDrawing()
    {
        QFETCH(double, scale);
        QFETCH(QString, node);
        // Rows at a scale of 1 or below run here in this process. A row above 1 reruns this same
        // binary with only that function and data tag, MIRVO_SCALE_CHILD set and QT_SCALE_FACTOR
        // set to the scale. It passes only if the child exits normally with code 0, and the
        // child's output becomes the failure message.
        if (!isScaleChild() && scale > 1) {
            // Qt's scale factor is read once, when the application starts.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MIRVO_SCALE_CHILD"), QStringLiteral("1"));
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("reportedPositionsLieOnTheDrawing:") +
                         QString::fromLatin1(QTest::currentDataTag())});
            // Waits up to 120 s for the child to finish.
            QVERIFY(child.waitForFinished(120000));
            const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
            return;
        }
        // In the child, a row whose scale differs from QT_SCALE_FACTOR ends here without any
        // checks.
        if (isScaleChild() && scale != qEnvironmentVariable("QT_SCALE_FACTOR").toDouble())
            return;

        QDir pictures(Paths::pictures());
        QVERIFY(pictures.mkpath(QStringLiteral(".")));
        const QColor mark(250, 0, 250);
        // Only one picture gets the mark colour: index 5 for album picture 6, index 0 otherwise.
        // The others get (20, 90 + 10*i, 60), so index 2 is (20,110,60), far beyond drawnRect's
        // tolerance of 24 from the mark.
        const int marked = node == QLatin1String("album picture 6") ? 5 : 0;
        for (int i = 0; i < 8; ++i)
            QVERIFY(libfix::solid({60, 60}, i == marked ? mark : QColor(20, 90 + 10 * i, 60))
                        .save(pictures.filePath(QStringLiteral("p%1.png").arg(i))));
        mirvotest::FakeLevelMeter meter;
        AppDelegate app;
        app.loadTheme();
        // The window is shown as the program shows it: drawn scaled by a host view below a scale of 1.
        auto *capture = new TakePictureViewController;
        auto *window = new QWidget;
        window->resize(Window::kWidth, Window::kHeight);
        Window::setMain(window);
        auto *nav = new NavigationController(capture, window);
        nav->setGeometry(window->rect());
        // The shrink factor is set to the row's scale before the window is shown; Window::host()
        // then gives the widget that draws it.
        Window::setShrinkFactor(scale);
        Window::show(window);
        // The guard undoes the window setup on every way out of the test, failed checks included:
        // it dismisses the window, resets the shrink factor to 1, clears the main window and
        // deletes the window with its child widgets.
        const auto restore = qScopeGuard([window] {
            Window::dismiss(window);
            Window::setShrinkFactor(1);
            Window::setMain(nullptr);
            delete window;
        });
        QWidget *host = Window::host();
        QVERIFY(QTest::qWaitForWindowExposed(host));

        QAccessibleInterface *reportedNode = nullptr;
        if (node.startsWith(QLatin1String("album"))) {
            // Opens the album and waits for all eight thumbnails; the marked picture's accessible
            // child must carry its file name, so the right item is measured.
            capture->pickImageAlbums();
            auto *picker = qobject_cast<ImagesPickerVC *>(capture->popoverController()->content());
            QTRY_COMPARE(picker->loadedThumbnailCount(), 8);
            reportedNode = QAccessible::queryAccessibleInterface(picker->grid())->child(marked);
            QCOMPARE(reportedNode->text(QAccessible::Name), QStringLiteral("p%1.png").arg(marked));
        } else {
            // For the counter and the continuous sign, the label's pixmap is replaced with a solid
            // fill of the mark colour at the label's size, so drawnRect can find the drawn area by
            // colour.
            QLabel *image = capture->findChild<QLabel *>(node == QLatin1String("counter")
                                                             ? QStringLiteral("numberView")
                                                             : QStringLiteral("continuous.png"));
            QVERIFY(image);
            QPixmap solid(image->size());
            solid.fill(mark);
            image->setPixmap(solid);
            reportedNode = QAccessible::queryAccessibleInterface(image);
        }
        // Gives the new pixmap or thumbnails 100 ms to be painted before the grab.
        QTest::qWait(100);
        const QImage shot = host->grab().toImage();
        const QRect drawn = drawnRect(shot, mark);
        QVERIFY(!drawn.isEmpty());
        // The grab is in device pixels, so the host's global top-left is scaled by the device
        // pixel ratio before the drawn rect is offset by it. At ratio 2, a host at 100,50 puts a
        // drawn rect at 10,10 on screen at 210,110.
        const qreal dpr = host->devicePixelRatioF();
        const QPoint hostAt = (QPointF(host->mapToGlobal(QPoint(0, 0))) * dpr).toPoint();
        const QRect onScreen = drawn.translated(hostAt);
        const QRect reported = reportedNode->rect();
        // The reported centre must lie inside the drawn area, and the width and height may each
        // differ by at most 2*dpr+6 pixels: 8 at ratio 1, 10 at ratio 2.
        QVERIFY2(onScreen.contains(reported.center()) &&
                     std::abs(reported.width() - onScreen.width()) <= 2 * dpr + 6 &&
                     std::abs(reported.height() - onScreen.height()) <= 2 * dpr + 6,
                 qPrintable(QStringLiteral("reported %1,%2 %3x%4, drawn %5,%6 %7x%8")
                                .arg(reported.x())
                                .arg(reported.y())
                                .arg(reported.width())
                                .arg(reported.height())
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height())));
        if (!node.startsWith(QLatin1String("album")))
            return; // the counter lies under the retake button, the signs under the counter's mask
        // And what lies there, asked from the top, is that node.
        QAccessibleInterface *hit = QAccessible::queryAccessibleInterface(host);
        while (QAccessibleInterface *child = hit->childAt(onScreen.center().x(), onScreen.center().y()))
            hit = child;
        QCOMPARE(hit->text(QAccessible::Name), reportedNode->text(QAccessible::Name));
    }

    // Each layer of the focus, opened by keys from a control and closed again: each key moves the focus once,
    // straight to the layer's first control, and back to the control that opened it; a screen reader is
    // told each move once, on a control that shows, and that the layer showed or hid once.
    void layersTakeAndGiveBackTheFocus_data()
    {
        // Each row pairs a layer with the key that closes it: Return for the alert, Escape for
        // every other row.
        QTest::addColumn<QString>("layer");
        QTest::addColumn<int>("closeKey");
        QTest::newRow("sheet: share from a saved GIF") << "sheet" << int(Qt::Key_Escape);
        QTest::newRow("popover: album") << "popover" << int(Qt::Key_Escape);
        QTest::newRow("alert: Enter answers it at once") << "alert" << int(Qt::Key_Return);
        QTest::newRow("action sheet: View Image") << "action sheet" << int(Qt::Key_Escape);
        QTest::newRow("help page") << "help" << int(Qt::Key_Escape);
        QTest::newRow("login page over the share sheet") << "login page" << int(Qt::Key_Escape);
        QTest::newRow("picker: mentions") << "mention picker" << int(Qt::Key_Escape);
        QTest::newRow("emoticon keyboard") << "emoticons" << int(Qt::Key_Escape);
        QTest::newRow("image viewer, from the action sheet") << "viewer" << int(Qt::Key_Escape);
    }
    void layersTakeAndGiveBackTheFocus()
    {
        QFETCH(QString, layer);
        QFETCH(int, closeKey);
        auto &env = mirvotest::TestEnv::instance();
        // These settings give one network an app key, an id and a graph base, and they are in
        // place before any screen is built.
        env.setConfig(QStringLiteral("renren/appKey"), QStringLiteral("key"));
        env.setConfig(QStringLiteral("renren/appId"), QStringLiteral("1"));
        env.setConfig(QStringLiteral("renren/graphBase"), QStringLiteral("http://127.0.0.1:9/"));
        CaptureOnStage on;
        on.app.loadEmotions();
        QVERIFY(on.stage->activate());
        TakePictureViewController *capture = on.capture;
        NavigationController *nav = on.stage->nav;
        const auto push = [nav](ViewController *vc) {
            nav->pushViewController(vc, false);
            QTRY_VERIFY(!nav->isTransitioning());
        };
        // Presents the first registered service's compose screen as a page sheet over the capture
        // screen.
        const auto compose = [capture] {
            Sheet *sheet = capture->presentModalViewController(
                NetworkRegistry::services().at(0)->makeComposeVC(smallGif()), SheetStyle::PageSheet, false);
            sheet->setContainerFrame(Sheet::kSheetFrame);
        };

        // The way to the control that opens the layer, and to the one the focus comes back to.
        QPointer<QWidget> backTo;
        if (layer == QLatin1String("sheet")) {
            auto *grid = new LocalGifViewController;
            push(grid);
            QTest::mouseClick(grid->mArrayItems().first()->mIconBtn(), Qt::LeftButton);
            QTRY_VERIFY(qobject_cast<LocalPreviewViewController *>(nav->topViewController()));
            QTRY_VERIFY(!nav->isTransitioning());
            QVERIFY(tabTo(L("Share")));
        } else if (layer == QLatin1String("popover")) {
            // Pictures to pick: the album opens on the first.
            for (int i = 0; i < 3; ++i)
                QVERIFY(libfix::solid({60, 60}, QColor(40 * i, 90, 60))
                            .save(QDir(Paths::pictures()).filePath(QStringLiteral("p%1.png").arg(i))));
            QVERIFY(tabTo(L("Album")));
        } else if (layer == QLatin1String("alert")) {
            auto *editor = new GifEditViewController;
            editor->setCapturedImages(std::make_shared<FrameList>(roadtest::colourFrames(2)));
            push(editor);
            QTRY_COMPARE(editor->imageButton.size(), 2);
            QVERIFY(tabTo(L("Frame 1, kept")));
            press(Qt::Key_Space); // one frame is too few for a GIF
            QVERIFY(tabTo(L("Done")));
        } else if (layer == QLatin1String("help")) {
            QVERIFY(tabTo(L("Help")));
        } else if (layer == QLatin1String("login page")) {
            ShareGifViewController *share = ShareGifViewController::presentFrom(capture, smallGif());
            QVERIFY(share);
            QTRY_VERIFY(Sheet::topSheet() && Sheet::topSheet()->isAncestorOf(QApplication::focusWidget()));
            // The share table's cell at row 0, column 2 is the control whose Space opens the login
            // page.
            QWidget *renren = share->shareTableView->cellWidget(0, 2);
            QVERIFY(tabToWidget(renren));
            // The web engine's first start leaves no window active on a display without a window manager:
            // once started, it leaves the keys alone.
            Sheet *below = Sheet::topSheet();
            // Space opens the login page as a new top sheet. The main window is then made active
            // again, and Escape closes the page and gives the focus back to the same cell. Only
            // after this first round is the row's own opening and closing measured from that cell.
            press(Qt::Key_Space);
            QTRY_VERIFY(Sheet::topSheet() != below);
            QVERIFY(mirvotest::activateWindow(Window::main()));
            press(Qt::Key_Escape);
            QTRY_COMPARE(Sheet::topSheet(), below);
            QTRY_COMPARE(QApplication::focusWidget(), renren);
        } else if (layer == QLatin1String("mention picker")) {
            compose();
            QVERIFY(tabTo(L("Mention someone")));
        } else if (layer == QLatin1String("emoticons")) {
            compose();
            QVERIFY(tabTo(L("Emoticons")));
        } else if (layer == QLatin1String("action sheet") || layer == QLatin1String("viewer")) {
            compose();
            QVERIFY(tabTo(L("View Image")));
            if (layer == QLatin1String("viewer")) {
                backTo = QApplication::focusWidget();
                // The viewer row first opens the action sheet, an Alert layer whose first control
                // is also named View Image; that control becomes the opener, while backTo stays
                // the compose screen's button.
                press(Qt::Key_Space);
                QTRY_VERIFY(qobject_cast<Alert *>(FocusLayers::topLayer()));
                QCOMPARE(focusedName(), L("View Image"));
            }
        }
        QWidget *opener = QApplication::focusWidget();
        QVERIFY(opener);
        if (!backTo)
            backTo = opener;
        // under is the top layer before opening; its Tab stops are kept as QPointers, so any stop
        // deleted while the layer is open is skipped later.
        QWidget *under = FocusLayers::top();
        QList<QPointer<QWidget>> coveredStops;
        for (QWidget *w : KeyboardNavigation::focusChain(under))
            coveredStops.append(w);

        // Both logs start just before the opening key, so they hold only what that key caused.
        mirvotest::FocusLog log;
        mirvotest::ReaderLog reader;
        // Push buttons are opened with Return and every other opener with Space.
        press(opener->inherits("QPushButton") ? Qt::Key_Return : Qt::Key_Space);
        // The new top layer must differ both from the layer that was on top and from the main
        // window.
        QTRY_VERIFY(FocusLayers::top() != under && FocusLayers::top() != Window::main());
        QPointer<QWidget> opened = FocusLayers::top();
        QTest::qWait(100); // a late focus change would come now
        const QList<QWidget *> chain = KeyboardNavigation::focusChain(opened);
        QVERIFY(!chain.isEmpty());
        // Exactly one focus move, straight to the first stop of the new layer's chain.
        QVERIFY2(log.size() == 1 && log.at(0) == chain.first(), qPrintable(log.names()));
        QCOMPARE(QApplication::focusWidget(), chain.first());
        // The screen reader hears the move once, on the control that took it, while it shows.
        const QList<mirvotest::ReaderLog::Told> gains = reader.focusGains();
        QVERIFY2(gains.size() == 1 && gains.first().object == chain.first() && gains.first().showing,
                 qPrintable(reader.gains()));
        if (layer == QLatin1String("popover")) // the first picture, not the list
            QVERIFY2(gains.first().child == 0 && gains.first().name == QStringLiteral("p0.png"),
                     qPrintable(reader.gains()));
        // What the layer covers is not reported as showing.
        for (QWidget *w : std::as_const(coveredStops))
            if (w && !opened->isAncestorOf(w) && !w->isAncestorOf(opened))
                QVERIFY2(QAccessible::queryAccessibleInterface(w)->state().invisible,
                         qPrintable(describe(w)));
        // That the layer showed is told once, for the layer, not for each control in it; a layer over the
        // window tells first that the part of the window under it stopped showing.
        QVERIFY(reader.toldShowing(opened));
        // No show events for controls inside the layer, only the one for the layer itself.
        QVERIFY2(reader.showingWithin(opened) == 0, qPrintable(reader.showingNames()));
        // When the main window was on top, the navigation controller is the part expected to hide;
        // otherwise it is the layer below itself.
        QPointer<QWidget> below = under == Window::main() ? nav : under;
        // The hide-before-focus check applies only when the new layer and the covered part are
        // both direct children of the main window.
        const bool overTheWindow =
            opened->parentWidget() == Window::main() && below && below->parentWidget() == Window::main();
        if (overTheWindow)
            QVERIFY2(reader.toldBeforeFocus(QAccessible::ObjectHide, below),
                     qPrintable(reader.showingNames()));
        // The first control of four layers is checked by name: Cancel, Back, OK and Done.
        if (layer == QLatin1String("login page"))
            QCOMPARE(focusedName(), L("Cancel"));
        if (layer == QLatin1String("mention picker"))
            QCOMPARE(focusedName(), L("Back"));
        if (layer == QLatin1String("alert"))
            QCOMPARE(focusedName(), L("OK"));
        if (layer == QLatin1String("viewer"))
            QCOMPARE(focusedName(), L("Done"));
        QVERIFY(focusShown());
        mirvotest::shot(opened, QStringLiteral("layer-") + QString::fromLatin1(QTest::currentDataTag()));

        // The address is kept as a plain pointer because the QPointer becomes null if the closed
        // layer is deleted; only the address is passed to showingWithin.
        const void *openedAt = opened.data();
        log.clear();
        reader.clear();
        press(closeKey);
        QTRY_VERIFY(!FocusLayers::isOpen(opened));
        QTest::qWait(100);
        // Closing also moves the focus exactly once, straight back to backTo, and the reader hears
        // one gain on it while it shows.
        QVERIFY2(log.size() == 1 && log.at(0) == backTo, qPrintable(log.names()));
        QCOMPARE(QApplication::focusWidget(), backTo.data());
        QVERIFY2(reader.focusGains().size() == 1 && reader.focusGains().first().object == backTo &&
                     reader.focusGains().first().showing,
                 qPrintable(reader.gains()));
        QVERIFY2(reader.showingWithin(openedAt) == 0, qPrintable(reader.showingNames()));
        // Over the window, the covered part must be told as showing again before the focus
        // arrives.
        if (overTheWindow)
            QVERIFY2(reader.toldBeforeFocus(QAccessible::ObjectShow, below),
                     qPrintable(reader.showingNames()));
        for (Sheet *s : Sheet::openSheets())
            s->dismiss(false);
    }

    // A frame toggled by Space turns over, hidden under a picture of its turn: the keys keep their place.
    // While it turns nothing hidden holds the focus, and a Tab goes on from the toggle; once back, the toggle
    // takes the focus again unless a key moved it on, and a screen reader hears it once, with its new state.
    void frameToggleTurnsUnderTheKeys_data()
    {
        // Two rows: Space alone, and Space followed by a Tab while the frame turns.
        QTest::addColumn<bool>("tabWhileTurning");
        QTest::newRow("Space") << false;
        QTest::newRow("Space, then Tab while it turns") << true;
    }
    void frameToggleTurnsUnderTheKeys()
    {
        QFETCH(bool, tabWhileTurning);
        CaptureOnStage on;
        QVERIFY(on.stage->activate());
        auto *editor = new GifEditViewController;
        editor->setCapturedImages(std::make_shared<FrameList>(roadtest::colourFrames(3)));
        on.stage->nav->pushViewController(editor, false);
        QTRY_COMPARE(editor->imageButton.size(), 3);
        QTRY_VERIFY(!on.stage->nav->isTransitioning());
        QVERIFY(tabTo(L("Frame 2, kept")));
        // toggle is frame 2, index 1, and next is frame 3, index 2, the Tab stop after it.
        QWidget *toggle = editor->imageButton.at(1);
        QWidget *next = editor->imageButton.at(2);

        const auto animated = mirvotest::animationsOn();
        mirvotest::ReaderLog reader;
        press(Qt::Key_Space);
        // Right after Space the toggle is hidden while it turns; whatever holds the focus now, if
        // anything, must be visible.
        QVERIFY(!toggle->isVisible());
        QWidget *focus = KeyboardNavigation::focusedControl();
        QVERIFY2(!focus || focus->isVisible(), qPrintable(focusedName()));
        if (tabWhileTurning) {
            // A Tab during the turn must move on from the toggle to the next frame, as if the
            // toggle still held its place.
            press(Qt::Key_Tab);
            QCOMPARE(KeyboardNavigation::focusedControl(), next);
        }
        // Waits for the toggle to show again, then 100 ms more for the end of the turn.
        QTRY_VERIFY(toggle->isVisible());
        QTest::qWait(100); // the turn's end has run
        const QList<mirvotest::ReaderLog::Told> gains = reader.focusGains();
        // Without a Tab the focus returns to the toggle, read as Frame 2, left out, and unchecked;
        // with a Tab it stays on frame 3, read as Frame 3, kept, and checked. Either way exactly
        // one focus gain is heard.
        QWidget *expected = tabWhileTurning ? next : toggle;
        QCOMPARE(KeyboardNavigation::focusedControl(), expected);
        QVERIFY2(gains.size() == 1 && gains.first().object == expected && gains.first().showing,
                 qPrintable(reader.gains()));
        QCOMPARE(gains.first().name, tabWhileTurning ? L("Frame 3, kept") : L("Frame 2, left out"));
        QCOMPARE(gains.first().checked, tabWhileTurning);
        QVERIFY(focusShown());
        // imageConvertYesOrNo at 1 being false shows that frame 2 is left out in the editor's
        // data, not only in its label.
        QVERIFY(!editor->imageConvertYesOrNo.at(1));
    }

    // Keys from the window system (as the desktop delivers them to the window on screen), from the first
    // one: Tab moves the focus, Space presses, Escape closes what Space opened. Also with a screen reader
    // listening, whose bridge holds each key and delivers it again: it hears one focus gain per Tab, on the
    // control that took it.
    void realKeysFromTheFirst_data()
    {
        // Five rows combining the shrink, another window taking the keyboard first, and a
        // listening screen reader.
        QTest::addColumn<double>("shrink");
        QTest::addColumn<bool>("otherWindowFirst");
        QTest::addColumn<bool>("reader");
        QTest::newRow("full size") << 1.0 << false << false;
        QTest::newRow("shrunk to fit 1366 x 768") << 0.75 << false << false;
        QTest::newRow("shrunk, after another window had the keyboard") << 0.75 << true << false;
        QTest::newRow("full size, screen reader listening") << 1.0 << false << true;
        QTest::newRow("shrunk to fit 1366 x 768, screen reader listening") << 0.75 << false << true;
    }
    void realKeysFromTheFirst()
    {
        QFETCH(double, shrink);
        QFETCH(bool, otherWindowFirst);
        QFETCH(bool, reader);
        if (reader && mirvotest::ranWithScreenReader())
            return;
        CaptureOnStage on(shrink);
        QWidget *host = Window::host();
        // Below a shrink of 1 a separate host draws the window; at 1 the host is the main window
        // itself.
        QCOMPARE(host != Window::main(), shrink < 1);
        // other is a plain top-level window, shown and activated only in its row, so the host has
        // to take the keyboard back from it.
        QWidget other;
        if (otherWindowFirst) {
            other.resize(200, 100);
            other.show();
            QVERIFY(mirvotest::activateWindow(&other));
        }
        QVERIFY(mirvotest::activateWindow(host));
        QWindow *screenWindow = host->windowHandle();
        // Keys go to the host's QWindow through pressIn rather than to a widget.
        const auto key = [screenWindow](int k) { mirvotest::pressIn(screenWindow, k); };
        const auto focused = [] { return Window::main()->focusWidget(); };
        // When heard is null, tab() only presses the key and reports success.
        const auto heard = mirvotest::listenerLog();
        // One gain per Tab, on the control that has the focus after it.
        const auto tab = [&] {
            key(Qt::Key_Tab);
            if (!heard)
                return true;
            // After 50 ms exactly one gain must have been heard, ending with a space and the
            // accessible name of the control that now has the focus; otherwise the gains heard are
            // logged and false is returned.
            QTest::qWait(50);
            const QStringList gains = heard->gains();
            const bool one = gains.size() == 1 && focused() &&
                             gains.first().endsWith(QLatin1Char(' ') + focusedNameOf(focused()));
            if (!one)
                qWarning("heard %s", qPrintable(gains.join(QStringLiteral(", "))));
            return one;
        };

        // The very first Tab must move the focus somewhere new, onto a named control that shows
        // the ring.
        QWidget *before = focused();
        QVERIFY(tab());
        QVERIFY(focused() && focused() != before);
        QVERIFY(!focusedNameOf(focused()).isEmpty());
        QVERIFY(ringDrawnAround(inWindow(focused(), focused()->rect())));
        // Up to 40 Tabs to reach the sound trigger; each must pass tab()'s check, and the loop
        // stops as soon as the control is reached.
        for (int i = 0; i < 40 && focusedNameOf(focused()) != L("Sound trigger off"); ++i)
            QVERIFY(tab());
        QCOMPARE(focusedNameOf(focused()), L("Sound trigger off"));
        // Space turns the trigger on and the meter starts listening; the same control then reads
        // Sound trigger on.
        key(Qt::Key_Space);
        QTRY_VERIFY(on.capture->isSoundTriggerOn());
        QVERIFY(on.meter.listening);
        QCOMPARE(focusedNameOf(focused()), L("Sound trigger on"));
        for (int i = 0; i < 40 && focusedNameOf(focused()) != L("Album"); ++i)
            QVERIFY(tab());
        QCOMPARE(focusedNameOf(focused()), L("Album"));
        // Album opens the popover with Space and again with Return; each time Escape closes it,
        // and after the first close the focus is checked to be back on Album.
        key(Qt::Key_Space);
        QTRY_COMPARE(Popover::openPopovers().size(), 1);
        QVERIFY(Popover::openPopovers().first()->isAncestorOf(focused()));
        key(Qt::Key_Escape);
        QTRY_VERIFY(Popover::openPopovers().isEmpty());
        QCOMPARE(focusedNameOf(focused()), L("Album"));
        key(Qt::Key_Return);
        QTRY_COMPARE(Popover::openPopovers().size(), 1);
        key(Qt::Key_Escape);
        QTRY_VERIFY(Popover::openPopovers().isEmpty());
    }

    // The road of one GIF with the keyboard alone: a burst, an effect, slower, reversed, a frame left out,
    // Done, and the share sheet, which Escape closes.
    void keyboardRoadToTheShareSheet()
    {
        CaptureOnStage on;
        QVERIFY(on.stage->activate());
        TakePictureViewController *capture = on.capture;
        mirvotest::Stage &stage = *on.stage;
        NavigationController *nav = stage.nav;
        QVERIFY2(capture->glView(), "no OpenGL ES context for the capture screen");

        // Space on the shutter starts the capture timer; once the camera button is enabled again,
        // within 10 s, a second Space on the shutter leads on to the effect chooser.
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
        // Return picks effect 2; Left then moves the focus to effect 1 along the strip without
        // changing the chosen effect.
        const QString effect = L(ImageHelper::effectLabel(2));
        QVERIFY(tabTo(effect));
        press(Qt::Key_Return);
        QCOMPARE(chooser->chosenEffect(), 2);
        press(Qt::Key_Left); // along the strip
        QCOMPARE(focusedName(), L(ImageHelper::effectLabel(1)));
        QCOMPARE(chooser->chosenEffect(), 2);
        QVERIFY(tabTo(L("Done")));
        // Made on the heap so it can be reset once checked, which ends its recording before the
        // editor keys below.
        auto leaving = std::make_unique<mirvotest::FocusLog>();
        press(Qt::Key_Return);

        // Waits up to 60 s for the editor to be on top.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<GifEditViewController *>(nav->topViewController()), 60000);
        auto *editor = qobject_cast<GifEditViewController *>(nav->topViewController());
        QTRY_VERIFY(editor->isAppeared() && !nav->isTransitioning());
        // Leaving the chooser moves the focus once, into the editor: none of its effects is read on the way.
        QVERIFY2(leaving->size() == 1 && leaving->outside(editor).isEmpty(), qPrintable(leaving->names()));
        leaving.reset();
        QVERIFY(tabTo(L("Speed")));
        // Left on the speed control sets the interval to 0.25; Space on the play order sets
        // playOrder to 1 and renames the button to reverse.
        press(Qt::Key_Left);
        QCOMPARE(editor->gifIntervalTime, 0.25f);
        QVERIFY(tabTo(L("Play order: forward")));
        press(Qt::Key_Space);
        QCOMPARE(editor->playOrder(), 1);
        QCOMPARE(focusedName(), L("Play order: reverse"));
        QVERIFY(tabTo(L("Frame 2, kept")));
        mirvotest::FocusLog toggling;
        press(Qt::Key_Space);
        QCOMPARE(focusedName(), L("Frame 2, left out"));
        QTest::qWait(50);
        // Every focus move recorded while frame 2 is left out must land on frame 2 itself;
        // recording none also passes.
        for (qsizetype i = 0; i < toggling.size(); ++i)
            QVERIFY2(toggling.at(i) == editor->imageButton.at(1), qPrintable(toggling.names()));
        mirvotest::shot(editor, QStringLiteral("frame-toggle-keys"));
        QVERIFY(!editor->imageConvertYesOrNo.at(1));
        QVERIFY(tabTo(L("Done")));
        press(Qt::Key_Return);

        // Done leads to the share sheet within 60 s, and the sheet must hold non-empty GIF data.
        QTRY_VERIFY_WITH_TIMEOUT(Sheet::topSheet(), 60000);
        auto *share = Sheet::topSheet()->findChild<ShareGifViewController *>();
        QVERIFY(share);
        QVERIFY(!share->gifData().isEmpty());
        // The focus is in the sheet at once, and the keys work there, not on the editor under it.
        QVERIFY(Sheet::topSheet()->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(focusShown());
        // A Tab inside the sheet must keep the focus inside it.
        press(Qt::Key_Tab);
        QVERIFY(Sheet::topSheet()->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(tabTo(L("Cancel")));
        // Escape from Cancel closes the sheet, leaves the editor on top and returns the focus to
        // the editor's Done.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!Sheet::topSheet());
        QCOMPARE(nav->topViewController(), static_cast<ViewController *>(editor));
        QCOMPARE(focusedName(), L("Done"));
    }
};

// TestAccessRoad declares Q_OBJECT inside this .cpp, so the moc output is included right after the
// macro that runs it.
MIRVO_TEST_MAIN(TestAccessRoad)
#include "tst_accessroad.moc"
