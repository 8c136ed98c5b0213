// The particle tests' own classes.
#include "PSysTest.h"

NiImplementRTTI(LogModifier, NiPSysModifier);
#include "PSysScene.h"

NiImplementRTTI(ProbeModifier, NiPSysModifier);
