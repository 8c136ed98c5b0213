// The race world: its roots and their announcement to the game world, the riders' nodes, the
// picking, the wind sock, the batched buffers and the placement along the route.
#include "inraceclient/IRC2_World.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/collision/NiPick.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_Sprint.h"
#include "inraceclient/IRC2_Vehicule.h"
#include "inraceclient/RainController.h"
#include "stagebuilder/Spline.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cmath>
#include <cstdio>

// Set by the first world constructed and cleared when that same world is released. A second world
// leaves it alone in both cases.
IRC2_CWorld *IRC2_CWorld::s_poWorldInstance = nullptr;
// While this is null, no rain is created and picking by viewport finds nobody.
IRC2_CWorld::GetCameraFunction IRC2_CWorld::s_pfnGetCamera = nullptr;
// These sizes turn pixels into fractions of the screen. With a value of zero or less, picking by
// screen position answers -1 and the rectangle test answers false.
i32x IRC2_CWorld::s_iScreenWidth = 1024;
i32x IRC2_CWorld::s_iScreenHeight = 768;

namespace
{
// The route the placement functions use while a world is initialised.
CSpline *g_poWorldSpline = nullptr;
// The heading and slope of the previous transform, for markers placed right after their rider.
NiMatrix3 g_oLastHeading(1, 0, 0, 0, 1, 0, 0, 0, 1);
NiMatrix3 g_oLastSlope(1, 0, 0, 0, 1, 0, 0, 0, 1);

enum : i32x
{
    // Bounds both the child slots given to riders and the slots searched after a pick, so valid
    // race indices run from 0 to 199.
    MAX_PICKED_CYCLISTS = 200,
    SHADER_SLOT_BUMP = 0,
    SHADER_SLOT_SHADER_1 = 1
};

// The stream holds what it loaded until it goes: the scene is taken over first.
NiAVObjectPtr fn_poLoadSceneFile(const char *_szFile)
{
    NiStream oStream;
    if (!oStream.Load(_szFile) || oStream.GetRootObjectCount() == 0)
        return nullptr;
    // Only the first root is used. If it is not a scene object the cast gives null, which callers
    // treat like a failed load.
    return NiAVObjectPtr(NiDynamicCast<NiAVObject>(oStream.GetRootObjectAt(0)));
}

// The new node is returned as a bare pointer with no reference held for it. The caller must store
// it in a smart pointer or attach it to a parent.
NiNode *fn_poNewNode(const char *_szName)
{
    NiNode *poNode = new NiNode;
    poNode->SetName(_szName);
    return poNode;
}

void fn_vRegisterCullable(i32x _iIndex, NiAVObject *_poNode, i32x _iKey)
{
    RegFire4(RegisterCullableNode, _iIndex, static_cast<void *>(_poNode), 1, _iKey);
}

// Shows the object and all its descendants, with no condition that stops the descent.
void fn_vResetForRace(NiAVObject *_poObject)
{
    if (!_poObject)
        return;
    _poObject->SetAppCulled(false);
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = 0; ui < poNode->GetSlotCount(); ++ui)
            fn_vResetForRace(poNode->GetAt(ui));
}
} // namespace

// Loads go through this pointer so that another loader can take the place of the plain file
// stream. The callers here handle a null loader as a load that failed.
IRC2_CWorld::LoadSceneFunction IRC2_CWorld::s_pfnLoadScene = fn_poLoadSceneFile;

IRC2_CWorld::IRC2_CWorld(i32x _iWorldMode) : m_iWorldMode(_iWorldMode)
{
    Log::m_fn_poPrint("[client] world constructor...\n");
    ZV_ASSERT(s_poWorldInstance == NULL, "IRC2_CWorld already instancied");
    // A second world is reported and never takes the first one's place.
    if (s_poWorldInstance)
        Log::m_fn_poPrint("[client] IRC2_CWorld already instancied: the new world is not the instance\n");
    else
        s_poWorldInstance = this;
    m_mapTexturing.clear();
    m_mapTextureCache.clear();
    IRC2_fn_vInitJerseyLayers(m_a22_oJerseyLayers);
    // These two textures are shared: the texturing property of each rider refers to them as its
    // bump and first shader map.
    m_spRefNormal = NiSourceTexture::Create("zv_textures/cycliste/cycliste_ref_n.tga");
    m_spRefSpecular = NiSourceTexture::Create("zv_textures/cycliste/cycliste_ref_s.tga");
    Log::m_fn_poPrint("[client] world constructor ok\n");
}

// The release may have been called by hand before. Running it again would trip its assertion,
// because the instance pointer is already cleared.
IRC2_CWorld::~IRC2_CWorld()
{
    if (!m_bReleased)
        m_fn_vRelease();
}

