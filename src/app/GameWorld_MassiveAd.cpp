// The advertising posters in the 3D world: the stage's quads given to the inventory elements,
// their pictures loaded and put on the poster objects, the visibility measured from the race
// camera for the advertising library, and the advertising tour.
#include "app/GameWorld.h"
#include "app/Zvm_Globals.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "engine/main/NiTexturingProperty.h"
#include "gfshader/GFD3DHelper.h"
#include "inraceclient/IRC2_Camera.h"
#include "platform/d3d9/D3DX9.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageHolder.h"
#include <algorithm>
#include <cmath>

namespace
{
// Ties the stage's advertising quads to inventory elements, textures the scene objects that bear
// an element's name and measures how the race camera sees each quad. Loading must come first: it
// fills each element's quad list and target list in step, and the visibility pass later pairs them
// by index. The tour walks the same quad lists to aim the race camera at one poster after another.
// Releasing drops textures, quads and targets together, which makes the elements ready for another
// load.
constexpr f32x s_fMaxSquaredDistance = 3600.0f;
// The screen's advertising area: the left strip and the bottom band hold the race's panels.
constexpr f32x s_fMinX = 0.169f;
constexpr f32x s_fMinY = 0.04f;

// The renderer's current target size; 0 x 0 without a renderer.
void fn_vScreenSize(f32x &_rfWidth, f32x &_rfHeight)
{
    NiDX9Renderer *poRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
    _rfWidth = poRenderer ? f32x(poRenderer->GetCurrentRenderTargetWidth()) : 0.0f;
    _rfHeight = poRenderer ? f32x(poRenderer->GetCurrentRenderTargetHeight()) : 0.0f;
}

// The texture goes to the object and its whole subtree, into every texturing property found.
void fn_vAssignTexture(NiAVObject *_poObject, NiTexture *_poTexture, const std::string &_roPath)
{
    if (!_poObject)
        return;
    if (NiTexturingProperty *poTexturing = NiDynamicCast<NiTexturingProperty>(_poObject->GetProperty(NiProperty::TEXTURING)))
    {
        // An existing base map only has its texture exchanged and keeps its other settings. A
        // property without one gets a new map on texture coordinate set 0. If several objects
        // share the property, the picture changes on all of them.
        if (NiTexturingProperty::Map *poBase = poTexturing->GetBaseMap())
            poBase->SetTexture(_poTexture);
        else
            poTexturing->SetBaseMap(new NiTexturingProperty::Map(_poTexture, 0));
        NiNode *poParent = _poObject->GetParent();
        if (g_bAdVerbose && poParent && poParent->GetName())
        {
            if (!_roPath.empty())
                Log::m_fn_poPrintLine("MMT Assign Massive Ad texture %s to object %s", _roPath.c_str(), poParent->GetName());
            else
                Log::m_fn_poPrintLine("MMT Assign Massive Ad texture to object %s", poParent->GetName());
        }
    }
    // Empty child slots need no test here, because the call returns at once on null.
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = 0; ui < poNode->GetSlotCount(); ui++)
            fn_vAssignTexture(poNode->GetAt(ui), _poTexture, _roPath);
}

// Every object named exactly as the element, children visited from the last to the first.
void fn_vPutOnNamed(NiAVObject *_poObject, const std::string &_roName, NiTexture *_poTexture, const std::string &_roPath)
{
    if (!_poObject)
        return;
    // The comparison is exact and case-sensitive, and unnamed objects never match.
    if (_poObject->GetName() && _roName == _poObject->GetName())
    {
        NiNode *poParent = _poObject->GetParent();
        if (g_bAdVerbose && poParent && poParent->GetName())
            Log::m_fn_poPrintLine("MMT Assign Texture=%s to Object=%s Parent=%s", _roPath.c_str(), _poObject->GetName(), poParent->GetName());
        fn_vAssignTexture(_poObject, _poTexture, _roPath);
    }
    // The search goes on below a match too, so a namesake deeper in the same subtree is also
    // found.
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = poNode->GetSlotCount(); ui > 0; ui--)
            fn_vPutOnNamed(poNode->GetAt(ui - 1), _roName, _poTexture, _roPath);
}
} // namespace

CGameWorldAdZone::CGameWorldAdZone(const char *_szName, const char *_szDirectory, CGameWorld *_poWorld)
    : CMassiveAdClient(_szName, _szDirectory), m_poWorld(_poWorld)
{
}

