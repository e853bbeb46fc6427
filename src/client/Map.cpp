#include "client/Map.h"
