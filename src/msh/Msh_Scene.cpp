// Msh_Scene: tables, the file loader, the post-load steps and the mesh conversions.
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Reader.h"
#include "msh/Msh_Actor.h"
#include "msh/Msh_Instance.h"
#include "msh/Msh_Spline.h"
#include "platform/Plat_Path.h"
#include "data/ChunkFile.h"
#include "data/File.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
// Files being read by the scenes of one chain of loads (a scene, the source scenes of its
// groups, theirs...), by their resolved paths.
thread_local std::vector<std::string> s_oLoadChain;

// Gives two spellings of one path the same key, since the load chain compares keys as plain text.
// Folder and name are joined as for opening, resolved, and then stripped of "." parts. If the
// resolver returns "data/./a.msh" unchanged, the first loop turns it into "data/a.msh". A null
// name counts as empty. Parts such as ".." stay as the resolver leaves them.
std::string s_fn_oLoadKey(const char *_szFileName, const char *_szFolder)
{
    std::string oPath;
    if (_szFolder && _szFolder[0])
    {
        // The separator is added only when the folder lacks one, so "data" and "data/" lead to the
        // same key.
        oPath = _szFolder;
        if (oPath.back() != '/' && oPath.back() != '\\')
            oPath += "/";
    }
    oPath += _szFileName ? _szFileName : "";
    oPath = Plat_fn_oResolvePath(oPath.c_str());
    // "./a.msh" and "a.msh" are one file.
    for (size_t ui; (ui = oPath.find("/./")) != std::string::npos;)
        oPath.erase(ui, 2);
    // The loop above needs a slash in front of the dot, so a leading "./" survives it and is cut
    // here, repeatedly for "././a.msh".
    while (oPath.compare(0, 2, "./") == 0)
        oPath.erase(0, 2);
    return oPath;
}

// Keeps a file's key on the chain for exactly as long as the object lives, so no return path of a
// load can leave a key behind. The destructor pops whatever is last, so entries have to end in the
// reverse order of their creation and on the thread that made them, the chain being per thread. A
// copy would pop twice, hence the deleted copy operations.
struct SLoadChainEntry
{
    explicit SLoadChainEntry(std::string _oKey) { s_oLoadChain.push_back(std::move(_oKey)); }
    ~SLoadChainEntry() { s_oLoadChain.pop_back(); }
    SLoadChainEntry(const SLoadChainEntry &) = delete;
    SLoadChainEntry &operator=(const SLoadChainEntry &) = delete;
};

// Deletes the elements first, because the table holds the pointers needed to reach them, then
// frees the table itself. Pointer, count and capacity are reset together so that a later add
// starts from an empty table instead of writing into freed memory. A null capacity pointer is for
// a table that keeps no capacity, as with the meshes.
template <class T> void s_fn_vReleaseTable(Mem_CBlock *_poBlock, T **&_rdpTable, i32x &_riCount, i32x *_piCapacity)
{
    for (i32x i = 0; i < _riCount; ++i)
        Msh_fn_vDelete(_poBlock, _rdpTable[i]);
    Msh_fn_vFree(_poBlock, _rdpTable);
    _rdpTable = nullptr;
    _riCount = 0;
    if (_piCapacity)
        *_piCapacity = 0;
}

// Appends a new element to a table, growing it as the scene's tables grow.
template <class T, class... A>
i32x s_fn_iAdd(Mem_CBlock *_poBlock, T **&_rdpTable, i32x &_riCount, i32x &_riCapacity, A &&..._roArgs)
{
    // Room is made before the element is created, so a failed growth has nothing to undo. If the
    // element cannot be created, the count is still the old one and the table shows no empty slot,
    // at most some spare capacity.
    if (!Msh_fn_bGrowTable(_poBlock, (void **&)_rdpTable, _riCapacity, _riCount, _riCount + 1))
        return -1;
    T *po = Msh_fn_poNew<T>(_poBlock, std::forward<A>(_roArgs)...);
    if (!po)
        return -1;
    _rdpTable[_riCount] = po;
    // The old count is the new element's index: with 3 elements the new one goes to slot 3, 3 is
    // returned and the count becomes 4.
    return _riCount++;
}

// Needs a non-null string. The length test keeps an empty one from reading the byte before its
// start.
bool s_fn_bEndsWithSeparator(const char *_sz)
{
    size_t ui = strlen(_sz);
    return ui > 0 && (_sz[ui - 1] == '/' || _sz[ui - 1] == '\\');
}

// Compared against the end of a path, so the folder in front does not matter. It selects both the
// scene whose blending is altered after loading and the instance group that is resolved first.
const char *const s_szPeopleAnims = "PeopleAnims.msh";
} // namespace

// The spline is created in the body, after the memory block and the other members have their
// values, because it is given both the block and this scene. Creation can fail, so m_poSpline may
// be null and its users test it.
Msh_Scene::Msh_Scene(Mem_CBlock *_poMemoryBlock)
    : m_bDimLight(0), m_bHeightTint(0), m_fTintHeight(0.0f), m_iNumTextures(0), m_iMaxTextures(0), m_dpoTextures(nullptr),
      m_iNumMaterials(0), m_iMaxMaterials(0), m_dpoMaterials(nullptr), m_iNumMeshes(0), m_dpoMeshes(nullptr),
      m_iNumAnimations(0), m_iMaxAnimations(0), m_dpoAnimations(nullptr), m_iNumLights(0), m_iMaxLights(0),
      m_dpoLights(nullptr), m_iNumAnimationInstance(0), m_iMaxAnimationInstance(0), m_dpoAnimationInstances(nullptr),
      m_iNumAttributes(0), m_iMaxAttributes(0), m_dpoAttributes(nullptr), m_iNumSets(0), m_iMaxSets(0), m_dpoSets(nullptr),
      m_iNumCurves(0), m_iMaxCurves(0), m_dpoCurves(nullptr), m_iNumActorTypes(0), m_iMaxActorTypes(0), m_dpoActorTypes(nullptr),
      m_iNumActorSectors(0), m_iMaxActorSectors(0), m_dpoActorSectors(nullptr), m_iNumInstanceGroups(0), m_iMaxInstanceGroups(0),
      m_dpoInstanceGroups(nullptr), m_poSpline(nullptr), m_poSplineZone(nullptr), m_poMemoryBlock(_poMemoryBlock),
      m_poProgressListener(nullptr), m_szFileName(nullptr), m_iDirectoryMode(1), m_iFirstLod(0)
{
    m_a_cDirectory[0] = 0;
    m_poSpline = Msh_fn_poNew<Msh_Spline>(m_poMemoryBlock, this);
}

Msh_Scene::~Msh_Scene()
{
    // Releasing the content may replace a used spline with a fresh empty one, so the spline has to
    // be deleted after this call. In the other order the replacement would be left behind.
    m_fn_vReleaseContent();
    Msh_fn_vDelete(m_poMemoryBlock, m_poSpline);
    Msh_fn_vFree(m_poMemoryBlock, m_szFileName);
}

