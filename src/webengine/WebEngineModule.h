/*
 * Declares the plugin class that exposes WebEnginePage creation through the
 * platform::WebPageEngine interface, so the application reaches Qt WebEngine by loading this
 * plugin.
 */
#pragma once
#include "platform/ui/WebPageEngine.h"

#include <QObject>

// The module's entry point, found by QPluginLoader.
class WebEngineModule : public QObject, public platform::WebPageEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID MirvoWebPageEngine_iid)
    Q_INTERFACES(platform::WebPageEngine)
public:
    std::unique_ptr<platform::WebPage> makePage(QWidget *front, platform::WebPageEvents *events,
                                                double shrinkFactor, QWidget *host) override;
};
