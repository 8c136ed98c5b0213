// The input system over SDL2 under SDL's dummy video driver: pushed SDL keys and mouse events
// reach its keyboard and mouse through the DirectInput 8 stand-in.
#include "platform/dinput8/DInput8_Test.h"
#include "tools/kitsnap/NiInputSystem.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <cstdlib>

// Pushes synthetic SDL events and checks that one UpdateAllDevices call turns them into
// DirectInput key codes, summed mouse movement and button states. A second update shows what lasts
// between updates and what starts again from zero.
TEST(InputSystemSdl, PushedKeysAndMouseEventsReachTheDevices)
{
    // Must be set before the video subsystem starts, because SDL picks its driver then.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    DI8Test_Reset();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "SDL video could not start: " << SDL_GetError();
    SDL_Window *poWindow = SDL_CreateWindow("Input", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    static int s_iInstance;
    NiDI8InputSystem::DI8CreateParams kParams;
    kParams.m_hInstance = &s_iInstance;
    kParams.m_hWindow = poWindow;
    NiInputSystem *pk = NiInputSystem::Create(&kParams);
    ASSERT_NE(pk, nullptr);
    EXPECT_TRUE(DI8Test_UsesSdl());
    NiInputKeyboard *pkKeyboard = pk->OpenKeyboard();
    NiInputMouse *pkMouse = pk->OpenMouse();
    ASSERT_TRUE(pkKeyboard && pkMouse);

    SDL_Event oEvent = {};
    oEvent.type = SDL_KEYDOWN;
    oEvent.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
    SDL_PushEvent(&oEvent);
    oEvent.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&oEvent);
    // Cleared between kinds of event, since SDL_Event is a union and old key fields would show
    // through.
    oEvent = {};
    oEvent.type = SDL_MOUSEMOTION;
    oEvent.motion.xrel = 7;
    oEvent.motion.yrel = -4;
    SDL_PushEvent(&oEvent);
    // The same movement twice: the deltas add up to 14 and -8.
    SDL_PushEvent(&oEvent);
    oEvent = {};
    oEvent.type = SDL_MOUSEBUTTONDOWN;
    oEvent.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&oEvent);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    EXPECT_TRUE(pkKeyboard->KeyIsDown(30)); // A
    EXPECT_TRUE(pkKeyboard->KeyIsDown(42)); // left shift
    EXPECT_EQ(pkKeyboard->GetModifiers(), 64u);
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_X), 14);
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_Y), -8);
    // SDL numbers the right button 3, the engine 1.
    EXPECT_TRUE(pkMouse->ButtonWasPressed(1));

    oEvent = {};
    oEvent.type = SDL_KEYUP;
    oEvent.key.keysym.scancode = SDL_SCANCODE_A;
    SDL_PushEvent(&oEvent);
    EXPECT_EQ(pk->UpdateAllDevices(), NIIERR_OK);
    EXPECT_FALSE(pkKeyboard->KeyIsDown(30));
    EXPECT_EQ(pkMouse->GetDelta(NiInputMouse::AXIS_X), 0);
    // No release was pushed, so the button stays down while the movement has gone back to 0.
    EXPECT_TRUE(pkMouse->ButtonIsDown(1));

    // The input system goes before the window it was created with.
    pk->DropReference();
    EXPECT_FALSE(DI8Test_UsesSdl());
    SDL_DestroyWindow(poWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    DI8Test_Reset();
    unsetenv("SDL_VIDEODRIVER");
}
