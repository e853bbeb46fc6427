#pragma once

#include "framework/sound/declarations.h"

#include <cstdint>
#include <vector>

// A whole sound decoded into memory: interleaved 16-bit signed little-endian PCM. Sources play
// it in place, so the bytes must not move while a source holds the buffer.
class SoundBuffer : public stdext::shared_object {
public:
    // Decodes the whole file; false (logged where a message helps) when nothing usable came out.
    bool fillBuffer(const SoundFilePtr& file);

    const std::vector<uint8_t>& getData() const { return m_data; }
    int32_t getChannelCount() const { return m_channelCount; }
    int32_t getSampleRate() const { return m_sampleRate; }
    int64_t getFrameCount() const { return m_frameCount; }

private:
    std::vector<uint8_t> m_data;
    int32_t m_channelCount = 0;
    int32_t m_sampleRate = 0;
    int64_t m_frameCount = 0;
};
