/*
 * Forward declares the sound classes and names their shared pointers, so that headers can mention
 * them without including each other's definitions.
 */
#pragma once

#include "framework/stdext/shared_object.h"

// An incomplete type is enough to name a pointer; code that creates an object or calls its members
// needs the full definition.
class SoundManager;
class SoundSource;
class StreamSoundSource;
class CombinedSoundSource;
class SoundBuffer;
class SoundFile;
class OggSoundFile;
class SoundChannel;

using SoundSourcePtr = stdext::shared_object_ptr<SoundSource>;
using StreamSoundSourcePtr = stdext::shared_object_ptr<StreamSoundSource>;
using CombinedSoundSourcePtr = stdext::shared_object_ptr<CombinedSoundSource>;
using SoundBufferPtr = stdext::shared_object_ptr<SoundBuffer>;
using SoundFilePtr = stdext::shared_object_ptr<SoundFile>;
using SoundChannelPtr = stdext::shared_object_ptr<SoundChannel>;

// miniaudio's objects, opaque outside the sound sources' own files.
struct ma_engine;
struct ma_sound;