// Builds the scene under one root. Wheel, glasses and shadow buffers must exist before this call
// to be attached. The spline is kept as a bare global pointer for the placement functions, so it
// must stay alive until m_fn_vRelease.
void IRC2_CWorld::m_fn_vInit(CSpline *_poSpline, CSplineInfo *_poZones, i32x _bTimeTrial, i32x _iCountry, i32x _iWeather, i32x _iStageKey,
                            NiNode *_poGameRoot)
{
    // 1-2.
    g_poWorldSpline = _poSpline;
    m_poGameRoot = _poGameRoot;
    m_spWorldRoot = fn_poNewNode("worldroot");
    // The whole world stays hidden during the setup, and nothing in this method shows it again.
    m_spWorldRoot->SetAppCulled(true);
    // 3.
    m_spWheelRoot = fn_poNewNode("wheelroot");
    m_spGlassesRoot = fn_poNewNode("glassesroot");
    m_spCyclistRoot = fn_poNewNode("cyclistroot");
    m_spSelectionRoot = fn_poNewNode("selectionroot");
    m_spVehiclesRoot = fn_poNewNode("vehiclesroot");
    for (NiNode *poRoot : {m_spWheelRoot.GetRaw(), m_spGlassesRoot.GetRaw(), m_spCyclistRoot.GetRaw(), m_spSelectionRoot.GetRaw(),
                           m_spVehiclesRoot.GetRaw()})
        m_spWorldRoot->AttachChild(poRoot);
    fn_vRegisterCullable(4, m_spWheelRoot, 76);
    fn_vRegisterCullable(5, m_spGlassesRoot, 76);
    fn_vRegisterCullable(3, m_spCyclistRoot, 72);
    fn_vRegisterCullable(7, m_spSelectionRoot, 74);
    fn_vRegisterCullable(8, m_spVehiclesRoot, 75);
    // 4.
    m_spRoadTagsRoot = fn_poNewNode("roadtagsroot");
    m_spRoadFlagsRoot = fn_poNewNode("roadflagsroot");
    m_spWorldRoot->AttachChild(m_spRoadTagsRoot);
    m_spWorldRoot->AttachChild(m_spRoadFlagsRoot);
    // 5.
    static const char *const s_a3_szMarkers[3] = {"./ZV_Meshes/Selection/Picked.nif", "./ZV_Meshes/Selection/NotSelected.nif",
                                                  "./ZV_Meshes/Selection/Selected.nif"};
    for (i32x i = 0; i < 3; ++i)
    {
        // The node is created and attached before its file is loaded. After a failed load the slot
        // still holds an empty node, so the three marker indices keep their meaning.
        m_a3_spMarkers[i] = new NiNode;
        m_spSelectionRoot->AttachChild(m_a3_spMarkers[i]);
        NiAVObjectPtr spScene = s_pfnLoadScene ? s_pfnLoadScene(s_a3_szMarkers[i]) : nullptr;
        const bool bLoadingOk = spScene != nullptr;
        ZV_ASSERT(bLoadingOk, fn_szFormat("could not load '%s'", s_a3_szMarkers[i]));
        if (!bLoadingOk)
        {
            Log::m_fn_poPrint("could not load '%s'\n", s_a3_szMarkers[i]);
            continue;
        }
        m_a3_spMarkers[i]->AttachChild(spScene);
        spScene->RefreshProperties();
        spScene->RefreshEffects();
    }
    // 6.
    for (auto &roEntry : m_mapWheelBuffers)
        m_spWheelRoot->AttachChild(roEntry.second->m_fn_poGetShape());
    // Buffers present at this moment are hung into the scene here; the functions that create them
    // do not attach their shapes.
    for (auto &roEntry : m_mapGlassesBuffers)
        m_spGlassesRoot->AttachChild(roEntry.second->m_fn_poGetShape());
    if (m_poShadowBuffer && m_poShadowBuffer->m_fn_poGetShape())
    {
        m_spWorldRoot->AttachChild(m_poShadowBuffer->m_fn_poGetShape());
        fn_vRegisterCullable(10, m_poShadowBuffer->m_fn_poGetShape(), 76);
    }
    // 7.
    DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
    // The database is tested apart because a missing one would read as 0, which differs from 1 and
    // would let the tags be built. A stage key that names no row also reads as 0 and does allow
    // them.
    if (fn_iGetStageBuilderGenerate(8) && !_bTimeTrial && poDatabase && IRC2_fn_iGetClientInt(poDatabase, _iStageKey, 0x9506) != 1)
        m_fn_vBuildRoadTags(_poZones, _iStageKey);
    // 8.
    m_poPickTriangles = std::make_unique<NiPick>();
    m_poPickBounds = std::make_unique<NiPick>();
    for (NiPick *poPick : {m_poPickTriangles.get(), m_poPickBounds.get()})
    {
        // Both pickers collect every hit in sorted order, so the first record is the nearest.
        // Hidden objects are skipped and the search starts at the riders' root, so vehicles and
        // markers cannot be picked.
        poPick->m_eHitMode = NiPick::ALL_HITS;
        poPick->m_eOrder = NiPick::SORTED;
        poPick->m_bSkipAppCulled = true;
        poPick->m_eSpace = NiPick::WORLD_SPACE;
        poPick->m_spSceneRoot = m_spCyclistRoot.GetRaw();
    }
    // The pickers differ only in precision: exact triangles are tried first, and bounds serve as
    // the fallback in m_fn_iPickRay.
    m_poPickTriangles->m_eTestLevel = NiPick::TRIANGLES;
    m_poPickBounds->m_eTestLevel = NiPick::BOUNDS;
    // 9.
    m_fn_vCreateRain(_iWeather);
    // 10.
    if (RegFire1(ReadOption, 16) == 0.0f || m_iWorldMode == 2 || m_iWorldMode == 3)
    {
        // This must come before the vehicles are created. Their init checks the culled flag of
        // this root and returns before loading a model.
        m_spVehiclesRoot->SetAppCulled(true);
        Log::m_fn_poPrint("Vehicles not loaded in level : option = off\n");
    }
    else
        Log::m_fn_poPrint("Vehicles loaded in level : option = on\n");
    m_fn_vCreateVehicles(_iCountry, _iWeather);
    // 11.
    NiAVObjectPtr spWind = s_pfnLoadScene ? s_pfnLoadScene("./ZV_Meshes/Selection/wind.nif") : nullptr;
    // The node exists even when its model cannot be loaded, so m_fn_vPlaceWindSock can move it in
    // either case.
    m_spWindSock = new NiNode;
    m_spWorldRoot->AttachChild(m_spWindSock);
    if (spWind)
    {
        fn_vResetForRace(spWind);
        spWind->SetName("manche");
        spWind->Update(0.0f);
        spWind->SetAppCulled(false);
        m_spWindSock->AttachChild(spWind);
    }
    else
        Log::m_fn_poPrint("could not load '%s'\n", "./ZV_Meshes/Selection/wind.nif");
    // 12. The sun lights the riders too.
    NiDynamicEffect *poSun = _poGameRoot ? NiDynamicCast<NiDynamicEffect>(_poGameRoot->FindByName("Sun")) : nullptr;
    // The lookup avoids listing the riders' root twice with the same light.
    if (poSun && poSun->GetEffectType() == NiDynamicEffect::DIR_LIGHT && !poSun->GetAffectedNodeList().FindPos(m_spCyclistRoot))
        poSun->AddAffectedNode(m_spCyclistRoot);
    (void)_bTimeTrial;
    // Brings the world transforms and bounds of everything attached above up to date in one pass.
    m_spWorldRoot->Update(0.0f);
}

