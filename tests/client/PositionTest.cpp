#include "client/Position.h"

#include <gtest/gtest.h>
