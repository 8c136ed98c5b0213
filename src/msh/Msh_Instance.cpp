// Instance groups, their instances, references and sectors, and the resolution that
// brings another file's animations, materials and textures into the scene.
#include "msh/Msh_Instance.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_Lattice.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Reader.h"
#include "msh/Msh_Scene.h"
#include "data/File.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Random.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Reads instance groups from chunks and turns them into animations and animation instances of the
// owning scene. Read fills a group's tables; Resolve comes after it, choosing or loading a source
// scene, tying references to its animations, carrying materials over, then building sectors and
// placing single copies. Matrix instances of one reference share one scene animation, while
// lattice instances are bent and merged into their sector's animation. m_poSource is set only
// while Resolve runs. Objects, tables and names are allocated through the scene's memory block, so
// the scene must outlive the group.
Mem_CBlock *s_fn_poBlock(const Msh_Scene *_poScene)
{
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}

// The table grows before the object is built, and the count rises only once the object exists. A
// failed allocation returns null and leaves no empty slot, which is why loops up to the count use
// entries without testing them.
template <class T, class... A> T *s_fn_poAppend(Mem_CBlock *_poBlock, T **&_rdpTable, i32x &_riCount, i32x &_riCapacity, A &&..._roArgs)
{
    if (!Msh_fn_bGrowTable(_poBlock, (void **&)_rdpTable, _riCapacity, _riCount, _riCount + 1))
        return nullptr;
    T *po = Msh_fn_poNew<T>(_poBlock, std::forward<A>(_roArgs)...);
    if (po)
        _rdpTable[_riCount++] = po;
    return po;
}

// The objects go before the table, which holds the pointers needed to reach them. Pointer, count
// and capacity are cleared together so that they still agree and a later append starts from an
// empty table.
template <class T> void s_fn_vRelease(Mem_CBlock *_poBlock, T **&_rdpTable, i32x &_riCount, i32x &_riCapacity)
{
    for (i32x i = 0; i < _riCount; ++i)
        Msh_fn_vDelete(_poBlock, _rdpTable[i]);
    Msh_fn_vFree(_poBlock, _rdpTable);
    _rdpTable = nullptr;
    _riCount = _riCapacity = 0;
}

// Crowds may be thinned: the share of their placed copies that are drawn.
const f32x s_fCrowdDensity = 1.0f;
} // namespace

// ---------------------------------------------------------------------------------------

Msh_CReference::~Msh_CReference()
{
    // Only the name belongs to the reference. Its animation was merely looked up in a scene by
    // Resolve and is not freed here.
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

void Msh_CReference::SetName(const char *_szName)
{
    ZV_ASSERT(m_szName == NULL, "name reallocation");
    ZV_ASSERT(_szName != NULL, "name null");
    // The first name stays: a second call or a null name changes nothing. The copy comes from the
    // same block the destructor frees it to.
    if (!m_szName && _szName)
        m_szName = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szName);
}

// ---------------------------------------------------------------------------------------

Msh_CInstance::Msh_CInstance(Msh_CInstanceGroup *_poGroup)
    : m_iReferenceIndex(-1), m_eInstanceType(Msh_EInstanceType_NULL), m_poLattice(nullptr), m_oMatrix{}, m_poGroup(_poGroup),
      m_poScene(_poGroup ? _poGroup->GetScene() : nullptr), m_iLevel(0)
{
    Msh_fn_vSetIdentity(m_oMatrix);
}

Msh_CInstance::~Msh_CInstance()
{
    Msh_fn_vDelete(s_fn_poBlock(m_poScene), m_poLattice);
}

// The first type other than NULL is final, and later calls leave both type and lattice as they
// are. Only a lattice instance gets an m_poLattice, so code that uses the lattice tests the
// pointer as well.
void Msh_CInstance::SetType(Msh_EInstanceType _eType)
{
    ZV_ASSERT(m_eInstanceType == Msh_EInstanceType_NULL, "wrong init");
    if (m_eInstanceType != Msh_EInstanceType_NULL)
        return;
    m_eInstanceType = _eType;
    if (_eType == Msh_EInstanceType_LATTICE)
        m_poLattice = Msh_fn_poNew<Msh_CLattice>(s_fn_poBlock(m_poScene), m_poScene);
}

