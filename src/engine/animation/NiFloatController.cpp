// The keyed float controller base: its link to the float data.
#include "engine/animation/NiFloatController.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"

// Ties a time controller to one reference-counted NiFloatData object and carries that reference
// through streaming, comparison and cloning. Loading takes two passes: LoadBinary reads the link
// ID, and LinkObject later turns it into the pointer. Without data the controller is still valid,
// and the methods that use the data test for null first.
NiImplementRTTI(NiFloatController, NiTimeController);

NiFloatController::~NiFloatController()
{
    m_spFloatData = nullptr;
}

void NiFloatController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    // The ID is read after the base's fields, and LinkObject resolves it after the base's links.
    // The two orders must stay matched.
    _rkStream.ReadLinkID();
}

void NiFloatController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    m_spFloatData = _rkStream.GetObjectFromLinkIDAs<NiFloatData>();
    // A controller chain that loops would keep its controllers alive for ever. The check
    // after linking cuts it, but a load that fails while linking never gets there: a loop
    // completed by this link is cut now.
    NiTimeController *pkSlow = this;
    NiTimeController *pkFast = this;
    while (pkFast && pkFast->GetNext())
    {
        // The fast pointer takes two steps for the slow one's one, so they can meet only inside a
        // loop. A controller linked to itself is caught on the first pass.
        pkFast = pkFast->GetNext()->GetNext();
        pkSlow = pkSlow->GetNext();
        if (pkFast == pkSlow)
        {
            _rkStream.SetDamaged("controller chain loops");
            pkSlow->SetNext(nullptr);
            return;
        }
    }
}

bool NiFloatController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    // The data's own result is ignored: this controller counts as registered whatever the data
    // returns.
    if (m_spFloatData)
        m_spFloatData->RegisterStreamables(_rkStream);
    return true;
}

void NiFloatController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spFloatData);
}

bool NiFloatController::IsEqual(NiObject *_pkObject)
{
    if (!NiTimeController::IsEqual(_pkObject))
        return false;
    // The cast is unchecked and relies on the base comparison to turn away objects of another
    // class.
    NiFloatController *pkOther = static_cast<NiFloatController *>(_pkObject);
    if (!m_spFloatData || !pkOther->m_spFloatData)
        return !m_spFloatData && !pkOther->m_spFloatData;
    return m_spFloatData->IsEqual(pkOther->m_spFloatData);
}

void NiFloatController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiFloatController::ms_RTTI.GetName()));
}

void NiFloatController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiTimeController::ProcessClone(_rkCloning);
    if (m_spFloatData)
        m_spFloatData->ProcessClone(_rkCloning);
}

void NiFloatController::CopyMembers(NiFloatController *_pkClone, NiCloningProcess &_rkCloning)
{
    NiTimeController::CopyMembers(_pkClone, _rkCloning);
    if (m_spFloatData)
        _pkClone->m_spFloatData = static_cast<NiFloatData *>(m_spFloatData->CreateClone(_rkCloning));
}

NiAnimationKey *NiFloatController::GetFloatKeys(ui32x &_ruiNumKeys, NiAnimationKey::KeyType &_reType,
                                                ui8x &_rucKeySize) const
{
    // All three outputs are set here too, so a caller may read them after a null return.
    if (!m_spFloatData)
    {
        _ruiNumKeys = 0;
        _reType = NiAnimationKey::NOINTERP;
        _rucKeySize = 0;
        return nullptr;
    }
    return m_spFloatData->GetAnim(_ruiNumKeys, _reType, _rucKeySize);
}
