#pragma once

#include "framework/sound/SoundFile.h"
#include "framework/sound/SoundSource.h"

// A sound decoded while it plays: the engine reads it through a data source of its own whose
// callbacks decode the next frames on the audio thread. The file arrives later than the source
// (it loads on the task thread); a play asked before that starts once the file is attached.
class StreamSoundSource : public SoundSource {
public:
    StreamSoundSource();
    ~StreamSoundSource() override;

    void play() override;
    void stop() override;
    bool isActive() override { return m_playing; }
    void update() override;
    void releaseSound() override;

    void setSoundFile(const SoundFilePtr& soundFile);
    SoundFilePtr getSoundFile() const { return m_soundFile; }
    bool isWaitingFile() const { return m_waitingFile; }

    struct DataSource;

private:
    bool buildStream();

    SoundFilePtr m_soundFile;
    DataSource* m_dataSource = nullptr;
    bool m_playing = false;
    bool m_waitingFile = false;
};