void Msh_CInstance::m_fn_vReadLattice(Msh_CReader &_roReader)
{
    SetType(Msh_EInstanceType_LATTICE);
    ZV_ASSERT(m_eInstanceType == Msh_EInstanceType_LATTICE, "wrong type");
    i32x a3_i[3];
    for (i32x &ri : a3_i)
        ri = _roReader.m_fn_iRead();
    // In 64 bits and step by step: each factor is below 2^31, and a partial product that
    // already exceeds the chunk stops the count.
    const i64x llRoom = (i64x)(_roReader.m_fn_uiGetRemaining() / sizeof(CVector));
    i64x llPoints = 0;
    bool bFits = a3_i[0] >= 0 && a3_i[1] >= 0 && a3_i[2] >= 0;
    // A grid of 3 by 4 by 5 is checked as 12 and then as 60 points against llRoom. A zero on some
    // axis passes with no points, and is turned down later by the two-point minimum.
    if (bFits)
    {
        llPoints = (i64x)a3_i[0] * a3_i[1];
        bFits = llPoints <= llRoom;
        if (bFits)
            llPoints *= a3_i[2];
        bFits = bFits && llPoints <= llRoom;
    }
    if (!bFits)
    {
        _roReader.m_fn_vDamage("lattice points beyond their chunk");
        return;
    }
    // A second lattice chunk, a lattice on a placed copy, or a grid too thin to have
    // frames on every axis: the points are read past and the lattice stays as it was.
    bool bTake = m_poLattice && !m_poLattice->m_doPoints && a3_i[0] >= 2 && a3_i[1] >= 2 && a3_i[2] >= 2;
    ZV_ASSERT(!m_poLattice || (a3_i[0] >= 2 && a3_i[1] >= 2 && a3_i[2] >= 2), "lattice needs two points on every axis");
    // Memory is sized only after the counts have been checked against the chunk. The axis frames
    // are computed from the points, so they must follow the read. If the lattice is not taken or
    // Size fails, the same number of bytes is skipped, which leaves the reader just behind the
    // points either way.
    if (bTake && m_poLattice->Size(a3_i[0], a3_i[1], a3_i[2]))
    {
        _roReader.m_fn_bRead(m_poLattice->GetPoints(), (ui32x)llPoints * sizeof(CVector));
        m_poLattice->ComputeAxisFrames();
    }
    else
        _roReader.m_fn_vSkip((ui32x)llPoints * sizeof(CVector));
}

// Chunks may come in varying order except that the lattice chunk 34 has to precede the corners 36
// and 37, because it creates the object that holds them. Ids not listed are opened and closed
// without being read.
void Msh_CInstance::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 33:
            SetType(Msh_EInstanceType_MATRIX);
            ZV_ASSERT(m_eInstanceType != Msh_EInstanceType_NULL, "wrong type");
            _roReader.m_fn_bRead(&m_oMatrix, sizeof(CMatrix));
            break;
        case 34: m_fn_vReadLattice(_roReader); break;
        case 35: m_iReferenceIndex = _roReader.m_fn_iRead(); break;
        case 36:
        case 37:
        {
            CVector oCorner;
            _roReader.m_fn_bRead(&oCorner, sizeof(CVector));
            ZV_ASSERT(m_eInstanceType == Msh_EInstanceType_LATTICE, "wrong type");
            // Chunk 36 fills corner 0 of the source box and 37 fills corner 1. Without a lattice
            // the corner has still been read from the chunk but is dropped.
            if (m_poLattice)
                m_poLattice->GetSourceBox()[_roReader.m_fn_uiGetId() == 36 ? 0 : 1] = oCorner;
            break;
        }
        case 38: m_iLevel = _roReader.m_fn_iRead(); break;
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// The result is null for an index outside the group's references and for a reference that did not
// resolve. For a group with its own file it is also null once Resolve has finished, so placing
// works only from within Resolve.
Msh_CAnimation *Msh_CInstance::m_fn_poGetReferencedAnimation(Msh_CInstanceGroup *_poGroup) const
{
    if (m_iReferenceIndex < 0 || m_iReferenceIndex >= _poGroup->GetNumReferences())
        return nullptr;
    return _poGroup->GetReference(m_iReferenceIndex)->GetAnimation();
}

