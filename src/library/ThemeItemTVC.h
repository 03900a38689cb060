#pragma once
#include "platform/ui/Alert.h"
#include "platform/ui/ViewController.h"

#include <QAnimationGroup>
#include <QList>
#include <QPointer>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QTimer;
class ThemeItem;

// An icon grid, five to a row, with an edit mode entered by holding an icon for one second: the icons
// wobble and carry close buttons that remove them after a confirmation. Derived grids supply the items
// and act on taps and removals.
class ThemeItemTVC : public platform::ViewController {
    Q_OBJECT
public:
    static constexpr QRect kPageFrame{0, 76, 768, 948};
    static constexpr int kHoldMs = 1000;
    static constexpr int kWobbleMs = 50;
    static constexpr double kWobbleRadians = 0.05235988;

    explicit ThemeItemTVC(QWidget *parent = nullptr);
    ~ThemeItemTVC() override;

    // The frame of icon n in the content view.
    static QRect itemFrame(int n);
    static int pageHeight(int itemCount, qreal cellHeight);

    QList<ThemeItem *> mArrayItems() const { return m_items; }
    bool editing() const { return m_editing; }
    bool isHoldTimerActive() const;
    bool isWobbling() const;
    bool isAnimating() const { return !m_removal.isNull(); }
    QScrollArea *mView() const { return m_view; }
    QWidget *mContentView() const { return m_contentView; }
    // The note shown on the page while it has no item.
    QLabel *emptyNote() const { return m_emptyNote; }
    platform::Alert *mDeleteAlert() const { return m_deleteAlert.data(); }

    virtual void goPreviewAction(const QString &path);
    void setContentSizeForView();
    void layoutItems();
    void wobble();
    void invalidateTimer();
    void buttonTouchedDown(ThemeItem *item);
    virtual void buttonTouchedUpOutside(ThemeItem *item);
    // Removes the file behind an item; false when it is still there.
    virtual bool removeGifItem(const QString &path);
    void removeItem(ThemeItem *item, bool animated);
    ThemeItem *removeItemForButton(QAbstractButton *button) const;
    void alertViewClickedButtonAtIndex(platform::Alert *alert, int index);
    void closeButtonTouchedUpInside(QAbstractButton *button);
    void endEditing();
    virtual void toggleState();
    void beginEditing();
    void editHoldTimer();

    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    // Replaces the items: the grid wires each one and takes it over.
    void setItems(const QList<ThemeItem *> &items);
    void setEmptyNote(const QString &text);
    qreal cellHeight = 105;

private:
    void finishRemovalNow();

    QList<ThemeItem *> m_items;
    bool m_editing = false;
    QTimer *m_editHoldTimer = nullptr;
    QTimer *m_wobbleTimer = nullptr;
    QScrollArea *m_view = nullptr;
    QWidget *m_contentView = nullptr;
    QLabel *m_emptyNote = nullptr;
    QPointer<QAbstractButton> m_closingBtn;
    QPointer<platform::Alert> m_deleteAlert;
    QPointer<QAnimationGroup> m_removal;
};
