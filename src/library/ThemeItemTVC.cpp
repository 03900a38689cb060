/*
 * Runs a scrolling grid of ThemeItem widgets placed by itemFrame() inside a content view whose
 * height comes from pageHeight(). Pressing an icon starts a single-shot hold timer; when it fires,
 * beginEditing() puts every item into edit mode and a repeating timer turns the items back and
 * forth. A close tap opens a Yes/No alert. Yes asks the virtual removeGifItem() to delete the
 * file, then shrinks and fades the item while the later items slide into its place. Only one alert
 * and one removal animation run at a time: m_deleteAlert and m_removal keep them, and a new
 * removal first finishes the old one.
 */
#include "library/ThemeItemTVC.h"

#include "library/ThemeItem.h"
#include "platform/store/Localized.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"

#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <cmath>

using platform::L;

namespace {
// Alternates the wobble's direction; shared by every grid.
bool g_wobbleFlip = false;
} // namespace

ThemeItemTVC::ThemeItemTVC(QWidget *parent) : platform::ViewController(parent)
{
    // The hold timer fires once per press; the wobble timer repeats every kWobbleMs until edit
    // mode ends or the view hides.
    m_editHoldTimer = new QTimer(this);
    m_editHoldTimer->setSingleShot(true);
    m_editHoldTimer->setInterval(kHoldMs);
    connect(m_editHoldTimer, &QTimer::timeout, this, &ThemeItemTVC::editHoldTimer);
    m_wobbleTimer = new QTimer(this);
    m_wobbleTimer->setInterval(kWobbleMs);
    connect(m_wobbleTimer, &QTimer::timeout, this, &ThemeItemTVC::wobble);

    m_view = new QScrollArea(this);
    m_view->setFocusPolicy(Qt::NoFocus); // the GIFs take the focus; the page itself is nothing to stop on
    m_view->setGeometry(kPageFrame);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content view keeps the size layoutItems() gives it instead of being stretched to the
    // page, so a tall grid scrolls.
    m_view->setWidgetResizable(false);
    m_view->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; }"
        "QScrollBar::handle:vertical { background: rgb(78,86,97); border-radius: 3px; min-height: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    m_contentView = new QWidget;
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_view->setWidget(m_contentView);
    m_emptyNote = new QLabel(this);
    m_emptyNote->setObjectName(QStringLiteral("emptyNote"));
    // Plain text, so the note given by a derived grid is shown exactly as written.
    m_emptyNote->setTextFormat(Qt::PlainText);
    m_emptyNote->setAlignment(Qt::AlignCenter);
    m_emptyNote->setWordWrap(true);
    // With kPageFrame (0, 76, 768, 948) the note sits at (84, 376), 600 wide and 120 high.
    m_emptyNote->setGeometry(kPageFrame.x() + 84, kPageFrame.y() + 300, kPageFrame.width() - 168, 120);
    m_emptyNote->setStyleSheet(QStringLiteral("color: rgb(170,176,184); font-size: 22px;"));
    m_emptyNote->hide();
    // Even with no items this sizes the content to the full page height of 948 and hides the note.
    layoutItems();
}

void ThemeItemTVC::setEmptyNote(const QString &text)
{
    m_emptyNote->setText(text);
    // The note's visibility depends on its text, so it is checked again whenever the text changes.
    setContentSizeForView();
}

ThemeItemTVC::~ThemeItemTVC() = default;

QRect ThemeItemTVC::itemFrame(int n)
{
    // Five columns 147 pixels apart and rows 150 apart: n = 7 is column 2, row 1, at (321, 172).
    return {27 + 147 * (n % 5), 22 + 150 * (n / 5), 120, 120};
}

int ThemeItemTVC::pageHeight(int itemCount, qreal cellHeight)
{
    // Three to a row in the formula although a row holds five: there is always room below the last row.
    const int rows = (itemCount + 2) / 3;
    // For 7 items and cellHeight 105: rows = 3, 3 * 105 + 22 = 337, so the page's 948 wins; 40
    // items give 14 rows and 1492.
    return std::max(kPageFrame.height(), int(std::lround(cellHeight * rows + 22)));
}

bool ThemeItemTVC::isHoldTimerActive() const
{
    return m_editHoldTimer->isActive();
}
bool ThemeItemTVC::isWobbling() const
{
    return m_wobbleTimer->isActive();
}