// Handles matrix instances only; other types, and references without an animation, return without
// adding anything to the scene.
void Msh_CInstance::Place(Msh_CInstanceGroup *_poGroup, const Msh_CLight *_poLight)
{
    Msh_CAnimation *poSource = m_eInstanceType == Msh_EInstanceType_MATRIX ? m_fn_poGetReferencedAnimation(_poGroup) : nullptr;
    if (!poSource)
        return;
    Msh_Scene *poScene = _poGroup->GetScene();
    const char *szName = _poGroup->GetReference(m_iReferenceIndex)->GetName();
    // The scene is searched by name first, so the first placement copies and lights the animation
    // and later ones only add an instance of it. Three placements of one new reference give one
    // animation and three instances. When the group has no file of its own, the source is the
    // scene itself, the name is found and no copy is made.
    i32x iAnimation = poScene->FindAnimation(szName);
    if (iAnimation < 0)
    {
        iAnimation = poScene->AddAnimation(szName);
        if (iAnimation < 0)
            return;
        Msh_CAnimation *poCopy = poScene->GetAnimation(iAnimation);
        poCopy->CopyFrom(poSource);
        if (_poLight)
            poCopy->ComputeLighting(_poLight);
    }
    i32x iInstance = poScene->AddAnimationInstance();
    if (iInstance < 0)
        return;
    poScene->GetAnimationInstance(iInstance)->SetAnimationIndex(iAnimation);
    poScene->GetAnimationInstance(iInstance)->SetMatrix(m_oMatrix);
}

// Handles lattice instances only. The sector animation must already have been through FillLevel
// and PrepareForMerging, as m_fn_vBuildSector does, and m_iLevel must not be negative.
void Msh_CInstance::PlaceIntoSector(Msh_CInstanceGroup *_poGroup, Msh_CAnimation *_poSectorAnimation, const Msh_CLight *_poLight)
{
    Msh_CAnimation *poSource = m_eInstanceType == Msh_EInstanceType_LATTICE ? m_fn_poGetReferencedAnimation(_poGroup) : nullptr;
    if (!poSource || !m_poLattice || !m_poLattice->IsUsable() || !_poSectorAnimation)
        return;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    Msh_CAnimation *poTemporary = Msh_fn_poNew<Msh_CAnimation>(poBlock, m_poScene);
    if (!poTemporary)
        return;
    // Bending works on a temporary copy because other instances may use the same source animation
    // and need it unbent. Lighting comes after the deformation so that it is computed for the bent
    // shape.
    poTemporary->CopyFrom(poSource);
    m_poLattice->DeformAnimation(poTemporary);
    if (_poLight)
        poTemporary->ComputeLighting(_poLight);
    _poSectorAnimation->MergeIntoLevel(poTemporary, m_iLevel);
    // The temporary goes right after the merge, so the sector animation must not keep pointers
    // into it.
    Msh_fn_vDelete(poBlock, poTemporary);
}

// ---------------------------------------------------------------------------------------

Msh_CInstanceSector::Msh_CInstanceSector(Msh_Scene *_poScene, Msh_CInstanceGroup *_poGroup)
    : m_poScene(_poScene), m_poGroup(_poGroup), m_szName(nullptr), m_iNumInstance(0), m_iMaxInstance(0), m_diInstances(nullptr),
      m_iAnimationIndex(-1)
{
}

// The sector frees its index list but not the instances, which the group owns and other sectors
// may list too.
Msh_CInstanceSector::~Msh_CInstanceSector()
{
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_diInstances);
    Msh_fn_vFree(s_fn_poBlock(m_poScene), m_szName);
}

