#pragma once
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "platform/ui/TextView.h"

class QLabel;
class QPushButton;
class QScrollArea;
class EmotionMaskView;

namespace platform {
class ImageButton;
} // namespace platform

// The emoticon keyboard of the compose screens: a 540 x 370 panel with a key row (keyboard, picture tab,
// text tab, delete) over a scrolled page of picture emoticons (12 columns of 45 points, order from
// "face_order") or of text emoticons (6 columns of 75 x 45, order from "text"). It edits mParentTextView at
// the application delegate's shared caret (mTextviewInsertLocation), which it clamps to the text first,
// and posts "TextViewChanged" after every insertion and deletion. Main thread only; built whole at
// construction. The press popup is a child of the window, so it may stand outside the keyboard. Shown, it is
// a layer of the focus (platform::FocusLayers): the keys stay in it until Escape or its keyboard key closes
// it.
class EmotionInputView : public QWidget {
    Q_OBJECT
public:
    explicit EmotionInputView(const QRect &frame, QWidget *parent = nullptr);
    ~EmotionInputView() override;

    void setMParentTextView(platform::TextView *view) { mParentTextView = view; }
    platform::TextView *parentTextView() const { return mParentTextView; }
    // Emoji character -> Sina code, for the screens that send codes.
    const QMap<QString, QString> &dictEmotionToReplace() const { return mDictEmotionToReplace; }

    void prepareForPortrait();
    void loadFaces();
    void loadTextEmo();
    void showPopupForPoint(QPointF point);
    void hidePopup();
    void btnTapped();
    void textBtnTapped(int tag);
    void backSpace();
    void toggleKeyboard();
    void scrollViewWillBeginDragging();

    // --- State, read by tests ---
    int currentType() const { return mCurrentType; } // 0 pictures, 3 text
    int selection() const { return sinaKeyCountInBtnToSinaKeyArray; }
    const QStringList &laidOutCodes() const { return mArrayBtnToSina; }
    const QStringList &textEmoticons() const { return mArrayText; }
    QSize contentSize() const;
    QWidget *facesView() const { return mFacesView; }
    QWidget *textPage() const { return mTextView; }
    EmotionMaskView *maskView() const { return m_mask; }
    QWidget *popup() const { return mPopup; }
    QScrollArea *scrollView() const { return mScrollBG; }
    QList<QPushButton *> textButtons() const { return m_textButtons; }
    platform::ImageButton *facesTab() const { return mBtnFaces; }
    platform::ImageButton *textTab() const { return mBtnText; }

    // The picture of a code as the grid shows it (null when it has none).
    QPixmap imageForCode(const QString &code) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void initEmotions();
    void setContentSize(QSize size);
    void insertAtSharedCaret(const QString &piece);
    QString imageNameForCode(const QString &code) const;

    QPointer<platform::TextView> mParentTextView;
    int mCurrentType = 0;
    bool isInLandscape = false;
    int mBtnIndex = 0;
    int sinaKeyCountInBtnToSinaKeyArray = -1;
    QMap<QString, QString> mDictEmotionToReplace;
    QVariantMap mDictFaces;
    QStringList mArrayBtnToSina;
    QStringList mArrayText;
    QWidget *mFacesView = nullptr;
    QWidget *mTextView = nullptr;
    QWidget *mPortraitKeyboard = nullptr;
    platform::ImageButton *mBtnFaces = nullptr;
    platform::ImageButton *mBtnText = nullptr;
    QScrollArea *mScrollBG = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QWidget> mPopup;
    int mCurrentRow = 0, mCurrentCol = 0;
    EmotionMaskView *m_mask = nullptr;
    QList<QPushButton *> m_textButtons;
};
