// NiD3DController: the base of the shader system's time-synchronised controllers. Unlike
// other controllers it covers every time: its key range runs from the lowest to the highest
// float.
#pragma once
#include "engine/main/NiTimeController.h"

class NiD3DController : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiD3DController();
};