void Msh_CInstanceSector::SetName(const char *_szName)
{
    if (_szName)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

i32x Msh_CInstanceSector::GetInstanceIndex(i32x index) const
{
    ZV_ASSERT(index < m_iNumInstance, fn_szFormat("wrong index %d", index));
    return index >= 0 && index < m_iNumInstance ? m_diInstances[index] : -1;
}

// A repeated chunk 49 replaces the earlier list instead of adding to it. Indices are stored
// unchecked here, since m_fn_vBuildSector tests them against the group when it uses them.
void Msh_CInstanceSector::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        i32x iCount = 0;
        if (_roReader.m_fn_uiGetId() == 49 && _roReader.m_fn_bOpenArray(iCount, 4))
        {
            Msh_fn_vFree(s_fn_poBlock(m_poScene), m_diInstances);
            m_diInstances = iCount > 0 ? (i32x *)Msh_fn_pAlloc(s_fn_poBlock(m_poScene), (size_t)iCount * 4) : nullptr;
            m_iNumInstance = m_iMaxInstance = m_diInstances ? iCount : 0;
            // If the list could not be allocated, its 4 bytes per index are skipped so that
            // closing the array finds the reader at its end; 6 indices mean 24 bytes. An empty
            // array takes this path too and skips nothing.
            if (m_diInstances)
                for (i32x i = 0; i < iCount; ++i)
                    m_diInstances[i] = _roReader.m_fn_iRead();
            else
                _roReader.m_fn_vSkip((ui32x)iCount * 4);
            _roReader.m_fn_vCloseArray();
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// ---------------------------------------------------------------------------------------

Msh_CInstanceGroup::Msh_CInstanceGroup(Msh_Scene *_poScene)
    : m_szFilename(nullptr), m_uiReserved(0), m_iNumInstances(0), m_iMaxInstances(0), m_dpoInstances(nullptr), m_iNumReferences(0),
      m_iMaxReferences(0), m_dpoReferences(nullptr), m_iNumSectors(0), m_iMaxSectors(0), m_dpoSectors(nullptr), m_poScene(_poScene),
      m_poSource(nullptr)
{
    ZV_ASSERT(_poScene != NULL, "scene null");
}

Msh_CInstanceGroup::~Msh_CInstanceGroup()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    s_fn_vRelease(poBlock, m_dpoInstances, m_iNumInstances, m_iMaxInstances);
    s_fn_vRelease(poBlock, m_dpoReferences, m_iNumReferences, m_iMaxReferences);
    s_fn_vRelease(poBlock, m_dpoSectors, m_iNumSectors, m_iMaxSectors);
    Msh_fn_vFree(poBlock, m_szFilename);
}

const char *Msh_CInstanceGroup::GetFilename() const
{
    ZV_ASSERT(m_szFilename != NULL, "filename null");
    return m_szFilename;
}

void Msh_CInstanceGroup::SetFilename(const char *_szFilename)
{
    ZV_ASSERT(_szFilename != NULL, "filename null");
    ZV_ASSERT(m_szFilename == NULL, "filename already set");
    if (_szFilename && !m_szFilename)
        m_szFilename = Msh_fn_szCopy(s_fn_poBlock(m_poScene), _szFilename);
}

Msh_CInstance *Msh_CInstanceGroup::GetInstance(i32x _iInstanceIndex) const
{
    ZV_ASSERT(_iInstanceIndex < m_iNumInstances, "no such Instance");
    return _iInstanceIndex >= 0 && _iInstanceIndex < m_iNumInstances ? m_dpoInstances[_iInstanceIndex] : nullptr;
}

Msh_CReference *Msh_CInstanceGroup::GetReference(i32x _iReferenceIndex) const
{
    ZV_ASSERT(_iReferenceIndex < m_iNumReferences, "no such Reference");
    return _iReferenceIndex >= 0 && _iReferenceIndex < m_iNumReferences ? m_dpoReferences[_iReferenceIndex] : nullptr;
}

Msh_CInstanceSector *Msh_CInstanceGroup::GetInstanceSector(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < m_iNumSectors ? m_dpoSectors[_iIndex] : nullptr;
}

Msh_CInstance *Msh_CInstanceGroup::AddInstance()
{
    return s_fn_poAppend(s_fn_poBlock(m_poScene), m_dpoInstances, m_iNumInstances, m_iMaxInstances, this);
}

Msh_CReference *Msh_CInstanceGroup::AddReference(const char *_szName)
{
    Msh_CReference *po = s_fn_poAppend(s_fn_poBlock(m_poScene), m_dpoReferences, m_iNumReferences, m_iMaxReferences, m_poScene);
    if (po && _szName)
        po->SetName(_szName);
    return po;
}

Msh_CInstanceSector *Msh_CInstanceGroup::AddInstanceSector(const char *_szName)
{
    Msh_CInstanceSector *po = s_fn_poAppend(s_fn_poBlock(m_poScene), m_dpoSectors, m_iNumSectors, m_iMaxSectors, m_poScene, this);
    if (po)
        po->SetName(_szName);
    return po;
}

// Chunk 17 holds instances, 18 references and 19 sectors. References and sectors take their name
// from the element's chunk, and a reference has no further content to read.
void Msh_CInstanceGroup::Read(Msh_CReader &_roReader)
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        ui32x uiId = _roReader.m_fn_uiGetId();
        i32x iCount = 0;
        if ((uiId == 17 || uiId == 18 || uiId == 19) && _roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        {
            ui32x uiElement = uiId == 17 ? 32 : 48;
            // Room for the whole array is reserved up front so that the appends below need not
            // grow the table one by one. The maximum keeps the capacity from shrinking: with 3
            // held, a capacity of 4 and 5 arriving, 8 slots are asked for.
            if (uiId == 17)
                Msh_fn_bReserveTable(poBlock, (void **&)m_dpoInstances, m_iMaxInstances, m_iNumInstances,
                                     std::max(m_iMaxInstances, m_iNumInstances + iCount));
            else if (uiId == 18)
                Msh_fn_bReserveTable(poBlock, (void **&)m_dpoReferences, m_iMaxReferences, m_iNumReferences,
                                     std::max(m_iMaxReferences, m_iNumReferences + iCount));
            else
                Msh_fn_bReserveTable(poBlock, (void **&)m_dpoSectors, m_iMaxSectors, m_iNumSectors,
                                     std::max(m_iMaxSectors, m_iNumSectors + iCount));
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(uiElement); ++i)
            {
                if (uiId == 17)
                {
                    Msh_CInstance *po = AddInstance();
                    if (po)
                        po->Read(_roReader);
                }
                else if (uiId == 18)
                    AddReference(_roReader.m_fn_szGetName());
                else
                {
                    Msh_CInstanceSector *po = AddInstanceSector(_roReader.m_fn_szGetName());
                    if (po)
                        po->Read(_roReader);
                }
                // The element is closed even when its object could not be created, so the next one
                // is opened at the right depth.
                _roReader.m_fn_vCloseChunk(uiElement);
            }
            _roReader.m_fn_vCloseArray();
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// Brings over only the materials and textures that the referenced animations use, and rewrites the
// material indices in the source's modules. It has to run before animations are copied into the
// scene, since the copies take those indices with them.
void Msh_CInstanceGroup::m_fn_vCopyMaterials()
{
    Msh_Scene *poSource = m_poSource;
    // Each map goes from a source index to the scene's index, with -1 for an entry not mapped yet.
    std::vector<i32x> oMaterialMap((size_t)poSource->GetNumMaterials(), -1), oTextureMap((size_t)poSource->GetNumTextures(), -1);
    // An animation named by two references is remapped once: a second pass would take the
    // scene's indices for the source's.
    std::vector<const Msh_CAnimation *> oDone;
    for (i32x r = 0; r < m_iNumReferences; ++r)
    {
        Msh_CAnimation *poAnimation = m_dpoReferences[r]->GetAnimation();
        if (!poAnimation || std::find(oDone.begin(), oDone.end(), poAnimation) != oDone.end())
            continue;
        oDone.push_back(poAnimation);
        for (i32x l = 0; l < poAnimation->GetNumLods(); ++l)
        {
            Msh_CAnimationLod *poLod = poAnimation->GetLod(l);
            for (i32x m = 0; m < poLod->GetNumModules(); ++m)
            {
                Msh_CModule *poModule = poLod->GetModule(m);
                if (poModule->GetNumFrames() < 1)
                    continue;
                for (i32x e = 0; e < poModule->GetNumElements(); ++e)
                {
                    i32x iMaterial = poModule->GetMaterial(e);
                    if (iMaterial < 0 || iMaterial >= poSource->GetNumMaterials())
                        continue;
                    const Msh_Material *poSourceMaterial = poSource->GetMaterial(iMaterial);
                    i32x iStages = std::min(poSourceMaterial->GetNumStages(), (i32x)MSH_NUM_MATERIAL_STAGES);
                    // Textures are mapped before their material, because the new material's stages
                    // are rewritten through oTextureMap below. A texture the scene already has
                    // under the same name is reused instead of copied.
                    for (i32x s = 0; s < iStages; ++s)
                    {
                        i32x t = poSourceMaterial->GetStage(s)->m_iTextureIndex;
                        if (t < 0 || t >= poSource->GetNumTextures() || oTextureMap[(size_t)t] != -1)
                            continue;
                        Msh_Texture *poSourceTexture = poSource->GetTexture(t);
                        i32x iTexture = m_poScene->FindTexture(poSourceTexture->GetName());
                        if (iTexture < 0)
                        {
                            iTexture = m_poScene->AddTexture(poSourceTexture->GetName(), poSourceTexture->m_uiUserWord);
                            if (iTexture >= 0)
                                m_poScene->GetTexture(iTexture)->CopyFrom(poSourceTexture);
                        }
                        oTextureMap[(size_t)t] = iTexture;
                    }
                    if (oMaterialMap[(size_t)iMaterial] == -1)
                    {
                        i32x iNew = m_poScene->FindMaterial(poSourceMaterial->GetName());
                        if (iNew < 0)
                        {
                            iNew = m_poScene->AddMaterial(poSourceMaterial->GetName());
                            if (iNew >= 0)
                            {
                                Msh_Material *poNew = m_poScene->GetMaterial(iNew);
                                poNew->CopyFrom(poSourceMaterial);
                                // CopyFrom brought the source's texture indices along. If source
                                // texture 2 became scene texture 7, a stage holding 2 now gets 7.
                                // A material found in the scene by name skips this, as its stages
                                // already hold scene indices.
                                for (i32x s = 0; s < iStages; ++s)
                                {
                                    i32x &riTexture = poNew->GetStage(s)->m_iTextureIndex;
                                    if (riTexture >= 0 && riTexture < (i32x)oTextureMap.size() && oTextureMap[(size_t)riTexture] >= 0)
                                        riTexture = oTextureMap[(size_t)riTexture];
                                }
                            }
                        }
                        oMaterialMap[(size_t)iMaterial] = iNew;
                    }
                    if (oMaterialMap[(size_t)iMaterial] >= 0)
                        poModule->SetMaterial(e, oMaterialMap[(size_t)iMaterial], true);
                }
            }
        }
    }
}

// Creates one scene animation for the sector, adds an instance of it and merges the sector's
// lattice instances into it.
void Msh_CInstanceGroup::m_fn_vBuildSector(Msh_CInstanceSector *_poSector, const Msh_CLight *_poLight)
{
    i32x iAnimation = m_poScene->AddAnimation(_poSector->GetName());
    if (iAnimation < 0)
        return;
    _poSector->SetAnimationIndex(iAnimation);
    Msh_CAnimation *poAnimation = m_poScene->GetAnimation(iAnimation);
    i32x iInstance = m_poScene->AddAnimationInstance();
    if (iInstance >= 0)
    {
        // The identity matrix suffices because each lattice has already bent its copy into place,
        // so the merged animation needs no further transform.
        CMatrix oIdentity;
        Msh_fn_vSetIdentity(oIdentity);
        m_poScene->GetAnimationInstance(iInstance)->SetAnimationIndex(iAnimation);
        m_poScene->GetAnimationInstance(iInstance)->SetMatrix(oIdentity);
    }
    // Indices that name no instance of the group are passed over.
    std::vector<Msh_CInstance *> oInstances;
    for (i32x i = 0; i < _poSector->GetNumInstances(); ++i)
    {
        i32x iIndex = _poSector->m_diInstances[i];
        if (iIndex >= 0 && iIndex < m_iNumInstances)
            oInstances.push_back(m_dpoInstances[iIndex]);
    }
    i32x iDeepest = 0;
    for (Msh_CInstance *po : oInstances)
        iDeepest = std::max(iDeepest, po->m_iLevel);
    // Levels move down by the scene's first level of detail, but no further than the deepest level
    // present, so at least that one remains. With a first level of 1, levels 0, 1 and 2 become -1,
    // 0 and 1, and the instance at -1 is left out. With a first level of 3 and a deepest of 1, the
    // shift is only 1.
    i32x iShift = std::min(m_poScene->GetFirstLod(), iDeepest);
    for (Msh_CInstance *po : oInstances)
        po->m_iLevel -= iShift;
    // These are separate passes over the instances: FillLevel runs for all of them,
    // PrepareForMerging once, and only then does merging begin. Sorting, bounding boxes and
    // compression wait until the last instance is in, as they work on the merged result.
    for (Msh_CInstance *po : oInstances)
        if (po->m_iLevel >= 0 && po->m_iReferenceIndex >= 0 && po->m_iReferenceIndex < m_iNumReferences)
            poAnimation->FillLevel(m_dpoReferences[po->m_iReferenceIndex]->GetAnimation(), po->m_iLevel);
    poAnimation->PrepareForMerging();
    for (Msh_CInstance *po : oInstances)
        if (po->m_iLevel >= 0)
            po->PlaceIntoSector(this, poAnimation, _poLight);
    ZV_ASSERT(poAnimation->GetNumLods() > 0, "pb with lod in lattice");
    poAnimation->SortElements();
    poAnimation->ComputeBoundingBoxes();
    poAnimation->Compress(8, 8, 4);
    Msh_CProgressListener *poListener = m_poScene->GetProgressListener();
    // The listener is stepped once for each sector built, and only in mode 1.
    if (poListener && poListener->m_iMode == 1)
        poListener->m_fn_vStep();
}

// Needs the group's tables filled by Read or by the Add methods. Its steps build on each other:
// source scene, references, materials, sectors, single instances, clean-up.
void Msh_CInstanceGroup::Resolve(const char *_szDirectory, const Msh_CLight *_poLight)
{
    Msh_Scene *poOwnSource = nullptr;
    if (m_szFilename)
    {
        // The scene's block is passed twice, once to allocate the source scene object and once as
        // that scene's own block.
        poOwnSource = Msh_fn_poNew<Msh_Scene>(s_fn_poBlock(m_poScene), s_fn_poBlock(m_poScene));
        if (!poOwnSource)
            return;
        // A file already being loaded further up would load itself for ever: it stays
        // unresolved.
        bool bLoading = Msh_Scene::s_fn_bIsBeingLoaded(m_szFilename, _szDirectory);
        ZV_ASSERT(!bLoading, fn_szFormat("dir:%s file:%s already being loaded", _szDirectory ? _szDirectory : "", m_szFilename));
        if (!bLoading)
        {
            i32x eResult = poOwnSource->m_fn_iLoad(m_szFilename, _szDirectory);
            ZV_ASSERT(eResult == C_File_eError_OK, fn_szFormat("dir:%s file:%s not found", _szDirectory ? _szDirectory : "", m_szFilename));
        }
        // The source is set even when the file was not loaded, so the steps below still have a
        // scene to search. Names not found there leave their references without an animation, and
        // Place then adds nothing for them.
        m_poSource = poOwnSource;
    }
    else
        m_poSource = m_poScene;

    for (i32x r = 0; r < m_iNumReferences; ++r)
    {
        Msh_CReference *poReference = m_dpoReferences[r];
        i32x iAnimationIndex = poReference->GetName() ? m_poSource->FindAnimation(poReference->GetName()) : -1;
        ZV_ASSERT(iAnimationIndex != -1, fn_szFormat("could not resolve reference %s", poReference->GetName() ? poReference->GetName() : ""));
        poReference->m_poAnimation = iAnimationIndex >= 0 ? m_poSource->GetAnimation(iAnimationIndex) : nullptr;
    }
    // Skipped when the source is the scene itself, whose modules already hold the scene's own
    // indices.
    if (poOwnSource)
        m_fn_vCopyMaterials();
    for (i32x s = 0; s < m_iNumSectors; ++s)
        m_fn_vBuildSector(m_dpoSectors[s], _poLight);

    const char *szSourceName = m_poSource->GetFileName();
    i32x iSkip = 0;
    // The share to leave out is counted in tenths. The present density of 1.0 gives 0 and drops
    // nothing, while 0.5 would give 5 and keep only draws whose last digit is 5 to 9.
    if (szSourceName && Msh_fn_bEndsWith(szSourceName, "PeopleAnims.msh"))
        iSkip = (i32x)((1.0f - s_fCrowdDensity) * 10.0f);
    // Lattice instances pass through here without effect, because Place takes only matrix
    // instances; they were handled with their sectors.
    for (i32x i = 0; i < m_iNumInstances; ++i)
        if (Plat_fn_iRand() % 10 >= iSkip)
            m_dpoInstances[i]->Place(this, _poLight);

    // Animations from a separately loaded source disappear with it, so the references are cleared
    // before that scene is deleted. References into the scene itself stay valid and are kept.
    for (i32x r = 0; r < m_iNumReferences; ++r)
        if (poOwnSource)
            m_dpoReferences[r]->m_poAnimation = nullptr;
    m_poSource = nullptr;
    Msh_fn_vDelete(s_fn_poBlock(m_poScene), poOwnSource);
}
