// Boolean key data: the old form without a kind field.
#include "engine/animation/NiBoolData.h"
#include "engine/main/NiStream.h"

NiImplementRTTI(NiBoolData, NiObject);

namespace
{
constexpr ui32x VERSION_KEY_TYPE = NiStream::MakeVersion(10, 1, 0, 104);
}

void NiBoolData::LoadBinary(NiStream &_rkStream)
{
    if (_rkStream.GetFileVersion() >= VERSION_KEY_TYPE)
    {
        NiKeyChannelData::LoadBinary(_rkStream);
        return;
    }
    NiObject::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    if (!_rkStream.ReadUInt32(uiCount) || uiCount == 0)
        return;
    NiAnimationKey *pkKeys =
        NiKeyFunctionTables::Entry(NiKeyFunctionTables::ms_apfnLoadKeys, m_eContent, NiAnimationKey::STEPKEY)(
            _rkStream, uiCount);
    // Records cut short by the end of the file are freed with the failed load.
    if (_rkStream.HasFailed())
        NiKeyFunctionTables::DeleteKeys(m_eContent, NiAnimationKey::STEPKEY, pkKeys);
    else
        ReplaceAnim(pkKeys, uiCount, NiAnimationKey::STEPKEY);
}
