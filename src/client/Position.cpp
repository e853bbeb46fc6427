#include "client/Position.h"
