/*
 * Builds an on-screen emoticon keyboard for a compose text view, with two pages in one scroll
 * area: a grid of picture emoticons read from the "face" and "face_order" tables, and a grid of
 * text emoticons read from the "text" table. Each page is built on its first load and only shown
 * or hidden afterwards; the content widget's size sets the scroll range for whichever page is
 * showing. A tap inserts a piece at the caret position the application delegate shares
 * (mTextviewInsertLocation), writes the result back to the parent text view, moves that caret, and
 * posts kTextViewChanged. The picture page's taps arrive through an index stored in
 * sinaKeyCountInBtnToSinaKeyArray and then btnTapped, and a magnified popup, parented to the
 * window, previews the cell under a point.
 */
#include "share/compose/EmotionInputView.h"

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/Bundle.h"
#include "platform/store/Localized.h"
#include "platform/store/Plist.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/TextView.h"
#include "share/compose/ComposeRules.h"
#include "share/compose/EmotionMaskView.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace {
// Background of the keyboard panel, also used for the text emoticon buttons in the page's style
// sheet.
const QColor kPanelGrey(223, 223, 223);

// Reads a bundled plist; toMap gives an empty map when the result is not a map, which leads to a
// page with no cells.
QVariantMap readTable(const QString &name)
{
    return platform::Plist::read(platform::Bundle::path(name, QStringLiteral("plist"))).toMap();
}

// The keys of a table of numbers, by ascending value (equal values by key).
QStringList keysByValue(const QVariantMap &table)
{
    // Pairs sort by value first and then by key, so {a: 2, b: 1, c: 1} gives b, c, a.
    QList<QPair<qint64, QString>> order;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        order.append({it.value().toLongLong(), it.key()});
    std::sort(order.begin(), order.end());
    QStringList keys;
    for (const auto &entry : order)
        keys.append(entry.second);
    return keys;
}

// The page is placed at (45, 5): the content reaches its right and bottom edges, or the scroll area would
// cut the last column and the last row's lower edge.
QSize textContentSize(int rows)
{
    // The height adds the 5-unit top offset to the rows, so 3 rows give 540 x 140.
    return {540, 5 + rows * 45};
}

// Scroll bars that float over the page as a scroll indicator does: the picture grid fills the keyboard's
// width, so a bar beside it would cover its last column.
class FloatingScrollBarStyle : public QProxyStyle {
public:
    // SH_ScrollBar_Transient set to 1 lets the bar appear over the content while scrolling instead
    // of taking width beside it.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Plist numbers can arrive as Int, LongLong or Double, so all three count as a number.
bool isNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
           v.typeId() == QMetaType::Double;
}
} // namespace

EmotionInputView::EmotionInputView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    // The panel's own size comes from the caller; the keyboard inside is fixed at 540 x 370.
    setGeometry(frame);
    mPortraitKeyboard = new QWidget(this);
    mPortraitKeyboard->setGeometry(0, 0, 540, 370);
    mPortraitKeyboard->hide();
    mPortraitKeyboard->setAutoFillBackground(true);
    QPalette pal = mPortraitKeyboard->palette();
    pal.setColor(QPalette::Window, kPanelGrey);
    mPortraitKeyboard->setPalette(pal);

    platform::imageView(mPortraitKeyboard, {0, 0, 540, 370}, QStringLiteral("emotion_keyboard_bg.png"),
                        platform::ImageFit::Natural);

    // Each key is an image button on the keyboard panel, named by its localized label.
    auto key = [this](const QRect &r, const QString &normal, const QString &highlighted,
                      const QString &name) {
        return platform::imageButton(mPortraitKeyboard, name, r, normal, highlighted);
    };
    auto *keyboardKey = key({0, 0, 90, 42}, QStringLiteral("h_emotion_key_keyboard_1.png"),
                            QStringLiteral("h_emotion_key_keyboard_2.png"), platform::L("Keyboard"));
    connect(keyboardKey, &QAbstractButton::clicked, this, &EmotionInputView::toggleKeyboard);
    auto *deleteKey = key({450, 0, 90, 42}, QStringLiteral("h_emotion_key_del_1.png"),
                          QStringLiteral("h_emotion_key_del_2.png"), platform::L("Delete"));
    connect(deleteKey, &QAbstractButton::clicked, this, &EmotionInputView::backSpace);
    mBtnFaces = key({90, 0, 180, 42}, QStringLiteral("emotion_key_tab_2.png"), QString(),
                    platform::L("Picture emoticons"));
    connect(mBtnFaces, &QAbstractButton::clicked, this, &EmotionInputView::loadFaces);
    mBtnText = key({270, 0, 180, 42}, QStringLiteral("emotion_key_tab_1.png"), QString(),
                   platform::L("Text emoticons"));
    connect(mBtnText, &QAbstractButton::clicked, this, &EmotionInputView::loadTextEmo);

    // The scroll area sits under the 42-unit key row and above the panel's lower part.
    mScrollBG = new QScrollArea(mPortraitKeyboard);
    mScrollBG->setFocusPolicy(Qt::NoFocus); // the emoticons take the focus
    mScrollBG->setGeometry(0, 42, 540, 245);
    mScrollBG->setFrameShape(QFrame::NoFrame);
    mScrollBG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mScrollBG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // setStyle does not take ownership of the style, so parenting it to the scroll area deletes it
    // with the area.
    auto *barStyle = new FloatingScrollBarStyle;
    barStyle->setParent(mScrollBG);
    mScrollBG->verticalScrollBar()->setStyle(barStyle);
    mScrollBG->viewport()->setAutoFillBackground(false);
    // Both pages are children of m_content; its translucency lets the panel's grey and background
    // image show through.
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    mScrollBG->setWidget(m_content);
    // With resizing off, setContentSize alone decides how far the page scrolls.
    mScrollBG->setWidgetResizable(false);
    // Pressing the slider counts as the start of a drag: it drops the popup and any pending tap.
    connect(mScrollBG->verticalScrollBar(), &QAbstractSlider::sliderPressed, this,
            &EmotionInputView::scrollViewWillBeginDragging);

    initEmotions();
}

