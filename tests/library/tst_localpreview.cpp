/*
 * Drives the local GIF preview screen the way a user reaches it. Each test writes GIF files into
 * the documents folder, pushes a LocalGifViewController onto the stage's navigation controller and
 * taps an icon to get a LocalPreviewViewController. The tests then check stepping between GIFs,
 * the size label, backdrop pixels, sharing through a sheet, files that cannot be shared, awkward
 * file names, and the back and home routes. One AppDelegate serves the whole run. init builds a
 * fresh empty stage for every test, and cleanup dismisses alerts and sheets before dropping that
 * stage, so no test sees another test's windows.
 */
#include "LibraryFixtures.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "library/LocalGifViewController.h"
#include "library/LocalPreviewViewController.h"
#include "library/ThemeItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Paths.h"
#include "platform/ui/Alert.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Sheet.h"
#include "share/hub/ShareGifViewController.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMovie>

using namespace platform;

class TestLocalPreview : public QObject {
    Q_OBJECT
    std::unique_ptr<AppDelegate> m_app;
    // Replaced in every init and reset in cleanup; the helpers below read m_stage->nav and so need
    // init to have run first.
    std::unique_ptr<mirvotest::Stage> m_stage;

    // Joins a name onto Paths::documents(), the folder the grid lists, so a file written through
    // this path shows up as an icon.
    static QString doc(const QString &name) { return QDir(Paths::documents()).filePath(name); }

    // Three saved GIFs of different sizes and colours, listed in this order.
    static QList<QByteArray> saveThree()
    {
        // The differing sizes, colours and byte counts make each file's bytes distinct, so
        // comparing gifData shows which file is on screen; shareHandsOverTheGifOnScreen relies on
        // the third being 24 pixels square.
        const QList<QByteArray> gifs = {libfix::animatedGif(8, Qt::red, Qt::white),
                                        libfix::animatedGif(16, Qt::green, Qt::white, 5000),
                                        libfix::animatedGif(24, Qt::blue, Qt::white, 9000)};
        // The names differ only in the digit i + 1, which lets stepping rebuild the same names to
        // delete the later files.
        for (int i = 0; i < gifs.size(); ++i)
            libfix::writeFile(doc(QStringLiteral("MirvoGif-2024010%1-120000.gif").arg(i + 1)), gifs.at(i));
        return gifs;
    }

