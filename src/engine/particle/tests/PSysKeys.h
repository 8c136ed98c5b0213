// Key-driven interpolators for the controller tests.
#pragma once
#include "../../animation/tests/AnimTest.h"
#include "engine/animation/NiBoolData.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiValueInterpolators.h"

// Both builders turn (time, value) pairs into a key array, pass it with its count to a new data
// object and wrap that in a new interpolator. FloatKeys makes the float array, while BoolKeys
// fills the bool one, whose keys are always step keys.
inline NiFloatInterpolator *FloatKeyInterpolator(ui32x _eType, const std::vector<std::pair<f32x, f32x>> &_kKeys)
{
    NiFloatData *pkData = new NiFloatData;
    pkData->SetAnim(FloatKeys(_eType, _kKeys), ui32x(_kKeys.size()), NiAnimationKey::KeyType(_eType));
    return new NiFloatInterpolator(pkData);
}

inline NiAnimationKey *BoolKeys(const std::vector<std::pair<f32x, bool>> &_kKeys)
{
    // The array is held by its base class, so GetKeyAt needs the real key size as its stride.
    ui8x ucSize = NT::KeySize(NK::BOOLKEY, NK::STEPKEY);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::BOOLKEY, NK::STEPKEY)(ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        NiBoolKey *pkKey = static_cast<NiBoolKey *>(NK::GetKeyAt(pkKeys, ui, ucSize));
        pkKey->m_fTime = _kKeys[ui].first;
        pkKey->m_ucValue = _kKeys[ui].second ? 1 : 0;
    }
    return pkKeys;
}

inline NiBoolInterpolator *BoolKeyInterpolator(const std::vector<std::pair<f32x, bool>> &_kKeys)
{
    NiBoolData *pkData = new NiBoolData;
    pkData->SetAnim(BoolKeys(_kKeys), ui32x(_kKeys.size()), NK::STEPKEY);
    return new NiBoolInterpolator(pkData);
}
