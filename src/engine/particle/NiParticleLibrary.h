// The particle library: its start-up registers the library's classes with the scene
// stream (in the library's fixed name order); its shutdown takes them out again. It
// stands on the animation library (colour keys), which starts before it.
#pragma once
#include "engine/animation/NiAnimation.h"
#include "engine/system/NiSystem.h"

// Once until the shutdown; a second call does nothing.
void NiParticleLibraryInit();
// Only after the init.
void NiParticleLibraryShutdown();
bool NiParticleLibraryIsInitialized();
// The registered class names, in registration order.
ui32x NiParticleLibraryGetClassCount();
const char *NiParticleLibraryGetClassName(ui32x _uiIndex);

// Every file that includes this header puts the library in the engine's list once.
inline NiLibraryRegistrar<NI_LIBRARY_PARTICLE, &NiParticleLibraryInit, &NiParticleLibraryShutdown> NiParticleRegisterLibrary;