EmotionInputView::~EmotionInputView()
{
    // The popup belongs to the window, not to this panel, so it would outlive the panel unless
    // deleted here.
    hidePopup();
}

void EmotionInputView::initEmotions()
{
    // Faces, then text, then faces again builds both pages up front and leaves the faces page
    // showing with its tab selected.
    loadFaces();
    loadTextEmo();
    loadFaces();
    prepareForPortrait();
}

void EmotionInputView::setContentSize(QSize size)
{
    m_content->resize(size);
}

QSize EmotionInputView::contentSize() const
{
    return m_content->size();
}

// A numeric value names an image by its hex code point, for example 255 gives "kb-emoji-U+FF.png";
// a string value is the image name itself, and an absent code gives an empty name.
QString EmotionInputView::imageNameForCode(const QString &code) const
{
    const QVariant value = mDictFaces.value(code);
    if (isNumber(value))
        return QStringLiteral("kb-emoji-U+%1.png").arg(QString::number(value.toLongLong(), 16).toUpper());
    return value.toString();
}

QPixmap EmotionInputView::imageForCode(const QString &code) const
{
    const QString name = imageNameForCode(code);
    return name.isEmpty() ? QPixmap() : platform::Bundle::pixmap(name);
}

void EmotionInputView::loadFaces()
{
    // mCurrentType 0 marks the faces page; prepareForPortrait reloads whichever page this records.
    isInLandscape = false;
    mCurrentType = 0;
    if (mTextView)
        mTextView->hide();
    if (mFacesView) {
        mFacesView->show();
        // The text page may have set a different content size, so the faces page's size is
        // recomputed on every reshow.
        setContentSize({540, EmotionGrid::rows(int(mDictFaces.size()), EmotionGrid::kColumns) * 45});
    } else {
        mDictFaces = readTable(QStringLiteral("face"));
        const QStringList order = keysByValue(readTable(QStringLiteral("face_order")));
        const int rows = EmotionGrid::rows(int(mDictFaces.size()), EmotionGrid::kColumns);
        mFacesView = new QWidget(m_content);
        mFacesView->setGeometry(0, 0, 540, rows * 45);
        setContentSize({540, rows * 45});
        int c = 0, r = 0;
        // Codes go in face_order's order; a code missing from the face table, or without an image,
        // gets no cell and does not advance the grid.
        for (const QString &code : order) {
            if (!mDictFaces.contains(code))
                continue;
            const QVariant value = mDictFaces.value(code);
            // A numeric value in the single UTF-16 unit range also records that character so it
            // can be replaced by its code later.
            if (isNumber(value)) {
                const qint64 unit = value.toLongLong();
                if (unit > 0 && unit <= 0xFFFF)
                    mDictEmotionToReplace.insert(QString(QChar(char16_t(unit))), code);
            }
            const QPixmap pix = imageForCode(code);
            if (pix.isNull())
                continue;
            auto *b = new platform::ImageButton(EmotionGrid::popupLabel(code), mFacesView);
            b->setGeometry(c * 45, r * 45, 45, 45);
            b->setImageFit(platform::ImageButton::Fit::Center);
            b->setImage(pix);
            b->setImage(pix, platform::ImageButton::State::Highlighted);
            b->setTag(mBtnIndex++);
            // The overlay takes every touch; this is the keyboard's and the screen reader's press.
            const int cell = int(mArrayBtnToSina.size());
            connect(b, &QAbstractButton::clicked, this, [this, cell] {
                sinaKeyCountInBtnToSinaKeyArray = cell;
                btnTapped();
            });
            mArrayBtnToSina.append(code);
            // Cells fill left to right, wrapping to the next 45-unit row after kColumns cells.
            if (++c == EmotionGrid::kColumns) {
                c = 0;
                ++r;
            }
        }
        // The mask covers the whole grid and is deleted with the faces page.
        m_mask = new EmotionMaskView(mFacesView->geometry(), m_content);
        m_mask->setMParentView(this);
        connect(mFacesView, &QObject::destroyed, m_mask, &QObject::deleteLater);
        mFacesView->show();
    }
    // The mask is raised above the buttons each time the faces page shows.
    m_mask->show();
    m_mask->raise();
    // The "_1" image marks the selected tab; loadTextEmo swaps the two.
    mBtnFaces->setImageNamed(QStringLiteral("emotion_key_tab_2_1.png"));
    mBtnText->setImageNamed(QStringLiteral("emotion_key_tab_1.png"));
}

