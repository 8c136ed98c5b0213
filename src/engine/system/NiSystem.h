// The engine's system layer: the library list run by the engine's start-up and shutdown,
// the message-box hook and the clock. Files, paths and logs have their own headers.
#pragma once
#include "platform/Types.h"

typedef void (*NiLibraryFunction)();

// The libraries after the scene library, in the order the engine starts them (and, not
// reversed, shuts them down). A library registers under its id; the table runs in this
// order whatever the order of registration. NI_LIBRARY_OTHER entries follow, in the order
// they registered.
enum NiLibraryId
{
    NI_LIBRARY_ANIMATION = 0,
    NI_LIBRARY_BINARYSHADER = 1,
    NI_LIBRARY_DX9RENDERER = 2,
    NI_LIBRARY_COLLISION = 3,
    NI_LIBRARY_PARTICLE = 4,
    NI_LIBRARY_OTHER = 5,
};

constexpr ui32x NI_MAX_LIBRARIES = 16;

// Adds a library's start-up and shutdown to the list. A pair already listed is not added
// again (every registrar of one library may call this); a 17th library is refused with a
// log line. Returns whether the pair is (now) listed.
bool NiRegisterLibrary(NiLibraryFunction _pfnInit, NiLibraryFunction _pfnShutdown, NiLibraryId _eId = NI_LIBRARY_OTHER);
ui32x NiGetLibraryCount();
// Runs every listed start-up (shutdown) once, in the library order above.
void NiRunLibraryStartups();
void NiRunLibraryShutdowns();
// Empties the list (tests, and programs that start the engine more than once).
void NiClearLibraries();

// A library's registrar: NiLibraryRegistrar<NI_LIBRARY_ANIMATION, &Init, &Shutdown> in the
// library's main header registers it from every file that includes the header. The list
// is constant-initialised and ordered by id, so the order of static initialisation does
// not matter.
template <NiLibraryId ID, NiLibraryFunction INIT, NiLibraryFunction SHUTDOWN>
struct NiLibraryRegistrar
{
    NiLibraryRegistrar() { NiRegisterLibrary(INIT, SHUTDOWN, ID); }
};

// The system's own start-up and shutdown (each runs its work once until the other runs):
// the start-up empties the log-file table and runs the log configuration's first step,
// which opens no log; the shutdown closes every open log and empties the table.
void NiSystemStartup();
void NiSystemShutdown();

// The engine's message box: a replaceable function (text, caption, extra). The default
// shows a message box with the text, the caption and an OK button, and answers 0.
typedef i32x (*NiMessageBoxFunction)(const char *_pcText, const char *_pcCaption, void *_pvExtra);
i32x NiMessageBox(const char *_pcText, const char *_pcCaption, void *_pvExtra = nullptr);
// Null restores the default.
void NiSetMessageBoxHook(NiMessageBoxFunction _pfnHook);
NiMessageBoxFunction NiGetMessageBoxHook();

// Seconds since the first call, from the high-resolution counter.
f32x NiGetCurrentTimeInSec();
// The low 32 bits of the high-resolution counter.
ui32x EngineTickCount();
