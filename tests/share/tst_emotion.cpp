/*
 * Widget tests for EmotionInputView, run against an on-disk bundle of plists and pictures. The
 * tests write each bundle into a temporary directory and select it through the MIRVOGIF_BUNDLE
 * environment variable. initTestCase writes the fixture bundle and loads it into the AppDelegate
 * before any keyboard is built. For every test, init then places a text view and a keyboard inside
 * a sheet in a fresh window, and cleanup deletes them with the window. Taps reach the keyboard
 * either as mouse events on its mask view or through direct calls, and results are read from the
 * text view, the app's insert location and a count of TextViewChanged notifications.
 */
#include "support/Stage.h"
#include "support/TestEnv.h"

#include "app/AppDelegate.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/store/Plist.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/TextView.h"
#include "share/compose/EmotionInputView.h"
#include "share/compose/EmotionMaskView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {
const QString kStar(QChar(0x2B50));

// A bundle of 27 codes: 24 emoji (the 3rd is 0xE415), one drawn code "[哈哈]", one code without a
// picture and one missing from the order, so 25 cells are laid out; and 13 text emoticons.
void writeFixtureBundle(const QString &dir)
{
    // face maps each code to either a character unit or a picture file name; order gives each code
    // its position in the layout.
    QVariantMap face, order;
    auto picture = [&](const QString &name) {
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(Qt::red);
        img.save(dir + "/" + name);
    };
    // Emoji pictures are named after their unit in upper-case hex, so index 2 writes
    // kb-emoji-U+E415.png.
    for (int i = 0; i < 24; ++i) {
        const int unit = i == 2 ? 0xE415 : 0xE500 + i;
        const QString code = QStringLiteral("[e%1]").arg(i);
        face[code] = qint64(unit);
        order[code] = qint64(i);
        picture(QStringLiteral("kb-emoji-U+%1.png").arg(QString::number(unit, 16).toUpper()));
    }
    // With order 30, above every emoji's 0..23, the drawn code is expected last in the layout, at
    // index 24.
    face["[哈哈]"] = QStringLiteral("face_haha.png");
    order["[哈哈]"] = qint64(30);
    picture("face_haha.png");
    // "[无图]" has an order but its picture is never written, and "[无序]" has a picture but no order;
    // the tests expect both to be left out of the layout.
    face["[无图]"] = QStringLiteral("no_such_picture.png");
    order["[无图]"] = qint64(10);
    face["[无序]"] = QStringLiteral("face_haha.png");
    QVariantMap text;
    // The text emoticons run from t0^_^ to t12^_^, with values 0..12.
    for (int i = 0; i < 13; ++i)
        text[QStringLiteral("t%1^_^").arg(i)] = qint64(i);
    platform::Plist::write(dir + "/face.plist", face);
    platform::Plist::write(dir + "/face_order.plist", order);
    platform::Plist::write(dir + "/text.plist", text);
}
// `faces` drawn codes and `texts` text emoticons, each of a different width.
void writeGridBundle(const QString &dir, int faces, int texts)
{
    // All drawn codes share this one picture.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    img.save(dir + "/face.png");
    QVariantMap face, order, text;
    for (int i = 0; i < faces; ++i) {
        face[QStringLiteral("[f%1]").arg(i)] = QStringLiteral("face.png");
        order[QStringLiteral("[f%1]").arg(i)] = qint64(i);
    }
    // Each text is its index followed by one to seven copies of U+256E in parentheses, cycling
    // with i % 7, so the button widths vary.
    for (int i = 0; i < texts; ++i)
        text[QStringLiteral("%1(%2)").arg(i).arg(QString(i % 7 + 1, QChar(0x256E)))] = qint64(i);
    platform::Plist::write(dir + "/face.plist", face);
    platform::Plist::write(dir + "/face_order.plist", order);
    platform::Plist::write(dir + "/text.plist", text);
}

void useBundle(const QString &dir)
{
    // The Bundle is reset and its cache cleared after the variable changes, so that whatever the
    // Bundle provides next comes from the new directory.
    qputenv("MIRVOGIF_BUNDLE", dir.toUtf8());
    platform::Bundle::reset();
    platform::Bundle::clearCache();
}
} // namespace

class TestEmotion : public QObject {
    Q_OBJECT
    QTemporaryDir m_bundle;
    AppDelegate m_app;
    QWidget *m_window = nullptr;
    platform::TextView *m_text = nullptr;
    EmotionInputView *m_keyboard = nullptr;
    // Counts TextViewChanged notifications. It is reset in init so each test sees only its own.
    int m_changes = 0;

