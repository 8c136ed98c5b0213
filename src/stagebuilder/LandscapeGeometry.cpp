// The last landscape steps: textures and clouds, the shared terrain properties and shader,
// then one triangle shape per block of 64 x 64 tiles under "Terrain" and the "TopView" camera.
#include "stagebuilder/Landscape.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiShader.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/ForestController.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <algorithm>
#include <string>

void Landscape::fnComputeSunColor(const NiPoint3 &_rkNormal, NiColorA &_rkColor) const
{
    const NiDirectionalLight *pkSun = NiDynamicCast<NiDirectionalLight>(m_spSunLight.GetRaw());
    if (!pkSun)
        return;
    f32x l = std::max(0.0f, -(pkSun->GetWorldDirection() * _rkNormal));
    const NiColor &rkAmbient = pkSun->GetAmbientColor(), &rkDiffuse = pkSun->GetDiffuseColor();
    _rkColor = NiColorA(std::clamp(rkAmbient.r + l * rkDiffuse.r, 0.0f, 1.0f),
                        std::clamp(rkAmbient.g + l * rkDiffuse.g, 0.0f, 1.0f),
                        std::clamp(rkAmbient.b + l * rkDiffuse.b, 0.0f, 1.0f), 1.0f);
}

// Replaces the object's own properties with the shared list, so a change to one property shows
// wherever the list was applied. Geometry also gets a shader, chosen by m_bLayers just as the
// texture slots in fnCreateGeometry are; the two choices have to stay in step.
void Landscape::fnApplyTerrainProperties(NiAVObject *_pkObject)
{
    if (!_pkObject)
        return;
    _pkObject->DetachAllProperties();
    for (const NiPropertyPtr &rspProperty : m_vecTerrainProperties)
        _pkObject->AttachProperty(rspProperty);
    if (NiGeometry *pkGeometry = NiDynamicCast<NiGeometry>(_pkObject))
        NiShaderFactory::StaticApplyShader(pkGeometry, m_bLayers ? "LandscapeLayers" : "LandscapeDetail", 0);
}