void Msh_Scene::m_fn_vReleaseMeshes()
{
    // Meshes are allocated in one go by AllocMeshes and never appended, so there is no capacity to
    // reset.
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoMeshes, m_iNumMeshes, nullptr);
}

// Empties the scene but leaves it usable: settings, file name, directory and progress listener
// stay as they are. It serves both the destructor and a load that found damage. In the second case
// the scene lives on, so pointers and counts must be left in a state that the adders and a later
// load can start from.
void Msh_Scene::m_fn_vReleaseContent()
{
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoTextures, m_iNumTextures, &m_iMaxTextures);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoMaterials, m_iNumMaterials, &m_iMaxMaterials);
    m_fn_vReleaseMeshes();
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoAnimations, m_iNumAnimations, &m_iMaxAnimations);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoLights, m_iNumLights, &m_iMaxLights);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoAnimationInstances, m_iNumAnimationInstance, &m_iMaxAnimationInstance);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoAttributes, m_iNumAttributes, &m_iMaxAttributes);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoSets, m_iNumSets, &m_iMaxSets);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoCurves, m_iNumCurves, &m_iMaxCurves);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoActorTypes, m_iNumActorTypes, &m_iMaxActorTypes);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoActorSectors, m_iNumActorSectors, &m_iMaxActorSectors);
    s_fn_vReleaseTable(m_poMemoryBlock, m_dpoInstanceGroups, m_iNumInstanceGroups, &m_iMaxInstanceGroups);
    // The pointer is cleared because CreateSplineZone deletes whatever it finds there; a stale one
    // would be deleted twice.
    Msh_fn_vDelete(m_poMemoryBlock, m_poSplineZone);
    m_poSplineZone = nullptr;
    // The scene always has a spline; an emptied scene has an empty one.
    if (m_poSpline && (m_poSpline->m_iNumPoints || m_poSpline->m_iNumZones || m_poSpline->m_iNumLocators ||
                       m_poSpline->m_iNumTypeLocators || m_poSpline->m_fLength != 0.0f))
    {
        // Only a spline that holds something is replaced, which spares an allocation when it is
        // already empty. If the new one cannot be created, the pointer is null.
        Msh_fn_vDelete(m_poMemoryBlock, m_poSpline);
        m_poSpline = Msh_fn_poNew<Msh_Spline>(m_poMemoryBlock, this);
    }
}

// Tells whether loading this file now would re-enter a load that is still running on the same
// thread, such as a group whose source is the scene that contains it. The key must be built
// exactly as in m_fn_iLoadWith, so pass the same name and folder that the load would get. A file
// that could not be opened never enters the chain.
bool Msh_Scene::s_fn_bIsBeingLoaded(const char *_szFileName, const char *_szFolder)
{
    std::string oKey = s_fn_oLoadKey(_szFileName, _szFolder);
    return std::find(s_oLoadChain.begin(), s_oLoadChain.end(), oKey) != s_oLoadChain.end();
}

// Position has no bit to test and counts as present in any format. For another component one
// shared bit is enough: format 6 has component 4, since 6 & 4 is 4, but lacks component 8.
bool Msh_Scene::HasWedgeComponent(ui32x _uiFormat, i32x _iComponent)
{
    return _iComponent == MSH_WEDGE_POSITION || (_uiFormat & (ui32x)_iComponent) != 0;
}

// The offset depends on the format as well as the component, so the format must be the one the
// wedge was laid out with. Presence is not checked here; HasWedgeComponent answers that.
void *Msh_Scene::GetWedgeComponentAddress(void *_pWedge, ui32x _uiFormat, i32x _iComponent)
{
    return (ui8x *)_pWedge + Msh_fn_iGetWedgeComponentOffset(_uiFormat, _iComponent);
}

// ---------------------------------------------------------------------------------------
// Adders, sizing, finders, getters

i32x Msh_Scene::AddAnimation(const char *_szName)
{
    // Like the other adders, this returns the index of the new element, or -1 with the scene's
    // count unchanged when memory runs out. Growing can move the table, so hold on to the index or
    // the element pointer, not to an address inside the table.
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoAnimations, m_iNumAnimations, m_iMaxAnimations, this);
    if (i >= 0)
        m_dpoAnimations[i]->SetName(_szName);
    return i;
}

i32x Msh_Scene::AddAnimationInstance()
{
    // The new instance is not yet tied to an animation. Callers in this scene set its animation
    // index and matrix right after the add.
    return s_fn_iAdd(m_poMemoryBlock, m_dpoAnimationInstances, m_iNumAnimationInstance, m_iMaxAnimationInstance, this);
}

i32x Msh_Scene::AddLight(const char *_szName)
{
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoLights, m_iNumLights, m_iMaxLights, this);
    if (i >= 0)
        m_dpoLights[i]->SetName(_szName);
    return i;
}

i32x Msh_Scene::AddAttribute(const char *_szName)
{
    // A null name is allowed here and simply leaves the attribute with the name its constructor
    // gave it.
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoAttributes, m_iNumAttributes, m_iMaxAttributes, this);
    if (i >= 0 && _szName)
        m_dpoAttributes[i]->SetName(_szName);
    return i;
}

i32x Msh_Scene::AddMaterial(const char *_szName)
{
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoMaterials, m_iNumMaterials, m_iMaxMaterials, this);
    if (i >= 0)
        m_dpoMaterials[i]->SetName(_szName);
    return i;
}

i32x Msh_Scene::AddTexture(const char *_szName, ui32x _uiUserWord)
{
    // SetNumTextures comes through here with a null name and a zero user word to make placeholder
    // entries that are filled by the file reader later.
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoTextures, m_iNumTextures, m_iMaxTextures, this);
    if (i >= 0)
    {
        m_dpoTextures[i]->SetName(_szName);
        m_dpoTextures[i]->m_uiUserWord = _uiUserWord;
    }
    return i;
}

i32x Msh_Scene::AddInstanceGroup(const char *_szFileName)
{
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoInstanceGroups, m_iNumInstanceGroups, m_iMaxInstanceGroups, this);
    if (i >= 0 && _szFileName)
        m_dpoInstanceGroups[i]->SetFilename(_szFileName);
    return i;
}

i32x Msh_Scene::AddCurve(const char *_szName)
{
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoCurves, m_iNumCurves, m_iMaxCurves, this);
    if (i >= 0)
        m_dpoCurves[i]->SetName(_szName);
    return i;
}

i32x Msh_Scene::AddSet(const char *_szName)
{
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoSets, m_iNumSets, m_iMaxSets, this);
    if (i >= 0 && _szName)
        m_dpoSets[i]->SetName(_szName);
    return i;
}

i32x Msh_Scene::AddActorType(const char *_szDescription)
{
    // The description goes to the constructor instead of a setter, so there is no further step
    // after the add.
    return s_fn_iAdd(m_poMemoryBlock, m_dpoActorTypes, m_iNumActorTypes, m_iMaxActorTypes, this, _szDescription);
}

