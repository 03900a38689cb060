#include "platform/ui/Accessibility.h"

#include "platform/ui/Alert.h"
#include "platform/ui/FocusLayers.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

namespace platform {

namespace {

bool isQtClass(const char *name)
{
    return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z' && !std::strchr(name, ':');
}

// The first class of Qt's own that the widget derives from.
QByteArray qtBase(const QObject *o)
{
    const QMetaObject *mo = o->metaObject();
    while (mo && !isQtClass(mo->className()))
        mo = mo->superClass();
    return mo ? QByteArray(mo->className()) : QByteArray();
}

// The platform's controls, screens and plain containers. Qt's own interfaces stay for text fields,
// labels, scroll areas and web views.
class ControlAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ControlAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QRect rect() const override { return Accessibility::screenRect(widget()); }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!rect().contains(x, y))
            return nullptr;
        // Later children are drawn over earlier ones.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *c = child(i);
            if (c && c->isValid() && !c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

    QAccessibleInterface *parent() const override
    {
        QWidget *host = Window::host();
        if (widget() == Window::main() && host && host != widget())
            return QAccessible::queryAccessibleInterface(host);
        return QAccessibleWidget::parent();
    }

    QAccessible::Role role() const override
    {
        const QVariant r = widget()->property(Accessibility::kRoleProperty);
        if (r.isValid())
            return QAccessible::Role(r.toInt());
        // As Qt reads its own checkable buttons: the bus knows no toggle button.
        if (auto *b = qobject_cast<ImageButton *>(widget()); b && b->isToggle())
            return QAccessible::CheckBox;
        return QAccessibleWidget::role();
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        if (auto *b = qobject_cast<ImageButton *>(widget()); b && b->isToggle()) {
            st.checkable = true;
            st.checked = b->isSelected();
        } else if (auto *ab = button(); ab && ab->isCheckable()) {
            st.checkable = true;
            st.checked = ab->isChecked();
        }
        if (auto *ab = button())
            st.pressed = ab->isDown();
        if (Accessibility::isCovered(widget())) {
            st.offscreen = true;
            st.invisible = true;
        }
        return st;
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            if (auto *b = button())
                s = b->text().remove(QLatin1Char('&'));
            else if (auto *a = qobject_cast<Alert *>(widget()))
                s = a->title().isEmpty() ? a->message() : a->title();
        }
        if (t == QAccessible::Value && slider()) {
            const int stop = slider()->stopAt(slider()->value());
            s = stop >= 0 ? slider()->stops().at(stop).text
                          : QString::number(double(slider()->value()), 'f', 2);
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (!widget()->isEnabled())
            return names;
        if (button() || role() == QAccessible::ListItem)
            names.prepend(pressAction());
        if (auto *b = qobject_cast<ImageButton *>(widget()); b && b->isToggle())
            names.append(toggleAction());
        if (slider())
            names << increaseAction() << decreaseAction();
        return names;
    }

    void doAction(const QString &name) override
    {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction()) {
            if (auto *b = button()) {
                b->animateClick();
            } else {
                // A row answers Enter as a tap.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(widget(), &press);
            }
        } else if (slider() && (name == increaseAction() || name == decreaseAction())) {
            const bool up = name == increaseAction();
            if (const int stop = slider()->stopAt(slider()->value()); stop >= 0) {
                const int to = qBound(0, stop + (up ? 1 : -1), int(slider()->stops().size()) - 1);
                slider()->userSetValue(slider()->stops().at(to).value);
                return;
            }
            const float step = up ? slider()->keyStep() : -slider()->keyStep();
            slider()->userSetValue(qBound(-1.f, slider()->value() + step, 1.f));
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction() && button())
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    // The number of the slider's stop (from 1), or without stops its value, -1 to 1.
    QVariant currentValue() const override
    {
        if (!slider())
            return 0.0;
        const int stop = slider()->stopAt(slider()->value());
        return stop >= 0 ? double(stop + 1) : double(slider()->value());
    }
    void setCurrentValue(const QVariant &value) override
    {
        if (!slider() || !slider()->isEnabled())
            return;
        const QList<ThumbSlider::Stop> &stops = slider()->stops();
        if (stops.isEmpty()) {
            slider()->userSetValue(qBound(-1.f, value.toFloat(), 1.f));
            return;
        }
        const int n = qBound(1, int(std::lround(value.toDouble())), int(stops.size()));
        slider()->userSetValue(stops.at(n - 1).value);
    }
    QVariant maximumValue() const override
    {
        return slider() && !slider()->stops().isEmpty() ? double(slider()->stops().size()) : 1.0;
    }
    QVariant minimumValue() const override { return slider() && !slider()->stops().isEmpty() ? 1.0 : -1.0; }
    QVariant minimumStepSize() const override
    {
        if (!slider())
            return 0.0;
        return slider()->stops().isEmpty() ? double(slider()->keyStep()) : 1.0;
    }

private:
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
    ThumbSlider *slider() const { return qobject_cast<ThumbSlider *>(widget()); }
};

// The program's own labels: a picture reads as an image, text as a label; both by where they are drawn.
class LabelAccessible : public ControlAccessible {
public:
    explicit LabelAccessible(QLabel *label) : ControlAccessible(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override
    {
        const QVariant r = widget()->property(Accessibility::kRoleProperty);
        if (r.isValid())
            return QAccessible::Role(r.toInt());
        return label()->text().isEmpty() && !label()->pixmap().isNull() ? QAccessible::Graphic
                                                                        : QAccessible::StaticText;
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            s = label()->text();
            if (label()->textFormat() == Qt::RichText ||
                (label()->textFormat() == Qt::AutoText && Qt::mightBeRichText(s))) {
                QTextDocument doc;
                doc.setHtml(s);
                s = doc.toPlainText();
            }
        }
        return s;
    }

private:
    QLabel *label() const { return static_cast<QLabel *>(widget()); }
};

// One item of a list view, by its place in the model; what it reads comes from the item's data: its
// accessible text (else its display text), and a check state when it can be picked.
class ListItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ListItemAccessible(QListView *view, const QModelIndex &index) : m_view(view), m_index(index) {}

