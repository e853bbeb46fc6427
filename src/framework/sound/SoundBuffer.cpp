#include "framework/sound/SoundBuffer.h"

#include "framework/stdext/format.h"
#include "framework/core/Logger.h"
#include "framework/sound/SoundFile.h"

bool SoundBuffer::fillBuffer(const SoundFilePtr& file)
{
    const int32_t size = file->getSize();
    if (size <= 0) {
        g_logger.error(stdext::format("invalid sound size for '%s'", file->getName()));
        return false;
    }

    // The buffer keeps its full size even when less was decoded; the frame count says how much
    // of it plays.
    m_data.assign(static_cast<size_t>(size), 0);
    const int decoded = file->read(m_data.data(), size);
    if (decoded <= 0) {
        g_logger.error(stdext::format("unable to fill audio buffer data for '%s'", file->getName()));
        return false;
    }

    m_channelCount = file->getChannelCount();
    m_sampleRate = file->getSampleRate();
    const int bytesPerFrame = file->getBitsPerSample() / 8 * m_channelCount;
    if (bytesPerFrame <= 0)
        return false;
    m_frameCount = decoded / bytesPerFrame;
    return true;
}