// Returns the default view as soon as one test fails: no camera, too far away, seen from behind,
// or a corner that cannot be projected. Otherwise the size is the on-screen diagonal in pixels
// between two opposite corners.
GameWorld_SPosterView GameWorld_fn_oMeasurePoster(const NiCamera *_poCamera, const InventoryElement_SQuad &_roQuad, f32x _fWidth, f32x _fHeight,
                                                  bool _bPodium)
{
    GameWorld_SPosterView oView;
    if (!_poCamera)
        return oView;
    const NiPoint3 oToCentre = _roQuad.m_oCenter - _poCamera->GetWorldLocation();
    // Comparing squares saves a root: the limit is 60 units, so a centre at exactly 60 passes and
    // one at 61 (3721) is rejected.
    if (oToCentre.SqrLength() > s_fMaxSquaredDistance)
        return oView;
    // The dot product is negated because a poster facing the camera has its normal against the
    // view direction. With unit vectors, head-on gives 1, edge-on gives 0 and still passes, and
    // the back gives a negative value.
    const f32x fFacing = -(_roQuad.m_oNormal * _poCamera->GetWorldDirection());
    if (fFacing < 0.0f)
        return oView;
    f32x a2_fX[2], a2_fY[2];
    if (!_poCamera->WorldToScreenPoint(_roQuad.m_oCorner0, a2_fX[0], a2_fY[0]) ||
        !_poCamera->WorldToScreenPoint(_roQuad.m_oCorner2, a2_fX[1], a2_fY[1]))
        return oView;
    // In podium mode the whole screen counts, so the lower limits drop to 0.
    const f32x fMinX = _bPodium ? 0.0f : s_fMinX, fMinY = _bPodium ? 0.0f : s_fMinY;
    for (i32x i = 0; i < 2; i++)
    {
        // Clamping is done in screen fractions and only then scaled to pixels. At a width of 1000
        // outside podium mode, corners at x 0.1 and 0.5 become 169 and 500; with equal y the size
        // is 331.
        a2_fX[i] = std::min(1.0f, std::max(fMinX, a2_fX[i])) * _fWidth;
        a2_fY[i] = std::min(1.0f, std::max(fMinY, a2_fY[i])) * _fHeight;
    }
    const f32x fDx = a2_fX[1] - a2_fX[0], fDy = a2_fY[1] - a2_fY[0];
    oView.m_bVisible = true;
    oView.m_fSize = std::sqrt(fDx * fDx + fDy * fDy);
    oView.m_fFacing = fFacing;
    return oView;
}

// Rewrites the targets of one element from the current camera. Without a race camera, quads or a
// texture record it returns early and the targets keep their former values.
void CGameWorldAdZone::GetVisibility(CInventoryElement *_poElement)
{
    NiCamera *poCamera = m_poWorld ? m_poWorld->m_fn_poGetRaceEngineCamera() : nullptr;
    if (!poCamera || !_poElement || !_poElement->m_poQuads || !_poElement->m_poTexture)
        return;
    const std::vector<InventoryElement_SQuad> &roQuads = *_poElement->m_poQuads;
    std::vector<MMT_STarget> &roTargets = _poElement->m_fn_roGetTargets();
    const i32x iNumObj = i32x(roQuads.size()), iNumVisibility = i32x(roTargets.size());
    ZV_ASSERT(iNumObj == iNumVisibility, "MMT error : not the same number of Ad objects and visibility");
    // The smaller count bounds the loop, so neither list is read past its end when the two differ.
    const i32x iCount = std::min(iNumObj, iNumVisibility);
    f32x fWidth = 0.0f, fHeight = 0.0f;
    fn_vScreenSize(fWidth, fHeight);
    for (i32x i = 0; i < iCount; i++)
    {
        MMT_STarget &roTarget = roTargets[size_t(i)];
        // Each target is reset before measuring, so a quad that has gone out of view does not keep
        // its last result. The screen size is filled in even for a hidden quad.
        roTarget = MMT_STarget{0, i32x(fWidth), i32x(fHeight), 0, 0.0f};
        const GameWorld_SPosterView oView = GameWorld_fn_oMeasurePoster(poCamera, roQuads[size_t(i)], fWidth, fHeight, m_poWorld->m_bPodiumMode != 0);
        if (!oView.m_bVisible)
            continue;
        roTarget.m_iVisible = 1;
        roTarget.m_iSize = i32x(oView.m_fSize);
        roTarget.m_fFacing = oView.m_fFacing;
    }
}