    int row() const { return m_index.isValid() ? m_index.row() : -1; }
    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = m_view->visualRect(m_index) & m_view->viewport()->rect();
        return shown.isEmpty() ? QRect() : Accessibility::screenRect(m_view->viewport(), shown);
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const Qt::ItemFlags flags = m_index.flags();
        st.disabled = !(flags & Qt::ItemIsEnabled);
        st.focusable = true;
        st.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        st.active = st.focused;
        // A picked item is also selected: the bus passes no checkable state on, and readers speak a list
        // item's selection.
        const QVariant check = m_index.data(Qt::CheckStateRole);
        if (check.isValid()) {
            st.checkable = true;
            st.selectable = true;
            st.checked = check.toInt() == Qt::Checked;
            st.selected = st.checked;
        }
        if (!m_view->isVisible() || Accessibility::isCovered(m_view)) {
            st.invisible = true;
            st.offscreen = true;
        } else if (!m_view->viewport()->rect().intersects(m_view->visualRect(m_index))) {
            st.offscreen = true;
        }
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || !(m_index.flags() & Qt::ItemIsEnabled))
            return {};
        QStringList names{pressAction()};
        if (m_index.data(Qt::CheckStateRole).isValid())
            names << toggleAction();
        return names;
    }

    // Done as the keyboard does it on the current item: Enter presses, Space toggles.
    void doAction(const QString &name) override
    {
        if (!actionNames().contains(name))
            return;
        m_view->setCurrentIndex(m_index);
        QKeyEvent press(QEvent::KeyPress, name == toggleAction() ? Qt::Key_Space : Qt::Key_Return,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(m_view, &press);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Return")};
        if (name == toggleAction())
            return {QStringLiteral("Space")};
        return {};
    }

private:
    QPointer<QListView> m_view;
    QPersistentModelIndex m_index;
};