void IRC2_CWorld::m_fn_vRelease()
{
    // Set first, so that the destructor does not run the release a second time.
    m_bReleased = true;
    // From here on the placement functions answer their neutral values: the origin, a +y
    // direction, and zero for width and slope.
    g_poWorldSpline = nullptr;
    // Vehicles go while their root still exists, because each destructor detaches its model from
    // its parent.
    m_vecVehicles.clear();
    m_poShadowBuffer.reset();
    ZV_ASSERT(s_poWorldInstance != NULL, "IRC2_CWorld not instancied");
    // Only the instance clears the instance.
    if (s_poWorldInstance == this)
        s_poWorldInstance = nullptr;
    m_mapTexturing.clear();
    m_fn_vClearTextureCache();
    m_poPickTriangles.reset();
    m_poPickBounds.reset();
    m_spRefNormal = m_spRefSpecular = nullptr;
    m_spAlphaProperty = nullptr;
    m_spWindSock = nullptr;
    for (NiNodePtr &rspMarker : m_a3_spMarkers)
        rspMarker = nullptr;
    m_spWorldRoot = m_spCyclistRoot = m_spSelectionRoot = m_spRoadTagsRoot = m_spRoadFlagsRoot = nullptr;
    m_spWheelRoot = m_spGlassesRoot = m_spVehiclesRoot = nullptr;
    // The controller gets its own release call while the smart pointer still holds it; clearing
    // the pointer first would leave nothing to call.
    if (RainController *poRain = m_fn_poGetRainController())
        poRain->m_fn_vRelease();
    m_spRainController = nullptr;
    m_poGameRoot = nullptr;
    m_oAnimationManager.m_fn_vRelease();
    m_mapWheelBuffers.clear();
    m_mapGlassesBuffers.clear();
}

// ---------------------------------------------------------------- rain and vehicles

