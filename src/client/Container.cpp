#include "client/Container.h"
