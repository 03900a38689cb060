#include "platform/ui/Accessibility.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/KeyboardNavigation.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/ThumbSlider.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>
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
        if (t == QAccessible::Value && slider())
            s = QString::number(double(slider()->value()), 'f', 2);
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
            const float step = name == increaseAction() ? slider()->keyStep() : -slider()->keyStep();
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

    // The slider's value, -1 to 1.
    QVariant currentValue() const override { return slider() ? double(slider()->value()) : 0.0; }
    void setCurrentValue(const QVariant &value) override
    {
        if (slider() && slider()->isEnabled())
            slider()->userSetValue(qBound(-1.f, value.toFloat(), 1.f));
    }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return -1.0; }
    QVariant minimumStepSize() const override { return slider() ? double(slider()->keyStep()) : 0.0; }

private:
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }
    ThumbSlider *slider() const { return qobject_cast<ThumbSlider *>(widget()); }
};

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
    if (!object || !Accessibility::isWidget(object) ||
        className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (w == Window::host() && w != Window::main())
        return new HostAccessible(w);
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
    KeyboardNavigation::install();
}

QRect Accessibility::screenRect(const QWidget *w)
{
    if (!w || !w->isVisible())
        return {};
    // Through the host view's scaling, when there is one.
    const QRectF logical =
        QRectF(w->mapToGlobal(QPointF(0, 0)), w->mapToGlobal(QPointF(w->width(), w->height()))).normalized();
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
    const QWidget *main = Window::main();
    if (w && underCover(w))
        return true;
    if (!w || !main || w == main || !main->isAncestorOf(w))
        return false;
    const QWidget *top = w;
    while (top->parentWidget() != main)
        top = top->parentWidget();
    const QObjectList &children = main->children();
    for (qsizetype i = children.indexOf(const_cast<QWidget *>(top)) + 1; i < children.size(); ++i) {
        auto *above = qobject_cast<QWidget *>(children.at(i));
        if (!above || !above->isVisible())
            continue;
        if (qobject_cast<Sheet *>(above) || qobject_cast<Alert *>(above) ||
            qobject_cast<ActionSheet *>(above))
            return true;
    }
    return false;
}

} // namespace platform