void IRC2_CWorld::m_fn_vCreateRain(i32x _iWeather)
{
    // Only weather 3 and 4 bring rain. For other weather, or without a camera, the controller
    // stays null and m_fn_vRelease passes over it.
    if (_iWeather != 3 && _iWeather != 4)
        return;
    NiCamera *poCamera = s_pfnGetCamera ? s_pfnGetCamera(0) : nullptr;
    if (!poCamera)
        return;
    RainControllerPtr spRain = new RainController;
    spRain->m_fn_vSetCamera(poCamera);
    if (NiTriShape *poShape = spRain->m_fn_poGetShape())
        m_spWorldRoot->AttachChild(poShape);
    m_spRainController = spRain.GetRaw();
}

void IRC2_CWorld::m_fn_vCreateVehicles(i32x _iCountry, i32x _iWeather)
{
    // Clearing first lets a repeated call replace the vehicles instead of adding seven more.
    m_vecVehicles.clear();
    for (i32x i = 0; i < 7; ++i)
    {
        m_vecVehicles.push_back(std::make_unique<IRC2_CVehicule>(this));
        // Kind 0 has no case of its own in s_fn_szGetModelFile, so all seven become police
        // motorbikes chosen by country and weather. The objects exist even when vehicles are
        // switched off, so a valid index gives an object whose model may be null.
        m_vecVehicles.back()->m_fn_vInit(0, _iCountry, _iWeather);
    }
}

IRC2_CVehicule *IRC2_CWorld::m_fn_poGetVehicle(i32x _iIndex) const
{
    return _iIndex >= 0 && _iIndex < i32x(m_vecVehicles.size()) ? m_vecVehicles[size_t(_iIndex)].get() : nullptr;
}

RainController *IRC2_CWorld::m_fn_poGetRainController() const
{
    // The cast is unchecked and relies on the member holding nothing but the controller stored by
    // m_fn_vCreateRain.
    return static_cast<RainController *>(m_spRainController.GetRaw());
}

// ---------------------------------------------------------------- riders

NiTexturingProperty *IRC2_CWorld::m_fn_spGetTexturingProperty(IRC2_CCyclist *_poCyclist)
{
    NiTexture *poJersey = _poCyclist ? _poCyclist->m_poJerseyTexture.GetRaw() : nullptr;
    if (!poJersey)
        return nullptr;
    // The reference points into the map, so the assignment below fills the cache. The property is
    // built once per rider, from the jersey texture present at the first request.
    NiTexturingPropertyPtr &rspProperty = m_mapTexturing[_poCyclist];
    if (!rspProperty)
    {
        rspProperty = new NiTexturingProperty;
        rspProperty->SetBaseMap(new NiTexturingProperty::Map(poJersey, 0, NiTexturingProperty::CLAMP_S_CLAMP_T));
        // The glow map starts without a texture. It must exist all the same, since
        // m_fn_spGetCyclistNode only swaps the texture inside it when the picked rider changes.
        rspProperty->SetGlowMap(new NiTexturingProperty::Map(nullptr, 0));
        rspProperty->AssignShaderMap(SHADER_SLOT_BUMP, new NiTexturingProperty::ShaderTextureMap(m_spRefNormal, 0, SHADER_SLOT_BUMP));
        rspProperty->AssignShaderMap(SHADER_SLOT_SHADER_1,
                                     new NiTexturingProperty::ShaderTextureMap(m_spRefSpecular, 0, SHADER_SLOT_SHADER_1));
    }
    return rspProperty;
}

NiNode *IRC2_CWorld::m_fn_poGetCyclistRootChild(IRC2_CCyclist *_poCyclist)
{
    if (!_poCyclist || !m_spCyclistRoot)
        return nullptr;
    // The race index doubles as the child slot under the riders' root. m_fn_iPickRay depends on
    // this to turn a slot back into a rider.
    const i32x iIndex = _poCyclist->m_fn_iGetRaceIndex();
    if (iIndex < 0 || iIndex >= MAX_PICKED_CYCLISTS)
        return nullptr;
    NiNode *poNode = NiDynamicCast<NiNode>(m_spCyclistRoot->GetAt(ui32x(iIndex)));
    if (poNode)
        return poNode;
    char szName[32];
    snprintf(szName, sizeof(szName), "cyclist%d", iIndex);
    poNode = fn_poNewNode(szName);
    // SetAt keeps the slot equal to the race index; attaching in order of arrival would break the
    // way back from a picked node to its rider.
    m_spCyclistRoot->SetAt(ui32x(iIndex), poNode);
    if (NiTexturingProperty *poTexturing = m_fn_spGetTexturingProperty(_poCyclist))
        poNode->AttachProperty(poTexturing);
    poNode->AttachProperty(m_fn_spGetAlphaProperty());
    poNode->RefreshProperties();
    return poNode;
}