    // Opens the grid and taps icon `index`, as a user does.
    LocalPreviewViewController *openPreview(int index)
    {
        // A new grid is pushed on every call, so after a back tap a second call leaves four
        // controllers on the stack: root, old grid, new grid and preview.
        auto *grid = new LocalGifViewController;
        m_stage->nav->pushViewController(grid, false);
        // Returns null instead of indexing past the icons, so a test whose files did not all list
        // fails on QVERIFY(preview) rather than crashing.
        if (index >= grid->mArrayItems().size())
            return nullptr;
        QTest::mouseClick(grid->mArrayItems().at(index)->mIconBtn(), Qt::LeftButton);
        // topViewController is read only once the push animation has ended; a transition that
        // never ends also gives null.
        if (!QTest::qWaitFor([this] { return !m_stage->nav->isTransitioning(); }))
            return nullptr;
        // qobject_cast yields null if the tap put anything other than a preview on top.
        return qobject_cast<LocalPreviewViewController *>(m_stage->nav->topViewController());
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    // Made once for all tests; shareHandsOverTheGifOnScreen reads its mOrgSelectedImage after
    // sharing.
    void initTestCase() { m_app = std::make_unique<AppDelegate>(); }

    void init()
    {
        // Waiting for the window to be exposed keeps later taps and grabs from hitting a window
        // that is not yet on screen.
        m_stage = libfix::emptyStage();
        QVERIFY(QTest::qWaitForWindowExposed(m_stage->window));
    }

    void cleanup()
    {
        // Alerts are answered with their first button and sheets are deleted before the stage
        // goes, so a sheet left by one test cannot show up in the next test's Sheet::topSheet or
        // openSheets checks.
        for (Alert *a : Alert::openAlerts())
            a->clickButton(0);
        for (Sheet *s : Sheet::openSheets())
            delete s;
        m_stage.reset();
    }

    void stepping_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("steps"); // p: previous, n: next
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("previousEnabled");
        QTest::addColumn<bool>("nextEnabled");
        // Each row saves count GIFs, opens the one at start, applies each letter of steps, and
        // expects the final index and both button states; the last two rows step past an end and
        // expect the index to stay put.
        QTest::newRow("single GIF") << 1 << 0 << "" << 0 << false << false;
        QTest::newRow("first of three") << 3 << 0 << "" << 0 << false << true;
        QTest::newRow("middle") << 3 << 1 << "" << 1 << true << true;
        QTest::newRow("last") << 3 << 2 << "" << 2 << true << false;
        QTest::newRow("first to last") << 3 << 0 << "nn" << 2 << true << false;
        QTest::newRow("last to first") << 3 << 2 << "pp" << 0 << false << true;
        QTest::newRow("there and back") << 3 << 0 << "np" << 0 << false << true;
        QTest::newRow("past the end stays") << 3 << 2 << "n" << 2 << true << false;
        QTest::newRow("before the start stays") << 3 << 0 << "p" << 0 << false << true;
    }
    void stepping()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(QString, steps);
        QFETCH(int, index);
        QFETCH(bool, previousEnabled);
        QFETCH(bool, nextEnabled);
        // saveThree always writes all three files. mid keeps the first count arrays, and the loop
        // deletes the files past them; with count 1 only the first file is left.
        const QList<QByteArray> gifs = saveThree().mid(0, count);
        for (int i = count; i < 3; ++i)
            QFile::remove(doc(QStringLiteral("MirvoGif-2024010%1-120000.gif").arg(i + 1)));
        // shareableChecks is a static counter that earlier tests also raised, so only its change
        // during this test is compared.
        const int checksBefore = LocalPreviewViewController::shareableChecks();
        LocalPreviewViewController *preview = openPreview(start);
        QVERIFY(preview);
        // Starts at 1 for the GIF opened at start; a step adds one only when it really moved the
        // index, so "past the end stays" expects exactly one check.
        int shown = 1;
        for (QChar s : steps) {
            const int was = preview->nowIndex();
            // The step methods themselves: a disabled button must not be the only guard.
            if (s == 'p')
                preview->checkPrevious();
            else
                preview->checkNext();
            shown += preview->nowIndex() != was;
        }
        QCOMPARE(preview->nowIndex(), index);
        // Each GIF shown is decoded to be checked once, however often the buttons are brought up to date.
        QCOMPARE(LocalPreviewViewController::shareableChecks() - checksBefore, shown);
        QCOMPARE(preview->previousBtn()->isEnabled(), previousEnabled);
        QCOMPARE(preview->nextBtn()->isEnabled(), nextEnabled);
        QCOMPARE(preview->gifData(), gifs.at(index));
        // Whole kilobytes by integer division by 1024.
        QCOMPARE(preview->sizeLabel()->text(),
                 QStringLiteral("Size: %1KB").arg(gifs.at(index).size() / 1024));
        // The movie may start after the controller appears, so this polls rather than checks once.
        QTRY_VERIFY(preview->isShowingGif());
        QCOMPARE(preview->movie()->frameCount(), 2);
        // Every fixture is expected at 544 by 544, although the GIFs themselves are 8, 16 or 24
        // pixels square.
        QCOMPARE(preview->movie()->currentImage().size(), QSize(544, 544));
    }

    void sizeLabel_data()
    {
        QTest::addColumn<qsizetype>("bytes");
        QTest::addColumn<QString>("text");
        // Worked: 1023 / 1024 is 0, 1024 gives 1, and 250000 / 1024 is about 244.1, shown as 244,
        // so the label truncates rather than rounds.
        QTest::newRow("1,023 bytes") << qsizetype(1023) << "Size: 0KB";
        QTest::newRow("1,024 bytes") << qsizetype(1024) << "Size: 1KB";
        QTest::newRow("250,000 bytes") << qsizetype(250000) << "Size: 244KB";
    }
    void sizeLabel()
    {
        QFETCH(qsizetype, bytes);
        QFETCH(QString, text);
        QVERIFY(libfix::writeFile(doc("a.gif"), libfix::animatedGif(8, Qt::red, Qt::blue, bytes)));
        LocalPreviewViewController *preview = openPreview(0);
        QVERIFY(preview);
        QCOMPARE(preview->gifData().size(), bytes);
        QCOMPARE(preview->sizeLabel()->text(), text);
        // Plain text keeps a label from treating its text as markup.
        QCOMPARE(preview->sizeLabel()->textFormat(), Qt::PlainText);
    }

    // Under the GIF and behind the size label there is only the plain backdrop, down to the last row.
    void plainBackdropUnderTheGifAndTheSizeLabel_data()
    {
        QTest::addColumn<int>("y");
        QTest::newRow("under the GIF") << 720;
        QTest::newRow("behind the size label") << 1000;
        QTest::newRow("the window's last row") << 1023;
    }
    void plainBackdropUnderTheGifAndTheSizeLabel()
    {
        QFETCH(int, y);
        QVERIFY(libfix::writeFile(doc("a.gif"), libfix::animatedGif(8, Qt::red, Qt::blue)));
        LocalPreviewViewController *preview = openPreview(0);
        QVERIFY(preview);
        preview->sizeLabel()->hide(); // its text is not what is looked at
        const QImage shot = preview->grab().toImage();
        // The grab must be 1024 rows tall so that row 1023 in the data is the window's last row.
        QCOMPARE(shot.height(), 1024);
        // x = 200 is the reference column beside the checked span; lightness above 4 rules out an
        // all-black grab, where every column would match trivially.
        const QColor side = shot.pixelColor(200, y);
        QVERIFY(side.lightness() > 4);
        // Every second column from 290 to 480 must stay below a summed channel difference of 12
        // from the reference; for example (10,10,10) against (14,14,14) sums to 12 and fails.
        for (int x = 290; x <= 480; x += 2) {
            const QColor c = shot.pixelColor(x, y);
            QVERIFY2(qAbs(c.red() - side.red()) + qAbs(c.green() - side.green()) +
                             qAbs(c.blue() - side.blue()) <
                         12,
                     qPrintable(QStringLiteral("%1 at %2 against %3").arg(c.name()).arg(x).arg(side.name())));
        }
    }

    void shareHandsOverTheGifOnScreen()
    {
        const QList<QByteArray> gifs = saveThree();
        LocalPreviewViewController *preview = openPreview(0);
        QVERIFY(preview);
        QVERIFY(preview->shareButton()->isEnabled());
        // Two real clicks move from index 0 to 2, so the share must hand over the GIF stepped to,
        // not the one first opened.
        QTest::mouseClick(preview->nextBtn(), Qt::LeftButton);
        QTest::mouseClick(preview->nextBtn(), Qt::LeftButton);
        QCOMPARE(preview->nowIndex(), 2);
        QTest::mouseClick(preview->shareButton(), Qt::LeftButton);
        Sheet *sheet = Sheet::topSheet();
        QVERIFY(sheet);
        // The share screen sits in a sheet with the standard frame, inside its own navigation
        // controller whose root is the share controller.
        QCOMPARE(sheet->containerFrame(), Sheet::kSheetFrame);
        auto *nav = qobject_cast<NavigationController *>(sheet->content());
        QVERIFY(nav);
        auto *share = qobject_cast<ShareGifViewController *>(nav->rootViewController());
        QVERIFY(share);
        QCOMPARE(share->gifData(), gifs.at(2));
        // The delegate's selected image is 24 by 24, the size of the third GIF.
        QCOMPARE(m_app->mOrgSelectedImage.size(), QSize(24, 24));
    }

    void unshareableFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each row is a file the preview must neither show nor share: no bytes, another format, a
        // bare GIF header, and a GIF claiming huge dimensions.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a PNG named .gif") << libfix::pngClaiming(1, 1);
        QTest::newRow("GIF header only") << QByteArray("GIF89a", 6);
        QTest::newRow("claims 60000 x 60000") << libfix::gifClaiming(60000, 60000);
    }
    void unshareableFiles()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(libfix::writeFile(doc("a.gif"), bytes));
        LocalPreviewViewController *preview = openPreview(0);
        QVERIFY(preview);
        QVERIFY(!preview->isShowingGif());
        QVERIFY(!preview->shareButton()->isEnabled());
        // A disabled share button carries a tooltip, so the reason it is off is never blank.
        QVERIFY(!preview->shareButton()->toolTip().isEmpty());
        // Calling the action directly goes past the disabled button; no sheet may open from it
        // either.
        preview->doneBtnAction();
        QVERIFY(Sheet::openSheets().isEmpty());
        // The size label is still filled in for a file that cannot be shared; the empty file reads
        // 0KB.
        QCOMPARE(preview->sizeLabel()->text(), QStringLiteral("Size: %1KB").arg(bytes.size() / 1024));
    }

    void hostileFileNamesShowTheirGif_data()
    {
        QTest::addColumn<QString>("name");
        // The names hold quotes, percent escapes, markup, leading spaces and non-ASCII text,
        // entities and backslashes; each must list, show and share like any other file.
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\".gif");
        QTest::newRow("percent and hash") << QStringLiteral("100%25 #top ?x=1.gif");
        QTest::newRow("markup") << QStringLiteral("<img src=x onerror=alert(1)>.gif");
        QTest::newRow("spaces and non-ASCII") << QStringLiteral("  my \u00fcber \u52a8\u56fe .gif");
        QTest::newRow("entity and backslash") << QStringLiteral("a&amp;b\\c.gif");
    }
    void hostileFileNamesShowTheirGif()
    {
        QFETCH(QString, name);
        const QByteArray gif = libfix::animatedGif(12, Qt::magenta, Qt::yellow);
        QVERIFY(libfix::writeFile(doc(name), gif));
        // The grid must list the file under its exact name, with nothing escaped or decoded.
        QCOMPARE(LocalGifViewController::listGifFiles(Paths::documents()), QStringList{doc(name)});
        LocalPreviewViewController *preview = openPreview(0);
        QVERIFY(preview);
        // Root, grid and preview: the odd name opened the preview and raised nothing else.
        QCOMPARE(m_stage->nav->viewControllers().size(), 3);
        QCOMPARE(preview->gifData(), gif);
        QTRY_VERIFY(preview->isShowingGif());
        QCOMPARE(preview->movie()->frameCount(), 2);
        QVERIFY(preview->shareButton()->isEnabled());
        QVERIFY(Alert::openAlerts().isEmpty());
        // No label may contain the file name, and any label with text must be plain text, so the
        // name is never rendered as markup.
        for (QLabel *l : preview->findChildren<QLabel *>())
            QVERIFY(!l->text().contains(name) && (l->text().isEmpty() || l->textFormat() == Qt::PlainText));
    }

    void backAndHome()
    {
        saveThree();
        // Opening the middle GIF leaves GIFs on both sides of the preview.
        LocalPreviewViewController *preview = openPreview(1);
        QVERIFY(preview);
        QTest::mouseClick(preview->backButton(), Qt::LeftButton);
        // The pop is animated, so the stack size is polled until it drops back to root and grid.
        QTRY_COMPARE(m_stage->nav->viewControllers().size(), 2);
        QVERIFY(qobject_cast<LocalGifViewController *>(m_stage->nav->topViewController()));

        // Home on the share screen sends everything back to the first screen.
        preview = openPreview(1);
        QVERIFY(preview);
        QCOMPARE(m_stage->nav->viewControllers().size(), 4);
        // QPointer turns null once the preview is deleted, so the check below shows home destroys
        // the preview and does not merely pop it.
        QPointer<LocalPreviewViewController> gone(preview);
        // Posting the notification takes the stack from four controllers straight back to the
        // root.
        NotificationCenter::defaultCenter().post(QStringLiteral("BACKHOME_LOCAL"));
        QTRY_COMPARE(m_stage->nav->viewControllers().size(), 1);
        QTRY_VERIFY(gone.isNull());
        NotificationCenter::defaultCenter().post(QStringLiteral("BACKHOME_LOCAL")); // nobody left to answer
        // With no preview left, the second post changes nothing.
        QCOMPARE(m_stage->nav->viewControllers().size(), 1);
    }
};

MIRVO_TEST_MAIN(TestLocalPreview)
#include "tst_localpreview.moc"
