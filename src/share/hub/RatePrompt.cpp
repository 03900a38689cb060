#include "share/hub/RatePrompt.h"

#include "platform/store/Plist.h"

#include <QVariantMap>

namespace RatePrompt {

bool takeDuePrompt(const QString &libraryPlist, double now)
{
    const QVariant root = platform::Plist::read(libraryPlist);
    if (root.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant installed = root.toMap().value(QStringLiteral("InstallTime"));
    bool ok = false;
    const double installTime = installed.toDouble(&ok);
    if (!installed.isValid() || !ok || now - installTime < kDelaySeconds)
        return false;
    // Emptied before the prompt shows: a file that cannot be rewritten gives no prompt, not one every time.
    return platform::Plist::write(libraryPlist, QVariantMap());
}

bool recordRated(const QString &documentsPlist)
{
    return platform::Plist::write(documentsPlist,
                                  QVariantMap{{QStringLiteral("Rated"), QStringLiteral("Yes")}});
}

} // namespace RatePrompt
