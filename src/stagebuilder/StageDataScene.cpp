// The single pieces a stage places once its roads and terrain exist: the sky dome kept on the
// camera, the chosen sky light pushed into the camera, fog and shader constants, the podium
// after the finish, the isolated buildings on the ground and the debug cones at the sprints.
#include "stagebuilder/StageData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiStream.h"
#include "gfshader/GFBinaryShader.h"
#include "gfshader/GFPass.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/SkyBoxController.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>

namespace
{
// The first object of a scene file as a node, textures named ".tga" read from ".dds".
NiNodePtr s_fn_spLoadScene(const std::string &_roPath, bool _bPalette)
{
    NiStream kStream;
    // The palette has to be in place before Load, which is when the textures are resolved.
    if (_bPalette)
        kStream.SetTextureTable(new BlocDdsTexturePalette);
    if (!kStream.Load(_roPath.c_str()) || kStream.GetRootObjectCount() == 0)
        return nullptr;
    // A root of another type gives null, so callers see it as a failed load. The returned smart
    // pointer keeps the node alive once the stream is gone.
    return NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
}

// Finds the object's property of this type or makes a new one. A new one is not attached here: the
// caller sets it up and attaches it when _rbCreated is true. T has to be the class that belongs to
// _iType, otherwise the cast fails and a second property is made.
template <class T> T *s_fn_pkPropertyOf(NiAVObject *_pkObject, i32x _iType, bool &_rbCreated)
{
    T *pkProperty = NiDynamicCast<T>(_pkObject->GetProperty(_iType));
    _rbCreated = pkProperty == nullptr;
    if (!pkProperty)
        pkProperty = new T;
    return pkProperty;
}

// The two points of a sample are averaged to get the centre line.
NiPoint3 s_fn_kMiddle(const StageData::tdPointPair &_roPair)
{
    return (_roPair.first + _roPair.second) * 0.5f;
}
}

// Loads the stage's sky, makes it independent of depth and scene lights, and hangs it under
// m_spSkyRoot. Nothing happens when sky generation is switched off or the file does not load.
void StageData::fnCreateSky(NiNode *_pkRoot, NiAVObject *_pkFollowed)
{
    if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Sky) == 0)
        return;
    NiNodePtr spSky = s_fn_spLoadScene(std::string(fn_GetBasePath().c_str()) + "Blocs/Sky/" + m_szSky.c_str(), true);
    if (!spSky)
        return;
    bool bCreated = false;
    NiZBufferProperty *pkDepth = s_fn_pkPropertyOf<NiZBufferProperty>(spSky, NiProperty::ZBUFFER, bCreated);
    // Without depth test and depth write the sky neither loses against nearer geometry nor hides
    // what is drawn after it.
    pkDepth->SetZBufferTest(false);
    pkDepth->SetZBufferWrite(false);
    if (bCreated)
        spSky->AttachProperty(pkDepth);
    if (NiAVObject *pkCiel = spSky->FindByName("ciel"))
    {
        NiVertexColorProperty *pkColour =
            s_fn_pkPropertyOf<NiVertexColorProperty>(pkCiel, NiProperty::VERTEX_COLOR, bCreated);
        // The vertex colours act as emitted light and the emissive-only mode ignores the scene's
        // lights, so the sky keeps its painted colours.
        pkColour->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
        pkColour->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
        if (bCreated)
            pkCiel->AttachProperty(pkColour);
        NiAlphaProperty *pkAlpha = s_fn_pkPropertyOf<NiAlphaProperty>(pkCiel, NiProperty::ALPHA, bCreated);
        // Blending and testing are turned off so that this part is drawn fully opaque, whatever
        // the file asked for.
        pkAlpha->SetAlphaBlending(false);
        pkAlpha->SetAlphaTesting(false);
        if (bCreated)
            pkCiel->AttachProperty(pkAlpha);
    }
    // In the save-as-nif debug mode no controller is created, so the sky stays where the file puts
    // it.
    if (!fn_iGetStageBuilderDebug(StageBuilder_EDebug_SaveAsNif))
    {
        m_spSkyBoxController = new CSkyBoxController;
        m_spSkyBoxController->SetTarget(spSky);
        m_spSkyBoxController->fnSetFollowed(_pkFollowed);
    }
    if (m_spSkyRoot)
        m_spSkyRoot->AttachChild(spSky);
    // Comes after all properties are attached and the node has its parent, since the refresh calls
    // carry inherited state down to the geometry.
    spSky->Update(0.0f, true);
    spSky->RefreshProperties();
    spSky->RefreshEffects();
    if (_pkRoot)
        _pkRoot->SetSelectiveUpdateFlags();
}