// Works in two passes: the first hands every valid quad to its element, the second loads and
// places one picture per element that received quads. Quads are appended, so a second call without
// a release in between would enter them twice.
void CGameWorld::m_fn_vLoadAllMMTInventoryElementsIn3D()
{
    Log::m_fn_poPrintLine("m_fn_vLoadAllMMTInventoryElementsIn3D");
    if (!m_poAdZone || !m_spRoot)
        return;
    const i32x iNumIE = m_poAdZone->m_fn_iGetNumElements();
    const StageData *poStage = fn_poGetStageData(nullptr);
    const i32x iNumQuads = poStage ? i32x(poStage->m_vecMassiveAd.size()) : 0;
    Log::m_fn_poPrint("MMT: %d quads with pubs in level\n", iNumQuads);
    for (i32x iQuad = 0; iQuad < iNumQuads; iQuad++)
    {
        const CMassiveAdQuad &roQuad = poStage->m_vecMassiveAd[size_t(iQuad)];
        const i32x iIEIndex = roQuad.m_iSlot;
        // The slot comes from stage data and is used as an element index, so a bad one is reported
        // and only that quad is skipped.
        if (!(iIEIndex >= 0 && iIEIndex < iNumIE))
        {
            ZV_ASSERT(iIEIndex >= 0 && iIEIndex < iNumIE, "Error :Bad inventory element index in stage data");
            continue;
        }
        CInventoryElement *poElement = m_poAdZone->m_fn_poGetElement(iIEIndex);
        // The list is made with the first quad. A null list therefore marks an element without
        // posters here, and the second pass skips it. The reserve of 32 is no limit.
        if (!poElement->m_poQuads)
        {
            poElement->m_poQuads = std::make_unique<std::vector<InventoryElement_SQuad>>();
            poElement->m_poQuads->reserve(32);
        }
        poElement->m_poQuads->push_back(InventoryElement_SQuad{this, roQuad.m_kCenter, roQuad.m_kCorner0, roQuad.m_kCorner2, roQuad.m_kNormal});
        // One target is added per quad in the same step, which keeps both lists equally long for
        // GetVisibility.
        poElement->m_fn_roGetTargets().push_back(CInventoryElement::s_fn_oNewTarget());
    }
    for (i32x i = 0; i < iNumIE; i++)
    {
        CInventoryElement *poElement = m_poAdZone->m_fn_poGetElement(i);
        if (!poElement->m_poQuads)
            continue;
        m_fn_vLoadElementTexture(poElement);
        m_fn_vPutElementTexture(poElement);
        if (g_bAdVerbose && !poElement->m_poQuads->empty() && !poElement->m_fn_roGetName().empty())
            Log::m_fn_poPrint("MMT: %d quads textured with Massive Ad element %s\n", i32x(poElement->m_poQuads->size()),
                              poElement->m_fn_roGetName().c_str());
    }
}

void CGameWorld::m_fn_vLoadElementTexture(CInventoryElement *_poElement)
{
    const std::string &roPath = _poElement->m_fn_roGetMediaFile();
    if (roPath.empty() || _poElement->m_poTexture)
        return;
    if (g_bAdVerbose)
        Log::m_fn_poPrint("MMT loading texture %s\n", roPath.c_str());
    // The record is made before the file is tried, so a failed load leaves a record with an empty
    // texture. The test above then stops further attempts until the release removes the record.
    _poElement->m_poTexture = std::make_unique<InventoryElement_STexture>();
    NiDX9Renderer *poRenderer = NiDynamicCast<NiDX9Renderer>(NiRenderer::GetRenderer());
    IDirect3DTexture9 *poD3DTexture = nullptr;
    if (poRenderer && poRenderer->GetD3DDevice() && SUCCEEDED(D3DXCreateTextureFromFile(poRenderer->GetD3DDevice(), roPath.c_str(), &poD3DTexture)) &&
        poD3DTexture)
    {
        _poElement->m_poTexture->m_spTexture = GFD3D::WrapTexture(poD3DTexture);
        // Gives back the reference that D3DXCreateTextureFromFile handed to this method; leaving
        // it out would leak the texture.
        poD3DTexture->Release();
    }
    if (!_poElement->m_poTexture->m_spTexture)
    {
        ZV_ASSERT(0, fn_szFormat("Cannot CreateTextureFromFile %s", roPath.c_str()));
        Log::m_fn_poPrintLine("Cannot load texture %s for inventory element %s", roPath.c_str(), _poElement->m_fn_roGetName().c_str());
    }
}