// The base grid does nothing on a tap, reports every removal as done and has no state to switch;
// derived grids override these.
void ThemeItemTVC::goPreviewAction(const QString &path)
{
    Q_UNUSED(path);
}
void ThemeItemTVC::buttonTouchedUpOutside(ThemeItem *item)
{
    Q_UNUSED(item);
}
bool ThemeItemTVC::removeGifItem(const QString &path)
{
    Q_UNUSED(path);
    return true;
}
void ThemeItemTVC::toggleState() {}

void ThemeItemTVC::setItems(const QList<ThemeItem *> &items)
{
    // deleteLater defers the deletion, so an old item whose signal is still being handled is not
    // deleted under it.
    for (ThemeItem *old : std::as_const(m_items))
        old->deleteLater();
    m_items = items;
    for (ThemeItem *item : items) {
        item->setParent(m_contentView);
        item->setMParent(this);
        // Each icon press starts the hold timer that leads to edit mode.
        connect(item->mIconBtn(), &QAbstractButton::pressed, this, [this, item] { buttonTouchedDown(item); });
        connect(item, &ThemeItem::closeTapped, this,
                [this](ThemeItem *it) { closeButtonTouchedUpInside(it->mCloseBtn()); });
        // New items follow the grid's current mode.
        item->setIsEditing(m_editing);
        item->show();
    }
    layoutItems();
}

void ThemeItemTVC::layoutItems()
{
    const int h = pageHeight(int(m_items.size()), cellHeight);
    m_contentView->setGeometry(0, 0, kPageFrame.width(), h);
    for (int n = 0; n < m_items.size(); ++n)
        m_items.at(n)->setFrame(itemFrame(n));
    setContentSizeForView();
}

void ThemeItemTVC::setContentSizeForView()
{
    m_contentView->move(0, 0);
    m_contentView->resize(kPageFrame.width(), pageHeight(int(m_items.size()), cellHeight));
    // The note shows only while there are no items and a text has been set.
    m_emptyNote->setVisible(m_items.isEmpty() && !m_emptyNote->text().isEmpty());
}

void ThemeItemTVC::wobble()
{
    // A tick that comes after edit mode has ended stops the timer instead of turning anything.
    if (!m_editing) {
        m_wobbleTimer->stop();
        return;
    }
    for (int i = 0; i < m_items.size(); ++i) {
        const bool even = i % 2 == 0;
        // Neighbours tilt in opposite directions, and the flag flips each tick so each item rocks:
        // with the flag false, item 0 gets -1 and item 1 gets +1; on the next tick item 0 gets +1.
        const double sign = (even != g_wobbleFlip) ? -1.0 : 1.0;
        m_items.at(i)->setAngle(sign * kWobbleRadians);
    }
    if (!m_items.isEmpty())
        g_wobbleFlip = !g_wobbleFlip;
    // The first call, from beginEditing() or viewDidAppear(), starts the timer; later ticks come
    // from it.
    if (!m_wobbleTimer->isActive())
        m_wobbleTimer->start();
}

void ThemeItemTVC::invalidateTimer()
{
    m_editHoldTimer->stop();
}

void ThemeItemTVC::buttonTouchedDown(ThemeItem *item)
{
    Q_UNUSED(item);
    // While editing, an icon press starts no hold.
    if (m_editing)
        return;
    m_editHoldTimer->start();
}

void ThemeItemTVC::editHoldTimer()
{
    beginEditing();
}

void ThemeItemTVC::beginEditing()
{
    if (m_editing)
        return;
    m_editing = true;
    // The hook runs after m_editing is set and before the items change.
    toggleState();
    for (ThemeItem *item : std::as_const(m_items))
        item->setIsEditing(true);
    wobble();
}

void ThemeItemTVC::endEditing()
{
    m_editing = false;
    m_editHoldTimer->stop();
    m_wobbleTimer->stop();
    for (ThemeItem *item : std::as_const(m_items)) {
        // Items are set straight, since the last wobble tick leaves them turned.
        item->setAngle(0);
        item->setIsEditing(false);
    }
}

