// Bone LOD controller: applying a level, its NIF form and its clones.
#include "engine/animation/NiBoneLODController.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstring>

// Switches a skinned character between levels of detail by turning selective updates of its bones
// on or off and showing only the geometries of the chosen level. SetLOD does the switch; Update
// calls it to follow the shared global level, and loading and cloning end in ReapplyLOD.
// LoadBinary, LinkObject and SaveBinary must walk bones, skins and geometries in the same order,
// as links are matched by position alone. Bones and geometries are raw pointers that may be null,
// while skin instances are held.
NiImplementRTTI(NiBoneLODController, NiTimeController);

i32x NiBoneLODController::ms_iGlobalLOD = -1;

// Put a bone in the set of the highest level that still needs it, as SetLOD also keeps it updated
// at all lower levels. This does not raise m_uiNumLODs, which must be set separately before the
// level can be chosen.
void NiBoneLODController::AddBone(ui32x _uiLOD, NiNode *_pkBone)
{
    // Levels may arrive in any order: with two sets present, level 4 grows the list to five and
    // leaves sets 2 and 3 empty.
    if (_uiLOD >= m_kBoneSets.size())
        m_kBoneSets.resize(_uiLOD + 1);
    m_kBoneSets[_uiLOD].push_back(_pkBone);
}

// List the geometry through AddSkinnedGeometry too: SetLOD hides only what is in m_kGeometries, so
// a geometry known just here would stay visible after its level is left.
void NiBoneLODController::AddSkin(ui32x _uiLOD, NiGeometry *_pkGeometry, NiSkinInstance *_pkSkinInstance)
{
    if (_uiLOD >= m_kSkinSets.size())
        m_kSkinSets.resize(_uiLOD + 1);
    SkinEntry kEntry;
    kEntry.m_pkGeometry = _pkGeometry;
    kEntry.m_spSkinInstance = _pkSkinInstance;
    m_kSkinSets[_uiLOD].push_back(kEntry);
}

bool NiBoneLODController::SetLOD(i32x _iLOD)
{
    // The sign is tested before the cast, because -1 as a ui32x would be 4294967295. With three
    // levels, -1, 0, 1 and 2 can pass.
    if (m_uiNumLODs == 0 || _iLOD == m_iLOD || _iLOD < -1 || (_iLOD >= 0 && ui32x(_iLOD) >= m_uiNumLODs))
        return false;
    for (ui32x ui = 0; ui < m_kBoneSets.size(); ui++)
    {
        // At level 1 of three, set 0 stops updating while sets 1 and 2 go on. At -1 no set is
        // needed.
        bool bNeeded = _iLOD >= 0 && ui >= ui32x(_iLOD);
        for (NiNode *pkBone : m_kBoneSets[ui])
        {
            if (pkBone)
                pkBone->SetSelectiveUpdate(bNeeded);
        }
    }
    // Hide everything first and show afterwards: a geometry used by both the old and the new level
    // is switched off here and back on below. The other order would leave it hidden.
    for (NiGeometry *pkGeometry : m_kGeometries)
    {
        if (!pkGeometry)
            continue;
        pkGeometry->SetAppCulled(true);
        pkGeometry->SetSelectiveUpdate(false);
    }
    // A file may hold fewer skin sets than levels: such a level shows nothing.
    if (_iLOD >= 0 && ui32x(_iLOD) < m_kSkinSets.size())
    {
        for (const SkinEntry &rkEntry : m_kSkinSets[ui32x(_iLOD)])
        {
            if (!rkEntry.m_pkGeometry)
                continue;
            rkEntry.m_pkGeometry->SetAppCulled(false);
            rkEntry.m_pkGeometry->SetSelectiveUpdate(true);
            // One geometry can serve several levels with a different skin instance in each, so the
            // instance is set again at every switch.
            rkEntry.m_pkGeometry->SetSkinInstance(rkEntry.m_spSkinInstance);
        }
    }
    m_iLOD = _iLOD;
    return true;
}

// The time is ignored; only the global level matters here.
void NiBoneLODController::Update(f32x)
{
    if (ms_iGlobalLOD == -1 || ms_iGlobalLOD == m_iLOD)
        return;
    i32x iLOD = ms_iGlobalLOD;
    // A global level beyond the last is lowered to it: 7 with three levels becomes 2. The count is
    // tested first because 0 - 1 would wrap around in unsigned arithmetic.
    if (m_uiNumLODs && ui32x(iLOD) > m_uiNumLODs - 1)
        iLOD = i32x(m_uiNumLODs - 1);
    // A lowered level that is already current is simply refused by SetLOD, so nothing is applied
    // twice.
    SetLOD(iLOD);
}

