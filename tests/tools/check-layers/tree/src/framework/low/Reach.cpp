/*
 * Defines reach() under low but calls high(), so its include points upward.
 */
#include "framework/high/High.h"
#include "framework/low/Low.h"

int reach() { return high(); }
