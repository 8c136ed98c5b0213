// The shader system's controller base.
#include "engine/dx9renderer/NiD3DController.h"
#include <cfloat>

NiImplementRTTI(NiD3DController, NiTimeController);

NiD3DController::NiD3DController()
{
    SetBeginKeyTime(-FLT_MAX);
    SetEndKeyTime(FLT_MAX);
}
