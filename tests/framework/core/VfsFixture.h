#pragma once

// The fixture lives in the shared test support now; this name stays until its last user moves.
#include "support/VfsFixture.h"
