// The animation library: its start-up (the engine's first library step) fills the key
// tables, then registers the library's classes with the scene stream; its shutdown takes
// them out again.
#pragma once
#include "engine/system/NiSystem.h"

// Runs once until the shutdown; a second call does nothing.
void NiAnimationLibraryInit();
// Only after the init.
void NiAnimationLibraryShutdown();
bool NiAnimationLibraryIsInitialized();

// Every file that includes this header puts the library in the engine's list once.
inline NiLibraryRegistrar<NI_LIBRARY_ANIMATION, &NiAnimationLibraryInit, &NiAnimationLibraryShutdown>
    NiAnimationRegisterLibrary;
