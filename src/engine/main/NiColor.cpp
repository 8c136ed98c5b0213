// Colour constants.
#include "engine/main/NiColor.h"

// Constant-initialised black and white, ready before any dynamic initialiser runs; both alpha
// versions are opaque.
constinit const NiColor NiColor::BLACK(0.0f, 0.0f, 0.0f);
constinit const NiColor NiColor::WHITE(1.0f, 1.0f, 1.0f);
constinit const NiColorA NiColorA::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
constinit const NiColorA NiColorA::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
