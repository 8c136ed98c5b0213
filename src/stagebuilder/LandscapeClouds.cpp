// Mountain clouds: one static camera-facing puff per terrain vertex near the snow line,
// grouped by a quad tree into one particle system per cell so that the engine culls by cell.
#include "stagebuilder/Landscape.h"
#include "basic/Random.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/particle/NiPSysControllers.h"
#include "engine/particle/NiPSysEmitter.h"
#include "engine/particle/NiParticleSystem.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/QuadTree.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <string>

// Collects the terrain vertices in a height band around the snow line, lets a quad tree sort them
// into cells with a scene node each, and hangs the render state on the root node.
// fnCreateFogEmitters then walks the cells and fills a particle system for those that hold items.
// The root node has to be in m_spFogEmitterNode before that walk, because the emitters are built
// with it. One random generator is passed by reference through the recursion, so the order of the
// cells decides the opacity of each puff.
void Landscape::fnCreateClouds()
{
    const CSkyLight *poSky = fnGetSkyLight();
    if (!poSky || poSky->m_fCloudAlpha == 0.0f || !m_pfHeights)
        return;
    // Snow height and margin are scaled by 0.2 into terrain units: 2000 gives a band from 340 to
    // 460, both ends excluded.
    f32x fLow = (m_fSnowHeight - 300.0f) * 0.1f * 2.0f, fHigh = (m_fSnowHeight + 300.0f) * 0.1f * 2.0f;
    std::vector<CQuadTreeItem> vecItems;
    for (i32x x = 0; x < m_iNumVertsX; ++x)
        for (i32x y = 0; y < m_iNumVertsY; ++y)
        {
            NiPoint3 kPosition = fnGetVertexPosition(x, y);
            if (kPosition.z > fLow && kPosition.z < fHigh)
                vecItems.push_back({kPosition.x, kPosition.y, kPosition.z, 0});
        }
    if (vecItems.empty())
        return;

    CQuadTree oTree;
    oTree.fnBuild(vecItems, 200);
    // The counted reference keeps the root node alive after the local tree is gone.
    m_spFogEmitterNode = oTree.m_poRoot->m_spNode;
    if (m_pScene)
        m_pScene->AttachChild(m_spFogEmitterNode);
    m_spFogEmitterNode->SetName("Fog Emitter Pos");
    m_spFogEmitterNode->Update(0.0f, true);

    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    // Without the file the texturing property is still attached, only with no base map.
    std::string oCloud = std::string(fn_GetBasePath().c_str()) + "StageEditor/MountainCloud.dds";
    if (Plat_fn_bFileExists(oCloud.c_str()))
        if (NiSourceTexture *pkTexture = NiSourceTexture::Create(oCloud.c_str()))
            pkTexturing->SetBaseMap(new NiTexturingProperty::Map(pkTexture, 0));
    // Properties on the root are inherited by the nodes below it, so the particle systems need
    // none of their own.
    m_spFogEmitterNode->AttachProperty(pkTexturing);
    NiVertexColorProperty *pkVertexColor = new NiVertexColorProperty;
    // The particle colour is used as emissive colour and scene lights are left out, so the
    // brightness set per puff is what shows.
    pkVertexColor->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkVertexColor->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    m_spFogEmitterNode->AttachProperty(pkVertexColor);
    NiAlphaProperty *pkAlpha = new NiAlphaProperty;
    pkAlpha->SetAlphaBlending(true);
    pkAlpha->SetSrcBlendMode(NiAlphaProperty::ALPHA_SRCALPHA);
    pkAlpha->SetDestBlendMode(NiAlphaProperty::ALPHA_INVSRCALPHA);
    pkAlpha->SetAlphaTesting(true);
    pkAlpha->SetTestMode(NiAlphaProperty::TEST_GREATER);
    pkAlpha->SetTestRef(0);
    m_spFogEmitterNode->AttachProperty(pkAlpha);
    NiZBufferProperty *pkZBuffer = new NiZBufferProperty;
    pkZBuffer->SetZBufferTest(true);
    // Puffs are tested against the terrain's depth but write none, so one translucent puff does
    // not cut out another behind it.
    pkZBuffer->SetZBufferWrite(false);
    pkZBuffer->SetTestFunction(NiAlphaProperty::TEST_LESSEQUAL);
    m_spFogEmitterNode->AttachProperty(pkZBuffer);

    CRandomUnique oGenerator;
    fnCreateFogEmitters(oTree.m_poRoot, oGenerator);
    fn_vOptimizeNode(m_spFogEmitterNode);
}

