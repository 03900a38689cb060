#pragma once
#include "support/KeyWalk.h"
#include "support/ScreenReader.h"
#include "support/Stage.h"

#include "platform/store/Localized.h"
#include "platform/ui/Sheet.h"
#include "platform/ui/WebPageView.h"
#include "platform/ui/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace logintest {

// Runs a script in the page and waits for its value (invalid if none came in time). The answer may
// come after the wait has given up, so it lands in storage of its own.
inline QVariant runScript(platform::WebPageView *page, const QString &code, int timeoutMs = 10000)
{
    auto result = std::make_shared<std::optional<QVariant>>();
    page->webView()->page()->runJavaScript(code, [result](const QVariant &v) { *result = v; });
    (void)QTest::qWaitFor([&] { return result->has_value(); }, timeoutMs);
    return result->value_or(QVariant());
}

// The id of the page's focused element ("" for none or for the page itself).
inline QString activeElementId(platform::WebPageView *page)
{
    return runScript(page,
                     QStringLiteral(
                         "document.hasFocus() && document.activeElement ? document.activeElement.id : ''"))
        .toString();
}

inline bool pageFocuses(platform::WebPageView *page, const QString &id)
{
    return QTest::qWaitFor([&] { return activeElementId(page) == id; }, 10000);
}

inline bool inPage(platform::WebPageView *page, QWidget *w)
{
    QWebEngineView *view = page->webView();
    return w && (w == view || view->isAncestorOf(w));
}

// Rows of a "shrink" column: the window at full size, and shrunk to fit 1366 x 768, where a web page lies in
// a window of its own over it.
inline void addWindowSizeRows()
{
    QTest::addColumn<double>("shrink");
    QTest::newRow("full size") << 1.0;
    QTest::newRow("shrunk to fit 1366 x 768") << 0.75;
}

// Rows of a page walked by keys: the window at full size and shrunk ("shrink"), each also with a screen
// reader listening ("reader", see ranWithScreenReader).
inline void addKeyWalkRows()
{
    QTest::addColumn<double>("shrink");
    QTest::addColumn<bool>("reader");
    for (const bool reader : {false, true}) {
        const char *listening = reader ? ", screen reader listening" : "";
        QTest::addRow("full size%s", listening) << 1.0 << reader;
        QTest::addRow("shrunk to fit 1366 x 768%s", listening) << 0.75 << reader;
    }
}

// A row of addKeyWalkRows() under way. With a screen reader, the row runs in a child of its own: then
// `ranElsewhere`, and the row is done here. Else the stage's window is shrunk as the row says and active, and
// `heard` is what a screen reader hears from now on (null without one).
struct KeyWalkRow {
    bool ranElsewhere = false;
    std::unique_ptr<mirvotest::ListenerLog> heard;
};
inline KeyWalkRow startKeyWalkRow(mirvotest::Stage &stage)
{
    QFETCH(double, shrink);
    QFETCH(bool, reader);
    if (reader && mirvotest::ranWithScreenReader())
        return {true, nullptr};
    stage.shrink(shrink);
    (void)mirvotest::activateWindow(platform::Window::host()); // else the walk says so
    return {false, mirvotest::listenerLog()};
}

// What a screen reader names the page's element `id`: its label, else its text.
inline QString nameOf(platform::WebPageView *page, const QString &id)
{
    return runScript(page, QStringLiteral("(function (e) { if (!e) return '';"
                                          " var l = e.labels && e.labels.length ? e.labels[0] : e;"
                                          " return l.textContent.trim(); })(document.getElementById('%1'))")
                               .arg(id))
        .toString();
}

