/*
 * Tests the theme layer: ThemeFont reads R, G, B and alpha entries from a config.plist in the
 * bundle folder into opaque colours, alpha-colour pairs and a status-bar style, and Themes fills
 * image paths for a named theme. Each config test writes its plist into a temporary folder and
 * then points the bundle there through a BundleOverride, so the file must exist before the
 * ThemeFont that reads it is built. The cleanup slot clicks away every alert still open after each
 * test, so the openAlerts checks in one test never count an alert left by another. Missing or
 * unreadable config files are told apart: one gives an alert and invalid colours, the other opaque
 * black.
 */
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "app/ThemeFont.h"
#include "app/Themes.h"
#include "platform/store/Bundle.h"
#include "platform/store/Plist.h"
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>

using platform::Alert;

namespace {

// Points the bundle at `dir` for the lifetime of the object.
class BundleOverride {
public:
    // Saves the variable's value first so the destructor can put it back, then calls
    // platform::Bundle::reset after setting it.
    explicit BundleOverride(const QString &dir) : m_old(qgetenv("MIRVOGIF_BUNDLE"))
    {
        qputenv("MIRVOGIF_BUNDLE", dir.toUtf8());
        platform::Bundle::reset();
    }
    // Restores the saved value and resets Bundle again, so tests run after this scope see the
    // folder they had before.
    ~BundleOverride()
    {
        qputenv("MIRVOGIF_BUNDLE", m_old);
        platform::Bundle::reset();
    }

private:
    // Value of MIRVOGIF_BUNDLE when the override was made.
    QByteArray m_old;
};

// Builds a colour entry as the config holds it; an invalid QVariant leaves that key out, so
// rgb(255, none, 255) gives a map with only R and B, which tests a missing component.
QVariantMap rgb(const QVariant &r, const QVariant &g, const QVariant &b)
{
    QVariantMap m;
    if (r.isValid())
        m["R"] = r;
    if (g.isValid())
        m["G"] = g;
    if (b.isValid())
        m["B"] = b;
    return m;
}

void closeAlerts()
{
    // Closes each open alert through its first button, the only one the alerts here offer.
    for (Alert *a : Alert::openAlerts())
        a->clickButton(0);
}

} // namespace

