/*
 * Declares high() and passes Mid.h on to whoever includes it.
 */
#pragma once
#include "framework/mid/Mid.h"
int high();
