// Animations, their levels of detail and the animation instances; the animation and LOD
// records of a file.
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Reader.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cstring>

// The drawing layer draws at most 127 levels of detail.
static const i32x s_iMaxFillLevel = 128;

namespace
{
// A null scene gives a null block, which goes on to the allocation helpers as it is. The scene is
// asked again on each call, so memory taken through it must be given back while the scene still
// returns the same block.
Mem_CBlock *s_fn_poBlock(Msh_Scene *_poScene)
{
    return _poScene ? _poScene->GetMemoryBlock() : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------
// Levels of detail

Msh_CAnimationLod::Msh_CAnimationLod(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_iNumModules(0), m_iMaxModules(0), m_dpoModules(nullptr), m_iLevel(0), m_iNumFrames(0),
      m_fFrameRate(0.0f)
{
    memset(&m_oBoundingBox, 0, sizeof(m_oBoundingBox));
}

// The LOD owns its modules and the table that points at them, so the modules are deleted before
// the table goes. The scene has to outlive the LOD because the block is fetched from it here.
Msh_CAnimationLod::~Msh_CAnimationLod()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    for (i32x i = 0; i < m_iNumModules; ++i)
        Msh_fn_vDelete(poBlock, m_dpoModules[i]);
    Msh_fn_vFree(poBlock, m_dpoModules);
}

// The larger of the request and the present capacity is passed on, so a small request never
// shrinks the table: with room for 8, asking for 3 still asks for 8. The result is not looked at
// because AddModule grows the table itself when there is no room.
void Msh_CAnimationLod::ReserveModules(i32x _iNumModules)
{
    Msh_fn_bReserveTable(s_fn_poBlock(m_poScene), (void **&)m_dpoModules, m_iMaxModules, m_iNumModules,
                         std::max(_iNumModules, m_iMaxModules));
}

// Returns the index of the new module, or -1 when the table or the module cannot be allocated. The
// count rises last, so after a failure it still covers only filled slots. A null name is allowed
// and leaves the module unnamed, which FillLevel relies on.
i32x Msh_CAnimationLod::AddModule(const char *_szName)
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    if (!Msh_fn_bGrowTable(poBlock, (void **&)m_dpoModules, m_iMaxModules, m_iNumModules, m_iNumModules + 1))
        return -1;
    Msh_CModule *poModule = Msh_fn_poNew<Msh_CModule>(poBlock, m_poScene);
    if (!poModule)
        return -1;
    poModule->SetName(_szName);
    m_dpoModules[m_iNumModules] = poModule;
    return m_iNumModules++;
}

// The assertion reports an index that is too high, and the return line turns both a negative and a
// too high index into null, so callers have to test the result.
Msh_CModule *Msh_CAnimationLod::GetModule(i32x _iModuleIndex)
{
    ZV_ASSERT(_iModuleIndex < m_iNumModules, fn_szFormat("module %d:%d does not exist", _iModuleIndex, m_iNumModules));
    return _iModuleIndex >= 0 && _iModuleIndex < m_iNumModules ? m_dpoModules[_iModuleIndex] : nullptr;
}

const Msh_CModule *Msh_CAnimationLod::GetModule(i32x _iModuleIndex) const
{
    return const_cast<Msh_CAnimationLod *>(this)->GetModule(_iModuleIndex);
}

void Msh_CAnimationLod::SetBoundingBox(f32x _fMinX, f32x _fMinY, f32x _fMinZ, f32x _fMaxX, f32x _fMaxY, f32x _fMaxZ)
{
    f32x a6_f[6] = {_fMinX, _fMinY, _fMinZ, _fMaxX, _fMaxY, _fMaxZ};
    memcpy(m_oBoundingBox.m_a6_fValue, a6_f, sizeof(a6_f));
}

// Modules are appended to those already here, so a true copy needs an empty LOD. A module that
// cannot be created is skipped, which moves the following ones down by one index compared with the
// source.
void Msh_CAnimationLod::CopyFrom(const Msh_CAnimationLod *_poOther)
{
    for (i32x i = 0; i < _poOther->m_iNumModules; ++i)
    {
        i32x iModule = AddModule(_poOther->m_dpoModules[i]->GetName());
        if (iModule >= 0)
            m_dpoModules[iModule]->CopyFrom(_poOther->m_dpoModules[i]);
    }
    m_iNumFrames = _poOther->m_iNumFrames;
    m_fFrameRate = _poOther->m_fFrameRate;
    m_oBoundingBox = _poOther->m_oBoundingBox;
    m_iLevel = _poOther->m_iLevel;
}

// Joins the boxes stored in the modules without looking at their wedges, so those boxes must be up
// to date first. Module 0 overwrites the old box and later ones can only widen it; without modules
// the box keeps its former value.
void Msh_CAnimationLod::ComputeBoundingBox()
{
    for (i32x i = 0; i < m_iNumModules; ++i)
    {
        const f32x *pf = m_dpoModules[i]->m_oBoundingBox.m_a6_fValue;
        for (i32x k = 0; k < 3; ++k)
        {
            if (i == 0 || pf[k] < m_oBoundingBox.m_a6_fValue[k])
                m_oBoundingBox.m_a6_fValue[k] = pf[k];
            if (i == 0 || pf[3 + k] > m_oBoundingBox.m_a6_fValue[3 + k])
                m_oBoundingBox.m_a6_fValue[3 + k] = pf[3 + k];
        }
    }
}

// The frame count, from chunk 196 or 198, has to come before the modules of chunk 197, because
// each module is sized with it before it loads. Other ids read nothing and are just closed.
void Msh_CAnimationLod::Read(Msh_CReader &_roReader, CMatrix &_roTransform)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 193: m_iLevel = _roReader.m_fn_iRead(); break;
        case 194: m_fFrameRate = _roReader.m_fn_fRead(); break;
        case 195:
            for (i32x i = 0; i < 6; ++i)
                m_oBoundingBox.m_a6_fValue[i] = _roReader.m_fn_fRead();
            break;
        case 196:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, 12))
                break;
            // The array has one 12-byte position per frame, and its length is the frame count.
            // Only the first position is kept, as the translation in elements 12 to 14 of the
            // transform; with 5 entries the other 4 * 12 = 48 bytes are skipped. An empty array
            // leaves the transform alone.
            m_iNumFrames = iCount;
            if (iCount > 0)
                for (i32x i = 0; i < 3; ++i)
                    _roTransform.m_a16_fData[12 + i] = _roReader.m_fn_fRead();
            _roReader.m_fn_vSkip((ui32x)std::max(iCount - 1, 0) * 12);
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 197:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            ReserveModules(m_iNumModules + iCount);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(208); ++i)
            {
                // Every frame of a module carries at least a 4-byte count or a matrix: a
                // frame count its chunk cannot hold is damage, not an allocation to make.
                if (m_iNumFrames < 0 || (ui64x)m_iNumFrames * 4 > _roReader.m_fn_uiGetRemaining())
                {
                    _roReader.m_fn_vDamage("frame count beyond its module");
                    break;
                }
                i32x iModule = AddModule(_roReader.m_fn_szGetName());
                if (iModule < 0)
                {
                    _roReader.m_fn_vDamage("module not created");
                    break;
                }
                // The frame count must be set before Load: it decides how many matrices are read,
                // and for a mesh module how many rows its count tables have.
                m_dpoModules[iModule]->SetNumFrames(m_iNumFrames);
                m_dpoModules[iModule]->Load(_roReader);
                _roReader.m_fn_vCloseChunk(208);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 198: m_iNumFrames = _roReader.m_fn_iRead(); break;
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
}