i32x Msh_Scene::AddActorSector(const char *_szName)
{
    i32x i = s_fn_iAdd(m_poMemoryBlock, m_dpoActorSectors, m_iNumActorSectors, m_iMaxActorSectors, this);
    if (i >= 0)
        m_dpoActorSectors[i]->SetName(_szName);
    return i;
}

// A scene holds at most one zone. An existing one trips the assertion and, where assertions do not
// stop the program, is deleted and replaced, so pointers to it become invalid. Null is returned
// when the new zone cannot be created.
Msh_CSplineZone *Msh_Scene::CreateSplineZone()
{
    ZV_ASSERT(m_poSplineZone == NULL, "Spline zone already loaded.");
    Msh_fn_vDelete(m_poMemoryBlock, m_poSplineZone);
    m_poSplineZone = Msh_fn_poNew<Msh_CSplineZone>(m_poMemoryBlock, this);
    return m_poSplineZone;
}

void Msh_Scene::ReserveInstanceGroups(i32x _iNumGroups)
{
    // Taking the larger of request and present capacity keeps a small request from shrinking the
    // table: with capacity 16, a request for 5 asks for 16 again. No elements are created and the
    // count stays. The result can be ignored because the adders grow the table themselves if it is
    // still too small.
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoInstanceGroups, m_iMaxInstanceGroups, m_iNumInstanceGroups,
                         std::max(_iNumGroups, m_iMaxInstanceGroups));
}

void Msh_Scene::ReserveActorSectors(i32x _iNumSectors)
{
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoActorSectors, m_iMaxActorSectors, m_iNumActorSectors,
                         std::max(_iNumSectors, m_iMaxActorSectors));
}

// Replaces the mesh table instead of adding to it. A count of zero or less leaves the scene
// without meshes. On a shortage of memory fewer meshes than asked for may exist, so callers must
// go by m_iNumMeshes and not by the number they passed.
void Msh_Scene::AllocMeshes(i32x _iNumMeshes)
{
    ZV_ASSERT(m_dpoMeshes == NULL, "already allocated");
    m_fn_vReleaseMeshes();
    if (_iNumMeshes <= 0)
        return;
    m_dpoMeshes = (Msh_Mesh **)Msh_fn_pAlloc(m_poMemoryBlock, (size_t)_iNumMeshes * sizeof(void *));
    for (i32x i = 0; m_dpoMeshes && i < _iNumMeshes; ++i)
    {
        m_dpoMeshes[i] = Msh_fn_poNew<Msh_Mesh>(m_poMemoryBlock, this);
        if (!m_dpoMeshes[i])
            break;
        // The count follows each success, so when a later mesh fails it covers valid pointers only
        // and the table can still be released normally.
        m_iNumMeshes = i + 1;
    }
}

void Msh_Scene::SetNumMaterials(i32x _iNumMaterials)
{
    // Without this clamp a negative count would drive the shrinking loop below index 0.
    _iNumMaterials = std::max(_iNumMaterials, 0);
    // Entries beyond the new count are released, not left behind unreachable.
    while (m_iNumMaterials > _iNumMaterials)
        Msh_fn_vDelete(m_poMemoryBlock, m_dpoMaterials[--m_iNumMaterials]);
    // Existing materials keep their place and contents: going from 2 to 5 adds three unnamed ones
    // at 2, 3 and 4. A failed add ends the loop, so the final count may be lower than requested.
    while (m_iNumMaterials < _iNumMaterials)
        if (AddMaterial(nullptr) < 0)
            break;
}

void Msh_Scene::SetNumTextures(i32x _iNumTextures)
{
    _iNumTextures = std::max(_iNumTextures, 0);
    // The count drops before the delete, so it names the last element and the table never counts a
    // deleted one. The capacity is kept for later adds.
    while (m_iNumTextures > _iNumTextures)
        Msh_fn_vDelete(m_poMemoryBlock, m_dpoTextures[--m_iNumTextures]);
    while (m_iNumTextures < _iNumTextures)
        if (AddTexture(nullptr, 0) < 0)
            break;
}

void Msh_Scene::ReserveLights(i32x _iNumLights)
{
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoLights, m_iMaxLights, m_iNumLights, std::max(_iNumLights, m_iMaxLights));
}

void Msh_Scene::ReserveAttributes(i32x _iNumAttributes)
{
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoAttributes, m_iMaxAttributes, m_iNumAttributes,
                         std::max(_iNumAttributes, m_iMaxAttributes));
}

void Msh_Scene::ReserveAnimations(i32x _iNumAnimations)
{
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoAnimations, m_iMaxAnimations, m_iNumAnimations,
                         std::max(_iNumAnimations, m_iMaxAnimations));
}

void Msh_Scene::ReserveAnimationInstances(i32x _iNumInstances)
{
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoAnimationInstances, m_iMaxAnimationInstance,
                         m_iNumAnimationInstance, std::max(_iNumInstances, m_iMaxAnimationInstance));
}

// Case matters and the first match wins when names repeat. Unnamed animations are passed over
// instead of being handed to strcmp. A null name gives -1 where the assertion lets execution go
// on.
i32x Msh_Scene::FindAnimation(const char *_szName) const
{
    ZV_ASSERT(_szName != NULL, "null name");
    for (i32x i = 0; _szName && i < m_iNumAnimations; ++i)
        if (m_dpoAnimations[i]->GetName() && !strcmp(m_dpoAnimations[i]->GetName(), _szName))
            return i;
    return -1;
}

i32x Msh_Scene::FindMaterial(const char *_szName) const
{
    for (i32x i = 0; _szName && i < m_iNumMaterials; ++i)
        if (m_dpoMaterials[i]->GetName() && !strcmp(m_dpoMaterials[i]->GetName(), _szName))
            return i;
    return -1;
}

i32x Msh_Scene::FindTexture(const char *_szName) const
{
    for (i32x i = 0; _szName && i < m_iNumTextures; ++i)
        if (m_dpoTextures[i]->GetName() && !strcmp(m_dpoTextures[i]->GetName(), _szName))
            return i;
    return -1;
}

// The assertion covers the upper bound only, here and in the getters down to GetSet. A negative
// index quietly gives null, so the -1 of a failed find or add can be passed straight in, while an
// index past the end is reported as well as answered with null.
Msh_CAnimationInstance *Msh_Scene::GetAnimationInstance(i32x _iAnimationIndex) const
{
    ZV_ASSERT(_iAnimationIndex < m_iNumAnimationInstance, "no such Animation reference");
    return _iAnimationIndex >= 0 && _iAnimationIndex < m_iNumAnimationInstance ? m_dpoAnimationInstances[_iAnimationIndex] : nullptr;
}

Msh_CAnimation *Msh_Scene::GetAnimation(i32x _iAnimationIndex) const
{
    ZV_ASSERT(_iAnimationIndex < m_iNumAnimations, "no such Animation");
    return _iAnimationIndex >= 0 && _iAnimationIndex < m_iNumAnimations ? m_dpoAnimations[_iAnimationIndex] : nullptr;
}