// A list view reads as a list of its items, each where it is drawn.
class ListViewAccessible : public ControlAccessible {
public:
    explicit ListViewAccessible(QListView *view) : ControlAccessible(view, QAccessible::List) {}
    ~ListViewAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const QModelIndex mi = view()->model()->index(index, view()->modelColumn(), view()->rootIndex());
        if (const QAccessible::Id id = m_items.value(index)) {
            auto *item = static_cast<ListItemAccessible *>(QAccessible::accessibleInterface(id));
            if (item && item->isValid() && item->row() == index)
                return item;
            QAccessible::deleteAccessibleInterface(id);
        }
        auto *item = new ListItemAccessible(view(), mi);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return child->isValid() ? static_cast<const ListItemAccessible *>(child)->row() : -1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QRect shown = Accessibility::screenRect(view()->viewport());
        if (!shown.contains(x, y) || shown.isEmpty())
            return nullptr;
        const QWidget *vp = view()->viewport();
        const QPoint at(int((x - shown.left()) * double(vp->width()) / shown.width()),
                        int((y - shown.top()) * double(vp->height()) / shown.height()));
        const QModelIndex mi = view()->indexAt(at);
        return mi.isValid() && mi.parent() == view()->rootIndex() ? child(mi.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QListView *view() const { return static_cast<QListView *>(widget()); }
    mutable QHash<int, QAccessible::Id> m_items;
};

// Qt's own interface for its plain labels and text fields (their text, caret and editing), with the widget's
// extents told where it is drawn: Qt's own are its unscaled size at its logical position.
class DrawnPlaceAccessible : public QAccessibleInterface {
public:
    DrawnPlaceAccessible(QWidget *w, QAccessibleInterface *own)
        : m_widget(w), m_own(QAccessible::uniqueId(own))
    {
    }
    ~DrawnPlaceAccessible() override { QAccessible::deleteAccessibleInterface(m_own); }

    QRect rect() const override { return Accessibility::screenRect(m_widget); }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *c = child(i);
            if (c && c->isValid() && !c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

    bool isValid() const override { return m_widget && own() && own()->isValid(); }
    QObject *object() const override { return m_widget; }
    QWindow *window() const override { return own() ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        return own() ? own()->relations(match)
                     : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }
    QAccessibleInterface *focusChild() const override { return own() ? own()->focusChild() : nullptr; }
    QAccessibleInterface *parent() const override { return own() ? own()->parent() : nullptr; }
    QAccessibleInterface *child(int index) const override { return own() ? own()->child(index) : nullptr; }
    int childCount() const override { return own() ? own()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return own() ? own()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override { return own() ? own()->text(t) : QString(); }
    void setText(QAccessible::Text t, const QString &text) override
    {
        if (own())
            own()->setText(t, text);
    }
    QAccessible::Role role() const override { return own() ? own()->role() : QAccessible::NoRole; }
    QAccessible::State state() const override { return own() ? own()->state() : QAccessible::State(); }
    QColor foregroundColor() const override { return own() ? own()->foregroundColor() : QColor(); }
    QColor backgroundColor() const override { return own() ? own()->backgroundColor() : QColor(); }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return own() ? own()->interface_cast(t) : nullptr;
    }

private:
    QAccessibleInterface *own() const { return QAccessible::accessibleInterface(m_own); }
    QPointer<QWidget> m_widget;
    QAccessible::Id m_own;
};

// Set while Qt's own interface for a widget is asked for, so that the factory below stands aside.
bool g_askingQt = false;

// Qt's own interface for `w`, kept in Qt's cache until the one wrapping it goes.
QAccessibleInterface *qtOwnInterface(QWidget *w)
{
    g_askingQt = true;
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(w);
    g_askingQt = false;
    return own;
}

// The host view that draws the scaled-down window holds the window's tree as its one child.
class HostAccessible : public ControlAccessible {
public:
    explicit HostAccessible(QWidget *host) : ControlAccessible(host, QAccessible::Window) {}
    int childCount() const override { return Window::main() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && Window::main() ? QAccessible::queryAccessibleInterface(Window::main()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == Window::main() ? 0 : -1;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (g_askingQt || !object || !Accessibility::isWidget(object) ||
        className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (w == Window::host() && w != Window::main())
        return new HostAccessible(w);
    if (auto *view = qobject_cast<QListView *>(w))
        return new ListViewAccessible(view);
    if (auto *label = qobject_cast<QLabel *>(w); label && !isQtClass(className.toLatin1().constData()))
        return new LabelAccessible(label);
    // Qt's own interface stays for its plain labels and text fields, told where they are drawn.
    if (qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
        qobject_cast<QPlainTextEdit *>(w)) {
        QAccessibleInterface *own = qtOwnInterface(w);
        return own ? new DrawnPlaceAccessible(w, own) : nullptr;
    }
    if (qobject_cast<ThumbSlider *>(w))
        return new ControlAccessible(w, QAccessible::Slider);
    if (qobject_cast<QAbstractButton *>(w)) {
        if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w))
            return nullptr;
        return new ControlAccessible(w, QAccessible::Button);
    }
    const QByteArray base = qtBase(w);
    if (base == "QDialog")
        return new ControlAccessible(w, QAccessible::Dialog);
    if (base == "QWidget" || base == "QFrame")
        return new ControlAccessible(w, w->isWindow() ? QAccessible::Window : QAccessible::Client);
    return nullptr;
}

// The host view drawing the shrunk window and a web page's own widgets take Qt's focus only to pass it on:
// the control inside the window has it as well and is told itself, and a page tells of its own focused
// element. Told of them too, a screen reader would name the window's frame, or a nameless filler the size of
// the page, beside the control.
bool passesTheFocusOn(const QObject *object)
{
    if (!object || !Accessibility::isWidget(object))
        return false;
    auto *w = static_cast<const QWidget *>(object);
    QWidget *main = Window::main();
    if (w == Window::host() && w != main)
        return main && main->focusWidget(); // with nothing focused in it, the window itself is
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->inherits("QWebEngineView"))
            return true;
    return false;
}

QAccessible::UpdateHandler g_earlierHandler = nullptr;

void tellReader(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && passesTheFocusOn(event->object()))
        return;
    if (g_earlierHandler) {
        g_earlierHandler(event);
        return;
    }
    // Qt hands an event to the platform's bridge itself only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(tellReader);
}

} // namespace