NiAlphaProperty *IRC2_CWorld::m_fn_spGetAlphaProperty()
{
    // Created on first use and shared by all riders' nodes, so a change to it would show on every
    // rider. Blending is off and the test is strict: an alpha of 129 is drawn, 128 is rejected.
    if (!m_spAlphaProperty)
    {
        m_spAlphaProperty = new NiAlphaProperty;
        m_spAlphaProperty->SetAlphaBlending(false);
        m_spAlphaProperty->SetAlphaTesting(true);
        m_spAlphaProperty->SetTestMode(NiAlphaProperty::TEST_GREATER);
        m_spAlphaProperty->SetTestRef(128);
    }
    return m_spAlphaProperty;
}

NiAVObject *IRC2_CWorld::m_fn_spGetCyclistNode(IRC2_CCyclist *_poCyclist)
{
    NiNode *poNode = m_fn_poGetCyclistRootChild(_poCyclist);
    if (!poNode)
        return nullptr;
    // The glow map shows the jersey on the picked rider only.
    NiTexturingProperty *poTexturing = static_cast<NiTexturingProperty *>(poNode->GetProperty(NiProperty::TEXTURING));
    NiTexturingProperty::Map *poGlow = poTexturing ? poTexturing->GetGlowMap() : nullptr;
    if (poGlow)
    {
        NiTexture *poWanted = _poCyclist->m_fn_iGetRaceIndex() == m_iPickedCyclist ? poTexturing->GetBaseTexture() : nullptr;
        // The comparison limits the property refresh to the calls where the picked state really
        // changed.
        if (poGlow->GetTexture() != poWanted)
        {
            poGlow->SetTexture(poWanted);
            poNode->RefreshProperties();
        }
    }
    // The shape is built at the first request and then reused from slot 0.
    if (!poNode->GetAt(0))
    {
        NiNode *poShape = m_fn_spBuildCyclistShape(_poCyclist);
        poNode->SetAt(0, poShape);
    }
    return poNode->GetAt(0);
}

NiNode *IRC2_CWorld::m_fn_spBuildCyclistShape(IRC2_CCyclist *_poCyclist)
{
    NiNode *poNode = fn_poNewNode("cycliste_node");
    const i32x iLODs = m_oAnimationManager.m_fn_iGetNumLODs();
    if (iLODs > 0 && _poCyclist)
    {
        // Keeps the level within what is loaded: with 4 levels, 7 becomes 3 and -1 becomes 0.
        const i32x iLOD = std::min(std::max(_poCyclist->m_iLOD, 0), iLODs - 1);
        const IRC2_SFrame *poFrame = m_oAnimationManager.m_fn_spGetFrame(_poCyclist->m_fn_iGetRaceIndex(), _poCyclist, iLOD);
        // Without an animated frame the rider takes the geometry of the level's own model.
        NiGeometryData *poData = poFrame ? poFrame->m_spData.GetRaw() : m_oAnimationManager.m_fn_poGetLOD(iLOD)->GetModelData();
        NiTriShape *poShape = new NiTriShape(static_cast<NiTriShapeData *>(poData));
        poShape->SetName("cycliste");
        poNode->SetAt(0, poShape);
        NiShaderFactory::StaticApplyShader(poShape, "HLSL_Dot3BumpMap", 0);
    }
    // Without an LOD the rider has no shape, and the race goes on.
    poNode->Update(0.0f);
    poNode->RefreshProperties();
    poNode->RefreshEffects();
    // A new shape starts hidden, so it is neither drawn nor picked until a caller clears the flag.
    poNode->SetAppCulled(true);
    return poNode;
}

// ---------------------------------------------------------------- picking

i32x IRC2_CWorld::m_fn_iPickRay(const NiPoint3 &_roOrigin, const NiPoint3 &_roDirection)
{
    if (!m_poPickTriangles || !m_spCyclistRoot)
        return -1;
    NiPick *poPick = m_poPickTriangles.get();
    poPick->ClearResults();
    // A ray that misses the triangles gets a second try against the coarser bounds, which makes
    // small or distant riders easier to hit.
    if (!poPick->PickObjects(_roOrigin, _roDirection))
    {
        poPick = m_poPickBounds.get();
        poPick->ClearResults();
        if (!poPick->PickObjects(_roOrigin, _roDirection))
            return -1;
    }
    NiPick::HitRecord *poNearest = nullptr;
    // The records are sorted, so the first one that is not null is the nearest hit.
    for (ui32x ui = 0; ui < poPick->m_kRecords.GetSize() && !poNearest; ++ui)
        poNearest = poPick->m_kRecords.GetAt(ui);
    if (!poNearest)
        return -1;
    NiAVObject *poPreviousNode = nullptr;
    NiAVObject *poObject = poNearest->m_spHitObject;
    // Climbs from the hit object to the riders' root, remembering the node just below it. A hit
    // inside cyclist12 ends with that node as the previous one, and its slot gives the answer 12.
    while (poObject && poObject != m_spCyclistRoot)
    {
        poPreviousNode = poObject;
        poObject = poObject->GetParent();
    }
    ZV_ASSERT(poPreviousNode != NULL, "cyclist root node picked");
    // Leaves when the climb ran past the top without meeting the riders' root, or when the root
    // itself was hit and no rider lies below.
    if (!poObject || !poPreviousNode)
        return -1;
    for (ui32x ui = 0; ui < MAX_PICKED_CYCLISTS && ui < m_spCyclistRoot->GetSlotCount(); ++ui)
        if (m_spCyclistRoot->GetAt(ui) == poPreviousNode)
            return i32x(ui);
    return -1;
}