Msh_Mesh *Msh_Scene::GetMesh(i32x _iMeshIndex) const
{
    ZV_ASSERT(_iMeshIndex < m_iNumMeshes, "no such mesh");
    return _iMeshIndex >= 0 && _iMeshIndex < m_iNumMeshes ? m_dpoMeshes[_iMeshIndex] : nullptr;
}

Msh_Material *Msh_Scene::GetMaterial(i32x _iMaterialIndex) const
{
    ZV_ASSERT(_iMaterialIndex < m_iNumMaterials, "no such material");
    return _iMaterialIndex >= 0 && _iMaterialIndex < m_iNumMaterials ? m_dpoMaterials[_iMaterialIndex] : nullptr;
}

Msh_CLight *Msh_Scene::GetLight(i32x _iLightIndex) const
{
    ZV_ASSERT(_iLightIndex < m_iNumLights, fn_szFormat("light index %d too large (num lights:%d)", _iLightIndex, m_iNumLights));
    return _iLightIndex >= 0 && _iLightIndex < m_iNumLights ? m_dpoLights[_iLightIndex] : nullptr;
}

Msh_Texture *Msh_Scene::GetTexture(i32x _iTextureIndex) const
{
    ZV_ASSERT(_iTextureIndex < m_iNumTextures,
              fn_szFormat("no such texture _iTextureIndex:%d m_iNumTextures:%d", _iTextureIndex, m_iNumTextures));
    return _iTextureIndex >= 0 && _iTextureIndex < m_iNumTextures ? m_dpoTextures[_iTextureIndex] : nullptr;
}

Msh_CAttribute *Msh_Scene::GetAttribute(i32x _iIndex) const
{
    ZV_ASSERT(_iIndex < m_iNumAttributes, "");
    return _iIndex >= 0 && _iIndex < m_iNumAttributes ? m_dpoAttributes[_iIndex] : nullptr;
}

Msh_CActorSector *Msh_Scene::GetActorSector(i32x _iIndex) const
{
    ZV_ASSERT(_iIndex < m_iNumActorSectors, fn_szFormat("incorrect actor sector index %d/%d", _iIndex, m_iNumActorSectors));
    return _iIndex >= 0 && _iIndex < m_iNumActorSectors ? m_dpoActorSectors[_iIndex] : nullptr;
}

Msh_CInstanceGroup *Msh_Scene::GetInstanceGroup(i32x _iInstanceGroupIndex) const
{
    ZV_ASSERT(_iInstanceGroupIndex < m_iNumInstanceGroups, "no such InstanceGroup");
    return _iInstanceGroupIndex >= 0 && _iInstanceGroupIndex < m_iNumInstanceGroups ? m_dpoInstanceGroups[_iInstanceGroupIndex] : nullptr;
}

Msh_CCurve *Msh_Scene::GetCurve(i32x _iCurveIndex) const
{
    ZV_ASSERT(_iCurveIndex < m_iNumCurves, "");
    return _iCurveIndex >= 0 && _iCurveIndex < m_iNumCurves ? m_dpoCurves[_iCurveIndex] : nullptr;
}

