/*
 * Tests for the local GIF grid and its preview, working on GIF files written into the app's
 * documents folder. They cover which files are listed and in what order, how icons are laid out,
 * how tap differs from hold, edit mode, confirmed deletion and timers stopping when the grid is
 * covered or left. openGrid pushes a new grid onto the stage's navigation stack and waits for the
 * transition to end before a test touches it. cleanup closes leftover alerts through their escape
 * button and drops the stage.
 */
#include "LibraryFixtures.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "library/LocalGifViewController.h"
#include "library/LocalPreviewViewController.h"
#include "library/ThemeItem.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <fcntl.h>
#include <unistd.h>

using namespace platform;

class TestLocalGif : public QObject {
    Q_OBJECT
    std::unique_ptr<AppDelegate> m_app;
    std::unique_ptr<mirvotest::Stage> m_stage;

    // Resolves a name inside the documents folder.
    static QString doc(const QString &name) { return QDir(Paths::documents()).filePath(name); }

    // Writes count animated GIFs. The index is zero-padded to six digits, so name order matches
    // index order: i = 7 gives "MirvoGif-20240101-000007.gif". The hue steps by 11 degrees,
    // wrapped at 360.
    static void saveGifs(int count)
    {
        for (int i = 0; i < count; ++i)
            QVERIFY(libfix::writeFile(
                doc(QStringLiteral("MirvoGif-20240101-%1.gif").arg(i, 6, 10, QChar('0'))),
                libfix::animatedGif(8, QColor::fromHsv(i * 11 % 360, 200, 220), Qt::black)));
    }

    LocalGifViewController *openGrid()
    {
        auto *grid = new LocalGifViewController;
        m_stage->nav->pushViewController(grid, true);
        // Null comes back if the push transition does not end within qWaitFor's default timeout.
        if (!QTest::qWaitFor([this] { return !m_stage->nav->isTransitioning(); }))
            return nullptr;
        return grid;
    }

    static QStringList names(const QStringList &paths)
    {
        QStringList out;
        for (const QString &p : paths)
            out << QFileInfo(p).fileName();
        return out;
    }

    // Counts preview controllers anywhere on the stack. Each match adds 1 through bool-to-int
    // conversion.
    int previewCount() const
    {
        int n = 0;
        for (ViewController *vc : m_stage->nav->viewControllers())
            n += qobject_cast<LocalPreviewViewController *>(vc) != nullptr;
        return n;
    }

private slots:
    void initTestCase() { m_app = std::make_unique<AppDelegate>(); }

    void init()
    {
        m_stage = libfix::emptyStage();
        QVERIFY(QTest::qWaitForWindowExposed(m_stage->window));
    }

    void cleanup()
    {
        for (Alert *a : Alert::openAlerts())
            a->clickButton(a->escapeIndex() >= 0 ? a->escapeIndex() : 0);
        m_stage.reset();
    }

