#pragma once
#include <QString>
#include <QUrl>

// The maker's addresses and texts that the device build compiled in, as settings of config.ini with the
// compiled defaults in MakerConfig.cpp.
class MakerConfig {
public:
    static QUrl storePage();  // the product's store page, in the mail body
    static QUrl reviewPage(); // the store's review page for the product ("maker/storeHost", "maker/storeId")
    static QUrl tutorialPage(); // the GIF-making tutorial
    static QString copyright();
    static QString adUnitId();

    // The maker's other applications behind the share screen's two footer buttons (index 0 and 1): their URL
    // scheme (opened at "<scheme>://open" to ask whether it is installed, "<scheme>://start" to start it) and
    // store page.
    static QString otherAppScheme(int index);
    static QUrl otherAppStorePage(int index);
};
