/*
 * Returns mid() plus one, reaching mid only through High.h's include.
 */
#include "High.h"

int high() { return mid() + 1; }