    // Only files whose names end in lowercase ".gif" are listed. The "d.gif" row is a folder, and
    // the keep.gif inside it must not appear either, so listing does not descend into folders.
    void listsRegularGifFilesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("listed");
        QTest::newRow("a.gif") << "a.gif" << false << true;
        QTest::newRow("capital extension") << "b.GIF" << false << false;
        QTest::newRow("gif then txt") << "c.gif.txt" << false << false;
        QTest::newRow("compose draft") << "x_autosave" << false << false;
        QTest::newRow("rating record") << "rated.plist" << false << false;
        QTest::newRow("folder named d.gif") << "d.gif" << true << false;
        QTest::newRow("quotes, percent, hash, space, non-ASCII")
            << QStringLiteral("it's \"q\" 100% #1 \u00fc\u6587.gif") << false << true;
    }
    void listsRegularGifFilesOnly()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(bool, listed);
        if (folder) {
            QVERIFY(QDir(Paths::documents()).mkpath(name + "/inner"));
            QVERIFY(
                libfix::writeFile(doc(name + "/inner/keep.gif"), libfix::animatedGif(4, Qt::red, Qt::blue)));
        } else {
            QVERIFY(libfix::writeFile(doc(name), libfix::animatedGif(4, Qt::red, Qt::blue)));
        }
        const QStringList expected = listed ? QStringList{doc(name)} : QStringList{};
        QCOMPARE(LocalGifViewController::listGifFiles(Paths::documents()), expected);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        QCOMPARE(grid->gifFilesPath(), expected);
        QCOMPARE(grid->mArrayItems().size(), expected.size());
        // Icons are filled in later, so the first one is polled until its picture arrives.
        if (listed)
            QTRY_VERIFY(grid->mArrayItems().first()->hasPicture()); // built off the main thread
    }

    // The grid's icon and the preview agree on what is a GIF: the content decides, not the name.
    void iconOnlyForRealGifContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("gif");
        QTest::newRow("a GIF") << libfix::animatedGif(4, Qt::red, Qt::blue) << true;
        // The PNG is written inside its own scope so the buffer is closed before the bytes go into
        // the row.
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            libfix::solid({8, 8}, Qt::red).save(&buffer, "PNG");
        }
        QTest::newRow("a PNG named .gif") << png << false;
    }
    void iconOnlyForRealGifContent()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, gif);
        const QString path = doc("named.gif");
        QVERIFY(libfix::writeFile(path, bytes));
        // Both the grid item and the preview get the same bytes, and both must reach the same GIF
        // verdict.
        ThemeItem item;
        item.initWithFilePath(path);
        QCOMPARE(item.hasPicture(), gif);
        LocalPreviewViewController preview;
        preview.setGifData(bytes);
        QCOMPARE(preview.shareButton()->isEnabled(), gif);
        QFile::remove(path);
    }

    void fileWithAnUnreadableNameIsMentioned()
    {
        // The name's bytes do not convert to text, so the file is made with POSIX calls on the raw
        // byte path instead of going through a QString.
        const QByteArray bad = QFile::encodeName(Paths::documents()) + "/bad\xff\xfe.gif";
        const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray gif = libfix::animatedGif(4, Qt::red, Qt::blue);
        QCOMPARE(::write(fd, gif.constData(), size_t(gif.size())), ssize_t(gif.size()));
        ::close(fd);
        QVERIFY(libfix::writeFile(doc("good.gif"), gif));
        QCOMPARE(LocalGifViewController::countUnreadableNames(Paths::documents()), 1);
        // Constructing the grid lists the folder and raises the alert without the grid ever being
        // pushed.
        auto *grid = new LocalGifViewController;
        QCOMPARE(grid->gifFilesPath(), QStringList{doc("good.gif")});
        QVERIFY(Alert::last());
        QVERIFY2(Alert::last()->message().contains("not valid text"), qPrintable(Alert::last()->message()));
        delete grid;
        ::unlink(bad.constData());
        QFile::remove(doc("good.gif"));
    }

    void listsInNameOrder()
    {
        // Listing sorts by name. The 2023 date sorts before the 2024 one, and both come before
        // "b.gif" because upper-case letters sort before lower-case ones in this ordering.
        for (const char *n : {"MirvoGif-20240102-000000.gif", "MirvoGif-20231231-235959.gif", "b.gif"})
            QVERIFY(libfix::writeFile(doc(n), libfix::animatedGif(4, Qt::red, Qt::blue)));
        QCOMPARE(names(LocalGifViewController::listGifFiles(Paths::documents())),
                 QStringList({"MirvoGif-20231231-235959.gif", "MirvoGif-20240102-000000.gif", "b.gif"}));
        // A folder that does not exist lists as empty rather than failing.
        QVERIFY(LocalGifViewController::listGifFiles(doc("missing")).isEmpty());
    }

    // Icons are 120x120 with five per row. Columns start at x = 27 and step 147; rows start at y =
    // 22 and step 150. Icon 17 is row 3, column 2: (27 + 294, 22 + 450) = (321, 472). The page
    // stays 948 high for up to five rows (21 icons) and grows to 1072 for six rows (30 icons).
    void gridGeometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("empty") << 0 << 948 << -1 << QRect();
        QTest::newRow("six: first row") << 6 << 948 << 4 << QRect(615, 22, 120, 120);
        QTest::newRow("six: second row") << 6 << 948 << 5 << QRect(27, 172, 120, 120);
        QTest::newRow("eighteen") << 18 << 948 << 17 << QRect(321, 472, 120, 120);
        QTest::newRow("twenty-one") << 21 << 948 << 20 << QRect(27, 622, 120, 120);
        QTest::newRow("thirty") << 30 << 1072 << 29 << QRect(615, 772, 120, 120);
    }
    void gridGeometry()
    {
        QFETCH(int, count);
        QFETCH(int, pageHeight);
        QFETCH(int, icon);
        QFETCH(QRect, frame);
        saveGifs(count);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        QCOMPARE(grid->mView()->geometry(), QRect(0, 76, 768, 948));
        QCOMPARE(grid->mContentView()->size(), QSize(768, pageHeight));
        QCOMPARE(grid->mArrayItems().size(), count);
        // The empty note is visible only when there are no icons.
        QCOMPARE(grid->emptyNote()->isVisible(), count == 0); // an empty grid says it has no GIF
        if (icon >= 0)
            QCOMPARE(grid->mArrayItems().at(icon)->frame(), frame);
        // Every icon arrives from the loading thread.
        for (ThemeItem *item : grid->mArrayItems())
            QTRY_VERIFY(item->hasPicture());
    }

    void holdVersusTap_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("previews");
        QTest::newRow("tap") << "tap" << false << 1;
        QTest::newRow("hold") << "hold" << true << 0;
        QTest::newRow("hold and slide off") << "slide" << true << 0;
    }
    // Pressing starts the hold timer. A release before it fires opens a preview of that icon.
    // Letting it fire enters edit mode, even if the press slides off the icon before release.
    void holdVersusTap()
    {
        QFETCH(QString, gesture);
        QFETCH(bool, editing);
        QFETCH(int, previews);
        saveGifs(2);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        QAbstractButton *icon = grid->mArrayItems().at(1)->mIconBtn();
        QTest::mousePress(icon, Qt::LeftButton);
        QVERIFY(grid->isHoldTimerActive());
        if (gesture == "tap") {
            QTest::mouseRelease(icon, Qt::LeftButton);
        } else if (gesture == "hold") {
            QTRY_VERIFY_WITH_TIMEOUT(grid->editing(), 3000);
            QTest::mouseRelease(icon, Qt::LeftButton);
        } else {
            QTest::mouseMove(icon, QPoint(300, 300));
            QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(300, 300));
            QTRY_VERIFY_WITH_TIMEOUT(grid->editing(), 3000);
        }
        // Waiting past the hold interval shows whether a late timer changes the outcome after the
        // gesture.
        QTest::qWait(ThemeItemTVC::kHoldMs + 200);
        QTRY_VERIFY(!m_stage->nav->isTransitioning());
        QCOMPARE(grid->editing(), editing);
        QCOMPARE(previewCount(), previews);
        if (editing) {
            // Edit mode sets the edit button's tag to 0 and its title to Done; leaving edit mode
            // sets the tag back to 1.
            QCOMPARE(grid->editButtonTag(), 0);
            QCOMPARE(grid->mEditBtn()->text(), QStringLiteral("Done"));
            QVERIFY(grid->isWobbling());
            for (ThemeItem *item : grid->mArrayItems())
                QVERIFY(item->mCloseBtn() && item->mCloseBtn()->isVisible());
        } else {
            auto *preview = qobject_cast<LocalPreviewViewController *>(m_stage->nav->topViewController());
            QVERIFY(preview);
            QCOMPARE(preview->nowIndex(), 1);
            QCOMPARE(preview->gifFilesPath(), grid->gifFilesPath());
        }
    }

    // Three edit/Done cycles with a tap in between, to check that leftover state from those cycles
    // does not open extra previews. Once out of edit mode, one tap must push exactly one preview.
    void editDoneCycleThenOneTapOpensOnePreview()
    {
        saveGifs(1);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        for (int cycle = 0; cycle < 3; ++cycle) {
            QTest::mouseClick(grid->mEditBtn(), Qt::LeftButton);
            QVERIFY(grid->editing());
            QCOMPARE(grid->mEditBtn()->text(), QStringLiteral("Done"));
            QTest::mouseClick(grid->mArrayItems().first()->mIconBtn(),
                              Qt::LeftButton); // no preview in edit mode
            QTest::mouseClick(grid->mEditBtn(), Qt::LeftButton);
            QVERIFY(!grid->editing());
            QCOMPARE(grid->mEditBtn()->text(), QStringLiteral("Edit"));
            QCOMPARE(grid->editButtonTag(), 1);
            QVERIFY(!grid->mArrayItems().first()->mCloseBtn()->isVisible());
        }
        QCOMPARE(previewCount(), 0);
        QTest::mouseClick(grid->mArrayItems().first()->mIconBtn(), Qt::LeftButton);
        QTRY_VERIFY(!m_stage->nav->isTransitioning());
        QCOMPARE(previewCount(), 1);
        // The stack holds the stage's first controller, the grid and the preview.
        QCOMPARE(m_stage->nav->viewControllers().size(), 3);
    }

    void emptyGridStillTogglesEdit()
    {
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        // With no icons, the content keeps the full page height of 948.
        QCOMPARE(grid->mContentView()->height(), 948);
        QTest::mouseClick(grid->mEditBtn(), Qt::LeftButton);
        QCOMPARE(grid->mEditBtn()->text(), QStringLiteral("Done"));
        QVERIFY(grid->editing());
        QTest::mouseClick(grid->mEditBtn(), Qt::LeftButton);
        QCOMPARE(grid->mEditBtn()->text(), QStringLiteral("Edit"));
        QVERIFY(!grid->editing());
    }

    void deleteKeepOrEscape_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Yes") << "yes" << true;
        QTest::newRow("No") << "no" << false;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("closing the alert") << "close" << false;
    }
    // Deletes the middle of three GIFs. Only "Yes" removes it; "No", Escape and closing the alert
    // all keep it. After a deletion, the last GIF moves from index 2 to 1 and takes that slot's
    // frame.
    void deleteKeepOrEscape()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        saveGifs(3);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        const QString victim = grid->gifFilesPath().at(1);
        const QString last = grid->gifFilesPath().at(2);
        grid->editingButtonPressed();
        ThemeItem *item = grid->mArrayItems().at(1);
        QTest::mouseClick(item->mCloseBtn(), Qt::LeftButton);
        Alert *alert = Alert::last();
        QVERIFY(alert);
        QCOMPARE(alert->title(), QStringLiteral("Confirm"));
        QCOMPARE(alert->message(), QStringLiteral("Are you sure to remove this gif?"));
        QCOMPARE(alert->buttonTitles(), QStringList({"Yes", "No"}));
        if (answer == "yes")
            alert->clickButton(0);
        else if (answer == "no")
            alert->clickButton(1);
        else if (answer == "esc")
            QTest::keyClick(alert, Qt::Key_Escape);
        else
            alert->close();
        QVERIFY(Alert::openAlerts().isEmpty());
        QCOMPARE(QFileInfo::exists(victim), !deleted);
        // The list and frames are checked only after the rearranging animation ends.
        QTRY_VERIFY(!grid->isAnimating());
        QCOMPARE(grid->mArrayItems().size(), deleted ? 2 : 3);
        QCOMPARE(grid->gifFilesPath().contains(victim), !deleted);
        QCOMPARE(grid->mArrayItems().at(deleted ? 1 : 2)->mPath(), last);
        QCOMPARE(grid->mArrayItems().at(deleted ? 1 : 2)->frame(), ThemeItemTVC::itemFrame(deleted ? 1 : 2));
        QVERIFY(grid->editing()); // edit mode stays on
        QVERIFY(grid->isWobbling());
    }

    void failedDeletionKeepsIconAndTellsUser()
    {
        saveGifs(1);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        const QString path = grid->gifFilesPath().first();
        // Swapped for a folder with content after listing: never removed recursively.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(libfix::writeFile(path + "/precious.txt", "keep me"));
        // Enters edit mode directly so the close buttons are shown.
        grid->beginEditing();
        QTest::mouseClick(grid->mArrayItems().first()->mCloseBtn(), Qt::LeftButton);
        Alert::last()->clickButton(0);
        QVERIFY(QFileInfo::exists(path + "/precious.txt"));
        QCOMPARE(grid->mArrayItems().size(), 1);
        QCOMPARE(grid->gifFilesPath(), QStringList{path});
        QVERIFY(Alert::last());
        QCOMPARE(Alert::last()->message(), QStringLiteral("This GIF could not be removed."));
    }

    void deletingTheLastIconKeepsEditModeUntilDone()
    {
        saveGifs(1);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        QTest::mouseClick(grid->mEditBtn(), Qt::LeftButton);
        QTest::mouseClick(grid->mArrayItems().first()->mCloseBtn(), Qt::LeftButton);
        Alert::last()->clickButton(0);
        QTRY_VERIFY(grid->mArrayItems().isEmpty());
        // The file is gone from disk as well as from the grid.
        QVERIFY(QDir(Paths::documents()).entryList(QDir::Files).isEmpty());
        // Losing the last icon does not end edit mode; only Done does.
        QVERIFY(grid->editing());
        QTest::mouseClick(grid->mEditBtn(), Qt::LeftButton);
        QVERIFY(!grid->editing());
        QVERIFY(!grid->isWobbling());
    }

    // Covering the grid with another controller must stop both the wobble and a pending hold
    // timer. Uncovering it brings the wobble back, because edit mode is still on.
    void timersStopWhenTheGridIsLeft()
    {
        saveGifs(2);
        LocalGifViewController *grid = openGrid();
        QVERIFY(grid);
        grid->editingButtonPressed();
        QVERIFY(grid->isWobbling());
        m_stage->nav->pushViewController(new ViewController, false);
        QVERIFY(!grid->isWobbling());
        m_stage->nav->popViewControllerAnimated(false);
        QTRY_VERIFY(grid->isWobbling()); // still in edit mode when it comes back
        // Leaves edit mode so the press below starts a fresh hold.
        grid->editingButtonPressed();

        QTest::mousePress(grid->mArrayItems().first()->mIconBtn(), Qt::LeftButton);
        QVERIFY(grid->isHoldTimerActive());
        m_stage->nav->pushViewController(new ViewController, false);
        QVERIFY(!grid->isHoldTimerActive());
        // Even after the hold interval has passed, the stopped timer does not put the grid into
        // edit mode.
        QTest::qWait(ThemeItemTVC::kHoldMs + 200);
        QVERIFY(!grid->editing());

        // Leaving by Back destroys the grid with nothing left running.
        m_stage->nav->popViewControllerAnimated(false);
        // Guards the grid so its destruction after Back can be seen as the pointer going null.
        QPointer<LocalGifViewController> gone(grid);
        QTest::mouseClick(grid->backButton(), Qt::LeftButton);
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(m_stage->nav->viewControllers().size(), 1);
    }
};

MIRVO_TEST_MAIN(TestLocalGif)
#include "tst_localgif.moc"
