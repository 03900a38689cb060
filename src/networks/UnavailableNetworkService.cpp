/*
 * Its login only shows an alert, titled with the network's name, saying that this network cannot
 * be used here yet.
 */
#include "networks/UnavailableNetworkService.h"

#include "platform/Alert.h"
#include "platform/Localized.h"

using platform::L;

void UnavailableNetworkService::startLogin(const LoginContext &)
{
    platform::Alert::show(L(name()), L("%1 cannot be used in this version yet.").arg(L(name())), {L("OK")},
                          0);
}