void ThemeItemTVC::closeButtonTouchedUpInside(QAbstractButton *button)
{
    // While a confirmation is open, further close taps are ignored.
    if (!button || m_deleteAlert)
        return;
    // Kept through a QPointer: if the button is deleted before the answer, the lookup below finds
    // no item.
    m_closingBtn = button;
    auto *alert = platform::Alert::show(L("Confirm"), L("Are you sure to remove this gif?"),
                                        {L("Yes"), L("No")}, 1, {}, platform::Alert::Style::Alert, window());
    // Keep the file unless "Yes" is the answer: Esc and closing the alert mean "No".
    connect(alert, &platform::Alert::clicked, this,
            [this, alert](int index) { alertViewClickedButtonAtIndex(alert, index); });
    m_deleteAlert = alert;
}

void ThemeItemTVC::alertViewClickedButtonAtIndex(platform::Alert *alert, int index)
{
    // Only the open alert's answer counts; clearing it lets the next close tap ask again.
    if (alert != m_deleteAlert.data())
        return;
    m_deleteAlert.clear();
    // Index 0 is "Yes"; any other answer keeps the file.
    if (index != 0)
        return;
    // The item is found again from its close button at answer time, so an item already gone from
    // the list is left alone.
    if (ThemeItem *item = removeItemForButton(m_closingBtn))
        removeItem(item, true);
}

ThemeItem *ThemeItemTVC::removeItemForButton(QAbstractButton *button) const
{
    if (!button)
        return nullptr;
    for (ThemeItem *item : m_items)
        if (item->mCloseBtn() == button)
            return item;
    return nullptr;
}

void ThemeItemTVC::removeItem(ThemeItem *item, bool animated)
{
    // An item already removed, or never in this grid, is ignored.
    if (!item || !m_items.contains(item))
        return;
    // When the file stays, the item stays too and the user is told.
    if (!removeGifItem(item->mPath())) {
        platform::Alert::show(L("Error"), L("This GIF could not be removed."), {L("OK")}, 0, {},
                              platform::Alert::Style::Alert, window());
        return;
    }
    // A running removal is finished first so its layout is done before this one starts.
    finishRemovalNow();
    m_items.removeOne(item);
    // A zero duration from platform::Animation means the item goes at once, with no animation.
    const int ms = animated ? platform::Animation::duration(500) : 0;
    if (ms == 0) {
        item->deleteLater();
        item->hide();
        layoutItems();
        return;
    }
    auto *group = new QParallelAnimationGroup(this);
    auto *shrink = new QPropertyAnimation(item, "scaleFactor", group);
    shrink->setDuration(ms);
    shrink->setEndValue(0.01);
    auto *fade = new QPropertyAnimation(item, "alpha", group);
    fade->setDuration(ms);
    fade->setEndValue(0.0);
    group->addAnimation(shrink);
    group->addAnimation(fade);
    // Only items whose slot changed slide: removing item 2 of 7 moves the old items 3 to 6 back
    // one frame each.
    for (int n = 0; n < m_items.size(); ++n) {
        ThemeItem *rest = m_items.at(n);
        if (rest->frame() == itemFrame(n))
            continue;
        auto *move = new QPropertyAnimation(rest, "framePos", group);
        move->setDuration(ms);
        move->setEndValue(itemFrame(n).topLeft());
        group->addAnimation(move);
    }
    // The item may be deleted by other code before the animation ends, so the handler checks it
    // through a QPointer.
    QPointer<ThemeItem> gone(item);
    connect(group, &QAbstractAnimation::finished, this, [this, gone] {
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
        // The final layout snaps every item to its frame and shrinks the content view.
        layoutItems();
    });
    // DeleteWhenStopped deletes the group at the end, which clears m_removal and makes
    // isAnimating() false.
    m_removal = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void ThemeItemTVC::finishRemovalNow()
{
    // Setting the time to the end stops the group, so it also deletes itself.
    if (m_removal)
        m_removal->setCurrentTime(m_removal->totalDuration()); // runs its finished handler
}

void ThemeItemTVC::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    // The wobble timer was stopped when the view last hid; edit mode itself was kept.
    if (m_editing)
        wobble();
}

void ThemeItemTVC::viewWillDisappear(bool animated)
{
    Q_UNUSED(animated);
    // Hiding stops the timers and finishes a pending removal so nothing animates unseen.
    m_editHoldTimer->stop();
    m_wobbleTimer->stop();
    finishRemovalNow();
}