Msh_CSet *Msh_Scene::GetSet(i32x _iSetIndex) const
{
    ZV_ASSERT(_iSetIndex < m_iNumSets, "");
    return _iSetIndex >= 0 && _iSetIndex < m_iNumSets ? m_dpoSets[_iSetIndex] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Whole-scene operations

i32x Msh_Scene::GetMaxElementBytes() const
{
    // Asks the animations alone; meshes still waiting in the mesh table do not count. The result
    // is 0 for a scene without animations.
    i32x iMax = 0;
    for (i32x i = 0; i < m_iNumAnimations; ++i)
        iMax = std::max(iMax, m_dpoAnimations[i]->GetMaxElementBytes());
    return iMax;
}

void Msh_Scene::ReleaseGeometry(bool _bKeepAll, bool _bDropFaces)
{
    // Reaches geometry held by animations. The scene's own mesh table is left alone.
    for (i32x i = 0; i < m_iNumAnimations; ++i)
        m_dpoAnimations[i]->ReleaseGeometry(_bKeepAll, _bDropFaces);
}

// Turns each mesh into an animation of one LOD with a single one-frame module, placed by an
// identity matrix, and empties the mesh table. Afterwards an instance is added for every animation
// in the scene, including those that were there before. Meshes are used up even when a step of
// their conversion fails.
void Msh_Scene::ConvertMeshesToAnimations()
{
    if (m_iNumMeshes == 0)
        return;
    ReserveAnimations(m_iNumAnimations + m_iNumMeshes);
    // Must be computed before the loop raises m_iNumAnimations. With 2 instances, 2 animations and
    // 3 meshes it reserves 7: the 2 present ones, plus one for each of the 5 animations there will
    // be.
    ReserveAnimationInstances(m_iNumAnimationInstance + m_iNumAnimations + m_iNumMeshes);
    CMatrix oIdentity;
    Msh_fn_vSetIdentity(oIdentity);
    for (i32x i = 0; i < m_iNumMeshes; ++i)
    {
        Msh_Mesh *poMesh = m_dpoMeshes[i];
        i32x iAnimation = AddAnimation(poMesh->GetName());
        if (iAnimation >= 0)
        {
            Msh_CAnimation *poAnimation = m_dpoAnimations[iAnimation];
            i32x iLod = poAnimation->AddLod(0);
            if (iLod >= 0)
            {
                Msh_CAnimationLod *poLod = poAnimation->GetLod(iLod);
                poLod->SetBoundingBox(poMesh->m_a3_fBoxMin[0], poMesh->m_a3_fBoxMin[1], poMesh->m_a3_fBoxMin[2],
                                      poMesh->m_a3_fBoxMax[0], poMesh->m_a3_fBoxMax[1], poMesh->m_a3_fBoxMax[2]);
                // A still mesh is one frame, and the LOD box set above is simply the box of that
                // mesh.
                poLod->SetNumFrames(1);
                i32x iModule = poLod->AddModule(poMesh->GetName());
                if (iModule >= 0)
                {
                    Msh_CModule *poModule = poLod->GetModule(iModule);
                    poModule->SetFrameType(Msh_EFrameType_MESH);
                    poModule->AddFrame(poMesh, &oIdentity);
                    // Follows AddFrame, since it works on the frames already added, and has to
                    // come before the mesh is deleted below.
                    poModule->InitMeshFrames();
                }
            }
        }
        // Happens whether or not the animation could be built, so the module may not depend on
        // this pointer any longer. The slot is cleared because m_iNumMeshes still counts it until
        // the loop is over.
        Msh_fn_vDelete(m_poMemoryBlock, poMesh);
        m_dpoMeshes[i] = nullptr;
    }
    for (i32x i = 0; i < m_iNumAnimations; ++i)
    {
        i32x iInstance = AddAnimationInstance();
        if (iInstance < 0)
            break;
        m_dpoAnimationInstances[iInstance]->SetAnimationIndex(i);
        m_dpoAnimationInstances[iInstance]->SetMatrix(m_dpoAnimations[i]->GetTransform());
    }
    // The elements are gone already, so only the pointer array is freed; m_fn_vReleaseMeshes would
    // walk the cleared slots again.
    Msh_fn_vFree(m_poMemoryBlock, m_dpoMeshes);
    m_dpoMeshes = nullptr;
    m_iNumMeshes = 0;
}

// Makes all meshes the successive frames of one module in one new animation, in table order, so
// the order of meshes is the order of play. Without meshes nothing is added. In contrast to
// ConvertMeshesToAnimations, a single instance is created, for the new animation alone.
void Msh_Scene::ConvertMeshesToFlipBook(const char *_szAnimationName, const char *_szModuleName, f32x _fFrameTime)
{
    if (m_iNumMeshes == 0)
        return;
    i32x iAnimation = AddAnimation(_szAnimationName);
    if (iAnimation >= 0)
    {
        Msh_CAnimation *poAnimation = m_dpoAnimations[iAnimation];
        // One frame time per mesh: 10 meshes at 0.1 last 1.0.
        poAnimation->SetDuration((f32x)m_iNumMeshes * _fFrameTime);
        i32x iLod = poAnimation->AddLod(0);
        Msh_CAnimationLod *poLod = poAnimation->GetLod(iLod);
        if (poLod)
        {
            poLod->SetFrameRate(_fFrameTime);
            i32x iModule = poLod->AddModule(_szModuleName);
            Msh_CModule *poModule = iModule >= 0 ? poLod->GetModule(iModule) : nullptr;
            if (poModule)
            {
                poModule->SetFrameType(Msh_EFrameType_MESH);
                CMatrix oIdentity;
                Msh_fn_vSetIdentity(oIdentity);
                for (i32x i = 0; i < m_iNumMeshes; ++i)
                {
                    const Msh_Mesh *poMesh = m_dpoMeshes[i];
                    // A mesh that the module did not take is left out of the bounding box too, so
                    // the box covers exactly the frames that can be shown.
                    if (!poModule->AddFrame(m_dpoMeshes[i], &oIdentity))
                        continue;
                    // Tests the module's frame count instead of the loop index, because mesh 0 may
                    // have been refused. The first frame accepted sets the box and later ones
                    // widen it: a lower x of 2 followed by one of -1 ends as -1. Starting from the
                    // box's earlier contents could make it too large.
                    bool bFirst = poModule->GetNumFrames() == 1;
                    // The six values are the lower corner in 0 to 2 and the upper corner in 3 to
                    // 5.
                    f32x *pf = poLod->m_oBoundingBox.m_a6_fValue;
                    for (i32x k = 0; k < 3; ++k)
                    {
                        pf[k] = bFirst ? poMesh->m_a3_fBoxMin[k] : std::min(pf[k], poMesh->m_a3_fBoxMin[k]);
                        pf[3 + k] = bFirst ? poMesh->m_a3_fBoxMax[k] : std::max(pf[3 + k], poMesh->m_a3_fBoxMax[k]);
                    }
                }
                // Uses the number of frames the module accepted, which may be below the number of
                // meshes.
                poLod->SetNumFrames(poModule->GetNumFrames());
                poModule->InitMeshFrames();
            }
        }
        // Drawn like every other animation: through an instance of its own.
        i32x iInstance = AddAnimationInstance();
        if (iInstance >= 0)
        {
            m_dpoAnimationInstances[iInstance]->SetAnimationIndex(iAnimation);
            m_dpoAnimationInstances[iInstance]->SetMatrix(poAnimation->GetTransform());
        }
    }
    // Comes last because the frames were built from these meshes. It also runs when no animation
    // could be added, so the mesh table is empty on return either way.
    m_fn_vReleaseMeshes();
}

// ---------------------------------------------------------------------------------------
// Loading

void Msh_Scene::m_fn_vSetDirectory(const char *_szFileName, const char *_szFolder)
{
    // Builds the prefix for files named relative to this scene. In mode 2 the folder is ignored
    // and the name, without its drive, is placed below the root directory. In other modes the
    // folder comes first, followed by the directory part of the name: folder "data" and name
    // "x/a.msh" give "data/" and then the directory of "x/a.msh".
    std::string oDirectory;
    if (m_iDirectoryMode == 2)
    {
        oDirectory = fn_szGetRootDirectory();
        oDirectory += "/";
        oDirectory += fn_szExtractDirectory(fn_szSkipDrive(_szFileName));
    }
    else
    {
        if (_szFolder && _szFolder[0])
        {
            oDirectory = _szFolder;
            // The file was opened with a separator between folder and name: names relative
            // to the scene must find their files the same way.
            if (!s_fn_bEndsWithSeparator(_szFolder))
                oDirectory += "/";
        }
        oDirectory += fn_szExtractDirectory(_szFileName);
    }
    // The member is a fixed array: a longer directory is cut to fit and still ends in a zero.
    snprintf(m_a_cDirectory, sizeof(m_a_cDirectory), "%s", oDirectory.c_str());
}

i32x Msh_Scene::m_fn_iLoad(const char *_szFileName, const char *_szFolder)
{
    // Either route ends in m_fn_iLoadWith, which does the real work; the routes differ in whether
    // it gets bytes or a null pointer that makes the chunk reader open the file by name.
    Chk_CLoad oLoad(m_poMemoryBlock);
    // The file is read in one piece and its chunks are walked in memory: the chunk reader
    // over a file asks the system for its position at every step. A file that cannot be
    // read so goes through the chunk reader, which gives its own error code.
    C_File oFile(m_poMemoryBlock);
    if (_szFileName && oFile.m_fn_iOpen(_szFileName, C_File_eMode_READ_BINARY, C_File_eLocation_AS_GIVEN, _szFolder) == C_File_eError_OK)
    {
        i32x iSize = oFile.m_fn_iGetSize();
        // The non-throwing allocation turns a shortage of memory into a null buffer, so the load
        // falls back to the chunk reader instead of ending in an exception.
        std::unique_ptr<ui8x[]> dui8Bytes(iSize > 0 ? new (std::nothrow) ui8x[(size_t)iSize] : nullptr);
        // An empty file counts as read. A negative size leaves the buffer null and fails here, as
        // does a read that returns fewer bytes than the size.
        bool bRead = iSize == 0 || (dui8Bytes && oFile.m_fn_iRead(dui8Bytes.get(), 1, iSize) == iSize);
        oFile.m_fn_iClose();
        static const ui8x s_ui8Empty = 0;
        // The buffer must outlive the parse: it is released when this function returns, by which
        // time m_fn_iLoadWith has closed the reader over it. An empty file passes the address of a
        // static byte, since a null pointer would mean opening by name.
        if (bRead)
            return m_fn_iLoadWith(oLoad, _szFileName, _szFolder, iSize > 0 ? dui8Bytes.get() : &s_ui8Empty, (ui32x)iSize);
    }
    return m_fn_iLoadWith(oLoad, _szFileName, _szFolder, nullptr, 0);
}

i32x Msh_Scene::m_fn_iLoadFromMemory(const char *_szFileName, const void *_pData, ui32x _uiSize)
{
    Chk_CLoad oLoad(m_poMemoryBlock);
    static const ui8x s_ui8Empty = 0;
    // Null data is turned into an empty block of size 0, so a missing buffer never makes the chunk
    // reader look for a file of that name. The name still serves for messages, the scene's
    // directory and the load chain.
    return m_fn_iLoadWith(oLoad, _szFileName, nullptr, _pData ? _pData : &s_ui8Empty, _pData ? _uiSize : 0);
}

i32x Msh_Scene::m_fn_iLoadWith(Chk_CLoad &_roLoad, const char *_szFileName, const char *_szFolder, const void *_pData,
                               ui32x _uiSize)
{
    // The name is printed, stored and searched from here on, so null is replaced before the first
    // use. The function returns 0 on success, the reader's own code when opening fails, and
    // MSH_C_iLoadErrorDamaged when the contents are inconsistent.
    if (!_szFileName)
        _szFileName = "";
    Log::m_fn_poSetLocation(__LINE__, __FILE__);
    Log::m_fn_poPrint("[msh] %s : Reading scene data...\n", _szFileName);
    Msh_fn_vReplaceText(m_poMemoryBlock, m_szFileName, _szFileName);

    // When opening fails, the tables are still as they were before the call, but the stored file
    // name is already the new one.
    i32x iResult = _roLoad.vOpenFile(_szFileName, _szFolder, _pData, _uiSize);
    if (iResult != 0)
    {
        Log::m_fn_poSetLocation(__LINE__, __FILE__);
        Log::m_fn_poPrint("[msh] %s : Reading scene data... FAILED!\n", _szFileName);
        return iResult;
    }
    // Has to precede the reading, because textures are given this directory while their chunks are
    // read.
    m_fn_vSetDirectory(_szFileName, _szFolder);
    // Stays in force until the function returns, and so through the post-load steps too. That is
    // where instance groups are resolved, and a group that leads back to this file can then be
    // recognised by s_fn_bIsBeingLoaded.
    SLoadChainEntry oChainEntry(s_fn_oLoadKey(_szFileName, _szFolder));
    Msh_CReader oReader(_roLoad);
    m_fn_vReadFile(oReader);
    const char *szWhy = nullptr;
    // Indices are checked only after an undamaged read; after a damaged one, tables may be half
    // filled. The reason is filled in by the check and handed on to the reader, so both kinds of
    // damage are reported in the same way.
    bool bOk = !oReader.m_fn_bFailed() && m_fn_bCheckIndices(szWhy);
    if (!oReader.m_fn_bFailed() && !bOk)
        oReader.m_fn_vDamage(szWhy);
    _roLoad.vCloseFile();
    if (!bOk)
    {
        // Nothing of a damaged file is kept: half a scene would only mislead its users.
        m_fn_vReleaseContent();
        Log::m_fn_poSetLocation(__LINE__, __FILE__);
        Log::m_fn_poPrint("[msh] %s : Reading scene data... FAILED!\n", _szFileName);
        return MSH_C_iLoadErrorDamaged;
    }
    // Relies on the index check: the steps in here follow texture, material, light and face
    // indices without testing them again.
    m_fn_vPostLoad();
    Log::m_fn_poSetLocation(__LINE__, __FILE__);
    Log::m_fn_poPrint("[msh] %s : Reading scene data... OK\n", _szFileName);
    return 0;
}

void Msh_Scene::m_fn_vReadFile(Msh_CReader &_roReader)
{
    // The file is one outer chunk that contains the others. Without it there is nothing to walk,
    // and the read is marked as damaged instead of passing as an empty scene.
    if (_roReader.m_fn_roGetLoad().bNoMoreChunk())
    {
        _roReader.m_fn_vDamage("no outer chunk");
        return;
    }
    _roReader.m_fn_vOpenChunk(0);
    while (_roReader.m_fn_bMoreChunks())
    {
        // Opened with 0 because the id is not known in advance; it is asked for afterwards to
        // choose the reader.
        _roReader.m_fn_vOpenChunk(0);
        switch (_roReader.m_fn_uiGetId())
        {
        case 1: m_fn_vReadMeshes(_roReader); break;
        case 2: m_fn_vReadTextures(_roReader); break;
        case 3: m_fn_vReadMaterials(_roReader); break;
        case 4:
            if (m_poSpline)
                m_poSpline->Read(_roReader);
            break;
        case 5: m_fn_vReadActorTypes(_roReader); break;
        case 6: m_fn_vReadActorSectors(_roReader); break;
        case 9: m_fn_vReadInstanceGroups(_roReader); break;
        case 10: m_fn_vReadSets(_roReader); break;
        case 11: m_fn_vReadCurves(_roReader); break;
        case 240: m_fn_vReadSplineZone(_roReader); break;
        case 7: m_fn_vReadLights(_roReader); break;
        case 8: m_fn_vReadAnimations(_roReader); break;
        case 12: m_fn_vReadAttributes(_roReader); break;
        // An unlisted id is opened and closed unread, so it does not stop the load.
        default: break;
        }
        // Pairs with the open at the top of the loop for every case, including those whose reader
        // returned early. The readers must therefore leave this chunk open and close just what
        // they opened themselves.
        _roReader.m_fn_vCloseChunk(0);
    }
    _roReader.m_fn_vCloseChunk(0);
}

void Msh_Scene::m_fn_vReadMeshes(Msh_CReader &_roReader)
{
    // The count is bounded by the smallest possible chunk: claiming 1000 meshes needs at least
    // 28000 bytes left in this chunk, so a false count cannot cause a huge allocation. When the
    // array does not open, the read is already damaged and there is nothing to close. The array
    // readers below follow the same pattern.
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    AllocMeshes(iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(16); ++i)
    {
        // AllocMeshes may have produced fewer meshes than the file holds. The chunk is still
        // opened and closed in that case, which keeps the walk in step with the file.
        if (i < m_iNumMeshes)
        {
            m_dpoMeshes[i]->SetName(_roReader.m_fn_szGetName());
            m_dpoMeshes[i]->Read(_roReader);
        }
        _roReader.m_fn_vCloseChunk(16);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadTextures(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // Sets the size of the whole table, and the loop fills it from slot 0 instead of appending. An
    // empty array leaves existing textures alone.
    if (iCount > 0)
        SetNumTextures(iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(0); ++i)
    {
        ui32x uiId = _roReader.m_fn_uiGetId();
        // Both ids are read in the same way, but only 65 takes its name from the chunk. A chunk
        // with another id leaves its slot as created, so later textures keep the positions that
        // material stages refer to.
        if (i < m_iNumTextures && (uiId == 65 || uiId == 64))
        {
            if (uiId == 65)
                m_dpoTextures[i]->SetName(_roReader.m_fn_szGetName());
            m_dpoTextures[i]->Read(_roReader, m_a_cDirectory);
        }
        _roReader.m_fn_vCloseChunk(0);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadMaterials(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // Slot i is the i-th material of the file, the number by which mesh elements refer to it;
    // skipping or packing entries would shift those references.
    if (iCount > 0)
        SetNumMaterials(iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(48); ++i)
    {
        if (i < m_iNumMaterials)
        {
            m_dpoMaterials[i]->SetName(_roReader.m_fn_szGetName());
            m_dpoMaterials[i]->Read(_roReader);
        }
        _roReader.m_fn_vCloseChunk(48);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadLights(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // Lights are appended to those already present, hence the sum. The reservation lets the table
    // grow once instead of during the loop.
    ReserveLights(m_iNumLights + iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(160); ++i)
    {
        i32x iLight = AddLight(_roReader.m_fn_szGetName());
        if (iLight >= 0)
            m_dpoLights[iLight]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(160);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadAnimations(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    ReserveAnimations(m_iNumAnimations + iCount);
    // Mode 2 counts animations as they are read; mode 1 is started in the post-load step with the
    // number of instance sectors. Damage ends the loop early, so fewer steps than announced can
    // follow.
    bool bProgress = m_poProgressListener && m_poProgressListener->m_iMode == 2;
    if (bProgress)
        m_poProgressListener->m_fn_vBegin(iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(176); ++i)
    {
        i32x iAnimation = AddAnimation(_roReader.m_fn_szGetName());
        if (iAnimation >= 0)
            m_dpoAnimations[iAnimation]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(176);
        if (bProgress)
            m_poProgressListener->m_fn_vStep();
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadAttributes(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    ReserveAttributes(m_iNumAttributes + iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(228); ++i)
    {
        i32x iAttribute = AddAttribute(_roReader.m_fn_szGetName());
        if (iAttribute >= 0)
            m_dpoAttributes[iAttribute]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(228);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadActorTypes(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // The sum could be below a capacity reserved earlier, so the larger value is passed to avoid
    // shrinking the table.
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoActorTypes, m_iMaxActorTypes, m_iNumActorTypes,
                         std::max(m_iMaxActorTypes, m_iNumActorTypes + iCount));
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(128); ++i)
    {
        // The chunk's name is the whole description of an actor type; nothing is read from its
        // body.
        AddActorType(_roReader.m_fn_szGetName());
        _roReader.m_fn_vCloseChunk(0);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadActorSectors(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    ReserveActorSectors(m_iNumActorSectors + iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(96); ++i)
    {
        i32x iSector = AddActorSector(_roReader.m_fn_szGetName());
        if (iSector >= 0)
            m_dpoActorSectors[iSector]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(0);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadInstanceGroups(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    ReserveInstanceGroups(m_iNumInstanceGroups + iCount);
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(16); ++i)
    {
        // The chunk's name is the file name of the group's source. Nothing is loaded from it at
        // this point; resolving waits until the whole scene has been read and checked.
        i32x iGroup = AddInstanceGroup(_roReader.m_fn_szGetName());
        if (iGroup >= 0)
            m_dpoInstanceGroups[iGroup]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(16);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadSets(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    // Sets are appended, and the larger of old capacity and new total is asked for, as with curves
    // and actor types.
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoSets, m_iMaxSets, m_iNumSets, std::max(m_iMaxSets, m_iNumSets + iCount));
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(48); ++i)
    {
        i32x iSet = AddSet(_roReader.m_fn_szGetName());
        if (iSet >= 0)
            m_dpoSets[iSet]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(48);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadCurves(Msh_CReader &_roReader)
{
    i32x iCount = 0;
    if (!_roReader.m_fn_bOpenArray(iCount, Msh_CReader::s_uiMinChunkBytes))
        return;
    Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoCurves, m_iMaxCurves, m_iNumCurves, std::max(m_iMaxCurves, m_iNumCurves + iCount));
    for (i32x i = 0; i < iCount && _roReader.m_fn_bOpenElement(64); ++i)
    {
        i32x iCurve = AddCurve(_roReader.m_fn_szGetName());
        if (iCurve >= 0)
            m_dpoCurves[iCurve]->Read(_roReader);
        _roReader.m_fn_vCloseChunk(0);
    }
    _roReader.m_fn_vCloseArray();
}

void Msh_Scene::m_fn_vReadSplineZone(Msh_CReader &_roReader)
{
    // The zone reads straight from the chunk opened by m_fn_vReadFile, with no array around it. If
    // it cannot be created, that chunk is merely closed by the caller.
    Msh_CSplineZone *poZone = CreateSplineZone();
    if (poZone)
        poZone->Read(_roReader);
}

// Top-level chunks come in any order, so indices are held against the tables only once
// the whole file is read.
bool Msh_Scene::m_fn_bCheckIndices(const char *&_rszWhy)
{
    // At least one entry is assumed, so index 0 passes in a scene without materials or textures,
    // while index 1 is damage there. With 3 textures, 0 to 2 pass. Lights get no such allowance
    // below: a mesh that names a light needs that light to exist.
    i32x iMaterials = std::max(m_iNumMaterials, 1), iTextures = std::max(m_iNumTextures, 1);
    for (i32x i = 0; i < m_iNumMaterials; ++i)
        for (i32x s = 0; s < MSH_NUM_MATERIAL_STAGES; ++s)
        {
            i32x iTexture = m_dpoMaterials[i]->m_aoStages[s].m_iTextureIndex;
            if (iTexture < 0 || iTexture >= iTextures)
            {
                _rszWhy = "stage texture index names no texture";
                return false;
            }
        }
    for (i32x i = 0; i < m_iNumMeshes; ++i)
    {
        const Msh_Mesh *poMesh = m_dpoMeshes[i];
        for (i32x l = 0; l < poMesh->m_iNumLights; ++l)
            if (poMesh->m_aiLightIndex[l] < 0 || poMesh->m_aiLightIndex[l] >= m_iNumLights)
            {
                _rszWhy = "mesh light index names no light";
                return false;
            }
        for (i32x e = 0; e < poMesh->m_iNumElements; ++e)
        {
            const Msh_Element *poElement = poMesh->m_dpoElements[e];
            if (poElement->m_iMaterialIndex < 0 || poElement->m_iMaterialIndex >= iMaterials)
            {
                _rszWhy = "element material index names no material";
                return false;
            }
            // Comes before the face test, which compares against the wedge count of this element.
            if (!poElement->HasWholeWedges())
            {
                _rszWhy = "element wedges read in another format";
                return false;
            }
            // Three indices per face, so 2 faces mean 6 entries. With 4 wedges, the values 0 to 3
            // are accepted.
            for (i32x f = 0; f < 3 * poElement->m_iNumFaces; ++f)
                if (poElement->m_doFaces[f] >= poElement->m_iNumWedges)
                {
                    _rszWhy = "face index beyond its element's wedges";
                    return false;
                }
        }
    }
    for (i32x a = 0; a < m_iNumAnimations; ++a)
    {
        Msh_CAnimation *poAnimation = m_dpoAnimations[a];
        for (i32x l = 0; l < poAnimation->m_iNumLods; ++l)
        {
            Msh_CAnimationLod *poLod = poAnimation->m_dpoLods[l];
            for (i32x m = 0; m < poLod->m_iNumModules; ++m)
                if (!poLod->m_dpoModules[m]->CheckIndices(_rszWhy))
                    return false;
        }
    }
    return true;
}

// Runs once the file is closed and its indices have been accepted. The order matters: prelighting
// finishes before the groups are resolved, the scene's own animations get their instances ahead of
// anything resolving may add, and the spline is completed last from the meshes.
void Msh_Scene::m_fn_vPostLoad()
{
    // Crowds are drawn with the blending that their exporter could not express.
    if (Msh_fn_bEndsWith(m_szFileName, s_szPeopleAnims))
        for (i32x i = 0; i < m_iNumMaterials; ++i)
            if (m_dpoMaterials[i]->GetBlendingMode() == 3)
                m_dpoMaterials[i]->SetBlendingMode(10);

    // Adds up the instances to expect: one per animation, one per matrix instance in the groups
    // and one per instance sector. For 5, 3 and 4 that makes 12. The sums are 64 bits wide because
    // counts from several groups could together exceed an i32x.
    i64x llSectors = 0, llTotal = m_iNumAnimations;
    for (i32x g = 0; g < m_iNumInstanceGroups; ++g)
    {
        const Msh_CInstanceGroup *poGroup = m_dpoInstanceGroups[g];
        llSectors += poGroup->GetNumInstanceSectors();
        for (i32x i = 0; i < poGroup->GetNumInstances(); ++i)
            llTotal += poGroup->m_dpoInstances[i]->GetType() == Msh_EInstanceType_MATRIX;
    }
    llTotal += llSectors;
    // This is a reservation only. A total at or above INT32_MAX / 8 is not reserved, which also
    // keeps the cast to i32x exact, and the table then grows as instances are added.
    if (m_iMaxAnimationInstance < llTotal && llTotal < INT32_MAX / 8)
        Msh_fn_bReserveTable(m_poMemoryBlock, (void **&)m_dpoAnimationInstances, m_iMaxAnimationInstance,
                             m_iNumAnimationInstance, (i32x)llTotal);
    if (m_poProgressListener && m_poProgressListener->m_iMode == 1)
        m_poProgressListener->m_fn_vBegin((i32x)llSectors);

    // A stand-by light for scenes that bring none. It lives on the stack and is not part of the
    // light table, so code that receives it through poPrelight must not keep the pointer after
    // this function returns.
    Msh_CLight oDefault(this);
    oDefault.SetType(3);
    oDefault.SetDirection(1.0f, -0.6f, 0.0f);
    // The dim setting halves the diffuse part from 1.0 to 0.5 and lifts the ambient part slightly
    // from 0.5 to 0.55, which flattens the contrast.
    if (m_bDimLight)
    {
        oDefault.SetDiffuse(0.5f, 0.5f, 0.5f);
        oDefault.SetAmbient(0.55f, 0.55f, 0.55f);
    }
    else
    {
        oDefault.SetDiffuse(1.0f, 1.0f, 1.0f);
        oDefault.SetAmbient(0.5f, 0.5f, 0.5f);
    }
    // Just the first light is used, even if the scene has several.
    const Msh_CLight *poPrelight = m_iNumLights > 0 ? m_dpoLights[0] : &oDefault;
    for (i32x i = 0; i < m_iNumAnimations; ++i)
    {
        Msh_CAnimation *poAnimation = m_dpoAnimations[i];
        if (!poAnimation->FindAttribute("ostr_prelight"))
            continue;
        // Lighting is computed while the normals are still there; they are stripped once their
        // effect has been worked out, and compression then deals with what remains.
        poAnimation->ComputeLighting(poPrelight);
        poAnimation->StripNormals();
        poAnimation->Compress(8, 8, 4);
    }
    // Gives each animation one instance placed by its own transform. In a scene that had no
    // instances before, instance i shows animation i.
    for (i32x i = 0; i < m_iNumAnimations; ++i)
    {
        i32x iInstance = AddAnimationInstance();
        if (iInstance < 0)
            break;
        m_dpoAnimationInstances[iInstance]->SetAnimationIndex(i);
        m_dpoAnimationInstances[iInstance]->SetMatrix(m_dpoAnimations[i]->GetTransform());
    }
    m_fn_vResolveInstanceGroups(poPrelight);

    // Fills in locators for a spline that has a length but came without any, taking the first
    // locator value of each mesh in mesh order. Locators that are already there are left
    // untouched. The meshes must still be in their table, so this cannot be moved behind a
    // conversion that uses them up.
    if (m_poSpline && m_poSpline->GetLength() > 0.0f && m_poSpline->GetNumLocators() == 0)
        for (i32x i = 0; i < m_iNumMeshes; ++i)
            m_poSpline->AppendLocator(m_dpoMeshes[i]->m_a3_uiLocator[0]);
}

void Msh_Scene::m_fn_vResolveInstanceGroups(const Msh_CLight *_poLight)
{
    if (m_iNumInstanceGroups == 0)
        return;
    // Crowds first.
    for (i32x g = 0; g < m_iNumInstanceGroups; ++g)
        if (m_dpoInstanceGroups[g]->HasFilename() && Msh_fn_bEndsWith(m_dpoInstanceGroups[g]->m_szFilename, s_szPeopleAnims))
        {
            // Swaps instead of shifting, so the group that was first takes the vacated place: A,
            // B, Crowd, C becomes Crowd, B, A, C. The search stops at the first match. The
            // HasFilename test comes first because a group may have no name to compare.
            std::swap(m_dpoInstanceGroups[0], m_dpoInstanceGroups[g]);
            break;
        }
    bool bSectors = false;
    // Decides about the log messages and nothing else; groups without sectors are resolved as
    // well.
    for (i32x g = 0; g < m_iNumInstanceGroups; ++g)
        bSectors = bSectors || m_dpoInstanceGroups[g]->GetNumInstanceSectors() > 0;
    if (bSectors)
    {
        Log::m_fn_poSetLocation(__LINE__, __FILE__);
        Log::m_fn_poPrint("[msh] resolve references\n");
    }
    // Relative source names are looked up from this scene's directory, and the light passed on is
    // the one used for prelighting here, so both must be settled before this call.
    for (i32x g = 0; g < m_iNumInstanceGroups; ++g)
        m_dpoInstanceGroups[g]->Resolve(m_a_cDirectory, _poLight);
    if (bSectors)
    {
        Log::m_fn_poSetLocation(__LINE__, __FILE__);
        Log::m_fn_poPrint("[msh] resolve references ok\n");
    }
}
