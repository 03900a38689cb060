/*
 * Tests for the photo-album picker reached through the capture screen's album button, checking
 * what it shows, loads, keeps and passes on. Each test writes fixture pictures into one temporary
 * pictures folder, which the config points the picker at, and then drives the picker through
 * openPicker. A fresh capture screen and stage are built before every test. cleanup dismisses
 * leftover alerts, drops the stage and empties the pictures folder, so no test sees another's
 * files.
 */
#include "LibraryFixtures.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "capture/ImagesPickerVC.h"
#include "capture/TakePictureViewController.h"
#include "effects/ChooseLomoViewController.h"
#include "platform/store/Config.h"
#include "platform/ui/Alert.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace platform;

namespace {
// True when each of the three channels is within tol of the colour. For example, with the default
// tol of 40, qRgb(230, 20, 10) still counts as red.
bool near(QRgb px, QColor c, int tol = 40)
{
    return std::abs(qRed(px) - c.red()) <= tol && std::abs(qGreen(px) - c.green()) <= tol &&
           std::abs(qBlue(px) - c.blue()) <= tol;
}

// Builds an image in three vertical bands: red, green and blue from left to right. Band width is
// width / 3 rounded down, so any leftover columns are blue. For a 600-pixel width, columns 0–199
// are red, 200–399 green and 400–599 blue.
QImage thirds(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    const int w = size.width() / 3;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, x < w ? qRgb(255, 0, 0) : x < 2 * w ? qRgb(0, 255, 0) : qRgb(0, 0, 255));
    return img;
}
} // namespace

class TestAlbum : public QObject {
    Q_OBJECT
    QTemporaryDir m_pictures;
    // Created once in initTestCase and kept for every test; only the stage and capture screen are
    // rebuilt per test.
    std::unique_ptr<AppDelegate> m_app;
    std::unique_ptr<mirvotest::Stage> m_stage;
    // Replaced in each init and handed to the new stage; this class never deletes it.
    TakePictureViewController *m_capture = nullptr;

    // Saves the image under name inside the pictures folder and returns the full path; the file
    // format follows the name's extension.
    QString fixture(const QString &name, const QImage &img)
    {
        const QString path = m_pictures.filePath(name);
        img.save(path);
        return path;
    }

    // The real album button: the capture screen opens the picker in its popover.
    ImagesPickerVC *openPicker()
    {
        // The popover is looked up after the call, taking the most recently opened one. Null comes
        // back when no popover opened or its content is not an ImagesPickerVC.
        m_capture->pickImageAlbums();
        const QList<Popover *> open = Popover::openPopovers();
        if (open.isEmpty())
            return nullptr;
        return qobject_cast<ImagesPickerVC *>(open.last()->content());
    }