// A page in the top sheet by keys: Tab from the control before it (the sheet's Cancel, a screen's Back)
// reaches the page's controls `ids` in order, Tab past the last comes back to that control, and Tab from
// there reaches the first again; Shift+Tab goes back to the control, and from there to the page's last;
// Escape in the page then closes it, and the keyboard is back on a control of the window. On the way the
// focus goes to nothing outside the sheet and its page, nor to the page's view itself (a stop that says only
// "web page"). With a screen reader listening (in the child of ranWithScreenReader), it hears one focus gain
// for each key, on the control the key reached: never the window's frame, a filler or the page's document;
// `heard`, when given, has heard since the page was opened, which gives the focus to the control before the
// page without those either. Empty when all of it holds, else what did not.
inline QString walkPageByKeys(platform::WebPageView *page, const QStringList &ids,
                              const QString &before = platform::L("Cancel"),
                              mirvotest::ListenerLog *heard = nullptr)
{
    using mirvotest::press;
    platform::Sheet *sheet = platform::Sheet::topSheet();
    if (!sheet || !sheet->isAncestorOf(page))
        return QStringLiteral("the page is not in the top sheet");
    std::unique_ptr<mirvotest::ListenerLog> ownEar;
    if (!heard) {
        ownEar = mirvotest::listenerLog();
        heard = ownEar.get();
    }
    // What the reader heard since it last asked: nothing but `expected`, with no other sound.
    const auto heardOnly = [&](const QString &name) -> QString {
        if (!heard)
            return {};
        QTest::qWait(300); // the page reports its own focus a moment later
        const QStringList gains = heard->gains();
        const bool one = gains.size() == 1 && gains.first().endsWith(QLatin1Char(' ') + name) &&
                         !gains.first().startsWith(QLatin1String("document"));
        return one ? QString()
                   : QStringLiteral("a screen reader heard \"%1\" for \"%2\"")
                         .arg(gains.join(QStringLiteral(", ")), name);
    };
    const auto heardNoStandIn = [&]() -> QString {
        if (!heard)
            return {};
        const QStringList gains = heard->gains();
        for (const QString &g : gains)
            if (g.startsWith(QLatin1String("frame")) || g.startsWith(QLatin1String("filler")) ||
                g.startsWith(QLatin1String("document")))
                return QStringLiteral("a screen reader heard \"%1\"").arg(gains.join(QStringLiteral(", ")));
        return {};
    };
    if (const QString error = heardNoStandIn(); !error.isEmpty())
        return error + QStringLiteral(" as the page opened");
    // The engine's first start leaves no window active on a display without a window manager.
    if (!mirvotest::activateWindow(platform::Window::host()))
        return QStringLiteral("the window cannot be made active");
    mirvotest::FocusLog log;
    const auto strayFocus = [&] {
        QStringList stray;
        for (qsizetype i = 0; i < log.size(); ++i) {
            QWidget *w = log.at(i);
            if (!w || w == page || (!sheet->isAncestorOf(w) && !inPage(page, w)))
                stray << QString::number(i);
        }
        return stray.isEmpty()
                   ? QString()
                   : QStringLiteral("the focus went outside the page's controls: %1").arg(log.names());
    };
    // The screen under the sheet has a Cancel too.
    const auto onBefore = [&] {
        return sheet->isAncestorOf(mirvotest::focusedWidget()) && mirvotest::focusedName() == before;
    };
    for (int i = 0; i < 10 && !onBefore(); ++i)
        press(Qt::Key_Tab);
    if (!onBefore())
        return QStringLiteral("Tab does not reach %1").arg(before);
    if (heard)
        heard->gains();
    const auto into = [&](const QString &id, bool back) -> QString {
        press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        if (!pageFocuses(page, id) || !inPage(page, QApplication::focusWidget()))
            return QStringLiteral("%1 does not reach the page's \"%2\"").arg(back ? "Shift+Tab" : "Tab", id);
        return heardOnly(nameOf(page, id));
    };
    const auto outTo = [&](bool back) -> QString {
        press(Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        if (!QTest::qWaitFor(onBefore, 10000))
            return QStringLiteral("%1 does not come back to %2").arg(back ? "Shift+Tab" : "Tab", before);
        return heardOnly(before);
    };
    for (const QString &id : ids)
        if (const QString error = into(id, false); !error.isEmpty())
            return error;
    if (const QString error = outTo(false); !error.isEmpty())
        return error;
    if (const QString error = into(ids.first(), false); !error.isEmpty())
        return error;
    if (const QString error = outTo(true); !error.isEmpty())
        return error;
    if (const QString error = into(ids.last(), true); !error.isEmpty())
        return error;
    if (const QString stray = strayFocus(); !stray.isEmpty())
        return stray;
    const QPointer<platform::WebPageView> shown(page);
    press(Qt::Key_Escape);
    if (!QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 10000))
        return QStringLiteral("Escape in the page does not close it");
    // The keyboard comes back to a control of the window, as the desktop gives the window back.
    if (!QTest::qWaitFor([] { return !mirvotest::focusedName().isEmpty(); }, 10000))
        return QStringLiteral("after Escape no control has the focus");
    if (heard) {
        QTest::qWait(300);
        const QStringList gains = heard->gains();
        const QString back = mirvotest::focusedName();
        if (gains.size() != 1 || back.isEmpty() || !gains.first().endsWith(QLatin1Char(' ') + back))
            return QStringLiteral("after Escape a screen reader heard \"%1\", the focus is on \"%2\"")
                .arg(gains.join(QStringLiteral(", ")), back);
    }
    return {};
}

