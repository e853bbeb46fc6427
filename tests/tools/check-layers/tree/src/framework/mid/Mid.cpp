/*
 * Returns low() plus one, with includes in quoted and angle-bracket form.
 */
#include "framework/mid/Mid.h"

#include "framework/mid/Stray.h"

#include <framework/low/Low.h>

int mid() { return low() + 1; }
