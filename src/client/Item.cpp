#include "client/Item.h"