void EmotionInputView::loadTextEmo()
{
    isInLandscape = false;
    // mCurrentType 3 marks the text page.
    mCurrentType = 3;
    if (mFacesView)
        mFacesView->hide();
    if (m_mask)
        m_mask->hide();
    if (mTextView) {
        mTextView->show();
        setContentSize(textContentSize(EmotionGrid::rows(int(mArrayText.size()), EmotionGrid::kTextColumns)));
    } else {
        // The text page orders its entries by the table's values, and a button's index in
        // mArrayText is the tag textBtnTapped receives.
        const QVariantMap table = readTable(QStringLiteral("text"));
        const int rows = EmotionGrid::rows(int(table.size()), EmotionGrid::kTextColumns);
        mTextView = new QWidget(m_content);
        mTextView->setGeometry(45, 5, 451, rows * 45);
        setContentSize(textContentSize(rows));
        auto *grid = new QWidget(mTextView);
        // The darker grid extends one unit past each edge of the 74 x 44 buttons, so the gaps
        // between them show as lines.
        grid->setGeometry(-1, -1, 451, rows * 45 + 2);
        grid->setAutoFillBackground(true);
        QPalette pal = grid->palette();
        pal.setColor(QPalette::Window, QColor(200, 200, 200));
        grid->setPalette(pal);
        // One sheet for the page: a sheet per button costs a parse each.
        mTextView->setStyleSheet(
            QStringLiteral("QPushButton { background: rgb(223,223,223); color: rgb(84,92,106);"
                           " border: none; } QPushButton:pressed { background: rgb(200,204,212); }"));
        mArrayText = keysByValue(table);
        for (int i = 0; i < mArrayText.size(); ++i) {
            const int c = i % EmotionGrid::kTextColumns, r = i / EmotionGrid::kTextColumns;
            auto *b = new QPushButton(mArrayText.at(i), mTextView);
            b->setGeometry(c * EmotionGrid::kTextCellWidth, r * 45, 74, 44);
            b->setFlat(true);
            b->setFocusPolicy(Qt::TabFocus); // a tap keeps the caret in the text
            b->setAccessibleName(mArrayText.at(i));
            connect(b, &QAbstractButton::clicked, this, [this, i] { textBtnTapped(i); });
            m_textButtons.append(b);
        }
        mTextView->show();
    }
    mBtnFaces->setImageNamed(QStringLiteral("emotion_key_tab_2.png"));
    mBtnText->setImageNamed(QStringLiteral("emotion_key_tab_1_1.png"));
}

void EmotionInputView::prepareForPortrait()
{
    isInLandscape = false;
    // Any type other than 0 reloads the text page.
    if (mCurrentType != 0)
        loadTextEmo();
    else
        loadFaces();
    mPortraitKeyboard->show();
}

