// The engine's start-up and shutdown: the one place where their order is written.
#pragma once

// Starts the engine once: the system layer, the scene library, then the registered
// libraries (animation, binary shaders, Direct3D 9 renderer, collision, particles, then any
// other in registration order). A second call before NiShutdown does nothing.
void NiInit();
// The registered libraries' shutdowns in that same order (not reversed), then the scene
// library's, then the system layer's. Nothing when the engine is not started.
void NiShutdown();
bool NiIsInitialized();

// The scene library's own start-up and shutdown (run by NiInit and NiShutdown).
void NiMainLibraryStartup();
void NiMainLibraryShutdown();

// Diagnostics and tests: called with each step's name ("system", "scene", "libraries") as
// it starts (true) or shuts down (false). Null removes it.
typedef void (*NiStartupTraceFunction)(const char *_pcStep, bool _bStartup);
void NiSetStartupTrace(NiStartupTraceFunction _pfnTrace);
