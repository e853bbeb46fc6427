/*
 * Defines one constant-returning function that depends on nothing beyond its own header.
 */
#include "framework/low/Low.h"

int low() { return 1; }