void EmotionInputView::showPopupForPoint(QPointF point)
{
    // Row and column come from the 45-unit cell size, so a point at (100, 50) is row 1, column 2.
    mCurrentRow = int(point.y()) / 45;
    mCurrentCol = int(point.x()) / 45;
    hidePopup();
    // A point outside any cell gives -1, which is stored so that a following btnTapped inserts
    // nothing.
    const int index = EmotionGrid::cellAt(point.x(), point.y(), int(mArrayBtnToSina.size()));
    sinaKeyCountInBtnToSinaKeyArray = index;
    if (index < 0)
        return;
    const QString code = mArrayBtnToSina.at(index);
    // The frame takes the scroll offset into account and is in this panel's coordinates, hence the
    // mapping to the window below.
    const QRect frame = EmotionGrid::popupFrame(index, mScrollBG->verticalScrollBar()->value());
    QWidget *host = window();
    auto *popup = new QLabel(host);
    popup->setPixmap(platform::Bundle::pixmap(QStringLiteral("emotion_key_popup.png")));
    popup->setGeometry(QRect(mapTo(host, frame.topLeft()), frame.size()));
    // The popup ignores the mouse, so presses keep reaching the overlay beneath it.
    popup->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *image = new QLabel(popup);
    image->setGeometry(25, 9, 32, 32); // 25.5 in points; whole pixels here
    image->setPixmap(imageForCode(code));
    image->setScaledContents(true);
    auto *label = new platform::Label(EmotionGrid::popupLabel(code), popup);
    label->setGeometry(10, 41, 63, 18);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    popup->show();
    popup->raise();
    mPopup = popup;
}

void EmotionInputView::hidePopup()
{
    // mPopup is a guarded pointer: it is null once the popup is gone, so a second call does
    // nothing.
    if (mPopup)
        delete mPopup.data();
}

void EmotionInputView::scrollViewWillBeginDragging()
{
    hidePopup();
    sinaKeyCountInBtnToSinaKeyArray = -1;
}

void EmotionInputView::insertAtSharedCaret(const QString &piece)
{
    AppDelegate *app = AppDelegate::shared();
    // Without a parent text view or an application delegate, nothing is inserted and the shared
    // caret stays where it is.
    if (!mParentTextView || !app)
        return;
    const ComposeRules::Edit edit =
        ComposeRules::insertAt(mParentTextView->text(), app->mTextviewInsertLocation, piece);
    mParentTextView->setText(edit.text);
    app->mTextviewInsertLocation = edit.caret;
}

void EmotionInputView::btnTapped()
{
    // The index comes from the last button click or popup point; -1 or a stale index out of range
    // inserts nothing.
    const int index = sinaKeyCountInBtnToSinaKeyArray;
    if (index < 0 || index >= mArrayBtnToSina.size())
        return;
    const QString code = mArrayBtnToSina.at(index);
    const AppDelegate *app = AppDelegate::shared();
    const QVariant value = app ? app->mDictSinaToEmoji.value(code) : QVariant();
    // A numeric emoji value in the single UTF-16 unit range inserts that character; any other
    // value, or none, inserts the code's own text.
    if (isNumber(value) && value.toLongLong() > 0 && value.toLongLong() <= 0xFFFF)
        insertAtSharedCaret(QString(QChar(char16_t(value.toLongLong()))));
    else
        insertAtSharedCaret(code);
    // Posting the notification tells listeners that the text changed, since setText was called
    // directly.
    platform::NotificationCenter::defaultCenter().post(notifications::kTextViewChanged);
}

void EmotionInputView::textBtnTapped(int tag)
{
    if (tag < 0 || tag >= mArrayText.size())
        return;
    insertAtSharedCaret(mArrayText.at(tag));
    platform::NotificationCenter::defaultCenter().post(notifications::kTextViewChanged);
}

void EmotionInputView::backSpace()
{
    AppDelegate *app = AppDelegate::shared();
    // An empty text has nothing to delete.
    if (!mParentTextView || !app || mParentTextView->text().isEmpty())
        return;
    const ComposeRules::Edit edit =
        ComposeRules::deleteBefore(mParentTextView->text(), app->mTextviewInsertLocation);
    mParentTextView->setText(edit.text);
    app->mTextviewInsertLocation = edit.caret;
    platform::NotificationCenter::defaultCenter().post(notifications::kTextViewChanged);
}

void EmotionInputView::toggleKeyboard()
{
    // The keys go on in the text, when it takes them, else back at the key that opened the keyboard.
    platform::FocusLayers::answer(this, [this] {
        if (mParentTextView)
            mParentTextView->becomeFirstResponder();
        hide();
    });
}

void EmotionInputView::keyPressEvent(QKeyEvent *e)
{
    // Keys other than Escape take the default handling.
    if (e->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(e);
        return;
    }
    // Escape closes this focus layer, then removes the popup and hides the panel.
    platform::FocusLayers::close(this);
    hidePopup();
    hide();
}