// Applies the chosen sky light to the camera, the fog, the shader constants and the glare, in that
// order. Without a sky light the previous settings stay. A null camera only skips the far plane;
// the fog call still runs.
void StageData::fnSetWorldLightConstants(NiNode *_pkScene, NiCamera *_pkCamera)
{
    const CSkyLight *poSky = m_poSkyLight;
    if (!poSky)
        return;
    if (_pkCamera)
    {
        // The whole frustum is read and written back so that only its far plane changes. This
        // happens before SetFog receives the same camera.
        NiFrustum kFrustum = _pkCamera->GetViewVolume();
        kFrustum.m_fFar = poSky->m_fFogFar;
        _pkCamera->SetViewVolume(kFrustum);
    }
    GFFog::SetFog(_pkScene, poSky->m_kFogColor.r, poSky->m_kFogColor.g, poSky->m_kFogColor.b, poSky->m_fFogDepth,
                  _pkCamera);
    fnSetSunShaderConstants();
    GFSetGlareParams(poSky->m_fGlowBrightLimit, poSky->m_fGlowGlareAmount, poSky->m_fGlowBlurWidth);
}

// Publishes the sun's direction and colours as global shader constants. The values are read at the
// time of the call, so it has to be called again when the sun changes.
void StageData::fnSetSunShaderConstants() const
{
    const NiDirectionalLight *pkSun = m_poSkyLight ? static_cast<const NiDirectionalLight *>(m_poSkyLight->m_spSun) : nullptr;
    if (!pkSun)
        return;
    const NiPoint3 &rkDirection = pkSun->GetWorldDirection();
    // The sizes below are in bytes: 16 for these four floats, 12 for the three floats of a colour.
    const f32x a4_fLight[4] = {rkDirection.x, rkDirection.y, rkDirection.z, 1.0f};
    NiD3DShaderConstantMap::SetGlobalShaderConstant("WorldLight", 16, a4_fLight);
    NiD3DShaderConstantMap::SetGlobalShaderConstant("AmbientColor", 12, &pkSun->GetAmbientColor());
    NiD3DShaderConstantMap::SetGlobalShaderConstant("DiffuseColor", 12, &pkSun->GetDiffuseColor());
    NiD3DShaderConstantMap::SetGlobalShaderConstant("SpecularColor", 12, &pkSun->GetSpecularColor());
}

// Builds a rotation that turns a model along a direction, and a position raised along world z. The
// direction need not have unit length, since both matrices divide by its lengths. A heading of (0,
// -1, 0) gives the identity, so an unturned model already faces along -y.
void StageData::fn_OrientAlong(const NiPoint3 &_rkPosition, const NiPoint3 &_rkDirection, f32x _fRaise, f32x _fAngleY,
                               f32x _fAngleZ, NiMatrix3 &_rkRotation, NiPoint3 &_rkRaised)
{
    const f32x dx = _rkDirection.x, dy = _rkDirection.y, dz = _rkDirection.z;
    const f32x r = std::sqrt(dx * dx + dy * dy);
    NiMatrix3 kYaw = NiMatrix3::IDENTITY;
    // Straight up or down has no heading: the yaw stays the identity.
    if (r > 0.0f)
        kYaw = NiMatrix3(-dy / r, -dx / r, 0.0f, dx / r, -dy / r, 0.0f, 0.0f, 0.0f, 1.0f);
    NiMatrix3 kPitch = NiMatrix3::IDENTITY;
    const f32x fLength = std::sqrt(dz * dz + r * r);
    if (fLength > 0.0f)
    {
        const f32x q = 1.0f / fLength;
        // For a direction of (3, 0, 4), r is 3 and the length 5, which puts 0.6 on the diagonal
        // and 0.8 beside it. A zero direction keeps the identity.
        kPitch = NiMatrix3(1.0f, 0.0f, 0.0f, 0.0f, r * q, dz * q, 0.0f, -dz * q, r * q);
    }
    NiMatrix3 kAboutY, kAboutZ;
    kAboutY.MakeYRotation(_fAngleY);
    kAboutZ.MakeZRotation(_fAngleZ);
    // Matrix products do not commute, so the order matters: the two extra angles act inside the
    // heading and would tilt the model differently if moved.
    _rkRotation = kYaw * kAboutY * kPitch * kAboutZ;
    _rkRaised = NiPoint3(_rkPosition.x, _rkPosition.y, _rkPosition.z + _fRaise);
}

