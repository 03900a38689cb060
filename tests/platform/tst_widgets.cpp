/*
 * Tests the platform's widgets by painting them into images over a plain backdrop and checking the
 * colour of chosen pixels or the bounding box of one exact colour, and by driving them with
 * synthetic mouse events. The image button gets solid pictures of distinct colours for each state,
 * so the colour at its centre tells which picture was drawn and whether it was darkened or faded.
 * Text and shadow tests compare the boxes of two colours to check the shadow's offset. The
 * spinner, progress display and side strip are checked through visibility, a destruction count and
 * the scroll offset once events have run.
 */
#include "support/TestEnv.h"

#include "platform/core/BusyState.h"
#include "platform/ui/EmbossLabel.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/SideStrip.h"
#include "platform/ui/Spinner.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <memory>

using platform::EmbossLabel;
using platform::ImageButton;
using State = platform::ImageButton::State;

namespace {
// Default backdrop, so a pixel the widget leaves unpainted reads black.
const QColor kBlack(0, 0, 0);
// Each state colour uses its own channel, so no two states can be mistaken for each other, even
// after darkening or fading.
const QColor kNormal(200, 0, 0);
const QColor kHighlighted(0, 200, 0);
const QColor kSelected(0, 0, 200);
const QColor kDisabled(200, 200, 0);

// The default size matches the 40x40 buttons below, so a stretched picture covers the whole
// button.
QPixmap solid(const QColor &c, QSize size = {40, 40})
{
    QPixmap pm(size);
    pm.fill(c);
    return pm;
}

// What the widget paints over a plain backdrop.
QImage shot(QWidget *w, const QColor &backdrop = kBlack)
{
    // RGB32 has no alpha, so anything painted with partial opacity is already blended over the
    // backdrop, and the colour read is the colour that shows.
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(backdrop);
    // Only DrawChildren is passed, without DrawWindowBackground, so the widget's own background is
    // not filled and the backdrop stays wherever the widget paints nothing.
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Each channel is multiplied and rounded; for example, (200, 0, 0) faded by 0.35 gives (70, 0, 0).
QColor scaled(const QColor &c, double f)
{
    return QColor(qRound(c.red() * f), qRound(c.green() * f), qRound(c.blue() * f));
}

// The per-channel tolerance absorbs rounding during blending; for example, 200 darkened by 1 -
// 70/255 is 145.1, which is expected as 145.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of the pixels of exactly colour `c`.
QRect extent(const QImage &img, const QColor &c)
{
    // Starts null, and uniting a null rect with a pixel's rect gives that rect, so the box grows
    // from the first match. It stays null when nothing matches, which the shadow tests rely on.
    // The match is exact, so anti-aliased edge pixels of mixed colour are left out.
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c)
                r |= QRect(x, y, 1, 1);
    return r;
}

// Bit flags for the state pictures a row supplies; 7 means all three.
enum Pictures { HasHighlighted = 1, HasSelected = 2, HasDisabled = 4 };
} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void pictureForState_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("expected");

        // The darkening factor for a pressed button without a pressed picture, about 0.7255, which
        // turns red 200 into 145.
        const double shade = 1.0 - 70.0 / 255.0;
        QTest::newRow("normal") << 7 << false << false << true << kNormal;
        QTest::newRow("pressed: its own picture") << 7 << false << true << true << kHighlighted;
        QTest::newRow("pressed, none of its own: darkened")
            << 0 << false << true << true << scaled(kNormal, shade);
        QTest::newRow("selected: its own picture") << 7 << true << false << true << kSelected;
        QTest::newRow("selected, none of its own: normal") << 0 << true << false << true << kNormal;
        // Only a selected picture is given, so pressing darkens the selected picture rather than
        // the normal one: the state's picture is chosen first and darkened afterwards.
        QTest::newRow("pressed while selected: darkened selected")
            << int(HasSelected) << true << true << true << scaled(kSelected, shade);
        QTest::newRow("disabled: its own picture") << 7 << false << false << false << kDisabled;
        // Fading multiplies by 0.35, which turns 200 into 70.
        QTest::newRow("disabled, none of its own: faded")
            << 0 << false << false << false << scaled(kNormal, 0.35);
        QTest::newRow("disabled while selected: faded selected")
            << int(HasSelected) << true << false << false << scaled(kSelected, 0.35);
    }
    void pictureForState()
    {
        QFETCH(int, pictures);
        QFETCH(bool, selected);
        QFETCH(bool, down);
        QFETCH(bool, enabled);
        QFETCH(QColor, expected);

        // No parent and never shown; shot() renders it directly.
        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.resize(40, 40);
        // The normal picture is always set; the other pictures are set only when the row's flags
        // ask for them.
        b.setImage(solid(kNormal));
        if (pictures & HasHighlighted)
            b.setImage(solid(kHighlighted), State::Highlighted);
        if (pictures & HasSelected)
            b.setImage(solid(kSelected), State::Selected);
        if (pictures & HasDisabled)
            b.setImage(solid(kDisabled), State::Disabled);
        b.setSelected(selected);
        b.setDown(down);
        b.setEnabled(enabled);

        // The centre of the 40x40 button, which the 40x40 picture covers in every row.
        const QColor got = shot(&b).pixelColor(20, 20);
        QVERIFY2(near(got, expected), qPrintable(got.name() + " != " + expected.name()));
    }

    void backgroundUnderPicture()
    {
        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.resize(40, 40);
        b.setImageFit(ImageButton::Fit::Center);
        b.setBackgroundImage(solid(kNormal, {8, 8}));
        b.setBackgroundImage(solid(kHighlighted, {8, 8}), State::Highlighted);
        b.setImage(solid(kSelected, {10, 10}));
        QImage img = shot(&b);
        // The 8x8 background is stretched to 40x40, while the centred 10x10 picture spans 15 to
        // 24, so (2, 2) shows only the background.
        QCOMPARE(img.pixelColor(2, 2), kNormal); // stretched over the whole button
        QCOMPARE(img.pixelColor(20, 20), kSelected);

        // A pressed background of its own: nothing is darkened.
        b.setDown(true);
        img = shot(&b);
        QCOMPARE(img.pixelColor(2, 2), kHighlighted);
        QCOMPARE(img.pixelColor(20, 20), kSelected);
    }

    void fit_data()
    {
        QTest::addColumn<int>("fit");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("covered");
        QTest::addColumn<QPoint>("clear");

        // A clear point of (-1, -1) marks that nothing is checked for being clear, since a
        // stretched picture covers everything.
        QTest::newRow("stretched") << int(ImageButton::Fit::Stretch) << QSize(10, 10) << QPoint(1, 1)
                                   << QPoint(-1, -1);
        // A 10x10 picture centred in 40x40 spans 15 to 24, so (16, 16) is covered and (14, 20),
        // just left of it, is clear.
        QTest::newRow("centred at its size")
            << int(ImageButton::Fit::Center) << QSize(10, 10) << QPoint(16, 16) << QPoint(14, 20);
        // Going by these points, the 80x40 picture is shrunk to 40x20 and centred to span y 10 to
        // 29, so (1, 12) is covered and (20, 8), above it, is clear.
        QTest::newRow("centred, shrunk to fit")
            << int(ImageButton::Fit::Center) << QSize(80, 40) << QPoint(1, 12) << QPoint(20, 8);
    }
    void fit()
    {
        QFETCH(int, fit);
        QFETCH(QSize, picture);
        QFETCH(QPoint, covered);
        QFETCH(QPoint, clear);

        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.resize(40, 40);
        b.setImageFit(ImageButton::Fit(fit));
        b.setImage(solid(kNormal, picture));
        const QImage img = shot(&b);
        QCOMPARE(img.pixelColor(covered), kNormal);
        // A negative x marks a row with no clear point.
        if (clear.x() >= 0)
            QCOMPARE(img.pixelColor(clear), kBlack);
    }

    void darkeningKeepsClearPartsClear()
    {
        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.resize(40, 40);
        b.setImageFit(ImageButton::Fit::Center);
        b.setImage(solid(kNormal, {10, 10}));
        b.setDown(true);
        // A white backdrop shows whether darkening is limited to the picture's pixels: if the
        // whole button were darkened, the corner would read below white.
        const QImage img = shot(&b, Qt::white);
        QCOMPARE(img.pixelColor(2, 2), QColor(Qt::white));
        QVERIFY(near(img.pixelColor(20, 20), scaled(kNormal, 1.0 - 70.0 / 255.0)));
    }

    void showsTouchGlowsOnlyWhilePressed_data()
    {
        QTest::addColumn<bool>("showsTouch");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("glows");
        QTest::newRow("pressed") << true << true << true;
        QTest::newRow("released") << true << false << false;
        QTest::newRow("pressed, not asked for") << false << true << false;
    }
    void showsTouchGlowsOnlyWhilePressed()
    {
        QFETCH(bool, showsTouch);
        QFETCH(bool, down);
        QFETCH(bool, glows);
        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.resize(40, 40);
        b.setShowsTouchWhenHighlighted(showsTouch);
        b.setDown(down);
        const QImage img = shot(&b);
        // On the black backdrop, only a glow can lift the centre's lightness above 60.
        QCOMPARE(img.pixelColor(20, 20).lightness() > 60, glows);
        QCOMPARE(img.pixelColor(0, 0), kBlack); // soft edge
    }

    void titleWithShadow()
    {
        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.resize(120, 60);
        QFont f;
        f.setBold(true);
        f.setPixelSize(30);
        b.setFont(f);
        b.setText(QStringLiteral("HI"));
        b.setTitleColor(Qt::white);
        QImage img = shot(&b);
        const QRect text = extent(img, Qt::white);
        QVERIFY(text.height() > 15);
        // Blue must be absent before a shadow is set, so any blue found later can only be the
        // shadow.
        QVERIFY(extent(img, Qt::blue).isNull());

        b.setTitleShadow(Qt::blue, QPoint(0, 3));
        img = shot(&b);
        // The white box is unchanged, so the shadow is drawn beneath the text and never over it.
        QCOMPARE(extent(img, Qt::white), text);
        const QRect shadow = extent(img, Qt::blue);
        QVERIFY(!shadow.isNull());
        // Where the text overlaps the shadow, the text covers it, so the visible blue starts below
        // the text's top and ends exactly 3 below the text's bottom.
        QVERIFY(shadow.top() > text.top() && shadow.bottom() == text.bottom() + 3);
    }

    void namedPictures()
    {
        ImageButton b(QStringLiteral("Sample"), nullptr);
        b.setImageNamed(QStringLiteral("home_button_ok.png"), QStringLiteral("home_button_ok_h.png"));
        QCOMPARE(b.imageName(), QStringLiteral("home_button_ok.png"));
        QCOMPARE(b.imageName(State::Highlighted), QStringLiteral("home_button_ok_h.png"));
        QVERIFY(!b.image(State::Highlighted).isNull());
        b.setImageNamed(QStringLiteral("gif_setting.png"));
        QCOMPARE(b.imageName(), QStringLiteral("gif_setting.png"));
        // Setting only the normal name leaves the highlighted picture as it was.
        QCOMPARE(b.imageName(State::Highlighted), QStringLiteral("home_button_ok_h.png"));
        // An empty name clears that state's picture.
        b.setImageNamed(QString(), State::Highlighted);
        QVERIFY(b.image(State::Highlighted).isNull());
        b.setBackgroundImageNamed(QStringLiteral("loadpic_button_2"), State::Highlighted);
        // The name is given without an extension and still resolves to a picture, and only the
        // state it was set for receives it.
        QVERIFY(b.backgroundImage().isNull() && !b.backgroundImage(State::Highlighted).isNull());
    }

    void tagAndClicks()
    {
        QWidget window;
        window.resize(100, 100);
        auto *b = new ImageButton(QStringLiteral("Sample"), &window);
        b->setGeometry(10, 10, 40, 40);
        // The tag starts at 0.
        QCOMPARE(b->tag(), 0);
        b->setTag(7);
        QCOMPARE(b->tag(), 7);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // A press that ends outside the button is no click.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(b->state(), State::Highlighted);
        // (80, 80) lies outside the 40x40 button, so the release ends the press without a click.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(80, 80));
        QCOMPARE(clicked.size(), 1);
        // A disabled button swallows the click and reports Disabled, and its tag survives.
        b->setEnabled(false);
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(b->state(), State::Disabled);
        QCOMPARE(b->tag(), 7);
    }

    void embossShadow()
    {
        EmbossLabel label(QStringLiteral("HI"));
        label.resize(120, 60);
        QFont f;
        f.setBold(true);
        f.setPixelSize(30);
        label.setFont(f);
        label.setAlignment(Qt::AlignCenter);
        label.setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        QImage img = shot(&label);
        const QRect text = extent(img, Qt::white);
        QVERIFY(text.height() > 15);
        QVERIFY(extent(img, Qt::blue).isNull());

        label.setShadow(Qt::blue, QPoint(0, -3));
        img = shot(&label);
        QCOMPARE(extent(img, Qt::white), text);
        const QRect shadow = extent(img, Qt::blue);
        QVERIFY(!shadow.isNull());
        // The offset (0, -3) mirrors the button's shadow test: here the shadow rises 3 above the
        // text.
        QVERIFY(shadow.bottom() < text.bottom() && shadow.top() == text.top() - 3);
    }

    void titleShrinksToFit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minPixelSize");
        QTest::addColumn<int>("expected"); // -1: smaller than asked, yet at least the minimum
        // LOMO fits in 160 pixels at 24 px, so the preferred size is kept.
        QTest::newRow("fits") << QStringLiteral("LOMO") << 11 << 24;
        // A minimum of 0 turns shrinking off, even for a title too wide to fit.
        QTest::newRow("too wide, no minimum: kept") << QStringLiteral("Instant Camera") << 0 << 24;
        QTest::newRow("too wide: shrunk") << QStringLiteral("Instant Camera") << 11 << -1;
        // Shrinking stops at the minimum even when the text still does not fit.
        QTest::newRow("too wide even at the minimum")
            << QStringLiteral("An extremely long title, far too long") << 11 << 11;
    }
    void titleShrinksToFit()
    {
        QFETCH(QString, text);
        QFETCH(int, minPixelSize);
        QFETCH(int, expected);
        QWidget parent;
        EmbossLabel *label = EmbossLabel::title(&parent, QRect(0, 0, 160, 76), text, 24, minPixelSize);
        QCOMPARE(label->parentWidget(), &parent);
        QCOMPARE(label->geometry(), QRect(0, 0, 160, 76));
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->font().bold());
        const int px = label->font().pixelSize();
        if (expected > 0) {
            QCOMPARE(px, expected);
        } else {
            // Strictly above the minimum: shrinking stops at the first size that fits, before it
            // reaches the floor.
            QVERIFY(px < 24 && px > minPixelSize);
            QVERIFY(QFontMetrics(label->font()).horizontalAdvance(text) <= 160);
        }
    }

    void spinnerShowsWhileAnimating()
    {
        QWidget window;
        auto *spinner = new platform::Spinner(&window);
        window.show();
        // Hidden at first, even though its window is shown.
        QVERIFY(!spinner->isVisible() && !spinner->isAnimating());
        spinner->startAnimating();
        QVERIFY(spinner->isVisible() && spinner->isAnimating());
        spinner->stopAnimating();
        QVERIFY(!spinner->isVisible() && !spinner->isAnimating());
    }

    // The progress display goes once, after its finished() receivers have returned, even when one of them
    // waits in an event loop of its own (a keyring call, say) long enough for the hiding to end there.
    void progressHudGoesAfterItsReceivers_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("receiverClosesView");
        QTest::newRow("hiding animated") << true << false;
        QTest::newRow("hiding at once") << false << false;
        QTest::newRow("the receiver closes the view") << true << true;
    }
    void progressHudGoesAfterItsReceivers()
    {
        QFETCH(bool, animated);
        QFETCH(bool, receiverClosesView);
        const auto animations = mirvotest::animationsOn();
        auto view = std::make_unique<QWidget>();
        view->resize(300, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *hud = new platform::ProgressHud(view.get());
        // Counts destructions and records whether the last one happened while the finished()
        // receiver was still running.
        int destroyed = 0;
        bool inReceiver = false, destroyedInReceiver = false;
        connect(hud, &QObject::destroyed, this, [&] {
            ++destroyed;
            destroyedInReceiver = inReceiver;
        });
        connect(hud, &platform::ProgressHud::finished, this, [&] {
            inReceiver = true;
            // Keeps the receiver busy for 300 ms, long enough for the hiding to finish inside it.
            platform::BusyState::runOffMainThread([] { QThread::msleep(300); });
            // Deleting the view, which is the display's parent, destroys the display inside the
            // receiver; this is the only row where that is expected.
            if (receiverClosesView)
                view.reset();
            inReceiver = false;
        });
        hud->showWhileExecuting([] {}, animated);
        QTRY_COMPARE(destroyed, 1);
        QCOMPARE(destroyedInReceiver, receiverClosesView);
        // Waits past another 300 ms so that a second deletion, if one came, would be counted.
        QTest::qWait(300);
        QCOMPARE(destroyed, 1);
    }

    // Drags that start on a button scroll the strip and glide on; a tap still presses the button.
    void sideStripFollowsDrags_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("tap") << 0 << false;
        QTest::newRow("drag left") << -240 << true;
        // At offset 0, dragging right has nowhere to go, so nothing scrolls and the press yields
        // no click.
        QTest::newRow("drag right at the start") << 240 << false;
    }
    void sideStripFollowsDrags()
    {
        QFETCH(int, dx);
        QFETCH(bool, scrolls);
        QWidget window;
        window.resize(400, 100);
        auto *strip = new platform::SideStrip(&window);
        strip->setGeometry(0, 0, 400, 100);
        auto *content = new QWidget;
        content->resize(2000, 100);
        QList<QPushButton *> buttons;
        for (int i = 0; i < 20; ++i) {
            auto *b = new QPushButton(QString::number(i), content);
            // Twenty buttons, each 100 wide, make a 2000-pixel row inside the 400-pixel strip.
            b->setGeometry(i * 100, 0, 100, 100);
            buttons << b;
        }
        strip->setWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(strip->horizontalScrollBar()->isVisible(), false);
        QSignalSpy clicked(buttons.at(2), &QAbstractButton::clicked);

        // As with a real mouse, the widget under the press gets the whole gesture.
        QWidget *target = window.childAt(250, 50);
        // x = 250 falls in button 2, which spans 200 to 299.
        QCOMPARE(target, buttons.at(2));
        const QPoint at = target->mapFrom(&window, QPoint(250, 50));
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        // Eight moves, 10 ms apart, each advancing dx/8, which is 30 px for a 240-pixel drag.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(target, at + QPoint(dx * step / 8, 0), 10);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(dx, 0), 10);
        if (!scrolls) {
            // The offset stays 0, and the button is clicked only for the tap.
            QTRY_COMPARE(strip->contentOffset(), 0);
            QCOMPARE(clicked.count(), dx == 0 ? 1 : 0);
            return;
        }
        // It follows the pointer, glides on beyond where it was let go, and comes to rest.
        QTRY_VERIFY(!strip->isGliding());
        // A leftward drag of 240 must leave the offset beyond 260, which shows the strip glided on
        // past where it was released.
        QVERIFY2(strip->contentOffset() > -dx + 20, qPrintable(QString::number(strip->contentOffset())));
        QCOMPARE(clicked.count(), 0);
    }
};

MIRVO_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
