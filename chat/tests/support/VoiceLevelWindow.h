#pragma once
// A session window for the voice tests: it keeps the microphone and speaker levels the
// voice manager sends it (WM_CHAT_VOICE_LEVELS). Window thread.
#include <utility>
#include <vector>

#include "chat/im/SessionWindowMessages.h"
#include "platform/Window.h"

namespace ChatTest {

class LevelWindow : public Platform::CWindow {
public:
    std::vector<std::pair<WPARAM, LPARAM>> levels;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_CHAT_VOICE_LEVELS)
            levels.emplace_back(wParam, lParam);
        return 0;
    }
};

} // namespace ChatTest
