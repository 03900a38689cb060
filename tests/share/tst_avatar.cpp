/*
 * Tests AvatarImageView against a local peer process that serves avatar pictures and logs each
 * request. A cache file for the user's name shows at once without a request, while a miss shows
 * the default avatar and downloads into the cache. Failed, partial or non-picture downloads,
 * dropped connections, cancelled downloads and a nearly full disk must leave no cache file behind.
 * The cases also check that only http addresses are fetched, that views waiting on one address
 * share one download, that hostile names stay inside the cache folder, and which view types get a
 * mask. The download queue is created once in initTestCase, and init empties home and the peer's
 * log so that every case starts with an empty cache.
 */
#include "support/PeerProcess.h"
#include "support/SmallDisk.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "platform/net/HttpQueue.h"
#include "platform/net/HttpRequest.h"
#include "platform/store/Paths.h"
#include "share/lists/AvatarImageView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using mirvotest::PeerProcess;

namespace {
// Returns a solid 12×12 picture; tests later read pixel (5,5) to tell it apart.
QByteArray pngBytes(QColor color)
{
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// QVERIFY returns only from this helper, so a failed open leaves the test failed but the caller
// keeps running.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestAvatar : public QObject {
    Q_OBJECT
    PeerProcess m_peer{"sina_weibo_peer.py"};
    AppDelegate m_delegate;

    // Paths are appended with no leading slash, so baseUrl is expected to end with one;
    // url("avatars/1004.png") shows up in the peer's log as "/avatars/1004.png".
    QString url(const QString &path) const { return m_peer.baseUrl() + path; }
    // Counts only requests under /avatars/ in the peer's log, so other traffic to the peer does
    // not count.
    int avatarRequests() const
    {
        int n = 0;
        for (const QJsonValue &r : m_peer.requests())
            n += r["path"].toString().startsWith("/avatars/") ? 1 : 0;
        return n;
    }
    // Waits until the queue has nothing left to run.
    void settle() { QTRY_COMPARE_WITH_TIMEOUT(m_delegate.mDownloadQueue->requestsCount(), 0, 15000); }

private slots:
    // The queue is installed on the delegate before any view is built, since views put their
    // downloads on it; the theme must supply a non-null default avatar for the miss cases to
    // compare against.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_peer.start(&error), qPrintable(error));
        m_delegate.loadTheme();
        m_delegate.mDownloadQueue = std::make_unique<platform::HttpQueue>();
        QVERIFY(!AvatarImageView::defaultAvatar().isNull());
    }
    // resetHome removes the cache folder, and createDirIfNotExists recreates it so cachePath has a
    // folder to write into.
    void init()
    {
        mirvotest::TestEnv::instance().resetHome();
        m_delegate.createDirIfNotExists();
        m_peer.reset();
    }

    // Type 6 is the lists' type, which has no mask (see masks).
    void cachedPictureShowsAtOnceWithoutRequest()
    {
        writeFile(AvatarImageView::cachePath("张三"), pngBytes(Qt::red));
        AvatarImageView avatar(url("avatars/1002.png"), "张三", 6);
        QVERIFY(avatar.isLoaded());
        QCOMPARE(avatar.image().pixelColor(5, 5), QColor(Qt::red));
        // A null request shows that no download was started.
        QVERIFY(!avatar.mRequest());
        // Gives any stray request time to reach the peer before the log is counted.
        QTest::qWait(200);
        QCOMPARE(avatarRequests(), 0);
    }

    // Any file under the name counts, even one that does not decode: then no picture at all.
    void undecodableCacheFileShowsNothing()
    {
        // A cache hit is decided by the file existing: the view counts as loaded with a null image
        // and neither falls back to the default nor downloads.
        writeFile(AvatarImageView::cachePath("Tom"), "not a picture");
        AvatarImageView avatar(url("avatars/1004.png"), "Tom", 6);
        QVERIFY(avatar.isLoaded());
        QVERIFY(avatar.image().isNull());
        QVERIFY(!avatar.mRequest());
    }

    void missShowsDefaultThenDownloadsIntoCache()
    {
        AvatarImageView avatar(url("avatars/1004.png"), "Tom", 6);
        // Until the download ends, the view shows the default avatar and is not loaded.
        QVERIFY(!avatar.isLoaded());
        QCOMPARE(avatar.image(), AvatarImageView::defaultAvatar());
        QTRY_VERIFY_WITH_TIMEOUT(avatar.isLoaded(), 15000);
        QVERIFY(avatar.image() != AvatarImageView::defaultAvatar());
        QVERIFY(!QImage(AvatarImageView::cachePath("Tom")).isNull());
        QCOMPARE(m_peer.lastRequest()["path"].toString(), QStringLiteral("/avatars/1004.png"));
        // A second row for the same user reads the cache.
        AvatarImageView again(url("avatars/1004.png"), "Tom", 6);
        QVERIFY(again.isLoaded());
        QVERIFY(!again.mRequest());
    }