void Landscape::fnCreateFogEmitters(CQuadTreeCell *_poCell, CRandomUnique &_roGenerator)
{
    if (!_poCell)
        return;
    // Children come first, then the cell's own items, since an inner cell can hold some too.
    if (_poCell->m_a_poChildren)
        for (i32x i = 0; i < 4; ++i)
            fnCreateFogEmitters(&_poCell->m_a_poChildren[i], _roGenerator);
    // A cell keeps at most what its children gave back plus its own: a 16-bit count always holds
    // the few hundred of one cell, and a larger one is cut rather than wrapped.
    size_t uiItems = std::min<size_t>(_poCell->m_vecItems.size(), 0xFFFF);
    // Besides sparing an empty system, this protects the writes to element 0 below, which need at
    // least one item.
    if (uiItems == 0)
        return;
    ui16x usCount = ui16x(uiItems);
    NiPoint3 *pkPositions = new NiPoint3[usCount];
    NiColorA *pkColors = new NiColorA[usCount];
    for (ui16x us = 0; us < usCount; ++us)
    {
        pkPositions[us] = NiPoint3(0.0f, 0.0f, 0.0f);
        pkColors[us] = NiColorA(0.0f, 0.0f, 0.0f, 0.0f);
    }
    pkPositions[0] = NiPoint3((m_fMinX + m_fMaxX) * 0.5f, (m_fMinY + m_fMaxY) * 0.5f, m_fMaxZ);
    pkColors[0] = NiColorA(0.0f, 0.0f, 0.0f, 1.0f);
    // Tile width plus tile depth: tiles of 20 x 10 give 30, so puffs on neighbouring vertices
    // overlap.
    f32x fRadius = (m_fMaxX - m_fMinX) / f32x(m_iNumTileX) + (m_fMaxY - m_fMinY) / f32x(m_iNumTileY);

    NiParticleSystemPtr spSystem =
        new NiParticleSystem(usCount, pkPositions, pkColors, nullptr, new NiParticleInfo[usCount], true);
    NiPointer<NiPSysUpdateCtlr> spUpdate = new NiPSysUpdateCtlr;
    spUpdate->SetTarget(spSystem);
    NiPSysSphereEmitter *pkEmitter = new NiPSysSphereEmitter("ParticleFogEmitter", m_spFogEmitterNode, 0.0f, 0.0f, 0.0f,
                                                             0.0f, 0.0f, 0.0f, 0.0f, NiColorA(1.0f, 1.0f, 1.0f, 1.0f),
                                                             fRadius, 0.0f, 0.0f);
    spSystem->AddModifier(pkEmitter);
    spSystem->AddModifier(new NiPSysBoundUpdateModifier("FogBound", 0));

    const CSkyLight *poSky = fnGetSkyLight();
    f32x fBrightness = poSky ? poSky->m_fCloudBrightness : 1.0f;
    // The floor of 0.1 keeps the upper end of the random range from falling below its lower end:
    // an alpha of 0.05 gives the range 0.1 to 0.1.
    f32x fAlphaMax = poSky && poSky->m_fCloudAlpha > 0.1f ? poSky->m_fCloudAlpha : 0.1f;
    NiPSysData *pkData = spSystem->GetPSysData();
    for (ui16x us = 0; us < usCount; ++us)
    {
        const CQuadTreeItem &roItem = _poCell->m_vecItems[us];
        f32x fAge = 0.0f;
        // One particle is emitted at a time so that the newest slot is known and can be
        // overwritten with the item's position and colour.
        pkEmitter->EmitParticles(0.0f, 1, &fAge);
        // The last added particle: base 0 with three added gives slot 2.
        ui16x usSlot = ui16x(pkData->GetAddedParticlesBase() + pkData->GetNumAddedParticles() - 1);
        // Raised by half the radius above the vertex, 15 for a radius of 30.
        pkData->GetVertices()[usSlot] = NiPoint3(roItem.x, roItem.y, roItem.z + fRadius / 2.0f);
        pkData->GetColors()[usSlot] =
            NiColorA(fBrightness, fBrightness, fBrightness, _roGenerator.m_fn_fRandRange(0.1f, fAlphaMax));
    }
    // A single update runs while the bound modifier is present. The modifier and the controller
    // are then taken off, as the puffs do not move and need no simulation per frame.
    spSystem->Update(0.0f, true);
    spSystem->RemoveModifierByName("FogBound");
    spUpdate->SetTarget(nullptr);
    _poCell->m_spNode->AttachChild(spSystem);
}
