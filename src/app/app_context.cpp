/*
 * Splits the settings result in two: the config is stored, while the identity moves into one
 * address book that the context shares with its owner labels.
 */
#include "app/app_context.h"

appContext::appContext(configResult settings)
    : storedConfig(std::move(settings.config)),
      addresses(std::make_shared<addressBook>(std::move(settings.identity))),
      owners(addresses) {}

appContext::appContext(configResult settings, ownerLookupFn lookup, taskStarter start)
    : storedConfig(std::move(settings.config)),
      addresses(std::make_shared<addressBook>(std::move(settings.identity))),
      owners(addresses, std::move(lookup), std::move(start)) {}
