// The options' parts that reach the platform (the program folder, the sound device),
// apart from the plain records so that these stay free of the platform layer.
#include "chat/im/ImRecords.h"

#include "platform/AppDir.h"
#include "platform/audio/WaveSound.h"

void ImOption::PlaySound(int index) const
{
    if (index < 0 || index > 3 || !Bit(13) || soundFiles[index].empty())
        return;
    Platform::PlayWaveAsync(soundFiles[index]);
}

void ImOption::SetStartDefaults()
{
    for (int bit : {0, 1, 2, 3, 5, 10, 11, 13})
        SetBit(bit, true);
    SetBit(6, false);
    SetBit(12, false);
    static const char* const names[4] = {"global.wav", "msg.wav", "system.wav", "folder.wav"};
    for (int i = 0; i < 4; ++i)
        soundFiles[i] = Platform::AppDir() + "Data/" + names[i];
}
