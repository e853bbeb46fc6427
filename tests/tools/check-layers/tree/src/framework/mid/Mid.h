/*
 * Declares mid() and brings in Low.h from the layer beneath.
 */
#pragma once
#include "framework/low/Low.h"
int mid();
