/*
 * Unit tests for the compose helpers in ComposeRules and EmotionGrid. Most checks follow Qt's
 * data-driven pattern: each _data slot declares columns and rows, and the matching slot fetches
 * one row at a time and compares the helper's result. The checks cover the 140-unit length counter
 * and the send decision, blank trimming, and the counter for failed sends. They also cover
 * caret-clamped insertion and deletion, emoji-to-code replacement, and the hit-testing and
 * geometry of the emoticon grid. Attempts is the only helper with state, and its calls are checked
 * in sequence within one slot.
 */
#include "support/TestEnv.h"

#include "share/compose/ComposeRules.h"

#include <QApplication>

using ComposeRules::SendCheck;

// Registers SendCheck with the meta-type system so it can serve as a QTest column type and be read
// back with QFETCH.
Q_DECLARE_METATYPE(ComposeRules::SendCheck)

class TestComposeRules : public QObject {
    Q_OBJECT
private slots:
    void counter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<double>("sendAlpha");
        // Empty text keeps the full 140 units but dims the send control to 0.3 alpha. Text made
        // only of blanks counts zero units yet is not treated as empty, so its alpha is 1.0.
        QTest::newRow("empty") << QString() << 140 << false << 0.3;
        QTest::newRow("blanks only count 0 but are not empty") << QString(" \t  ") << 140 << false << 1.0;
        // The row name says 278 ASCII letters count as 139 units, so each such letter counts as
        // half a unit, and 140 − 139 leaves 1.
        QTest::newRow("139 units") << QString(278, 'a') << 1 << false << 1.0;
        QTest::newRow("140 units of Chinese") << QString(140, QChar(0x4E2D)) << 0 << false << 1.0;
        // 139 wide characters plus "ab " come to 141 units, one over the limit, which gives −1 and
        // turns the warning on.
        QTest::newRow("141 units") << QString(139, QChar(0x4E2D)) + "ab " << -1 << true << 1.0;
    }
    void counter()
    {
        QFETCH(int, remaining);
        QFETCH(bool, warning);
        QFETCH(double, sendAlpha);
        QFETCH(QString, text);
        const ComposeRules::Counter c = ComposeRules::counter(text);
        QCOMPARE(c.remaining, remaining);
        QCOMPARE(c.warning, warning);
        QCOMPARE(c.sendAlpha, sendAlpha);
        // Editing may begin exactly when the counter shows no warning, and the same text must give
        // both answers.
        QCOMPARE(ComposeRules::mayBeginEditing(text), !c.warning);
    }

    void sendCheck_data()
    {
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<bool>("hasGif");
        QTest::addColumn<SendCheck>("check");
        // The input is already trimmed. Empty text is sendable only with a GIF attached, and text
        // over 140 units is TooLong even with a GIF.
        QTest::newRow("empty without GIF") << QString() << false << SendCheck::Nothing;
        QTest::newRow("empty with GIF") << QString() << true << SendCheck::Send;
        QTest::newRow("140 units") << QString(140, QChar(0x4E2D)) << true << SendCheck::Send;
        QTest::newRow("141 units") << QString(141, QChar(0x4E2D)) << true << SendCheck::TooLong;
    }
    void sendCheck()
    {
        QFETCH(bool, hasGif);
        QFETCH(SendCheck, check);
        QFETCH(QString, trimmed);
        QCOMPARE(ComposeRules::checkSend(trimmed, hasGif), check);
    }

    void trimmedRemovesBlanksAndLineBreaks()
    {
        // Only leading and trailing spaces, tabs and line breaks are removed; the inner space
        // between the words is kept.
        QCOMPARE(ComposeRules::trimmed(QStringLiteral(" \n\t 分享 #a# \r\n ")), QStringLiteral("分享 #a#"));
    }

    // "r": another attempt follows; "g": the post gives up.
    void attempts()
    {
        // Three errors in a row are retried and the fourth gives up, after which the pattern
        // starts over, so eight calls give two cycles of "rrrg".
        ComposeRules::Attempts a;
        QString trace;
        for (int i = 0; i < 8; ++i)
            trace += a.retryAfterError() ? QLatin1Char('r') : QLatin1Char('g');
        QCOMPARE(trace, QStringLiteral("rrrgrrrg"));
        // Reset must bring the error count to zero even right after a further error.
        a.retryAfterError();
        a.reset();
        QCOMPARE(a.sendErrorCount(), 0);
    }

    void insert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        const QString star(QChar(0x2B50));
        // The caret is clamped into 0..length and then moves past the piece by its length in
        // UTF-16 units. "[哈哈]" at 3 gives 3 + 4 = 7; −4 clamps to 0 and gives 2; 99 clamps to 3
        // and gives 6.
        QTest::newRow("emoji at 3") << "abcdef" << 3 << star << "abc" + star + "def" << 4;
        QTest::newRow("code at 3") << "abcdef" << 3 << "[哈哈]"
                                   << "abc[哈哈]def" << 7;
        QTest::newRow("caret below the text") << "abc" << -4 << "##"
                                              << "##abc" << 2;
        QTest::newRow("caret past the text") << "abc" << 99 << "^_^"
                                             << "abc^_^" << 6;
        // With empty text any caret clamps to 0, so the result is just the piece and the caret
        // lands at 1.
        QTest::newRow("empty text") << "" << 5 << star << star << 1;
    }
    void insert()
    {
        QFETCH(int, caret);
        QFETCH(QString, piece);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        QFETCH(QString, text);
        const ComposeRules::Edit e = ComposeRules::insertAt(text, caret, piece);
        QCOMPARE(e.text, result);
        QCOMPARE(e.caret, caretAfter);
    }

    void deleteBefore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair
        // Caret 0 deletes nothing. A caret past the end is clamped to the length first, so 10 on
        // "abc" removes the "c" and leaves the caret at 2.
        QTest::newRow("caret 0") << "abcdef" << 0 << "abcdef" << 0;
        QTest::newRow("caret 4") << "abcdef" << 4 << "abcef" << 3;
        QTest::newRow("past the end") << "abc" << 10 << "ab" << 2;
        // The grin occupies indices 1 and 2, so with the caret at 3 both units go together and the
        // caret drops by two, to 1. A lone low surrogate with no high one before it is removed as
        // a single unit.
        QTest::newRow("after a surrogate pair") << "a" + grin + "b" << 3 << "ab" << 1;
        QTest::newRow("a lone low surrogate") << QString(QChar(0xDC00)) + "b" << 1 << "b" << 0;
    }
    void deleteBefore()
    {
        QFETCH(int, caret);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        QFETCH(QString, text);
        const ComposeRules::Edit e = ComposeRules::deleteBefore(text, caret);
        QCOMPARE(e.text, result);
        QCOMPARE(e.caret, caretAfter);
    }

    void replaceEmojiWithCodes()
    {
        // Every occurrence of a table key is replaced, including repeats, while characters absent
        // from the table, such as "a", stay as they are.
        const QMap<QString, QString> table{{QString(QChar(0x2B50)), "[星星]"},
                                           {QString(QChar(0x26BD)), "[足球]"}};
        const QString text = QString(QChar(0x2B50)) + "a" + QChar(0x26BD) + QChar(0x2B50);
        QCOMPARE(ComposeRules::replaceEmoji(text, table), QStringLiteral("[星星]a[足球][星星]"));
    }

    void gridCell_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("cell");
        // Cells are 45 units square in 12 columns, so the grid spans x 0..540. The third argument
        // is the cell count, and any point outside the filled cells gives −1.
        QTest::newRow("first cell") << 10.0 << 10.0 << 0;
        QTest::newRow("left of the grid") << -10.0 << 10.0 << -1;
        // −0.5 must give −1 rather than cell 0, which truncating division toward zero would yield.
        QTest::newRow("just left of the grid") << -0.5 << 10.0 << -1;
        QTest::newRow("above the grid") << 10.0 << -10.0 << -1;
        // 539 / 45 ≈ 11.98 falls in column 11, while 545 / 45 ≈ 12.1 is past the twelfth column.
        QTest::newRow("last column") << 539.0 << 10.0 << 11;
        QTest::newRow("right of the grid") << 545.0 << 10.0 << -1;
        // y 95 lies in row 2 (90..135) and x 5 in column 0, so the index is 2 × 12 + 0 = 24, the
        // last of 25 cells. x 50 would give cell 25, which does not exist.
        QTest::newRow("cell 24: row 2, column 0") << 5.0 << 95.0 << 24;
        QTest::newRow("after the last cell") << 50.0 << 95.0 << -1;
        QTest::newRow("below the last row") << 5.0 << 140.0 << -1;
    }
    void gridCell()
    {
        QFETCH(int, cell);
        QFETCH(double, x);
        QFETCH(double, y);
        QCOMPARE(EmotionGrid::cellAt(x, y, 25), cell);
    }

    void gridShape()
    {
        // 25 cells need three rows of kCell, 135 high. 13 text emoticons need three rows of 45
        // plus 2 more units.
        QCOMPARE(EmotionGrid::rows(25, EmotionGrid::kColumns) * EmotionGrid::kCell, 135);
        QCOMPARE(EmotionGrid::rows(13, EmotionGrid::kTextColumns) * 45 + 2, 137);
        QCOMPARE(EmotionGrid::rows(0, 12), 0);
        // The popup frame is the cell's origin shifted by (−19, −25), with a fixed 83 × 110 size.
        // Cell 13 sits in row 1, column 1, at (45, 45). The second argument is taken off y, so
        // cell 0 with 30 gives 0 − 25 − 30 = −55.
        QCOMPARE(EmotionGrid::popupFrame(13, 0), QRect(45 - 19, 45 - 25, 83, 110));
        QCOMPARE(EmotionGrid::popupFrame(0, 30), QRect(-19, -55, 83, 110));
        // The popup label is the code without its enclosing brackets.
        QCOMPARE(EmotionGrid::popupLabel("[哈哈]"), QStringLiteral("哈哈"));
    }
};

MIRVO_TEST_MAIN(TestComposeRules)
#include "tst_composerules.moc"