void NiBoneLODController::ReapplyLOD()
{
    i32x iStored = m_iLOD;
    // SetLOD refuses the current level, so the stored one is forgotten first. If the stored level
    // is out of range, say 5 of three, the call fails and the controller stays at -1.
    m_iLOD = -1;
    SetLOD(iStored);
}

void NiBoneLODController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    _rkStream.ReadInt32(m_iLOD);
    _rkStream.ReadUInt32(m_uiNumLODs);
    ui32x uiSets = 0;
    // The count is checked before it sizes the vector. The 4 matches the count that each set
    // begins with; skin entries pass 8 below, for their two links.
    if (!_rkStream.ReadUInt32(uiSets) || !_rkStream.CheckCount(uiSets, 4))
        return;
    m_kBoneSets.assign(uiSets, {});
    for (ui32x ui = 0; ui < uiSets && !_rkStream.HasFailed(); ui++)
    {
        ui32x uiCount = 0;
        if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 4))
            return;
        // The slots stay null until LinkObject, but their number already matters: it fixes how
        // many links are taken back there.
        m_kBoneSets[ui].assign(uiCount, nullptr);
        for (ui32x uiBone = 0; uiBone < uiCount; uiBone++)
            _rkStream.ReadLinkID();
    }
    if (!_rkStream.ReadUInt32(uiSets) || !_rkStream.CheckCount(uiSets, 4))
        return;
    m_kSkinSets.assign(uiSets, {});
    for (ui32x ui = 0; ui < uiSets && !_rkStream.HasFailed(); ui++)
    {
        ui32x uiCount = 0;
        if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, 8))
            return;
        m_kSkinSets[ui].assign(uiCount, SkinEntry());
        for (ui32x uiEntry = 0; uiEntry < uiCount; uiEntry++)
        {
            // The geometry's link comes first, then the skin instance's; LinkObject and SaveBinary
            // keep this order.
            _rkStream.ReadLinkID();
            _rkStream.ReadLinkID();
        }
    }
    ui32x uiGeometries = 0;
    if (!_rkStream.ReadUInt32(uiGeometries) || !_rkStream.CheckCount(uiGeometries, 4))
        return;
    m_kGeometries.assign(uiGeometries, nullptr);
    for (ui32x ui = 0; ui < uiGeometries; ui++)
        _rkStream.ReadLinkID();
}

// Takes one link for each slot that LoadBinary made. Skipping a slot or changing the order of the
// loops would give every later pointer the wrong object.
void NiBoneLODController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    for (std::vector<NiNode *> &rkSet : m_kBoneSets)
    {
        for (NiNode *&rpkBone : rkSet)
            rpkBone = _rkStream.GetObjectFromLinkIDAs<NiNode>();
    }
    for (std::vector<SkinEntry> &rkSet : m_kSkinSets)
    {
        for (SkinEntry &rkEntry : rkSet)
        {
            rkEntry.m_pkGeometry = _rkStream.GetObjectFromLinkIDAs<NiGeometry>();
            rkEntry.m_spSkinInstance = _rkStream.GetObjectFromLinkIDAs<NiSkinInstance>();
        }
    }
    for (NiGeometry *&rpkGeometry : m_kGeometries)
        rpkGeometry = _rkStream.GetObjectFromLinkIDAs<NiGeometry>();
}