i32x IRC2_CWorld::m_fn_iPickCyclist(NiCamera *_poCamera, f32x _fScreenX, f32x _fScreenY)
{
    if (!_poCamera || s_iScreenWidth <= 0 || s_iScreenHeight <= 0)
        return -1;
    NiPoint3 oOrigin, oDirection;
    f32x fFrustumX, fFrustumY;
    const f32x fPortX = _fScreenX / f32x(s_iScreenWidth);
    // Pixels count downwards and the camera's port upwards, so y is flipped. On a 1024 by 768
    // screen, pixel (512, 192) becomes (0.5, 0.75).
    const f32x fPortY = 1.0f - _fScreenY / f32x(s_iScreenHeight);
    if (!_poCamera->PortPointToFrustum(fPortX, fPortY, fFrustumX, fFrustumY) ||
        !_poCamera->FrustumPointToRay(fFrustumX, fFrustumY, oOrigin, oDirection))
        return -1;
    return m_fn_iPickRay(oOrigin, oDirection);
}

i32x IRC2_CWorld::m_fn_iPickCyclist(i32x _iViewport, i32x _iScreenX, i32x _iScreenY)
{
    return m_fn_iPickCyclist(s_pfnGetCamera ? s_pfnGetCamera(_iViewport) : nullptr, f32x(_iScreenX), f32x(_iScreenY));
}

// ---------------------------------------------------------------- wind sock and buffers

void IRC2_CWorld::m_fn_vPlaceWindSock(IRC2_CSplineActor *_poObject, f32x _fTime, f32x _fWindX, f32x _fWindY)
{
    if (!m_spWindSock || !_poObject)
        return;
    NiPoint3 oPosition;
    NiMatrix3 oRotation;
    s_fn_vGetSplineTransform(1.0f, oPosition, oRotation, _poObject->m_fPosition, _poObject->m_fLine, 0.0f, 0.0f);
    // The sock hangs 2 units above the road point of the object it accompanies.
    m_spWindSock->SetTranslate(oPosition + NiPoint3(0, 0, 2.0f));
    const f32x fLength = std::sqrt(_fWindX * _fWindX + _fWindY * _fWindY);
    // A wind of (0, 3) becomes the unit direction (0, 1). Without wind the sock points along +x,
    // which avoids dividing by zero.
    const f32x fX = fLength > 0.0f ? _fWindX / fLength : 1.0f;
    const f32x fY = fLength > 0.0f ? _fWindY / fLength : 0.0f;
    // The turn about z that takes +x to the wind's direction.
    m_spWindSock->SetRotate(NiMatrix3(fX, -fY, 0, fY, fX, 0, 0, 0, 1));
    m_spWindSock->Update(_fTime);
    m_spWindSock->SetAppCulled(m_bNamesSwitch != 0);
}

void IRC2_CWorld::m_fn_vResetBuffers(std::map<i32x, std::unique_ptr<IRC2_CObjectBuffer>> &_rmapBuffers)
{
    for (auto &roEntry : _rmapBuffers)
        roEntry.second->m_fn_vReset();
}

void IRC2_CWorld::m_fn_vCommitBuffers(std::map<i32x, std::unique_ptr<IRC2_CObjectBuffer>> &_rmapBuffers, f32x _fTime)
{
    for (auto &roEntry : _rmapBuffers)
        roEntry.second->m_fn_vCommit(_fTime);
}