// Loads the podium and sets it a little before the end of the route, facing along it. The root and
// the stage document must exist. The route checks run even if the podium did not load, so their
// assertions still report a bad spline.
void StageData::fnLoadPodium(NiNode *_pkRoot)
{
    if (_pkRoot == nullptr)
    {
        ZV_ASSERT(_pkRoot != NULL, "Failed to load podium root not valid");
        return;
    }
    if (m_poXmlDocument == nullptr)
    {
        ZV_ASSERT(m_poXmlDocument != NULL, "Failed to load podium root xml not valid");
        return;
    }
    std::string oName = m_szPodium.c_str();
    const i32x iDebug = fn_iGetStageBuilderDebug(StageBuilder_EDebug_DebugPodium);
    if (iDebug > 0)
    {
        // An empty name from the library keeps the stage's own podium.
        std::string oDebug = fn_vGetPodiumName(iDebug - 1);
        if (!oDebug.empty())
            oName = oDebug;
    }
    Log::m_fn_poPrintLine("loading Podium...");
    NiNodePtr spPodium = s_fn_spLoadScene(std::string(fn_GetBasePath().c_str()) + "Blocs/Podiums/" + oName, true);
    if (spPodium)
    {
        spPodium->SetName("IRC_podium");
        // Clears a hidden flag that the file itself may carry.
        spPodium->SetAppCulled(false);
        _pkRoot->AttachChild(spPodium);
    }
    else
        ZV_ASSERT(false, ("Failed to load podium file " + oName).c_str());
    Log::m_fn_poPrintLine("loading Podium ok.");

    const i32x n = i32x(m_vecSpline.size());
    if (n == 0)
        ZV_ASSERT(false, "Spline has no point to place podium");
    else if (!(CStageConstant::m_fSplineSample > 0.0001f))
        ZV_ASSERT(CStageConstant::m_fSplineSample > 0.0001f, "Spline sample is not correct");
    else
    {
        // Number of samples in 50 units; the checks above keep the division away from zero and
        // tiny steps.
        const i32x iDeltaIndex = i32x(50.0f / CStageConstant::m_fSplineSample);
        if (!(n > iDeltaIndex + 2))
            ZV_ASSERT((i32x)m_vecSpline.size() > iDeltaIndex + 2,
                      "Spline is too short to put podium : where is the arrival stage ?");
        else if (spPodium)
        {
            // With a sample step of 2 and 1000 samples, iDeltaIndex is 25 and the points are 973
            // and 974. The last stored sample repeats the one before it, so 973 lies 25 steps, or
            // 50 units, before the route's end.
            const NiPoint3 A = s_fn_kMiddle(m_vecSpline[size_t(n - iDeltaIndex - 2)]);
            const NiPoint3 B = s_fn_kMiddle(m_vecSpline[size_t(n - iDeltaIndex - 1)]);
            NiPoint3 kDirection = B - A;
            // Unitize returns the former length; zero means both points coincide and give no
            // heading, so only the position is set.
            if (kDirection.Unitize() > 0.0f)
            {
                NiMatrix3 kRotation;
                NiPoint3 kRaised;
                fn_OrientAlong(A, kDirection, 0.05f, 0.0f, 0.0f, kRotation, kRaised);
                spPodium->SetRotate(kRotation);
                spPodium->SetTranslate(kRaised);
            }
            else
            {
                ZV_ASSERT(false, "Spline has too points similar where the podium is placed");
                spPodium->SetTranslate(A);
            }
        }
    }
    if (spPodium)
    {
        spPodium->Update(0.0f, true);
        spPodium->RefreshProperties();
        spPodium->RefreshEffects();
    }
}