void CGameWorld::m_fn_vPutElementTexture(CInventoryElement *_poElement)
{
    // An empty element name must not reach the search, where it would match every object whose
    // name is an empty string.
    if (_poElement->m_fn_roGetName().empty() || !_poElement->m_poTexture || !_poElement->m_poTexture->m_spTexture)
        return;
    fn_vPutOnNamed(m_spRoot, _poElement->m_fn_roGetName(), _poElement->m_poTexture->m_spTexture, _poElement->m_fn_roGetMediaFile());
}

void CGameWorld::m_fn_vReleaseAllMMTInventoryElementsIn3D()
{
    Log::m_fn_poPrintLine("m_fn_vReleaseAllMMTInventoryElementsIn3D");
    if (!m_poAdZone)
        return;
    Log::m_fn_poPrintLine("m_fn_vReleaseAllMMTInventoryElementsIn3D");
    for (i32x i = 0; i < m_poAdZone->m_fn_iGetNumElements(); i++)
    {
        CInventoryElement *poElement = m_poAdZone->m_fn_poGetElement(i);
        poElement->m_poTexture.reset();
        poElement->m_poQuads.reset();
        // Swapping with an empty vector also frees the storage, which clear() would keep. The
        // targets must go with the quads, or the next load would append to old ones and the
        // indexes would no longer match.
        std::vector<MMT_STarget>().swap(poElement->m_fn_roGetTargets());
    }
}

// Steps to the next quad and returns its number counted across all elements. With 2, 0 and 3
// quads, the step after element 0, quad 1 passes over the empty element to element 2, quad 0, and
// returns 2. A return of 0 means either that no tour is possible or that the lap is back at its
// start.
i32x CGameWorld::m_fn_iGotoNextPub()
{
    CGameWorldAdZone *poZone = m_poAdZone.get();
    if (m_bPodiumMode || !poZone || poZone->m_fn_iGetNumElements() <= 0 || !m_poRaceCamera)
        return 0;
    const i32x iNum = poZone->m_fn_iGetNumElements();
    auto fn_iQuadsOf = [poZone](i32x _iElement) -> i32x {
        const CInventoryElement *poElement = poZone->m_fn_poGetElement(_iElement);
        return poElement && poElement->m_poQuads ? i32x(poElement->m_poQuads->size()) : 0;
    };
    i32x iTotal = 0;
    for (i32x i = 0; i < iNum; i++)
        iTotal += fn_iQuadsOf(i);
    // Without this exit the loop below would never end, as no element could satisfy it.
    if (iTotal == 0)
        return 0;
    // The position is kept on the zone between calls, so it is brought back into the current
    // element range before it is used as an index.
    poZone->m_iCurrentElement = std::min(iNum - 1, std::max(0, poZone->m_iCurrentElement));
    poZone->m_iCurrentQuad++;
    while (poZone->m_iCurrentQuad >= fn_iQuadsOf(poZone->m_iCurrentElement))
    {
        poZone->m_iCurrentQuad = 0;
        poZone->m_iCurrentElement = (poZone->m_iCurrentElement + 1) % iNum;
    }
    i32x iResult = poZone->m_iCurrentQuad;
    for (i32x i = 0; i < poZone->m_iCurrentElement; i++)
        iResult += fn_iQuadsOf(i);
    // Number 0 is the tour's rest position: the look-at is switched off instead of being aimed at
    // a quad.
    if (iResult == 0)
    {
        m_poRaceCamera->m_bLookAt = 0;
        return 0;
    }
    const InventoryElement_SQuad &roQuad = (*poZone->m_fn_poGetElement(poZone->m_iCurrentElement)->m_poQuads)[size_t(poZone->m_iCurrentQuad)];
    // The second point lies in front of the poster, along its normal, at five times the normal's
    // length.
    m_poRaceCamera->m_fn_vSetLookAt(roQuad.m_oCenter, roQuad.m_oCenter + roQuad.m_oNormal * 5.0f);
    m_poRaceCamera->m_fn_vUpdate(0.0f);
    return iResult;
}