void IRC2_CWorld::m_fn_vAppendWheels(IRC2_CCyclist *_poCyclist, const NiTransform &_roFront, const NiTransform &_roRear)
{
    if (!_poCyclist)
        return;
    NiTransform oFront = _roFront;
    NiTransform oRear = _roRear;
    // Class 0 gets turning wheels, class 1 gets wheels without spin, and other classes add none.
    // The spin is applied to local copies, so the caller's transforms stay as they were.
    if (_poCyclist->m_iDetailClass == 0)
    {
        NiMatrix3 oSpin;
        oSpin.MakeXRotation(_poCyclist->m_fWheelAngle);
        oFront.m_Rotate = oFront.m_Rotate * oSpin;
        oRear.m_Rotate = oRear.m_Rotate * oSpin;
    }
    else if (_poCyclist->m_iDetailClass != 1)
        return;
    // A lookup with find leaves the map unchanged. The index operator would insert a null buffer
    // for an unknown key, and m_fn_vResetBuffers would then call through it.
    const auto itFront = m_mapWheelBuffers.find(_poCyclist->m_iFrontWheelKey);
    if (itFront != m_mapWheelBuffers.end())
        itFront->second->m_fn_vAppend(oFront);
    const auto itRear = m_mapWheelBuffers.find(_poCyclist->m_iRearWheelKey);
    if (itRear != m_mapWheelBuffers.end())
        itRear->second->m_fn_vAppend(oRear);
}

void IRC2_CWorld::m_fn_vCreateWheelBuffer(i32x _iKey, i32x _iCopies, NiTriShape *_poSource, const char *_szTexture)
{
    // A key already in use has its buffer replaced. The new shape enters the scene only through
    // m_fn_vInit, so this has to be called earlier.
    m_mapWheelBuffers[_iKey] = std::make_unique<IRC2_CObjectBuffer>(_iCopies, _poSource, _szTexture, 0, 1);
}

void IRC2_CWorld::m_fn_vCreateShadowBuffer(i32x _iCopies, NiTriShape *_poSource, const char *_szTexture)
{
    m_poShadowBuffer = std::make_unique<IRC2_CObjectBuffer>(_iCopies, _poSource, _szTexture, 1, 1);
}

// ---------------------------------------------------------------- placement

void IRC2_CWorld::s_fn_vGetSplinePoint(f32x _fDistance, f32x _fFraction, NiPoint3 &_roPoint, NiPoint3 *_poDirection)
{
    if (!g_poWorldSpline)
    {
        _roPoint = NiPoint3(0, 0, 0);
        if (_poDirection)
            *_poDirection = NiPoint3(0, 1, 0);
        return;
    }
    // Written as a negated comparison so that NaN also becomes 1, along with everything below 1.
    if (!(_fDistance >= 1.0f))
        _fDistance = 1.0f;
    NiPoint3 oP1, oP2;
    g_poWorldSpline->fnGetPositions(_fDistance, &oP1, &oP2);
    // Fraction 0 gives the first road point, 1 the second and 0.25 a quarter of the way across.
    // Values outside that range are not cut and land beyond the two points.
    _roPoint = oP1 + (oP2 - oP1) * _fFraction;
    if (_poDirection)
    {
        NiPoint3 oT1, oT2;
        g_poWorldSpline->fnGetDirections(_fDistance, &oT1, &oT2);
        *_poDirection = oT1 * (1.0f - _fFraction) + oT2 * _fFraction;
    }
}

void IRC2_CWorld::s_fn_vGetSplineTransform(f32x _fScale, NiPoint3 &_roPosition, NiMatrix3 &_roRotation, f32x _fDistance,
                                           f32x _fFraction, f32x _fHeight, f32x _fRoll, i32x _bReuse)
{
    NiPoint3 oDirection;
    s_fn_vGetSplinePoint(_fDistance, _fFraction, _roPosition, &oDirection);
    _roPosition.z += _fHeight;
    // With reuse set, the position is new but heading and slope are those of the previous call.
    // The caller must therefore have placed the matching rider immediately before.
    if (!_bReuse)
    {
        // The model faces +y: the heading turns +y to the road's horizontal direction, the slope
        // tilts it by the road's gradient.
        const f32x fHorizontal = std::sqrt(oDirection.x * oDirection.x + oDirection.y * oDirection.y);
        // A direction with no horizontal part falls back to +y instead of dividing by zero. For
        // (3, 4, 0) the heading is (0.6, 0.8), which becomes the image of the model's +y axis, and
        // its +x axis goes to (0.8, -0.6).
        const f32x fHx = fHorizontal > 0.0f ? oDirection.x / fHorizontal : 0.0f;
        const f32x fHy = fHorizontal > 0.0f ? oDirection.y / fHorizontal : 1.0f;
        g_oLastHeading = NiMatrix3(NiPoint3(fHy, -fHx, 0), NiPoint3(fHx, fHy, 0), NiPoint3(0, 0, 1));
        const f32x fSlope = std::atan2(oDirection.z, fHorizontal);
        const f32x fCos = std::cos(fSlope), fSin = std::sin(fSlope);
        g_oLastSlope = NiMatrix3(NiPoint3(1, 0, 0), NiPoint3(0, fCos, fSin), NiPoint3(0, -fSin, fCos));
    }
    const f32x fCos = std::cos(_fRoll), fSin = std::sin(_fRoll);
    const NiMatrix3 oRoll(NiPoint3(fCos, 0, -fSin), NiPoint3(0, 1, 0), NiPoint3(fSin, 0, fCos));
    // The rightmost factor acts first: the model is tilted by the slope, then rolled about its
    // long axis, then turned to the heading. Another order would make the tilt follow the wrong
    // axis.
    _roRotation = g_oLastHeading * oRoll * g_oLastSlope;
    // The scale goes into the matrix itself, so for a scale other than 1 the result is no longer a
    // pure rotation.
    if (_fScale != 1.0f)
        _roRotation = _roRotation * _fScale;
}