// ---------------------------------------------------------------------------------------
// Animations

Msh_CAnimation::Msh_CAnimation(Msh_Scene *_poScene)
    : m_poScene(_poScene), m_iNumAttributes(0), m_iMaxAttributes(0), m_dpoAttributes(nullptr), m_szName(nullptr),
      m_fDuration(0.0f), m_iNumLods(0), m_iMaxLods(0), m_dpoLods(nullptr)
{
    Msh_fn_vSetIdentity(m_oTransform);
}

Msh_CAnimation::~Msh_CAnimation()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    m_fn_vReleaseAttributes();
    Msh_fn_vFree(poBlock, m_szName);
    for (i32x i = 0; i < m_iNumLods; ++i)
        Msh_fn_vDelete(poBlock, m_dpoLods[i]);
    Msh_fn_vFree(poBlock, m_dpoLods);
}

// Resets the table and both counts as well as freeing, so it can run any number of times:
// AllocAttributes calls it before each new table and the destructor calls it last.
void Msh_CAnimation::m_fn_vReleaseAttributes()
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    for (i32x i = 0; i < m_iNumAttributes; ++i)
        Msh_fn_vDelete(poBlock, m_dpoAttributes[i]);
    Msh_fn_vFree(poBlock, m_dpoAttributes);
    m_dpoAttributes = nullptr;
    m_iNumAttributes = m_iMaxAttributes = 0;
}

