#include "client/LootItem.h"
