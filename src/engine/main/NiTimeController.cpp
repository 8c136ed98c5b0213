// The controller list's links.
#include "engine/main/NiTimeController.h"

NiImplementRTTI(NiTimeController, NiObject);

NiTimeController::~NiTimeController() = default;

bool NiTimeController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    if (m_spNext)
        m_spNext->RegisterStreamables(_rkStream);
    return true;
}

bool NiTimeController::IsStreamable() const
{
    return true;
}