void Msh_CAnimation::SetName(const char *_szName)
{
    if (_szName)
        Msh_fn_vReplaceText(s_fn_poBlock(m_poScene), m_szName, _szName);
}

// Replaces the whole attribute set; zero or a negative count just empties it. The count follows
// each attribute created, so if the third of 5 fails, two remain usable and the loops over
// m_iNumAttributes never meet an empty slot.
void Msh_CAnimation::AllocAttributes(i32x _iNumAttributes)
{
    m_fn_vReleaseAttributes();
    if (_iNumAttributes <= 0)
        return;
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    m_dpoAttributes = (Msh_CAttribute **)Msh_fn_pAlloc(poBlock, (size_t)_iNumAttributes * sizeof(void *));
    if (!m_dpoAttributes)
        return;
    m_iMaxAttributes = _iNumAttributes;
    for (i32x i = 0; i < _iNumAttributes; ++i)
    {
        m_dpoAttributes[i] = Msh_fn_poNew<Msh_CAttribute>(poBlock, m_poScene);
        if (!m_dpoAttributes[i])
            break;
        m_iNumAttributes = i + 1;
    }
}

Msh_CAttribute *Msh_CAnimation::GetAttribute(i32x _iIndex)
{
    ZV_ASSERT(_iIndex >= 0, "wrong index");
    ZV_ASSERT(_iIndex < m_iNumAttributes, fn_szFormat("wrong index %d:%d", _iIndex, m_iNumAttributes));
    return _iIndex >= 0 && _iIndex < m_iNumAttributes ? m_dpoAttributes[_iIndex] : nullptr;
}

// Linear search that returns the first exact, case-sensitive match. Attributes without a name are
// passed over, and a null name ends the loop before its first step and gives null.
Msh_CAttribute *Msh_CAnimation::FindAttribute(const char *_szName)
{
    for (i32x i = 0; _szName && i < m_iNumAttributes; ++i)
        if (m_dpoAttributes[i]->GetName() && !strcmp(m_dpoAttributes[i]->GetName(), _szName))
            return m_dpoAttributes[i];
    return nullptr;
}

void Msh_CAnimation::ReserveLods(i32x _iNumLods)
{
    Msh_fn_bReserveTable(s_fn_poBlock(m_poScene), (void **&)m_dpoLods, m_iMaxLods, m_iNumLods,
                         std::max(_iNumLods, m_iMaxLods));
}

// Returns the position in the table, or -1 on failure. The level given is only stored in the LOD:
// GetLod, FillLevel and MergeIntoLevel go by position and do not look at it.
i32x Msh_CAnimation::AddLod(i32x _iLevel)
{
    Mem_CBlock *poBlock = s_fn_poBlock(m_poScene);
    if (!Msh_fn_bGrowTable(poBlock, (void **&)m_dpoLods, m_iMaxLods, m_iNumLods, m_iNumLods + 1))
        return -1;
    Msh_CAnimationLod *poLod = Msh_fn_poNew<Msh_CAnimationLod>(poBlock, m_poScene);
    if (!poLod)
        return -1;
    poLod->m_iLevel = _iLevel;
    m_dpoLods[m_iNumLods] = poLod;
    return m_iNumLods++;
}

Msh_CAnimationLod *Msh_CAnimation::GetLod(i32x _iLodIndex)
{
    return _iLodIndex >= 0 && _iLodIndex < m_iNumLods ? m_dpoLods[_iLodIndex] : nullptr;
}

const Msh_CAnimationLod *Msh_CAnimation::GetLod(i32x _iLodIndex) const
{
    return _iLodIndex >= 0 && _iLodIndex < m_iNumLods ? m_dpoLods[_iLodIndex] : nullptr;
}

