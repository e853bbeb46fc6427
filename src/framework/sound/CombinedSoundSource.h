#pragma once

#include "framework/sound/SoundSource.h"

// Known to scripts by name only; no object of it is ever made.
class CombinedSoundSource : public SoundSource { };