f32x IRC2_CWorld::s_fn_fGetRoadWidth(f32x _fDistance)
{
    return g_poWorldSpline ? g_poWorldSpline->fnGetRoadWidth(_fDistance) : 0.0f;
}

f32x IRC2_CWorld::s_fn_fGetHalfSlope(f32x _fDistance)
{
    return g_poWorldSpline ? 0.5f * g_poWorldSpline->fnGetSlope(_fDistance) : 0.0f;
}

void IRC2_CWorld::s_fn_vTransformPoint(const f32x *_a16_fMatrix, const NiPoint3 &_roIn, NiPoint3 &_roOut, i32x _bPoint)
{
    // The matrix is read row by row and multiplied by a column. A fourth component of 0 leaves out
    // the last column, so directions are not shifted.
    const f32x a4_fIn[4] = {_roIn.x, _roIn.y, _roIn.z, _bPoint ? 1.0f : 0.0f};
    f32x a4_fOut[4];
    for (i32x iRow = 0; iRow < 4; ++iRow)
        a4_fOut[iRow] = _a16_fMatrix[iRow * 4 + 0] * a4_fIn[0] + _a16_fMatrix[iRow * 4 + 1] * a4_fIn[1] +
                        _a16_fMatrix[iRow * 4 + 2] * a4_fIn[2] + _a16_fMatrix[iRow * 4 + 3] * a4_fIn[3];
    // A zero w, as a direction gets from an affine matrix, is replaced by 1 so the result is not
    // divided by zero.
    const f32x fW = a4_fOut[3] != 0.0f ? a4_fOut[3] : 1.0f;
    _roOut = NiPoint3(a4_fOut[0] / fW, a4_fOut[1] / fW, a4_fOut[2] / fW);
}

bool IRC2_CWorld::s_fn_bIsCyclistVisible(const NiCamera *_poCamera, const NiMatrix3 &_roRotation, const NiPoint3 &_roPosition, f32x _fZ0,
                                         f32x _fZ1, f32x _fX1, f32x _fY1)
{
    if (!_poCamera)
        return false;
    f32x fX, fY;
    // The centre is the cheapest test and settles most cases where the rider is in view.
    if (_poCamera->WorldToScreenPoint(_roPosition, fX, fY))
        return true;
    // Despite the name these are the end points of the three axes, not the corners of a box. One
    // of them on screen is enough.
    const NiPoint3 a6_oCorners[6] = {{-_fX1, 0, 0}, {_fX1, 0, 0}, {0, 0, _fZ0}, {0, 0, _fZ1}, {0, -_fY1, 0}, {0, _fY1, 0}};
    for (const NiPoint3 &roCorner : a6_oCorners)
        if (_poCamera->WorldToScreenPoint(_roRotation * roCorner + _roPosition, fX, fY))
            return true;
    return false;
}

bool IRC2_CWorld::s_fn_bIsInScreenRect(const NiCamera *_poCamera, const NiPoint3 &_roPoint, f32x _fLeft, f32x _fTop, f32x _fRight,
                                       f32x _fBottom)
{
    f32x fX, fY;
    if (!_poCamera || s_iScreenWidth <= 0 || s_iScreenHeight <= 0 || !_poCamera->WorldToScreenPoint(_roPoint, fX, fY))
        return false;
    const f32x fWidth = f32x(s_iScreenWidth), fHeight = f32x(s_iScreenHeight);
    // The rectangle is in pixels from the top, the camera's y runs upwards, so top and bottom
    // change places. On a height of 768, top 192 and bottom 576 accept y from 0.25 to 0.75, limits
    // included.
    return fX >= _fLeft / fWidth && fX <= _fRight / fWidth && fY >= 1.0f - _fBottom / fHeight && fY <= 1.0f - _fTop / fHeight;
}

bool IRC2_CWorld::s_fn_bIsInScreenRect(i32x _iCamera, const NiPoint3 &_roPoint, f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom)
{
    // A missing camera function passes on a null camera, for which the other overload answers
    // false.
    return s_fn_bIsInScreenRect(s_pfnGetCamera ? s_pfnGetCamera(_iCamera) : nullptr, _roPoint, _fLeft, _fTop, _fRight, _fBottom);
}