void NiBoneLODController::PostLinkObject(NiStream &_rkStream)
{
    NiTimeController::PostLinkObject(_rkStream);
    // Bones and skinned geometries are not held: only those in the tree of a target that
    // holds us are sure to live as long (a skin often sits beside the skeleton, not under
    // it). The stream frees whatever else once the load ends, so such links are cut.
    NiObjectNET *pkTarget = GetTarget();
    // Having a target is not enough: the target's controller list must also contain this
    // controller.
    bool bHeld = false;
    for (NiTimeController *pkCtlr = pkTarget ? pkTarget->GetControllerHead() : nullptr; pkCtlr && !bHeld;
         pkCtlr = pkCtlr->GetNext())
        bHeld = pkCtlr == this;
    // Climbs to the root of the object's tree. An object that is not a NiAVObject has no parent to
    // follow and counts as its own root.
    auto fn_pkTop = [](NiObjectNET *_pkObject) -> NiObjectNET * {
        NiAVObject *pkObject = NiDynamicCast<NiAVObject>(_pkObject);
        if (!pkObject)
            return _pkObject;
        while (pkObject->GetParent())
            pkObject = pkObject->GetParent();
        return pkObject;
    };
    // Null when the controller is not held. No real object has a null root, so every bone and
    // geometry link is then cut.
    NiObjectNET *pkTop = bHeld ? fn_pkTop(pkTarget) : nullptr;
    auto fn_vKeep = [&](auto *&_rpkObject) {
        if (_rpkObject && fn_pkTop(_rpkObject) != pkTop)
            _rpkObject = nullptr;
    };
    for (std::vector<NiNode *> &rkSet : m_kBoneSets)
    {
        for (NiNode *&rpkBone : rkSet)
            fn_vKeep(rpkBone);
    }
    for (std::vector<SkinEntry> &rkSet : m_kSkinSets)
    {
        // Only the geometry is cut; the entry holds its skin instance itself.
        for (SkinEntry &rkEntry : rkSet)
            fn_vKeep(rkEntry.m_pkGeometry);
    }
    for (NiGeometry *&rpkGeometry : m_kGeometries)
        fn_vKeep(rpkGeometry);
    // Must follow the cuts, since SetLOD calls into every bone and geometry still listed.
    ReapplyLOD();
}

bool NiBoneLODController::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTimeController::RegisterStreamables(_rkStream))
        return false;
    // Only the skin instances are registered from here. Bones and geometries are written as links,
    // so the scene has to bring them into the stream.
    for (std::vector<SkinEntry> &rkSet : m_kSkinSets)
    {
        for (SkinEntry &rkEntry : rkSet)
        {
            if (rkEntry.m_spSkinInstance)
                rkEntry.m_spSkinInstance->RegisterStreamables(_rkStream);
        }
    }
    return true;
}

void NiBoneLODController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.WriteInt32(m_iLOD);
    _rkStream.WriteUInt32(m_uiNumLODs);
    _rkStream.WriteUInt32(ui32x(m_kBoneSets.size()));
    for (std::vector<NiNode *> &rkSet : m_kBoneSets)
    {
        _rkStream.WriteUInt32(ui32x(rkSet.size()));
        // A null bone is passed on as well, so the number of links matches the count written
        // before them.
        for (NiNode *pkBone : rkSet)
            _rkStream.SaveLinkID(pkBone);
    }
    _rkStream.WriteUInt32(ui32x(m_kSkinSets.size()));
    for (std::vector<SkinEntry> &rkSet : m_kSkinSets)
    {
        _rkStream.WriteUInt32(ui32x(rkSet.size()));
        for (SkinEntry &rkEntry : rkSet)
        {
            _rkStream.SaveLinkID(rkEntry.m_pkGeometry);
            _rkStream.SaveLinkID(rkEntry.m_spSkinInstance);
        }
    }
    _rkStream.WriteUInt32(ui32x(m_kGeometries.size()));
    for (NiGeometry *pkGeometry : m_kGeometries)
        _rkStream.SaveLinkID(pkGeometry);
}

namespace
{
// Scene objects by name: comparing the objects would come back here through their
// controllers.
bool SameObject(const NiObjectNET *_pkA, const NiObjectNET *_pkB)
{
    // Null matches only null, and below, an object without a name matches only another without
    // one.
    if (!_pkA || !_pkB)
        return _pkA == _pkB;
    const char *pcA = _pkA->GetName();
    const char *pcB = _pkB->GetName();
    if (!pcA || !pcB)
        return pcA == pcB;
    return std::strcmp(pcA, pcB) == 0;
}
} // namespace

