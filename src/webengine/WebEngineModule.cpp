/*
 * Creates each page as a WebEnginePage, passing all four arguments through unchanged and handing
 * the caller ownership.
 */
#include "webengine/WebEngineModule.h"

#include "webengine/WebEnginePage.h"

std::unique_ptr<platform::WebPage> WebEngineModule::makePage(QWidget *front, platform::WebPageEvents *events,
                                                             double shrinkFactor, QWidget *host)
{
    return std::make_unique<WebEnginePage>(front, events, shrinkFactor, host);
}