// Where the page draws its element `id` on the screen, in device pixels: the element's place in the page's
// own layout, from where the page's view is on the screen. Empty when there is no such element.
inline QRect drawnOnScreen(platform::WebPageView *page, const QString &id)
{
    const QVariantList r =
        runScript(page,
                  QStringLiteral("(function () { var e = document.getElementById('%1'); if (!e) return [];"
                                 " var r = e.getBoundingClientRect();"
                                 " return [r.left, r.top, r.width, r.height]; })()")
                      .arg(id))
            .toList();
    if (r.size() != 4)
        return {};
    QWebEngineView *view = page->webView();
    const double zoom = view->zoomFactor();
    const qreal dpr = view->devicePixelRatioF();
    const QPointF at =
        QPointF(view->mapToGlobal(QPoint(0, 0))) + QPointF(r[0].toDouble(), r[1].toDouble()) * zoom;
    return QRectF(at * dpr, QSizeF(r[2].toDouble(), r[3].toDouble()) * zoom * dpr).toRect();
}

// The first node under `root` with `role` called `name`, depth first. The engine's interfaces come from a
// library whose type information the sanitizer cannot see.
__attribute__((no_sanitize("vptr"))) inline QAccessibleInterface *
findAccessible(QAccessibleInterface *root, const QString &name, QAccessible::Role role, int depth = 0)
{
    if (!root || depth > 40)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(root->child(i), name, role, depth + 1))
            return found;
    return nullptr;
}

// Where `node` is reported, or an empty rectangle for none.
__attribute__((no_sanitize("vptr"))) inline QRect reportedRect(QAccessibleInterface *node)
{
    return node ? node->rect() : QRect();
}

// The nodes under `root`, one a line, "role name", for a report of what the tree holds.
__attribute__((no_sanitize("vptr"))) inline QString accessibleTree(QAccessibleInterface *root, int depth = 0)
{
    if (!root || depth > 40)
        return {};
    QString out = QStringLiteral("%1%2 \"%3\"\n")
                      .arg(QString(depth, QLatin1Char(' ')))
                      .arg(int(root->role()), 0, 16)
                      .arg(root->text(QAccessible::Name));
    for (int i = 0; i < root->childCount(); ++i)
        out += accessibleTree(root->child(i), depth + 1);
    return out;
}

struct PageControl {
    QString id;   // in the page
    QString name; // as a screen reader reads it
    QAccessible::Role role;
};

// Waits until a screen reader, started while the page shows, is told that each of `controls` is where the
// page draws it (within 3 pixels on each edge). Empty when it is, else what it was told and where the control
// is drawn.
inline QString reportedWhereDrawn(platform::WebPageView *page, const QList<PageControl> &controls)
{
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    for (const PageControl &c : controls) {
        QRect drawn, reported;
        const auto matches = [&] {
            drawn = drawnOnScreen(page, c.id);
            QAccessibleInterface *node =
                findAccessible(QAccessible::queryAccessibleInterface(page->webView()), c.name, c.role);
            reported = reportedRect(node);
            return !drawn.isEmpty() && !reported.isEmpty() && std::abs(drawn.left() - reported.left()) <= 3 &&
                   std::abs(drawn.top() - reported.top()) <= 3 &&
                   std::abs(drawn.right() - reported.right()) <= 3 &&
                   std::abs(drawn.bottom() - reported.bottom()) <= 3;
        };
        if (!QTest::qWaitFor(matches, 15000) && reported.isEmpty())
            return QStringLiteral("\"%1\" is not in the tree:\n%2")
                .arg(c.name, accessibleTree(QAccessible::queryAccessibleInterface(page->webView())));
        if (!matches())
            return QStringLiteral("\"%1\" is reported at %2,%3 %4x%5 but drawn at %6,%7 %8x%9")
                .arg(c.name)
                .arg(reported.x())
                .arg(reported.y())
                .arg(reported.width())
                .arg(reported.height())
                .arg(drawn.x())
                .arg(drawn.y())
                .arg(drawn.width())
                .arg(drawn.height());
    }
    return {};
}

} // namespace logintest