    // Returns the centre pixel of each image as a "#rrggbb" name, so a solid red picture gives
    // "#ff0000".
    QStringList colours(const QList<QImage> &images)
    {
        QStringList out;
        for (const QImage &img : images)
            out << QColor(img.pixel(img.width() / 2, img.height() / 2)).name();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_pictures.isValid());
        // Both settings are written before AppDelegate is constructed, so anything it reads while
        // being built sees them.
        mirvotest::TestEnv::instance().setConfig("device/model", "iPad1,1");
        mirvotest::TestEnv::instance().setConfig("album/folder", m_pictures.path());
        m_app = std::make_unique<AppDelegate>();
    }

    void init()
    {
        m_capture = new TakePictureViewController;
        m_stage = std::make_unique<mirvotest::Stage>(m_capture);
        QVERIFY(QTest::qWaitForWindowExposed(m_stage->window));
    }

    void cleanup()
    {
        // Button 0 closes any alert a test left open, so it cannot carry over into the next test.
        for (Alert *a : Alert::openAlerts())
            a->clickButton(0);
        m_stage.reset();
        // Removing and recreating the folder keeps the configured path valid while clearing every
        // fixture, links and FIFOs included.
        QDir(m_pictures.path()).removeRecursively();
        QDir().mkpath(m_pictures.path());
    }

    // Expected sizes keep the aspect ratio with the longer side capped at 640. 3000x2000 becomes
    // 640 by 2000*640/3000 = 426.7, rounded to 427. 480x1000 gives 480*640/1000 = 307.2, rounded
    // to 307. Pictures already within 640 stay as they are. With EXIF orientation 6 the width and
    // height swap first, so 1600x800 becomes 800x1600 and then 320x640.
    void pickedPhotosAreHeldAtMost640_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: a PNG without EXIF
        QTest::addColumn<QSize>("held");
        QTest::newRow("3000x2000") << QSize(3000, 2000) << 0 << QSize(640, 427);
        QTest::newRow("480x1000") << QSize(480, 1000) << 0 << QSize(307, 640);
        QTest::newRow("600x400 unchanged") << QSize(600, 400) << 0 << QSize(600, 400);
        QTest::newRow("641x641") << QSize(641, 641) << 0 << QSize(640, 640);
        QTest::newRow("EXIF turned a quarter") << QSize(200, 100) << 6 << QSize(100, 200);
        QTest::newRow("EXIF turned, large") << QSize(1600, 800) << 6 << QSize(320, 640);
    }
    void pickedPhotosAreHeldAtMost640()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QSize, held);
        // Left half red, right half blue as stored.
        QImage img(stored, QImage::Format_RGB32);
        img.fill(Qt::blue);
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width() / 2; ++x)
                img.setPixel(x, y, qRgb(255, 0, 0));
        QString path;
        // A non-zero orientation needs a JPEG carrying that EXIF tag; otherwise a plain PNG is
        // enough.
        if (orientation) {
            path = m_pictures.filePath("turned.jpg");
            QVERIFY(libfix::writeFile(path, libfix::jpegWithOrientation(img, quint16(orientation))));
        } else {
            path = fixture("photo.png", img);
        }
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        QVERIFY(picker->pickFile(path));
        QCOMPARE(picker->choosedPhotos().size(), 1);
        const QImage photo = picker->choosedPhotos().first();
        QCOMPARE(photo.size(), held);
        // Samples sit an eighth of the way in from each end, clear of the split, so some blur from
        // scaling does not change the result.
        if (orientation == 6) { // turned clockwise: what was on the left is now on top
            QVERIFY(near(photo.pixel(photo.width() / 2, photo.height() / 8), Qt::red));
            QVERIFY(near(photo.pixel(photo.width() / 2, photo.height() * 7 / 8), Qt::blue));
        } else {
            QVERIFY(near(photo.pixel(photo.width() / 8, photo.height() / 2), Qt::red));
            QVERIFY(near(photo.pixel(photo.width() * 7 / 8, photo.height() / 2), Qt::blue));
        }
    }

    // Each row writes bad.png next to a good picture. The last row is a valid-looking PNG header
    // whose claimed size is far too large to decode.
    void brokenOrHugeFilesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("GIF89a but nothing after it and more nonsense", 45);
        QTest::newRow("truncated png") << libfix::pngClaiming(1, 1).left(30);
        QTest::newRow("claims 100000 x 100000") << libfix::pngClaiming(100000, 100000);
    }
    void brokenOrHugeFilesAreSkipped()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_pictures.filePath("bad.png");
        QVERIFY(libfix::writeFile(path, bytes));
        fixture("good.png", libfix::solid({50, 50}, Qt::yellow));
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        // Two means both entries were processed, the failed one included, so a bad file does not
        // stall the thumbnails after it.
        QTRY_COMPARE(picker->loadedThumbnailCount(), 2); // the loader got past the bad file
        QVERIFY(!picker->pickFile(path));
        QVERIFY(picker->choosedPhotos().isEmpty());
        QVERIFY(Alert::last());
        QCOMPARE(Alert::last()->message(), QStringLiteral("This picture cannot be opened."));
    }

    // Nothing but regular files is opened: a FIFO without a writer would block its reader for good.
    void specialFilesAreNeverOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a fifo") << "fifo link";
        QTest::newRow("fifo named .png") << "fifo";
        QTest::newRow("link to a device") << "device link";
        QTest::newRow("dangling link") << "dangling";
    }
    // For the "fifo" row the FIFO itself carries a picture name. The other rows give the FIFO a
    // plain name and put a picture-named link, stuck.jpg, at the special target instead.
    void specialFilesAreNeverOpened()
    {
        QFETCH(QString, kind);
        const QString fifo = m_pictures.filePath(kind == "fifo" ? "stuck.png" : "pipe");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = m_pictures.filePath("stuck.jpg");
        if (kind == "fifo link")
            QVERIFY(QFile::link(fifo, link));
        else if (kind == "device link")
            QVERIFY(QFile::link("/dev/zero", link));
        else if (kind == "dangling")
            QVERIFY(QFile::link(m_pictures.filePath("gone.png"), link));
        // A link named like a folder that points at the FIFO must not be listed or entered as a
        // folder.
        QVERIFY(QFile::link(fifo, m_pictures.filePath("folder"))); // not shown as a folder either
        fixture("good.png", libfix::solid({50, 50}, Qt::yellow));

        // The clock covers the whole test. If any step blocked on opening a FIFO, it would run far
        // past the 10-second bound checked at the end.
        QElapsedTimer clock;
        clock.start();
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        // Only good.png should ever finish loading; the 5-second timeout turns a hang into a
        // failure rather than a stuck run.
        QTRY_COMPARE_WITH_TIMEOUT(picker->loadedThumbnailCount(), 1, 5000);
        QStringList shown;
        // Each grid item stores its file path in Qt::UserRole, so the list holds every path the
        // grid shows.
        for (int i = 0; i < picker->grid()->count(); ++i)
            shown << picker->grid()->item(i)->data(Qt::UserRole).toString();
        QCOMPARE(shown, QStringList{m_pictures.filePath("good.png")});
        const QString special = kind == "fifo" ? fifo : link;
        QVERIFY(!picker->pickFile(special));
        QVERIFY(Alert::last());
        // The refusal alert is dismissed before the good file is picked, so that pick runs with no
        // alert open.
        Alert::last()->clickButton(0);
        QVERIFY(picker->pickFile(m_pictures.filePath("good.png")));
        // The popover is deleted directly, ending the picker before the timing is checked.
        delete Popover::openPopovers().last();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    void removingRenumbersTheStrip()
    {
        const QStringList paths = {fixture("1.png", libfix::solid({80, 80}, Qt::red)),
                                   fixture("2.png", libfix::solid({80, 80}, Qt::green)),
                                   fixture("3.png", libfix::solid({80, 80}, Qt::blue))};
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        for (const QString &p : paths)
            QVERIFY(picker->pickFile(p));
        // 20 allowed minus 3 picked leaves 17.
        QCOMPARE(picker->countLable()->text(), QStringLiteral("Can also select 17"));
        // Removes the middle (green) photo through its own red cross button.
        auto *cross = picker->thumbnails().at(1)->findChild<RedCrossButton *>();
        QVERIFY(cross);
        QTest::mouseClick(cross, Qt::LeftButton);
        QTRY_COMPARE(picker->thumbnails().size(), 2);
        QCOMPARE(colours(picker->choosedPhotos()), QStringList({"#ff0000", "#0000ff"}));
        // Thumbnails sit 60 pixels apart starting at x = 5, so the blue one slides from 125 to 65
        // once the gap closes. QTRY is used because the move may be animated.
        QTRY_COMPARE(picker->thumbnails().at(0)->pos(), QPoint(5, 4));
        QTRY_COMPARE(picker->thumbnails().at(1)->pos(), QPoint(65, 4));
        QCOMPARE(picker->thumbnails().at(0)->num(), 0);
        QCOMPARE(picker->thumbnails().at(1)->num(), 1);
        // Removal frees a slot: 20 − 2 = 18.
        QCOMPARE(picker->countLable()->text(), QStringLiteral("Can also select 18"));
        QCOMPARE(picker->bottomViewForGallay()->widget()->width(), 130);

        // Removing the first of the two leaves the blue one, renumbered 0.
        QTest::mouseClick(picker->thumbnails().at(0)->findChild<RedCrossButton *>(), Qt::LeftButton);
        QTRY_COMPARE(picker->thumbnails().size(), 1);
        QCOMPARE(colours(picker->choosedPhotos()), QStringList({"#0000ff"}));
        QTRY_COMPARE(picker->thumbnails().at(0)->pos(), QPoint(5, 4));
        QCOMPARE(picker->thumbnails().at(0)->num(), 0);
    }

    void twentyPhotosAtMost()
    {
        // The same file is picked 21 times: repeats are not merged, and the 21st pick is over the
        // limit.
        const QString path = fixture("same.png", libfix::solid({30, 30}, Qt::cyan));
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(picker->photoNums(), 20);
        for (int i = 0; i < 21; ++i)
            picker->pickFile(path); // the same photo twice adds it twice
        QCOMPARE(picker->choosedPhotos().size(), 20);
        QCOMPARE(picker->thumbnails().size(), 20);
        QCOMPARE(picker->countLable()->text(), QStringLiteral("Can also select 0"));
        // The twentieth thumbnail, index 19, sits at 60 * 19 + 5 = 1145.
        QCOMPARE(picker->thumbnails().last()->pos(), QPoint(60 * 19 + 5, 4));
        QVERIFY(Alert::openAlerts().isEmpty()); // the 21st is ignored without a message
    }

    void nextNeedsTwoPhotos_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }
    // Rows pick 0, 1 or 2 photos; only two or more may go on to the effect chooser.
    void nextNeedsTwoPhotos()
    {
        QFETCH(int, count);
        // The middle third of a red/green/blue picture is what covers the square frame.
        const QString rgb = fixture("rgb.png", thirds({600, 200}));
        const QString yellow = fixture("yellow.png", libfix::solid({100, 300}, Qt::yellow));
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        // A QPointer is used because the popover may be destroyed when Next succeeds. A null
        // pointer then counts the same as hidden.
        QPointer<Popover> popover = Popover::openPopovers().last();
        for (int i = 0; i < count; ++i)
            QVERIFY(picker->pickFile(i == 0 ? rgb : yellow));
        QTest::mouseClick(picker->nextButton(), Qt::LeftButton);
        // With fewer than two photos, the navigation stack and the popover must stay as they were,
        // and only the alert appears.
        if (count < 2) {
            QVERIFY(Alert::last());
            QCOMPARE(Alert::last()->message(), QStringLiteral("Select at least two"));
            QCOMPARE(Alert::last()->buttonTitles(), QStringList({"OK"}));
            QCOMPARE(m_stage->nav->viewControllers().size(), 1);
            QVERIFY(popover && popover->isPopoverVisible());
            return;
        }
        QVERIFY(Alert::openAlerts().isEmpty());
        QVERIFY(!popover || !popover->isPopoverVisible());
        QTRY_COMPARE(m_stage->nav->viewControllers().size(), 2);
        auto *chooser = qobject_cast<ChooseLomoViewController *>(m_stage->nav->topViewController());
        QVERIFY(chooser);
        QCOMPARE(chooser->capturedImages.size(), 2);
        const QImage first = chooser->capturedImages.at(0);
        // The square crop arrives at 240x240. The four sample points are a corner, the centre and
        // two more corners, each 3–4 pixels in from the edge, and all must be green.
        QCOMPARE(first.size(), QSize(240, 240));
        for (QPoint p : {QPoint(3, 3), QPoint(120, 120), QPoint(236, 236), QPoint(3, 236)})
            QVERIFY2(near(first.pixel(p), Qt::green), qPrintable(QColor(first.pixel(p)).name()));
        // The 100x300 yellow picture is solid, so whatever crop is taken, its centre is yellow.
        QVERIFY(near(chooser->capturedImages.at(1).pixel(120, 120), Qt::yellow));
    }

    void gridShowsFoldersAndPictures()
    {
        fixture("a.png", libfix::solid({40, 40}, Qt::red));
        fixture("b.jpg", libfix::solid({40, 40}, Qt::green));
        QVERIFY(libfix::writeFile(m_pictures.filePath("notes.txt"), "not a picture"));
        // A folder name full of HTML markup and quotes, used to check that the title label shows
        // it literally.
        const QString hostile = QStringLiteral("<b>bold<br> \"q\" 50% #1 &amp; ü");
        QVERIFY(QDir(m_pictures.path()).mkpath(hostile));
        fixture(hostile + "/inner.png", libfix::solid({40, 40}, Qt::blue));

        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        QListWidget *grid = picker->grid();
        // notes.txt is left out. The folder sorts before the files, so item 2 is b.jpg.
        QCOMPARE(grid->count(), 3); // the folder first, then the two pictures; no text file
        QTRY_COMPARE(picker->loadedThumbnailCount(), 2);

        // A tap on a picture picks it; the picker stays open.
        QListWidgetItem *b = grid->item(2);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(b).center());
        QCOMPARE(picker->choosedPhotos().size(), 1);
        QVERIFY(near(picker->choosedPhotos().first().pixel(20, 20), Qt::green));

        // A folder opens in place; its name is shown as it is, and Back returns.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
        // A tap on the folder item changes currentFolder in place instead of opening a new view.
        QCOMPARE(picker->currentFolder(), QDir(m_pictures.filePath(hostile)).absolutePath());
        QCOMPARE(grid->count(), 1);
        QLabel *title = nullptr;
        for (QLabel *l : picker->findChildren<QLabel *>())
            if (l->text() == hostile)
                title = l;
        QVERIFY(title);
        // PlainText keeps the tags in the name from being rendered as rich text.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QTRY_COMPARE(picker->loadedThumbnailCount(), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
        QCOMPARE(picker->choosedPhotos().size(), 2);
        // Opening the parent of the current folder goes back to the pictures folder and its three
        // entries.
        picker->openFolder(QFileInfo(picker->currentFolder()).absolutePath());
        QCOMPARE(grid->count(), 3);
    }

    // With nothing in the pictures folder (or no such folder), the picker says where it looked and lets
    // the user go up to choose another folder; the setting stays as it was.
    void emptyOrMissingFolderNamesItAndLetsTheUserGoUp_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty folder") << true << "No pictures in ";
        QTest::newRow("no such folder") << false << "There is no pictures folder at ";
    }
    void emptyOrMissingFolderNamesItAndLetsTheUserGoUp()
    {
        // The root is a Pictures folder inside a fresh parent, created only for the "empty folder"
        // row. A sibling Holiday folder holding one picture gives the Back button somewhere to go.
        QFETCH(bool, exists);
        QFETCH(QString, says);
        QTemporaryDir parent;
        const QString root = parent.filePath(QStringLiteral("Pictures"));
        if (exists)
            QVERIFY(QDir().mkpath(root));
        QVERIFY(QDir().mkpath(parent.filePath(QStringLiteral("Holiday"))));
        QVERIFY(libfix::solid({40, 40}, Qt::red).save(parent.filePath(QStringLiteral("Holiday/sea.png"))));
        auto &env = mirvotest::TestEnv::instance();
        env.setConfig("album/folder", root);
        // The guard puts album/folder back even when a QVERIFY returns early, so later tests still
        // use m_pictures.
        const auto restore = qScopeGuard([&] { env.setConfig("album/folder", m_pictures.path()); });

        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(picker->grid()->count(), 0);
        QVERIFY(picker->emptyLabel()->isVisible());
        // The message ends with the absolute root path in native separators, which works even when
        // the folder does not exist.
        QCOMPARE(picker->emptyLabel()->text(), says + QDir::toNativeSeparators(QDir(root).absolutePath()));
        QVERIFY(picker->backButton()->isVisible());

        QTest::mouseClick(picker->backButton(), Qt::LeftButton);
        QCOMPARE(picker->currentFolder(), QDir(parent.path()).absolutePath());
        QVERIFY(!picker->emptyLabel()->isVisible());
        QListWidget *grid = picker->grid();
        // The first item of the parent is Holiday, the only entry there. Its tooltip is the name
        // converted from plain text.
        QCOMPARE(grid->item(0)->toolTip(), Qt::convertFromPlainText(QStringLiteral("Holiday")));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
        QCOMPARE(grid->count(), 1);
        QTRY_COMPARE(picker->loadedThumbnailCount(), 1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0)).center());
        QCOMPARE(picker->choosedPhotos().size(), 1);
        // Browsing up and picking a photo elsewhere leaves the configured folder untouched.
        QCOMPARE(platform::Config::string(QStringLiteral("album/folder")), root);
    }

    void closingWhileThumbnailsLoadIsSafe()
    {
        // Forty 900x700 pictures in different hues give the thumbnail loader enough work that it
        // is still running when the picker is deleted.
        for (int i = 0; i < 40; ++i)
            fixture(QStringLiteral("p%1.png").arg(i),
                    libfix::solid({900, 700}, QColor::fromHsv(i * 9, 200, 200)));
        // Each round deletes a picker after waiting 0, 5 and then 10 ms, hitting the loader at
        // different points. A final picker must still load all 40.
        for (int round = 0; round < 3; ++round) {
            auto *picker = new ImagesPickerVC;
            QTest::qWait(5 * round);
            delete picker;
        }
        ImagesPickerVC *picker = openPicker();
        QVERIFY(picker);
        QTRY_COMPARE(picker->loadedThumbnailCount(), 40);
    }
};

MIRVO_TEST_MAIN(TestAlbum)
#include "tst_album.moc"
