#include "client/SpecialEffect.h"
