#include "client/Thing.h"
