#include "framework/sound/StreamSoundSource.h"

#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundManager.h"

#include <miniaudio.h>

#include <algorithm>
#include <climits>

// The record is the data source itself: miniaudio's base comes first. The file pointer is plain;
// the source's m_soundFile keeps the file alive for as long as the record exists.
struct StreamSoundSource::DataSource {
    ma_data_source_base base;
    SoundFile* file;
    int32_t channelCount;
    int32_t sampleRate;
};

namespace {

using DataSource = StreamSoundSource::DataSource;

// The callbacks run on the engine's audio thread, inside miniaudio's C frames: nothing may be
// thrown out of them.
ma_result readStream(ma_data_source* dataSource, void* framesOut, ma_uint64 frameCount, ma_uint64* framesRead)
{
    auto* source = static_cast<DataSource*>(dataSource);
    const int frameBytes = source->channelCount * 2;
    const ma_uint64 frames = std::min<ma_uint64>(frameCount, INT_MAX / frameBytes);
    int written = 0;
    try {
        written = source->file->read(framesOut, static_cast<int>(frames) * frameBytes);
    } catch (...) {
        written = 0;
    }
    if (framesRead)
        *framesRead = static_cast<ma_uint64>(std::max(written, 0) / frameBytes);
    return written <= 0 ? MA_AT_END : MA_SUCCESS;
}

// Every restart and every loop of a stream comes here with frame 0; the decoder cannot go
// anywhere else.
ma_result seekStream(ma_data_source* dataSource, ma_uint64 frameIndex)
{
    if (frameIndex != 0)
        return MA_NOT_IMPLEMENTED;
    try {
        static_cast<DataSource*>(dataSource)->file->reset();
    } catch (...) {
        return MA_ERROR;
    }
    return MA_SUCCESS;
}

ma_result streamFormat(
    ma_data_source* dataSource, ma_format* format, ma_uint32* channels, ma_uint32* sampleRate, ma_channel* channelMap, size_t channelMapCap)
{
    auto* source = static_cast<DataSource*>(dataSource);
    *format = ma_format_s16;
    *channels = static_cast<ma_uint32>(source->channelCount);
    *sampleRate = static_cast<ma_uint32>(source->sampleRate);
    if (channelMap && channelMapCap > 0)
        ma_channel_map_init_standard(ma_standard_channel_map_default, channelMap, channelMapCap, *channels);
    return MA_SUCCESS;
}

const ma_data_source_vtable s_streamVtable = { readStream, seekStream, streamFormat, nullptr, nullptr, nullptr, 0 };

} // namespace

StreamSoundSource::StreamSoundSource() = default;

StreamSoundSource::~StreamSoundSource()
{
    // Sound first, then its data source; the file is released after this body.
    StreamSoundSource::releaseSound();
}

void StreamSoundSource::releaseSound()
{
    uninitSound();
    if (m_dataSource) {
        ma_data_source_uninit(&m_dataSource->base);
        delete m_dataSource;
        m_dataSource = nullptr;
    }
    SoundSource::releaseSound();
}

void StreamSoundSource::setSoundFile(const SoundFilePtr& soundFile)
{
    releaseSound();
    m_soundFile = soundFile;
    // Without an engine the file is kept and nothing is built over it.
    if (!g_sounds.getEngine() || !soundFile)
        return;
    if (!buildStream()) {
        // Nothing will ever play: a play that waited for the file is over, so whoever holds the
        // source lets it go instead of waiting for ever.
        m_waitingFile = false;
        m_playing = false;
        return;
    }
    if (m_waitingFile) {
        m_waitingFile = false;
        play();
    }
}

bool StreamSoundSource::buildStream()
{
    const int32_t channels = m_soundFile->getChannelCount();
    if (channels <= 0)
        return false;
    auto* dataSource = new DataSource {};
    dataSource->file = m_soundFile.get();
    dataSource->channelCount = channels;
    dataSource->sampleRate = m_soundFile->getSampleRate();
    ma_data_source_config config = ma_data_source_config_init();
    config.vtable = &s_streamVtable;
    if (ma_data_source_init(&config, &dataSource->base) != MA_SUCCESS) {
        delete dataSource;
        return false;
    }
    m_dataSource = dataSource;
    return buildSound(&m_dataSource->base, static_cast<uint32_t>(channels));
}

void StreamSoundSource::play()
{
    m_playing = true;
    if (m_sound)
        SoundSource::play();
    else
        m_waitingFile = true;
}

void StreamSoundSource::stop()
{
    m_playing = false;
    // A stop before the file came cancels the start it would have made.
    m_waitingFile = false;
    if (m_sound)
        ma_sound_stop(m_sound);
}

void StreamSoundSource::update()
{
    if (m_waitingFile)
        return;
    SoundSource::update();
    if (m_sound && !isLooping() && ma_sound_get_data_source(m_sound) && ma_sound_at_end(m_sound))
        m_playing = false;
}