// The order matters: the textures exist before the property list that refers to them, and the list
// is complete before the first shape takes it.
void Landscape::fnCreateGeometry()
{
    ForestController::s_fn_vSetForestsNode(nullptr);
    const i32x iForests = fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests);
    if (iForests != 0)
    {
        RegFire5(TaskProgress, 9, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Forests");
        fnPlantForests();
    }
    RegFire5(TaskProgress, 10, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Texture");
    if (m_bLayers)
        fnBuildLayerTextures();
    fnBuildColorTexture();
    RegFire5(TaskProgress, 11, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Clouds");
    if (iForests > 1)
        fnCreateClouds();

    const std::string oBase = fn_GetBasePath().c_str();
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    // Holds a reference of its own: under the SaveAsNif debug setting the property does not enter
    // m_vecTerrainProperties, and this pointer keeps it alive while the maps are filled.
    NiPropertyPtr spTexturing = pkTexturing;
    if (!fn_iGetStageBuilderDebug(StageBuilder_EDebug_SaveAsNif))
        m_vecTerrainProperties.push_back(spTexturing);
    if (m_bLayers)
    {
        auto fn_vMap = [pkTexturing](ui32x _uiSlot, NiTexture *_pkTexture, NiTexturingProperty::ClampMode _eClamp,
                                     NiTexturingProperty::FilterMode _eFilter) {
            NiTexturingProperty::ShaderTextureMap *pkMap =
                new NiTexturingProperty::ShaderTextureMap(_pkTexture, _uiSlot, 0);
            pkMap->SetClampMode(_eClamp);
            pkMap->SetFilterMode(_eFilter);
            pkTexturing->AssignShaderMap(_uiSlot, pkMap);
        };
        fn_vMap(0, m_spWeightTextureA1, NiTexturingProperty::CLAMP_S_CLAMP_T, NiTexturingProperty::FILTER_BILERP);
        fn_vMap(1, m_spWeightTextureA2, NiTexturingProperty::CLAMP_S_CLAMP_T, NiTexturingProperty::FILTER_BILERP);
        // Climate c goes to slot 2 + c. Slot 8 belongs to the colour texture, so CLIMAT_MAX can be
        // at most 6 before the two collide. A climate whose file is absent leaves its slot
        // unassigned.
        for (i32x c = 0; c < CLIMAT_MAX; ++c)
        {
            std::string oName = fnGetClimateTextureName(c).c_str();
            if (oName.size() > 4)
                oName = oName.substr(0, oName.size() - 4) + ".dds";
            std::string oPath = oBase + "ZV_Stages/textures/" + oName;
            NiTexture::FormatPrefs kPrefs;
            kPrefs.m_eMipMapped = NiTexture::FormatPrefs::YES;
            NiSourceTexture *pkTexture = Plat_fn_bFileExists(oPath.c_str()) ? NiSourceTexture::Create(oPath.c_str(), kPrefs)
                                                                           : nullptr;
            if (pkTexture)
                fn_vMap(ui32x(2 + c), pkTexture, NiTexturingProperty::WRAP_S_WRAP_T, NiTexturingProperty::FILTER_TRILERP);
        }
        fn_vMap(8, m_spColorTexture, NiTexturingProperty::CLAMP_S_CLAMP_T, NiTexturingProperty::FILTER_BILERP);
    }
    else
    {
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(m_spColorTexture, 0, NiTexturingProperty::CLAMP_S_CLAMP_T,
                                                             NiTexturingProperty::FILTER_BILERP));
        m_spColorTexture = nullptr;
        std::string oDetail = oBase + "StageEditor/detail1024.dds";
        if (Plat_fn_bFileExists(oDetail.c_str()))
            if (NiSourceTexture *pkDetail = NiSourceTexture::Create(oDetail.c_str()))
                pkTexturing->SetDetailMap(new NiTexturingProperty::Map(pkDetail, 1, NiTexturingProperty::WRAP_S_WRAP_T,
                                                                       NiTexturingProperty::FILTER_TRILERP));
    }
    NiVertexColorProperty *pkVertexColor = new NiVertexColorProperty;
    // Vertex colours are the emissive term and the only lighting used, because fnComputeSunColor
    // has already baked the sun into them; scene lights would otherwise count twice.
    pkVertexColor->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkVertexColor->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    m_vecTerrainProperties.push_back(pkVertexColor);

    if (m_spJunctionNode)
        fnRetextureJunction(m_spJunctionNode);

    RegFire5(TaskProgress, 12, ms_iProgressSteps, 0.0f, 1.0f, "Landscape::Geometry");
    NiNodePtr spTerrain = new NiNode;
    spTerrain->SetName("Terrain");
    if (m_pScene)
        m_pScene->AttachChild(spTerrain);

    const i32x D = m_usBlockSize, D1 = D + 1;
    const f32x fSpanX = m_fMaxX - m_fMinX, fSpanY = m_fMaxY - m_fMinY;
    for (i32x bx = 0; bx < m_iNumBlocksX && m_pfHeights; ++bx)
        for (i32x by = 0; by < m_iNumBlocksY; ++by)
        {
            const f32x x0 = m_fMinX + f32x(bx) * m_fBlockSizeX, y0 = m_fMinY + f32x(by) * m_fBlockSizeY;
            // Counts and indices are 16-bit. A block size of 64 gives 65 x 65 = 4225 vertices,
            // border ones repeated in the neighbour, and 8192 triangles. The triangle count sets
            // the limit: size 181 gives 65522, 182 no longer fits.
            const ui16x usVertices = ui16x(D1 * D1);
            NiPoint3 *pkVertex = new NiPoint3[usVertices];
            NiColorA *pkColor = new NiColorA[usVertices];
            NiPoint2 *pkTexture = new NiPoint2[size_t(usVertices) * 2];
            for (i32x k = 0; k <= D; ++k)
                for (i32x i = 0; i <= D; ++i)
                {
                    const i32x gx = bx * D + k, gy = by * D + i, v = i + D1 * k;
                    NiPoint3 kPosition(x0 + f32x(k) * m_fBlockSizeX / f32x(D), y0 + f32x(i) * m_fBlockSizeY / f32x(D),
                                       fnGetHeight(gx, gy));
                    pkVertex[v] = kPosition;
                    // Black beforehand, because fnComputeSunColor writes nothing without a
                    // directional sun.
                    pkColor[v] = NiColorA(0.0f, 0.0f, 0.0f, 0.0f);
                    fnComputeSunColor(fnGetVertexNormal(gx, gy), pkColor[v]);
                    // First coordinate set: 0 to 1 over the whole terrain, not the block, so one
                    // colour texture spans all blocks. A zero extent gives 0 instead of a division
                    // by zero.
                    pkTexture[v] = NiPoint2(fSpanX != 0.0f ? (kPosition.x - m_fMinX) / fSpanX : 0.0f,
                                            fSpanY != 0.0f ? (kPosition.y - m_fMinY) / fSpanY : 0.0f);
                    // Second set, stored after the whole first one: the detail map uses it and
                    // repeats every 1 / 0.04 = 25 world units.
                    pkTexture[usVertices + v] = NiPoint2(kPosition.x * 0.04f, kPosition.y * 0.04f);
                }
            const ui32x uiTriangles = 2u * ui32x(D) * ui32x(D);
            ui16x *pusIndex = new ui16x[uiTriangles * 3];
            ui16x *pus = pusIndex;
            for (i32x k = 0; k < D; ++k)
                for (i32x i = 0; i < D; ++i)
                {
                    // a and a + 1 lie on column k, b and b + 1 on the next. For D = 64 the first
                    // quad gives 0, 65, 1 and 1, 65, 66, counter-clockwise from above. The shared
                    // edge from b to a + 1 is the diagonal that fnGetHeightInterpolated assumes.
                    const ui16x a = ui16x(i + D1 * k), b = ui16x(i + D1 * (k + 1));
                    const i32x qx = bx * D + k, qy = by * D + i;
                    const bool bGone = qx >= m_iNumTileX || qy >= m_iNumTileY || fnIsQuadRemoved(qx, qy);
                    // Removed quads, and those past the grid, keep their six indices as triangles
                    // with a repeated corner. These draw nothing, and the index count stays 6 * D
                    // * D.
                    if (bGone)
                    {
                        *pus++ = a, *pus++ = b, *pus++ = b;
                        *pus++ = ui16x(a + 1), *pus++ = ui16x(b + 1), *pus++ = ui16x(b + 1);
                    }
                    else
                    {
                        *pus++ = a, *pus++ = b, *pus++ = ui16x(a + 1);
                        *pus++ = ui16x(a + 1), *pus++ = b, *pus++ = ui16x(b + 1);
                    }
                }
            // The shape data takes over the four arrays, so they are not deleted here. No normals
            // are passed, as the light is already in the colours.
            NiTriShapeData *pkData = new NiTriShapeData(usVertices, pkVertex, nullptr, pkColor, pkTexture, 2, 0,
                                                        ui16x(uiTriangles), pusIndex);
            pkData->SetConsistency(NiGeometryData::STATIC);
            NiTriShape *pkShape = new NiTriShape(pkData);
            fnApplyTerrainProperties(pkShape);
            spTerrain->AttachChild(pkShape);
        }

    NiCamera *pkCamera = new NiCamera;
    // The far plane reaches past the lowest ground: with heights from 0 to 500 the camera sits at
    // 1500 and sees 10500 units deep.
    pkCamera->SetViewVolume(NiFrustum(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, m_fMaxZ - m_fMinZ + 10000.0f, false));
    pkCamera->SetTranslate(NiPoint3(0.0f, 0.0f, m_fMaxZ + 1000.0f));
    // Brings the world translation up to date before it is read below.
    pkCamera->Update(0.0f, true);
    // Looking at the world origin with the world y as up: the camera's axes are its view
    // direction, its up and its right, in that column order.
    NiPoint3 kDirection = NiPoint3(0.0f, 0.0f, 0.0f) - pkCamera->GetWorldTranslate();
    kDirection.Unitize();
    NiPoint3 kUp(0.0f, 1.0f, 0.0f);
    // Removes the part of up that lies along the view. From above the origin the direction is (0,
    // 0, -1), up stays (0, 1, 0) and the right axis comes out as (1, 0, 0).
    kUp = kUp - kDirection * (kUp * kDirection);
    if (kUp.Unitize() == 0.0f)
        kUp = NiPoint3(1.0f, 0.0f, 0.0f);
    pkCamera->SetRotate(NiMatrix3(kDirection, kUp, kDirection.Cross(kUp)));
    pkCamera->Update(0.0f, true);
    pkCamera->SetName("TopView");
    if (m_pScene)
        m_pScene->AttachChild(pkCamera);

    m_uiCacheFlags = 0;
}
