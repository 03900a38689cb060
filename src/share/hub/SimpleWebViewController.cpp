/*
 * Builds the tutorial page: a sheet-style bar whose Back button pops the page from its navigation
 * stack, and a fixed web view below it that loads the maker's tutorial address once, at
 * construction. dismiss closes the page only when it sits in a sheet without a navigation stack.
 */
#include "share/hub/SimpleWebViewController.h"

#include "platform/store/Localized.h"
#include "platform/ui/ImageButton.h"
#include "platform/ui/NavBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenParts.h"
#include "platform/ui/WebPageView.h"
#include "share/hub/MakerConfig.h"
#include "share/hub/SheetChrome.h"

using platform::L;

SimpleWebViewController::SimpleWebViewController(QWidget *parent) : platform::ViewController(parent)
{
    viewDidLoad();
}

void SimpleWebViewController::viewDidLoad()
{
    resize(540, 620);
    SheetChrome::fill(this, QColor(54, 54, 54));

    auto *bar = new platform::NavBar(platform::NavBar::Variant::Sheet, L("GIF-Making tutorial"), this);
    backBtn = bar->setLeftButton(L("Back"), QRect(0, 0, 64, 44), QStringLiteral("button_modal_black.png"));
    platform::setBarButtonTitle(backBtn, L("Back"), 14);
    connect(backBtn, &QAbstractButton::clicked, this, &SimpleWebViewController::pop);
    // Escape acts as Back.
    setEscapeButton(backBtn);

    mWebView = new platform::WebPageView(this);
    mWebView->setObjectName(QStringLiteral("mWebView"));
    mWebView->setGeometry(115, 120, 320, 407);
    // The page is scaled to fit the 320 x 407 view and scrolling is turned off.
    mWebView->setScalesPageToFit(true);
    mWebView->setScrollEnabled(false);
    mWebView->load(MakerConfig::tutorialPage());
}

void SimpleWebViewController::dismiss()
{
    // Inside a navigation stack this does nothing; pop is the way back there.
    if (containingSheet() && !navigationController())
        dismissModalViewControllerAnimated(true);
}

void SimpleWebViewController::pop()
{
    // Without a navigation controller Back does nothing.
    if (auto *nav = navigationController())
        nav->popViewControllerAnimated(true);
}