// LODs are appended while attributes are replaced, so the target should hold no LOD before the
// call. The attribute loop runs over this object's own count, which may be lower than the source's
// if AllocAttributes ran out of memory.
void Msh_CAnimation::CopyFrom(const Msh_CAnimation *_poOther)
{
    SetName(_poOther->m_szName);
    m_fDuration = _poOther->m_fDuration;
    m_oTransform = _poOther->m_oTransform;
    for (i32x i = 0; i < _poOther->m_iNumLods; ++i)
    {
        i32x iLod = AddLod(_poOther->m_dpoLods[i]->m_iLevel);
        if (iLod >= 0)
            m_dpoLods[iLod]->CopyFrom(_poOther->m_dpoLods[i]);
    }
    AllocAttributes(_poOther->m_iNumAttributes);
    for (i32x i = 0; i < m_iNumAttributes; ++i)
    {
        if (_poOther->m_dpoAttributes[i]->GetName())
            m_dpoAttributes[i]->SetName(_poOther->m_dpoAttributes[i]->GetName());
        m_dpoAttributes[i]->CopyValue(_poOther->m_dpoAttributes[i]);
    }
}

// First step of merging animations into one: it only adds up sizes. The face, element and wedge
// byte counts of the source's LOD 0 are added to module 0 of the wanted level. Once every source
// is counted, PrepareForMerging allocates from the sums and MergeIntoLevel copies the data.
void Msh_CAnimation::FillLevel(const Msh_CAnimation *_poSource, i32x _iLevel)
{
    if (!_poSource || _poSource->m_iNumLods == 0 || _iLevel < 0)
        return;
    // The level comes from an instance of the file: a level beyond any a scene can draw would
    // make that many empty levels first.
    ZV_ASSERT(_iLevel < s_iMaxFillLevel, "instance level out of range");
    if (_iLevel >= s_iMaxFillLevel)
        return;
    // The level is used as a table position, so the lower ones must exist too: level 2 on an empty
    // animation creates LODs 0, 1 and 2. Each gets one unnamed module, since merging always works
    // on module 0.
    while (m_iNumLods <= _iLevel)
    {
        i32x iLod = AddLod(_iLevel);
        if (iLod < 0)
            return;
        m_dpoLods[iLod]->AddModule(nullptr);
    }
    Msh_CAnimationLod *poLod = m_dpoLods[_iLevel];
    // Covers a LOD that exists without a module, whether it was added elsewhere or its module
    // could not be created above.
    if (poLod->m_iNumModules == 0 && poLod->AddModule(nullptr) < 0)
        return;
    const Msh_CAnimationLod *poSourceLod = _poSource->m_dpoLods[0];
    for (i32x i = 0; i < poSourceLod->m_iNumModules; ++i)
        poLod->m_dpoModules[0]->AddCounts(poSourceLod->m_dpoModules[i]);
}

// Last step of merging: appends each module of the source's LOD 0 to module 0 of the level. It
// must see the same sources and levels as FillLevel did, because Append refuses what does not fit
// in the space counted there.
void Msh_CAnimation::MergeIntoLevel(const Msh_CAnimation *_poSource, i32x _iLevel)
{
    ZV_ASSERT(_iLevel >= 0 && _iLevel < m_iNumLods, fn_szFormat("wrong lod %d/%d", _iLevel, m_iNumLods));
    ZV_ASSERT(_poSource->GetNumLods() == 1, "expecting one lod");
    if (_iLevel < 0 || _iLevel >= m_iNumLods || _poSource->m_iNumLods < 1 || m_dpoLods[_iLevel]->m_iNumModules == 0)
        return;
    const Msh_CAnimationLod *poSourceLod = _poSource->m_dpoLods[0];
    for (i32x i = 0; i < poSourceLod->m_iNumModules; ++i)
        m_dpoLods[_iLevel]->m_dpoModules[0]->Append(poSourceLod->m_dpoModules[i]);
}

// Middle step of merging, run once between the last FillLevel and the first MergeIntoLevel.
// InitAsMesh turns the summed counts into empty arrays of that size, so a second call after
// merging would drop the merged geometry. The merged result is a single mesh, hence one frame.
void Msh_CAnimation::PrepareForMerging()
{
    for (i32x i = 0; i < m_iNumLods; ++i)
    {
        m_dpoLods[i]->m_iNumFrames = 1;
        if (m_dpoLods[i]->m_iNumModules > 0)
            m_dpoLods[i]->m_dpoModules[0]->InitAsMesh();
    }
}

template <class F> void Msh_CAnimation::m_fn_vForEachModule(F _oStep)
{
    for (i32x i = 0; i < m_iNumLods; ++i)
        for (i32x j = 0; j < m_dpoLods[i]->m_iNumModules; ++j)
            _oStep(m_dpoLods[i]->m_dpoModules[j]);
}

