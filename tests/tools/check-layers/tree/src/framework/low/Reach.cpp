#include "framework/low/Low.h"
#include "framework/high/High.h"

int reach() { return high(); }
