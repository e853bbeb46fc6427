#include "client/Outfit.h"