    // Centre of a cell in the 12-column grid of 45-unit cells; cell 13 gives (1 × 45 + 22, 1 × 45
    // + 22) = (67, 67).
    QPoint cellCentre(int cell) const { return {cell % 12 * 45 + 22, cell / 12 * 45 + 22}; }

private slots:
    void initTestCase()
    {
        // The bundle must be written and selected before loadEmotions reads it.
        writeFixtureBundle(m_bundle.path());
        useBundle(m_bundle.path());
        m_app.loadEmotions();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, "TextViewChanged", [this](const platform::Notification &) { ++m_changes; });
    }
    void init()
    {
        m_window = new QWidget;
        m_window->resize(768, 1024);
        auto *sheet = new QWidget(m_window); // where a compose sheet stands
        sheet->setGeometry(114, 212, 540, 620);
        m_text = new platform::TextView(sheet);
        m_text->setGeometry(5, 45, 530, 150);
        // The keyboard sits at y 250 in the sheet, so its top-left in the window is (114, 212 +
        // 250) = (114, 462).
        m_keyboard = new EmotionInputView(QRect(0, 250, 540, 370), sheet);
        m_keyboard->setMParentTextView(m_text);
        m_window->show();
        QVERIFY(mirvotest::activateWindow(m_window));
        // Reset after the window is shown, so only what the test itself does is counted.
        m_changes = 0;
    }
    // Deleting the window also deletes the sheet, text view and keyboard, plus any extra keyboard
    // a test parented to the sheet.
    void cleanup() { delete m_window; }

    void layoutOfBothPages()
    {
        // Type 0 is the faces page, which shows first.
        QCOMPARE(m_keyboard->currentType(), 0);
        // Of the 27 codes only 25 are laid out: the code without a picture and the code without an
        // order are skipped.
        QCOMPARE(m_keyboard->laidOutCodes().size(), 25);
        QVERIFY(!m_keyboard->laidOutCodes().contains("[无图]"));
        QVERIFY(!m_keyboard->laidOutCodes().contains("[无序]"));
        // 25 cells in 12 columns need three rows of 45, hence 540 × 135, and the last cell, index
        // 24, starts row 2 at (0, 90).
        QCOMPARE(m_keyboard->contentSize(), QSize(540, 135));
        QCOMPARE(m_keyboard->laidOutCodes().at(24), QStringLiteral("[哈哈]"));
        const auto cells = m_keyboard->facesView()->findChildren<QWidget *>("", Qt::FindDirectChildrenOnly);
        QCOMPARE(cells.size(), 25);
        QCOMPARE(cells.at(24)->geometry(), QRect(0, 90, 45, 45));
        // The mask view lies exactly over the faces view, so points on the mask map directly to
        // cells.
        QCOMPARE(m_keyboard->maskView()->geometry(), m_keyboard->facesView()->geometry());
        // The replacement table maps each emoji character back to its code, here U+E415 to the
        // fixture's "[e2]".
        QCOMPARE(m_keyboard->dictEmotionToReplace().value(QString(QChar(0xE415))), QStringLiteral("[e2]"));

        // The text page is type 3. Its content height follows the text rows, and the faces view is
        // hidden while it shows.
        QTest::mouseClick(m_keyboard->textTab(), Qt::LeftButton);
        QCOMPARE(m_keyboard->currentType(), 3);
        QCOMPARE(m_keyboard->contentSize(), QSize(540, 140)); // the page's edge at 5 + 3 x 45
        QCOMPARE(m_keyboard->textButtons().size(), 13);
        // The eighth text button is expected in the second row, at (75, 45), sized 74 × 44.
        QCOMPARE(m_keyboard->textButtons().at(7)->geometry(), QRect(75, 45, 74, 44));
        QVERIFY(m_keyboard->facesView()->isHidden());
        QTest::mouseClick(m_keyboard->facesTab(), Qt::LeftButton);
        QCOMPARE(m_keyboard->currentType(), 0);
        QCOMPARE(m_keyboard->contentSize(), QSize(540, 135));
    }

    void everyButtonIsWhollyVisible_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<int>("texts");
        QTest::newRow("pages that fit") << 25 << 13;
        QTest::newRow("pages that scroll") << 80 << 40;
    }
    void everyButtonIsWhollyVisible()
    {
        QFETCH(int, faces);
        QFETCH(int, texts);
        // A generated bundle lets the test check both pages that fit and pages that must scroll.
        // The scope guard puts the fixture bundle back even when a check returns early.
        QTemporaryDir dir;
        writeGridBundle(dir.path(), faces, texts);
        useBundle(dir.path());
        const auto restore = qScopeGuard([this] { useBundle(m_bundle.path()); });
        // The fixture keyboard is hidden so that only the new keyboard occupies that rectangle of
        // the sheet.
        m_keyboard->hide();
        // Parented to the sheet, so cleanup deletes it with the window.
        auto *keyboard = new EmotionInputView(QRect(0, 250, 540, 370), m_keyboard->parentWidget());
        keyboard->show();
        QScrollArea *scroll = keyboard->scrollView();

        for (const bool textPage : {false, true}) {
            if (textPage)
                QTest::mouseClick(keyboard->textTab(), Qt::LeftButton);
            QList<QWidget *> buttons;
            if (textPage) {
                for (QPushButton *b : keyboard->textButtons())
                    buttons.append(b);
            } else {
                // Face buttons are found as ImageButton descendants of the faces view, while text
                // buttons come from textButtons().
                for (auto *b : keyboard->facesView()->findChildren<platform::ImageButton *>())
                    buttons.append(b);
            }
            QCOMPARE(buttons.size(), textPage ? texts : faces);
            QCoreApplication::processEvents(); // the scroll area shows its bars when the events are handled
            QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0); // nothing hides sideways
            for (QWidget *b : buttons) {
                // Each button is scrolled into view with zero margins, and its visible region must
                // then equal its whole rectangle. The failure message names the button, its
                // position and how much of it shows.
                scroll->ensureWidgetVisible(b, 0, 0);
                QVERIFY2(b->visibleRegion() == QRegion(b->rect()),
                         qPrintable(QStringLiteral("%1 at %2,%3 shows %4 x %5")
                                        .arg(b->accessibleName())
                                        .arg(b->x())
                                        .arg(b->y())
                                        .arg(b->visibleRegion().boundingRect().width())
                                        .arg(b->visibleRegion().boundingRect().height())));
            }
        }
    }

    void popupFollowsThePressAndReleaseInserts()
    {
        // The caret is at 3 in "abcdef", so the insertion is expected between "c" and "d".
        m_text->setText("abcdef");
        m_app.mTextviewInsertLocation = 3;
        EmotionMaskView *mask = m_keyboard->maskView();
        QTest::mousePress(mask, Qt::LeftButton, {}, cellCentre(0));
        QVERIFY(m_keyboard->popup());
        QWidget *popup = m_keyboard->popup();
        // Not a child of the keyboard, so nothing clips it: it stands above and left of the keyboard.
        QVERIFY(!m_keyboard->isAncestorOf(popup));
        const QPoint keyboardTopLeft = m_keyboard->mapTo(m_window, QPoint(0, 0));
        // The keyboard's top-left is (114, 462), so the popup for cell 0 is at (95, 437): the
        // (−19, −25) offset that popupFrame gives for cell 0, moved by that point.
        QCOMPARE(popup->geometry(), QRect(keyboardTopLeft + QPoint(-19, -25), QSize(83, 110)));
        QVERIFY(m_window->rect().contains(popup->geometry()));
        const auto labels = popup->findChildren<QLabel *>();
        // The popup shows cell 0's code without its brackets.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "e0"; }));

        QTest::mouseMove(mask, cellCentre(2));
        // The hand-built event reports the left button as held, so the mask receives the move as a
        // drag from cell 0 to cell 2.
        QMouseEvent move(QEvent::MouseMove, cellCentre(2), mask->mapToGlobal(cellCentre(2)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mask, &move);
        QCOMPARE(m_keyboard->selection(), 2);
        // The popup follows the selection: 114 + 2 × 45 − 19 = 185.
        QCOMPARE(m_keyboard->popup()->x(), keyboardTopLeft.x() + 2 * 45 - 19);
        QTest::mouseRelease(mask, Qt::LeftButton, {}, cellCentre(2));
        QVERIFY(!m_keyboard->popup());
        // Releasing inserts cell 2's emoji, U+E415, at the caret, moves the caret by one to 4 and
        // posts a single change notification.
        QCOMPARE(m_text->text(), "abc" + QString(QChar(0xE415)) + "def");
        QCOMPARE(m_app.mTextviewInsertLocation, 4);
        QCOMPARE(m_changes, 1);
    }

    void pressOutsideTheCellsInsertsNothing_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::newRow("left of the grid") << QPoint(-10, 10);
        QTest::newRow("above the grid") << QPoint(10, -10);
        // (60, 100) is row 2, column 1, that is cell 25, past the 25 laid-out cells.
        QTest::newRow("below the last cell") << QPoint(60, 100);
    }
    void pressOutsideTheCellsInsertsNothing()
    {
        QFETCH(QPoint, point);
        m_text->setText("abc");
        // The keyboard is called directly rather than through mouse events. With no cell selected,
        // the tap must neither change the text nor post a notification.
        m_keyboard->showPopupForPoint(point);
        QCOMPARE(m_keyboard->selection(), -1);
        QVERIFY(!m_keyboard->popup());
        m_keyboard->btnTapped();
        QCOMPARE(m_text->text(), QStringLiteral("abc"));
        QCOMPARE(m_changes, 0);
    }

    void slidingBelowTheLastCellDropsTheSelection()
    {
        m_text->setText("abc");
        EmotionMaskView *mask = m_keyboard->maskView();
        QTest::mousePress(mask, Qt::LeftButton, {}, cellCentre(1));
        QVERIFY(m_keyboard->popup());
        // (60, 100) is the nonexistent cell 25, so the drag drops the selection and hides the
        // popup, and the release inserts nothing.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 100), mask->mapToGlobal(QPointF(60, 100)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(mask, &move);
        QVERIFY(!m_keyboard->popup());
        QTest::mouseRelease(mask, Qt::LeftButton, {}, QPoint(60, 100));
        QCOMPARE(m_text->text(), QStringLiteral("abc"));
    }

    void insertion_data()
    {
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        // A drawn code inserts its bracketed text, while an emoji inserts its character. The caret
        // is clamped into 0..6 first, so 40 becomes 6 and gives 6 + 4 = 10, and −3 becomes 0 and
        // gives 1.
        QTest::newRow("emoji at 3") << 2 << 3 << "abc" + QString(QChar(0xE415)) + "def" << 4;
        QTest::newRow("code at 3") << 24 << 3 << QStringLiteral("abc[哈哈]def") << 7;
        QTest::newRow("caret past the end is clamped") << 24 << 40 << QStringLiteral("abcdef[哈哈]") << 10;
        QTest::newRow("negative caret is clamped") << 2 << -3 << QString(QChar(0xE415)) + "abcdef" << 1;
    }
    void insertion()
    {
        QFETCH(int, cell);
        QFETCH(int, caret);
        m_text->setText("abcdef");
        m_app.mTextviewInsertLocation = caret;
        // Selecting a cell and then hiding the popup leaves the selection for btnTapped to insert,
        // without any mouse handling.
        m_keyboard->showPopupForPoint(cellCentre(cell));
        m_keyboard->hidePopup();
        m_keyboard->btnTapped();
        QTEST(m_text->text(), "result");
        QTEST(m_app.mTextviewInsertLocation, "caretAfter");
        QCOMPARE(m_changes, 1);
    }

    void textEmoticonInsertsAtTheCaret()
    {
        m_text->setText("abcdef");
        m_app.mTextviewInsertLocation = 3;
        QTest::mouseClick(m_keyboard->textTab(), Qt::LeftButton);
        // Button 1 holds "t1^_^", five units long, so the caret goes from 3 to 8.
        QTest::mouseClick(m_keyboard->textButtons().at(1), Qt::LeftButton);
        QCOMPARE(m_text->text(), QStringLiteral("abct1^_^def"));
        QCOMPARE(m_app.mTextviewInsertLocation, 8);
        QCOMPARE(m_changes, 1);
    }

    void deletion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<int>("changes");
        // Empty text posts no notification, but caret 0 on non-empty text still posts one although
        // nothing changes. Deleting after a surrogate pair removes both of its units.
        QTest::newRow("empty text") << QString() << 0 << QString() << 0 << 0;
        QTest::newRow("caret 0") << "abcdef" << 0 << "abcdef" << 0 << 1;
        QTest::newRow("caret 4") << "abcdef" << 4 << "abcef" << 3 << 1;
        QTest::newRow("after a surrogate pair")
            << "a" + QString::fromUtf8("\xF0\x9F\x98\x80") << 3 << "a" << 1 << 1;
    }
    void deletion()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        m_text->setText(text);
        m_app.mTextviewInsertLocation = caret;
        m_keyboard->backSpace();
        QTEST(m_text->text(), "result");
        QTEST(m_app.mTextviewInsertLocation, "caretAfter");
        QTEST(m_changes, "changes");
    }

    void keyboardKeyHidesTheKeyboardAndFocusesTheText()
    {
        // The keyboard key hides the emoticon keyboard and hands focus to the text view.
        // QTRY_VERIFY polls because the focus may arrive only after events are processed.
        m_keyboard->toggleKeyboard();
        QVERIFY(m_keyboard->isHidden());
        QTRY_VERIFY(m_text->hasFocus());
    }
};

MIRVO_TEST_MAIN(TestEmotion)
#include "tst_emotion.moc"