bool NiBoneLODController::IsEqual(NiObject *_pkObject)
{
    if (!NiTimeController::IsEqual(_pkObject))
        return false;
    // The cast relies on the base comparison having turned away objects of another class.
    NiBoneLODController *pkOther = static_cast<NiBoneLODController *>(_pkObject);
    // Equal sizes are settled first, as the loops below index both controllers with the same
    // numbers. Order counts too: the same bones listed differently compare as unequal.
    if (m_iLOD != pkOther->m_iLOD || m_uiNumLODs != pkOther->m_uiNumLODs ||
        m_kBoneSets.size() != pkOther->m_kBoneSets.size() || m_kSkinSets.size() != pkOther->m_kSkinSets.size() ||
        m_kGeometries.size() != pkOther->m_kGeometries.size())
        return false;
    for (size_t ui = 0; ui < m_kBoneSets.size(); ui++)
    {
        if (m_kBoneSets[ui].size() != pkOther->m_kBoneSets[ui].size())
            return false;
        for (size_t uj = 0; uj < m_kBoneSets[ui].size(); uj++)
        {
            if (!SameObject(m_kBoneSets[ui][uj], pkOther->m_kBoneSets[ui][uj]))
                return false;
        }
    }
    for (size_t ui = 0; ui < m_kSkinSets.size(); ui++)
    {
        if (m_kSkinSets[ui].size() != pkOther->m_kSkinSets[ui].size())
            return false;
        for (size_t uj = 0; uj < m_kSkinSets[ui].size(); uj++)
        {
            const SkinEntry &rkA = m_kSkinSets[ui][uj];
            const SkinEntry &rkB = pkOther->m_kSkinSets[ui][uj];
            // The negations turn each pointer into a yes or no, so this part catches an entry
            // where just one side has a skin instance.
            if (!SameObject(rkA.m_pkGeometry, rkB.m_pkGeometry) || !rkA.m_spSkinInstance != !rkB.m_spSkinInstance)
                return false;
            if (rkA.m_spSkinInstance && !rkA.m_spSkinInstance->IsEqual(rkB.m_spSkinInstance))
                return false;
        }
    }
    for (size_t ui = 0; ui < m_kGeometries.size(); ui++)
    {
        if (!SameObject(m_kGeometries[ui], pkOther->m_kGeometries[ui]))
            return false;
    }
    return true;
}

void NiBoneLODController::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiTimeController::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBoneLODController::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_iLOD", m_iLOD));
    _pkStrings->Add(NiGetViewerString("m_uiNumLODs", m_uiNumLODs));
}

// Copies only the plain values; ProcessClone fills the sets, when the copies of bones and
// geometries can be looked up.
NiObject *NiBoneLODController::CreateClone(NiCloningProcess &_rkCloning)
{
    NiBoneLODController *pkClone = new NiBoneLODController;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_iLOD = m_iLOD;
    pkClone->m_uiNumLODs = m_uiNumLODs;
    return pkClone;
}

void NiBoneLODController::ProcessClone(NiCloningProcess &_rkCloning)
{
    NiTimeController::ProcessClone(_rkCloning);
    NiObject *pkCloneObject = nullptr;
    if (!_rkCloning.GetClone(this, pkCloneObject) || !pkCloneObject)
        return;
    NiBoneLODController *pkClone = static_cast<NiBoneLODController *>(pkCloneObject);
    auto kCloneOf = [&](NiObject *_pkObject) -> NiObject * {
        NiObject *pkFound = nullptr;
        if (_pkObject && _rkCloning.GetClone(_pkObject, pkFound) && pkFound)
            return pkFound;
        // An object that was not cloned along is shared: the clone then points to the original.
        return _pkObject;
    };
    pkClone->m_kBoneSets.assign(m_kBoneSets.size(), {});
    for (size_t ui = 0; ui < m_kBoneSets.size(); ui++)
    {
        for (NiNode *pkBone : m_kBoneSets[ui])
            pkClone->m_kBoneSets[ui].push_back(static_cast<NiNode *>(kCloneOf(pkBone)));
    }
    pkClone->m_kSkinSets.assign(m_kSkinSets.size(), {});
    for (size_t ui = 0; ui < m_kSkinSets.size(); ui++)
    {
        for (const SkinEntry &rkEntry : m_kSkinSets[ui])
        {
            SkinEntry kEntry;
            kEntry.m_pkGeometry = static_cast<NiGeometry *>(kCloneOf(rkEntry.m_pkGeometry));
            if (rkEntry.m_spSkinInstance)
            {
                NiObject *pkSkin = nullptr;
                // An instance that already has a clone is reused; otherwise it is cloned and
                // processed on the spot.
                if (!_rkCloning.GetClone(rkEntry.m_spSkinInstance, pkSkin) || !pkSkin)
                {
                    pkSkin = rkEntry.m_spSkinInstance->CreateClone(_rkCloning);
                    rkEntry.m_spSkinInstance->ProcessClone(_rkCloning);
                }
                kEntry.m_spSkinInstance = static_cast<NiSkinInstance *>(pkSkin);
            }
            pkClone->m_kSkinSets[ui].push_back(kEntry);
        }
    }
    // Appends without clearing, unlike the sets above, so it counts on the clone's list still
    // being empty, as CreateClone leaves it.
    for (NiGeometry *pkGeometry : m_kGeometries)
        pkClone->m_kGeometries.push_back(static_cast<NiGeometry *>(kCloneOf(pkGeometry)));
    // Comes last because the copied m_iLOD is only a number until SetLOD has run over the finished
    // lists.
    pkClone->ReapplyLOD();
}