void Accessibility::install()
{
    // Qt WebEngine builds the pages' accessibility tree on Linux only when asked to.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    g_earlierHandler = QAccessible::installUpdateHandler(tellReader);
    KeyboardNavigation::install();
}

QRect Accessibility::screenRect(const QWidget *w)
{
    return w ? screenRect(w, w->rect()) : QRect();
}

QRect Accessibility::screenRect(const QWidget *w, const QRect &local)
{
    if (!w || !w->isVisible())
        return {};
    // Through the host view's scaling, when there is one.
    const QRectF logical =
        QRectF(w->mapToGlobal(QPointF(local.topLeft())),
               w->mapToGlobal(QPointF(local.x() + local.width(), local.y() + local.height())))
            .normalized();
    const QScreen *screen = QGuiApplication::screenAt(logical.center().toPoint());
    if (!screen)
        screen = w->screen();
    if (!screen)
        return logical.toAlignedRect();
    // Qt keeps a screen's origin in device pixels and scales positions within it.
    const qreal f = screen->devicePixelRatio();
    const QPointF origin = screen->geometry().topLeft();
    const QPointF topLeft = origin + (logical.topLeft() - origin) * f;
    return QRectF(topLeft, logical.size() * f).toRect();
}

namespace {
// A showing widget marked as a cover, stacked above `w` or one of its parents, over `w`'s middle.
bool underCover(const QWidget *w)
{
    for (const QWidget *c = w; c->parentWidget() && !c->isWindow(); c = c->parentWidget()) {
        const QWidget *p = c->parentWidget();
        const QObjectList &siblings = p->children();
        const QPoint middle = w->mapTo(p, w->rect().center());
        for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(c)) + 1; i < siblings.size(); ++i) {
            auto *above = qobject_cast<QWidget *>(siblings.at(i));
            if (above && above->isVisible() && above->property(Accessibility::kCoversProperty).toBool() &&
                above->geometry().contains(middle))
                return true;
        }
    }
    return false;
}
} // namespace

// Qt WebEngine's own objects are built without type information, which the test build's check of calls
// takes for broken objects: the flag is read unchecked.
__attribute__((no_sanitize("vptr"))) bool Accessibility::isWidget(const QObject *o)
{
    return o->isWidgetType();
}

bool Accessibility::isCovered(const QWidget *w)
{
    return w && (underCover(w) || FocusLayers::isUnderTop(w));
}

} // namespace platform
