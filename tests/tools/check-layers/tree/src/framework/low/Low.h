/*
 * Declares low() and includes nothing, so it depends on no layer.
 */
#pragma once
int low();