// Gives each building its model, drops it onto the terrain and places it. A building that already
// has a node is not cloned again, so repeated calls only set it on the ground anew.
void StageData::fnPlaceIsolatedBuildings()
{
    if (!m_spIsolatedRoot)
        return;
    for (const CIsolatedBuildingPtr &rspBuilding : m_vecIsolatedBuilding)
    {
        if (!rspBuilding)
            continue;
        if (!rspBuilding->fnGetNode() && m_poBlocManager)
            if (NiAVObjectPtr spModel = m_poBlocManager->fnGetIsolatedBuilding(rspBuilding->fnGetFile()))
                if (NiAVObject *pkClone = NiDynamicCast<NiAVObject>(spModel->Clone()))
                {
                    rspBuilding->fnSetNode(pkClone);
                    m_spIsolatedRoot->AttachChild(pkClone);
                }
        const NiPoint3 &rkAt = rspBuilding->fnGetPosition();
        const NiPoint3 kMin = m_poLandscape ? m_poLandscape->GetBoundMin() : NiPoint3(0, 0, 0);
        const NiPoint3 kMax = m_poLandscape ? m_poLandscape->GetBoundMax() : NiPoint3(0, 0, 0);
        // Beyond the terrain nothing is hit: the pick would clamp onto the terrain's edge.
        if (m_poLandscape && rkAt.x >= kMin.x && rkAt.x <= kMax.x && rkAt.y >= kMin.y && rkAt.y <= kMax.y)
        {
            NiPoint3 kNormal(0.0f, 0.0f, 0.0f);
            const f32x fHeight = m_poLandscape->fnGetHeightByPick(rkAt, &kNormal);
            // FLT_MAX stands for a pick that hit nothing; the building then keeps its own height.
            if (fHeight != FLT_MAX)
            {
                rspBuilding->fnSetPosition(rkAt.x, rkAt.y, fHeight);
                // A normal still at zero was not filled in and has no direction, so the building's
                // former normal stays.
                if (kNormal.x != 0.0f || kNormal.y != 0.0f || kNormal.z != 0.0f)
                    rspBuilding->fnSetNormal(kNormal.x, kNormal.y, kNormal.z);
            }
        }
        // Called after height and normal are set, and also for buildings that found no ground.
        rspBuilding->fnPlace();
    }
    m_spIsolatedRoot->Update(0.0f, true);
    m_spIsolatedRoot->RefreshProperties();
    m_spIsolatedRoot->RefreshEffects();
}

// Puts a pair of cones, one on each edge of the road, at every sprint and at the start offset.
void StageData::fnCreateDebugCones(NiNode *_pkRoot)
{
    if (m_vecSpline.empty() || !_pkRoot)
        return;
    NiNodePtr spCone = s_fn_spLoadScene(std::string(fn_GetBasePath().c_str()) + "StageEditor/cone.nif", false);
    if (!spCone)
        return;
    const i32x n = i32x(m_vecSpline.size());
    const ui32x uiSprints = fnGetNbSprints();
    // The extra turn, with i equal to uiSprints, handles the start offset.
    for (ui32x i = 0; i <= uiSprints; ++i)
    {
        const f32x g = i < uiSprints ? fnGetSprint(i)->fnGetPosition() : fnGetStartOffset();
        if (!std::isfinite(g))
            continue;
        i32x k = 0;
        f32x t = 0.0f;
        // A distance before the first sample or beyond the samples takes the nearest pair.
        const f32x fAt = g / CStageConstant::m_fSplineSample;
        if (n == 1 || fAt <= 0.0f)
            k = 0, t = 0.0f;
        else if (fAt >= f32x(n))
            k = n - 2, t = 1.0f;
        else
        {
            // The conversion to an integer is only reached with a value between 0 and n. With 10
            // samples, 9.3 gives index 9, which has no successor and becomes index 8 with t = 1.3.
            k = i32x(fAt);
            t = fAt - f32x(k);
            if (k + 1 == n)
                --k, t += 1.0f;
        }
        const tdPointPair &roA = m_vecSpline[size_t(k)];
        // A route of one sample has no second one, so the index is held at the last and both ends
        // are the same.
        const tdPointPair &roB = m_vecSpline[size_t(std::min(k + 1, n - 1))];
        const NiPoint3 a2_kEdge[2] = {roA.first + (roB.first - roA.first) * t, roA.second + (roB.second - roA.second) * t};
        for (const NiPoint3 &rkEdge : a2_kEdge)
            if (NiAVObject *pkClone = NiDynamicCast<NiAVObject>(spCone->Clone()))
            {
                pkClone->SetName("debug");
                pkClone->SetTranslate(rkEdge);
                _pkRoot->AttachChild(pkClone);
            }
    }
}