void Msh_CAnimation::ComputeLighting(const Msh_CLight *_poLight)
{
    m_fn_vForEachModule([&](Msh_CModule *_po) { _po->ComputeLighting(_poLight); });
}

void Msh_CAnimation::StripNormals()
{
    m_fn_vForEachModule([](Msh_CModule *_po) { _po->StripNormals(); });
}

// Each module measures its own value range, so the same precision arguments can lead to different
// field widths from one module to the next.
void Msh_CAnimation::Compress(i32x _iXYZPrecision, i32x _iUVPrecision, i32x _iColourBits)
{
    m_fn_vForEachModule([&](Msh_CModule *_po) { _po->Compress(_iXYZPrecision, _iUVPrecision, _iColourBits); });
}

void Msh_CAnimation::SortElements()
{
    m_fn_vForEachModule([](Msh_CModule *_po) { _po->SortElements(); });
}

void Msh_CAnimation::ReleaseGeometry(bool _bIgnoreTransparency, bool _bDropFaces)
{
    m_fn_vForEachModule([&](Msh_CModule *_po) { _po->ReleaseGeometry(_bIgnoreTransparency, _bDropFaces); });
}

// The cast is there because the shared loop is not const; the step itself only reads. The result
// is the largest buffer Decompress needs for one element of a compressed mesh module, and 0 when
// no module is compressed.
i32x Msh_CAnimation::GetMaxElementBytes() const
{
    i32x iMax = 0;
    const_cast<Msh_CAnimation *>(this)->m_fn_vForEachModule(
        [&](Msh_CModule *_po) { iMax = std::max(iMax, _po->GetMaxElementBytes()); });
    return iMax;
}

void Msh_CAnimation::ComputeBoundingBoxes()
{
    for (i32x i = 0; i < m_iNumLods; ++i)
        m_dpoLods[i]->ComputeBoundingBox();
}

void Msh_CAnimation::Read(Msh_CReader &_roReader)
{
    while (_roReader.m_fn_bMoreChunks())
    {
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 177:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            ReserveLods(m_iNumLods + iCount);
            // The wanted first LOD is capped so that at least the last one is loaded. With 4 LODs,
            // a first LOD of 2 keeps 2 and 3, which become indices 0 and 1, and a first LOD of 6
            // is capped to 3. An empty array gives -1, but the loop then does not run.
            i32x iFirst = std::min(m_poScene->GetFirstLod(), iCount - 1);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(192); ++i)
            {
                // A skipped LOD is still opened and closed, so that the reader moves on to the
                // next element.
                if (i >= iFirst)
                {
                    // The 0 is a placeholder: chunk 193 inside the LOD sets the level when it is
                    // present.
                    i32x iLod = AddLod(0);
                    if (iLod >= 0)
                        m_dpoLods[iLod]->Read(_roReader, m_oTransform);
                }
                _roReader.m_fn_vCloseChunk(192);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 178:
        {
            i32x iCount = 0;
            if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
                break;
            AllocAttributes(iCount);
            for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(0); ++i)
            {
                // If fewer attributes could be created than the file holds, the rest are opened
                // and closed without being read, which keeps the reader in step.
                if (i < m_iNumAttributes)
                {
                    if (_roReader.m_fn_uiGetId() == 228 && _roReader.m_fn_szGetName())
                        m_dpoAttributes[i]->SetName(_roReader.m_fn_szGetName());
                    m_dpoAttributes[i]->Read(_roReader);
                }
                _roReader.m_fn_vCloseChunk(0);
            }
            _roReader.m_fn_vCloseArray();
            break;
        }
        case 179: m_fDuration = _roReader.m_fn_fRead(); break;
        case 181: _roReader.m_fn_bRead(m_oTransform.m_a16_fData, sizeof(m_oTransform.m_a16_fData)); break;
        default: break;
        }
        _roReader.m_fn_vCloseChunk(0);
    }
    ZV_ASSERT(m_iNumLods > 0, "pb with lod");
}

// ---------------------------------------------------------------------------------------
// Animation instances

Msh_CAnimationInstance::Msh_CAnimationInstance(Msh_Scene *_poScene) : m_poScene(_poScene), m_iAnimationIndex(-1)
{
    // Until they are set, an instance has animation index -1, which is no table position, and a
    // matrix that moves nothing.
    Msh_fn_vSetIdentity(m_oMatrix);
}