    void badDownloadsNeverEnterTheCache_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("loaded");
        // The loaded column records that a 404 leaves the view unloaded, while a truncated or
        // non-picture body of a 200 marks it loaded and still shows the default.
        QTest::newRow("404") << "avatars/9999.png" << false;
        QTest::newRow("partial picture") << "avatars/truncated/1004.png" << true;
        QTest::newRow("200 that is no picture") << "avatars/text/1004.png" << true;
    }
    void badDownloadsNeverEnterTheCache()
    {
        QFETCH(QString, path);
        AvatarImageView avatar(url(path), "Tom", 6);
        // The test waits for the single request to arrive, then for the queue to drain, then 50 ms
        // more for the reply to be handled.
        QTRY_COMPARE_WITH_TIMEOUT(avatarRequests(), 1, 15000);
        settle();
        QTest::qWait(50);
        QTEST(avatar.isLoaded(), "loaded");
        QCOMPARE(avatar.image(), AvatarImageView::defaultAvatar());
        QVERIFY(!QFile::exists(AvatarImageView::cachePath("Tom")));
        // The cache folder must hold no files at all, not even a partial or temporary one.
        QCOMPARE(
            QDir(QFileInfo(AvatarImageView::cachePath("Tom")).absolutePath()).entryList(QDir::Files).size(),
            0);
    }

    // A picture several pages long, downloaded on a disk with room for none to three pages of it or with
    // room enough: it shows either way, and the cache holds all of it or nothing, with nothing beside it.
    void downloadOnANearlyFullDisk_data()
    {
        // pages is how many disk pages stay free; 64 gives room enough for the whole picture.
        QTest::addColumn<int>("pages");
        for (int pages : {0, 1, 2, 3})
            QTest::addRow("room for %d pages", pages) << pages;
        QTest::newRow("room enough") << 64;
    }
    void downloadOnANearlyFullDisk()
    {
        QFETCH(int, pages);
        const mirvotest::SmallDisk disk;
        // Runs again once the small disk is in place, since init ran before it.
        m_delegate.createDirIfNotExists();
        const QString cache = AvatarImageView::cachePath("Tom");
        QImage shown;
        {
            // The room is limited only inside this block; the view is destroyed before the checks
            // run.
            const auto room = disk.leaveRoom(pages);
            AvatarImageView avatar(url("avatars/photo/1004.png"), "Tom", 6);
            QTRY_VERIFY_WITH_TIMEOUT(avatar.isLoaded(), 15000);
            shown = avatar.image();
        }
        // The view shows the 80×80 picture whether or not the cache write worked.
        QCOMPARE(shown.size(), QSize(80, 80));
        // The cache file is larger than three pages exactly when more than three pages were free.
        // For example, with pages 2 both sides are false, and with 64 both are true.
        QCOMPARE(QFileInfo(cache).size() > 3 * disk.pageSize(), pages > 3);
        const QStringList cached =
            QDir(QFileInfo(cache).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        if (pages <= 3)
            QCOMPARE(cached, QStringList());
        else
            QCOMPARE(QImage(cache), shown);
    }

    void connectionDropIsNotCached()
    {
        // The peer is scripted to drop the connection for this path.
        m_peer.script({{"path", "/avatars/1004.png"}, {"drop", true}});
        AvatarImageView avatar(url("avatars/1004.png"), "Tom", 6);
        QTRY_VERIFY_WITH_TIMEOUT(avatarRequests() >= 1, 15000); // the client may retry a dropped GET once
        settle();
        // A dropped reply leaves the view unloaded, unlike the partial picture case.
        QVERIFY(!avatar.isLoaded());
        QVERIFY(!QFile::exists(AvatarImageView::cachePath("Tom")));
    }

    void onlyHttpAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("address");
        // None of these addresses is http, so no download is queued and the view keeps the default
        // avatar.
        QTest::newRow("empty (JSON null)") << "";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.png";
        QTest::newRow("no scheme") << "avatars/1004.png";
    }
    void onlyHttpAddressesAreFetched()
    {
        QFETCH(QString, address);
        AvatarImageView avatar(address, "Tom", 6);
        QVERIFY(!avatar.mRequest());
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), 0);
        QVERIFY(!avatar.isLoaded());
        QCOMPARE(avatar.image(), AvatarImageView::defaultAvatar());
    }

    // The object going cancels its download; a late reply reaches nothing.
    void destructionCancelsTheDownload()
    {
        // A 1-second reply delay keeps the download in flight while the view is destroyed.
        m_peer.script({{"path", "/avatars/1004.png"}, {"delay", 1.0}});
        {
            AvatarImageView avatar(url("avatars/1004.png"), "Tom", 6);
            QVERIFY(avatar.mRequest());
            // The test waits until the request has reached the peer, so cancelling happens
            // mid-download.
            QTRY_COMPARE_WITH_TIMEOUT(avatarRequests(), 1, 15000);
        }
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), 0);
        // 1.3 s outlasts the 1-second delay, so a late reply would have had time to write the
        // cache.
        QTest::qWait(1300);
        QVERIFY(!QFile::exists(AvatarImageView::cachePath("Tom")));
    }

    // Avatars waiting for one address share one download: each gets the picture under its own name, one
    // that goes early leaves the others theirs, and a later one reads the fetched picture, not the network.
    void oneDownloadPerAddress()
    {
        // A 0.5-second delay keeps the download open while all three views join it.
        m_peer.script({{"path", "/avatars/1004.png"}, {"delay", 0.5}});
        auto early = std::make_unique<AvatarImageView>(url("avatars/1004.png"), "Tom", 6);
        AvatarImageView twin(url("avatars/1004.png"), "Tom", 6);
        AvatarImageView other(url("avatars/1004.png"), "Tommy", 6);
        // Three views on one address put one entry on the queue, and two of them share the same
        // request object.
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), 1);
        QCOMPARE(twin.mRequest(), early->mRequest());
        // Destroying one waiter must not cancel the download for the other two.
        early.reset();
        QTRY_VERIFY_WITH_TIMEOUT(twin.isLoaded() && other.isLoaded(), 15000);
        QVERIFY(twin.image() != AvatarImageView::defaultAvatar());
        // Views for "Tom" and "Tommy" get the same picture, but each is cached under its own name.
        QCOMPARE(other.image(), twin.image());
        QVERIFY(!QImage(AvatarImageView::cachePath("Tom")).isNull());
        QVERIFY(!QImage(AvatarImageView::cachePath("Tommy")).isNull());

        // The picture for this address is already fetched, so a third name loads at construction
        // without a request.
        AvatarImageView later(url("avatars/1004.png"), "Thomas", 6);
        QVERIFY(later.isLoaded());
        QVERIFY(!later.mRequest());
        QCOMPARE(later.image(), twin.image());
        settle();
        // After the queue drains, the peer has still seen only one avatar request.
        QCOMPARE(avatarRequests(), 1);
    }

    // The download goes only with the last avatar waiting for it.
    void lastWaiterGoingCancelsTheSharedDownload()
    {
        // Two names on one address share one delayed download; both views go when the block ends.
        m_peer.script({{"path", "/avatars/1004.png"}, {"delay", 1.0}});
        {
            AvatarImageView one(url("avatars/1004.png"), "Tom", 6);
            AvatarImageView two(url("avatars/1004.png"), "Tommy", 6);
            QTRY_COMPARE_WITH_TIMEOUT(avatarRequests(), 1, 15000);
        }
        // The shared download leaves the queue only once both of its waiters are gone.
        QCOMPARE(m_delegate.mDownloadQueue->requestsCount(), 0);
        QTest::qWait(1300);
        QVERIFY(!QFile::exists(AvatarImageView::cachePath("Tom")));
        QVERIFY(!QFile::exists(AvatarImageView::cachePath("Tommy")));
    }

    void hostileNamesStayInCache_data()
    {
        QTest::addColumn<QString>("name");
        // cachePath must keep every name inside Library/Cache and map different names to different
        // files.
        QTest::newRow("slash") << "../../x";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("NUL") << QString("a") + QChar(0);
        QTest::newRow("300 characters") << QString(300, QLatin1Char('z'));
    }
    void hostileNamesStayInCache()
    {
        QFETCH(QString, name);
        const QString path = AvatarImageView::cachePath(name);
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(platform::Paths::library() + "/Cache").absolutePath());
        // Besides differing from "a", each path must differ from its name with the last character
        // cut. For "a" + NUL that is "a", so the NUL cannot be dropped; for 300 'z's it is 299, so
        // the name cannot be truncated.
        QVERIFY(path != AvatarImageView::cachePath("a"));
        QVERIFY(path != AvatarImageView::cachePath(name.left(name.size() - 1)));
    }

    void masks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("overlay");
        // Types 1–4 get a mask overlay, and any other value, including 0, 7 and -1, gets none.
        QTest::newRow("1 timeline") << 1 << true;
        QTest::newRow("2 home") << 2 << true;
        QTest::newRow("3 detail") << 3 << true;
        QTest::newRow("4 detail") << 4 << true;
        QTest::newRow("5 none") << 5 << false;
        QTest::newRow("6 none (the lists)") << 6 << false;
        QTest::newRow("0 none") << 0 << false;
        QTest::newRow("7 none") << 7 << false;
        QTest::newRow("-1 none") << -1 << false;
    }
    void masks()
    {
        QFETCH(int, type);
        // An empty address starts no download, so only the layout is checked.
        AvatarImageView avatar(QString(), "Tom", type);
        QTEST(avatar.mMask() != nullptr, "overlay");
        if (avatar.mMask()) {
            // The mask is a child of the picture view and covers it exactly: 40×40 at its origin.
            QCOMPARE(avatar.mMask()->parent(), avatar.mView());
            QCOMPARE(avatar.mMask()->geometry(), QRect(0, 0, 40, 40));
        }
        // For every type, the picture view sits at (5,5) and is 40×40.
        QCOMPARE(avatar.mView()->geometry(), QRect(5, 5, 40, 40));
    }
};

MIRVO_TEST_MAIN(TestAvatar)
#include "tst_avatar.moc"