// The fields a theme sets at start-up, and their files in the theme folder.
const char *const kStartupPaths[][2] = {
    {"mAvatarTimelineMaskSelcted_home", "timeline_avatar_home_selected_mask.png"},
    {"mAvatarTimelineMask_home", "timeline_avatar_home_mask.png"},
    {"mTableVC_loadmore", "timeline_loadmore.png"},
    {"mTimeline_Top_ViewBG", "timeline_ref_top_bg.png"},
    {"mBackBtn", "detail_button_back.png"},
    {"mComposeBG", "mask_4.png"},
    {"mComposeAt", "compose_toolbar_3.png"},
    {"mComposeTopic", "compose_toolbar_4.png"},
    {"mComposeAt2", "compose_toolbar_3_2.png"},
    {"mComposeTopic2", "compose_toolbar_4_2.png"},
    {"mComposeEmoji", "compose_toolbar_6.png"},
    {"mComposeEmoji2", "compose_toolbar_6_2.png"},
    {"mBtnLeft", "button_left.png"},
    {"mBtnRight", "button_right.png"},
    {"mAvatarMaskDetail", "detail_avatar_mask.png"},
    {"mAvatarTimelineMask", "timeline_avatar_mask.png"},
    {"mAvatarTimelineMaskSelcted", "timeline_avatar_selected_mask.png"},
    {"mComposeToolbarLine", "compose_toolbar_sp.png"},
    {"mBackground_timeline", "background_timeline.png"},
};

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, including failed ones, so a left-over alert cannot make a
    // later openAlerts().isEmpty() check fail.
    void cleanup() { closeAlerts(); }

    // Each row gives the expected fractions of 255 for the three components; a missing component
    // reads as 0.
    void colorFromDict_data()
    {
        QTest::addColumn<QVariantMap>("dict");
        QTest::addColumn<double>("red");
        QTest::addColumn<double>("green");
        QTest::addColumn<double>("blue");
        const QVariant none;
        QTest::newRow("example") << rgb(255, 128, 0) << 1.0 << 128 / 255.0 << 0.0;
        QTest::newRow("reals") << rgb(51.0, 102.0, 204.0) << 0.2 << 0.4 << 0.8;
        QTest::newRow("missing green") << rgb(255, none, 255) << 1.0 << 0.0 << 1.0;
        QTest::newRow("empty dict") << QVariantMap() << 0.0 << 0.0 << 0.0;
        // Components are clamped to 0..255 before dividing, so 300 and 1000 both give 1.0 and 255
        // stays 1.0.
        QTest::newRow("above range") << rgb(300, 1000, 255) << 1.0 << 1.0 << 1.0;
        QTest::newRow("below range") << rgb(-20, 0, -1) << 0.0 << 0.0 << 0.0;
        // Text holding a number counts as that number, with a leading space allowed: "128" gives
        // 128/255, about 0.502.
        QTest::newRow("numeric text") << rgb("128", " 64", 0) << 128 / 255.0 << 64 / 255.0 << 0.0;
        // Text that is no number and a list both read as 0, while true reads as 1, so blue is
        // 1/255.
        QTest::newRow("not numbers") << rgb("red", QVariantList{1}, true) << 0.0 << 0.0 << 1 / 255.0;
    }
    void colorFromDict()
    {
        QFETCH(QVariantMap, dict);
        QFETCH(double, red);
        QFETCH(double, green);
        QFETCH(double, blue);
        // The result is expected valid, in Rgb spec and fully opaque whatever the dict holds.
        const QColor c = ThemeFont::getColorFromDict(dict);
        QVERIFY(c.isValid());
        QCOMPARE(c.spec(), QColor::Rgb);
        // Compared within 1e-4 because QColor keeps 16-bit components, so a fraction such as
        // 128/255 comes back only approximately.
        QVERIFY2(qAbs(c.redF() - red) < 1e-4, qPrintable(QString::number(c.redF())));
        QVERIFY2(qAbs(c.greenF() - green) < 1e-4, qPrintable(QString::number(c.greenF())));
        QVERIFY2(qAbs(c.blueF() - blue) < 1e-4, qPrintable(QString::number(c.blueF())));
        QCOMPARE(c.alphaF(), 1.0f);
    }

    // The alpha entry is clamped to 0..1, and a pair without alpha is fully transparent.
    void pairFromDict_data()
    {
        QTest::addColumn<QVariantMap>("dict");
        QTest::addColumn<float>("alpha");
        QVariantMap half = rgb(0, 0, 255);
        half["alpha"] = 0.5;
        QVariantMap over = rgb(0, 0, 255);
        over["alpha"] = 1.7;
        QVariantMap under = rgb(0, 0, 255);
        under["alpha"] = -0.2;
        QTest::newRow("half") << half << 0.5f;
        QTest::newRow("no alpha") << rgb(0, 0, 255) << 0.0f;
        QTest::newRow("above one") << over << 1.0f;
        QTest::newRow("below zero") << under << 0.0f;
    }
    void pairFromDict()
    {
        QFETCH(QVariantMap, dict);
        QFETCH(float, alpha);
        const AlphaColorPair p = ThemeFont::getAlphaColorPairFromDict(dict);
        QCOMPARE(p.mAlpha, alpha);
        QCOMPARE(p.mColor, QColor(0, 0, 255));
        // shadowColor is expected to be the pair's colour with mAlpha as its alpha, so with alpha
        // 0 the shadow is invisible.
        QCOMPARE(p.shadowColor(), QColor::fromRgbF(0, 0, 1, alpha));
    }

    // Only style 2 turns on status-bar style 1; 0, 1, 3 and a missing key all give 0.
    void loadsConfig_data()
    {
        QTest::addColumn<QVariant>("style");
        QTest::addColumn<int>("statusBar");
        QTest::newRow("style 2") << QVariant(2) << 1;
        QTest::newRow("style 0") << QVariant(0) << 0;
        QTest::newRow("style 1") << QVariant(1) << 0;
        QTest::newRow("style 3") << QVariant(3) << 0;
        QTest::newRow("style missing") << QVariant() << 0;
    }
    void loadsConfig()
    {
        QFETCH(QVariant, style);
        QFETCH(int, statusBar);
        QTemporaryDir dir;
        QVariantMap config;
        if (style.isValid())
            config["Statusbar_Style"] = style;
        // One entry of each kind: a full colour, a colour missing G, a pair with alpha and a pair
        // without.
        config["Compose_Text_color"] = rgb(255, 128, 0);
        config["Mask_Button_color"] = rgb(10, none(), 30);
        QVariantMap emboss = rgb(0, 0, 0);
        emboss["alpha"] = 0.25;
        config["Mask_Button_emboss"] = emboss;
        config["Mask_Title_shadow"] = rgb(255, 255, 255);
        // The file is written before the override so the bundle folder already holds it when
        // ThemeFont reads.
        QVERIFY(platform::Plist::write(dir.path() + "/config.plist", config));
        BundleOverride bundle(dir.path());

        ThemeFont font(QStringLiteral("slate"));
        QCOMPARE(font.mThemeDir, QString("slate"));
        QVERIFY(font.loadCurrentThemeFont());
        QVERIFY(Alert::openAlerts().isEmpty());
        // mBarStyle keeps the raw value; toInt on a missing style gives 0.
        QCOMPARE(font.mBarStyle, style.toInt());
        // statusBarStyle is static, so it reflects the last loaded config rather than this object.
        QCOMPARE(ThemeFont::statusBarStyle(), statusBar);
        QCOMPARE(font.Compose_Text_color, QColor::fromRgbF(1, 128 / 255.0f, 0));
        // The missing G component reads as 0.
        QCOMPARE(font.Mask_Button_color, QColor::fromRgbF(10 / 255.0f, 0, 30 / 255.0f));
        QCOMPARE(font.Mask_Button_emboss.mAlpha, 0.25f);
        QCOMPARE(font.Mask_Title_shadow.mColor, QColor(Qt::white));
        // A pair written without alpha stays transparent even with a white colour.
        QCOMPARE(font.Mask_Title_shadow.mAlpha, 0.0f);
        // Entries the file lacks: opaque black colours, transparent black pairs.
        QCOMPARE(font.Background_Panel_color, QColor(Qt::black));
        QCOMPARE(font.Compose_Original_shadow.mColor, QColor(Qt::black));
        QCOMPARE(font.Compose_Original_shadow.mAlpha, 0.0f);
    }

    // A truncated plist is still a readable file: loading succeeds and every known colour and pair
    // falls back to black, pairs being non-null but transparent.
    void unreadableConfigIsAllBlack()
    {
        QTemporaryDir dir;
        QFile f(dir.path() + "/config.plist");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<plist><dict><key>Compose_Text_color</key>");
        f.close();
        BundleOverride bundle(dir.path());
        ThemeFont font(QStringLiteral("slate"));
        QVERIFY(font.loadCurrentThemeFont());
        QCOMPARE(font.mBarStyle, 0);
        for (const QString &key : ThemeFont::colorKeys())
            QCOMPARE(font.color(key), QColor(Qt::black));
        for (const QString &key : ThemeFont::pairKeys())
            QVERIFY(!font.pair(key).isNull() && font.pair(key).mAlpha == 0.0f);
    }

    // Contrasts with the unreadable case: with no file at all, colours stay invalid, pairs null,
    // and an alert is raised while start-up carries on.
    void missingConfigAlertsAndStartupGoesOn()
    {
        // A style set earlier stays: a missing file changes no status-bar style.
        {
            QTemporaryDir dir;
            QVERIFY(
                platform::Plist::write(dir.path() + "/config.plist", QVariantMap{{"Statusbar_Style", 2}}));
            BundleOverride bundle(dir.path());
            // Loading a file with style 2 sets the static status-bar style to 1 before the config
            // goes away at the end of this block.
            QVERIFY(ThemeFont("slate").loadCurrentThemeFont());
        }
        QTemporaryDir empty;
        BundleOverride bundle(empty.path());
        AppDelegate delegate;
        // The theme paths are still filled from the theme name although no config exists.
        delegate.loadTheme(); // returns with the alert still open: it must not block start-up

        QVERIFY(delegate.mDefaultTheme);
        QCOMPARE(delegate.mDefaultTheme->mBackBtn, QString("Theme/slate/detail_button_back.png"));
        QVERIFY(delegate.mThemeFont);
        QCOMPARE(delegate.mThemeFont->mBarStyle, 0);
        QVERIFY(!delegate.mThemeFont->Compose_Text_color.isValid());
        for (const QString &key : ThemeFont::colorKeys())
            QVERIFY(!delegate.mThemeFont->color(key).isValid());
        for (const QString &key : ThemeFont::pairKeys())
            QVERIFY(delegate.mThemeFont->pair(key).isNull());
        // Still 1 from the earlier load, since a missing file leaves the static style untouched.
        QCOMPARE(ThemeFont::statusBarStyle(), 1);

        QCOMPARE(Alert::openAlerts().size(), 1);
        Alert *alert = Alert::last();
        QCOMPARE(alert->title(), QString("Error"));
        QCOMPARE(alert->message(), QString("No theme color config file found"));
        QCOMPARE(alert->buttonTitles(), QStringList{"OK"});
        alert->clickButton(0);
        // With the alert closed the folder is still empty, so a fresh load reports failure.
        QVERIFY(!ThemeFont("slate").loadCurrentThemeFont());
    }

    void startupPaths_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("path");
        // One row per entry of kStartupPaths, tagged by its field name, expecting the file under
        // Theme/slate/.
        for (const auto &[field, file] : kStartupPaths)
            QTest::newRow(field) << QString(field) << QString("Theme/slate/") + file;
    }
    void startupPaths()
    {
        QFETCH(QString, field);
        QFETCH(QString, path);
        Themes theme;
        theme.setStartupPaths("slate");
        QCOMPARE(theme.path(field), path);
        // The path must load as an image with an alpha channel, so the shipped slate folder has to
        // hold each of these files.
        const QImage img = Themes::ImgForString(theme.path(field));
        QVERIFY2(!img.isNull(), qPrintable(path));
        QVERIFY(img.hasAlphaChannel());
    }

    void otherPathsStayEmpty()
    {
        Themes theme;
        theme.setStartupPaths("slate");
        // fieldNames is expected in a fixed order, from mTimelineBG to mLoadedSound.
        const QStringList names = Themes::fieldNames();
        QCOMPARE(names.first(), QString("mTimelineBG"));
        QCOMPARE(names.last(), QString("mLoadedSound"));
        QSet<QString> set, expected;
        for (const QString &n : names)
            if (!theme.path(n).isEmpty())
                set << n;
        for (const auto &[field, file] : kStartupPaths)
            expected << QString(field);
        // setStartupPaths fills exactly the kStartupPaths fields; every other field stays empty.
        QCOMPARE(set, expected);
        QVERIFY(theme.mLoadedSound.isEmpty() && theme.mTimelineBG.isEmpty());
    }

    void imgForStringMisses()
    {
        // An empty path and a missing file both give a null image instead of failing.
        QVERIFY(Themes::ImgForString(QString()).isNull());
        QVERIFY(Themes::ImgForString("Theme/slate/no_such_image.png").isNull());
    }

    // Reads the shipped config through the real bundle, with no override.
    void shippedConfigCarriesEveryEntry()
    {
        const QVariantMap config = platform::Plist::read(platform::Bundle::path("config.plist")).toMap();
        QCOMPARE(config.value("Statusbar_Style").toInt(), 2);
        for (const QString &key : ThemeFont::colorKeys() + ThemeFont::pairKeys()) {
            const QVariantMap entry = config.value(key).toMap();
            for (const char *c : {"R", "G", "B"}) {
                bool ok = false;
                // A missing component fails toInt's ok flag, so this also proves every colour and
                // pair key is present.
                const int v = entry.value(c).toInt(&ok);
                QVERIFY2(ok && v >= 0 && v <= 255, qPrintable(key));
            }
        }
        for (const QString &key : ThemeFont::pairKeys()) {
            // The default of -1 makes a pair without alpha fail the check, as would a zero alpha.
            const double a = config.value(key).toMap().value("alpha", -1).toDouble();
            QVERIFY2(a > 0 && a <= 1, qPrintable(key));
        }
        // One style key plus 45 and 13 further entries, so any key added to or dropped from the
        // shipped file shows up here.
        QCOMPARE(config.size(), 1 + 45 + 13);

        ThemeFont font("slate");
        QVERIFY(font.loadCurrentThemeFont());
        // Entries meant to look different must load as different colours, which an all-default
        // load would not give.
        QVERIFY(font.Compose_Text_color != font.Background_Compose_color);
        QVERIFY(font.Compose_140Num_Warning_color != font.Compose_140Num_color);
    }

private:
    // Invalid QVariant, used to leave a component out of an rgb() entry.
    static QVariant none() { return {}; }
};

MIRVO_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
