#pragma once
// The tethering layer: a manager that discovers and pairs with other managers on the local
// network, and app profiles that connect to remote profiles and exchange streams with them.
// docs/tethering-protocol.md describes what travels on the wire.
#include "platform/tethering/TetheringManager.h"
#include "platform/tethering/TetheringProfile.h"
