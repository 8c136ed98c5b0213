// The forest controller: the tree kinds of the stage's kit, the far trees' strips and groups,
// the live trees' quad tree and the frame's choice of the live trees nearest the camera.
#include "stagebuilder/ForestController.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/ForestDesc.h"
#include "stagebuilder/ForestTreeGroup.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <algorithm>
#include <cstdio>
#include <functional>

// Builds a stage's forests and picks, frame by frame, which trees near the camera are shown as
// full library trees. The build has an order: fnSetLight fixes m_kTreeColor, fnCreateForests then
// fills m_vecTreeKinds, and the strip, group and live tree builders refer to those kinds by index.
// The far trees are finished shapes once built, with the colour baked into their vertices. Live
// trees are only recorded until fnFinishForests sorts them into a quad tree whose payloads index
// m_vecLiveTrees. Update then searches that tree and lends each chosen record one of its kind's
// ready-made wrappers and nodes.
NiImplementRTTI(ForestController, NiTimeController);

namespace
{
// Never destroyed: the camera may outlive the engine's own statics at exit.
NiCameraPtr &fn_rspBuildCamera()
{
    static NiCameraPtr *s_pspCamera = new NiCameraPtr;
    return *s_pspCamera;
}

// Holds no reference, so it must be set back to null before the node dies: s_fn_poGetCurrent
// dereferences it.
NiNode *s_pkForestsNode = nullptr;

// For a tree named "Oak" and the suffix "Bark.dds" the result is the base path followed by
// "Blocs/Trees/Oak/OakBark.dds".
std::string fn_oTreeFile(const std::string &_roName, const char *_szSuffix)
{
    return std::string(fn_GetBasePath().c_str()) + "Blocs/Trees/" + _roName + "/" + _roName + _szSuffix;
}

// Null when the file is missing: the property then draws without a texture.
NiSourceTexture *fn_pkTexture(const std::string &_roFile)
{
    return Plat_fn_bFileExists(_roFile.c_str()) ? NiSourceTexture::Create(_roFile.c_str(), NiTexture::FormatPrefs())
                                                : nullptr;
}

// The vertex colours stand in for the emissive colour and scene lights add nothing, so a shape is
// as bright as the colour stored in its vertices.
NiVertexColorProperty *fn_pkEmissiveVertexColors()
{
    NiVertexColorProperty *pkVertexColor = new NiVertexColorProperty;
    pkVertexColor->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkVertexColor->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    return pkVertexColor;
}

// Appends two properties and keeps what the list already holds, so a list has to be filled once
// per kind.
void fn_vMakeTextureProperties(std::vector<NiPropertyPtr> &_rvecList, const std::string &_roFile, bool _bWrap)
{
    NiTexturingProperty *pkTexturing = new NiTexturingProperty;
    pkTexturing->SetBaseMap(new NiTexturingProperty::Map(
        fn_pkTexture(_roFile), 0, _bWrap ? NiTexturingProperty::WRAP_S_WRAP_T : NiTexturingProperty::CLAMP_S_CLAMP_T,
        NiTexturingProperty::FILTER_TRILERP));
    pkTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    _rvecList.push_back(pkTexturing);
    _rvecList.push_back(fn_pkEmissiveVertexColors());
}

// Thirteen values: diffuse, ambient, specular, emissive (three each), shininess.
NiMaterialProperty *fn_pkMakeMaterialProperty(const f32x *_pfMaterial)
{
    NiMaterialProperty *pkMaterial = new NiMaterialProperty;
    pkMaterial->SetDiffuseColor(NiColor(_pfMaterial[0], _pfMaterial[1], _pfMaterial[2]));
    pkMaterial->SetAmbientColor(NiColor(_pfMaterial[3], _pfMaterial[4], _pfMaterial[5]));
    pkMaterial->SetSpecularColor(NiColor(_pfMaterial[6], _pfMaterial[7], _pfMaterial[8]));
    pkMaterial->SetEmittance(NiColor(_pfMaterial[9], _pfMaterial[10], _pfMaterial[11]));
    pkMaterial->SetShineness(_pfMaterial[12]);
    return pkMaterial;
}

// The properties are shared, not copied: a change made through one object shows on everything
// given the same list.
void fn_vAttach(NiAVObject *_pkObject, const std::vector<NiPropertyPtr> &_rvecProperties)
{
    for (const NiPropertyPtr &rspProperty : _rvecProperties)
        _pkObject->AttachProperty(rspProperty);
}
} // namespace

TreeKind::~TreeKind()
{
    // The language does not fix the order in which a vector destroys its elements, so the loop
    // does it explicitly, from element 0 on.
    for (std::unique_ptr<SpeedTreeWrapper> &rpWrapper : m_vecInstances)
        rpWrapper.reset();
}

i32x ForestController::s_fn_iLiveTreesForSwitch(i32x _iSwitch)
{
    // Above 3 counts as 3: every level that plants live trees must also draw them.
    return _iSwitch == 2 ? 75 : _iSwitch >= 3 ? 200 : 0;
}

// Writes all sixteen elements, so the caller's array must have room for them. The reversed light
// direction comes first, then diffuse and ambient; the last seven values are the same for every
// light.
void ForestController::s_fn_vLightAttributes(const NiDirectionalLight &_rkLight, f32x *_a16_fAttributes)
{
    const NiPoint3 &rkDirection = _rkLight.GetWorldDirection();
    const NiColor &rkDiffuse = _rkLight.GetDiffuseColor(), &rkAmbient = _rkLight.GetAmbientColor();
    const f32x a16_f[16] = {-rkDirection.x, -rkDirection.y, -rkDirection.z, rkDiffuse.r, rkDiffuse.g, rkDiffuse.b,
                            rkAmbient.r,    rkAmbient.g,    rkAmbient.b,    0.0f,        0.0f,        0.0f,
                            0.0f,           1.0f,           0.0f,           0.0f};
    std::copy(a16_f, a16_f + 16, _a16_fAttributes);
}

// Far trees are drawn without scene lights, so the sun is folded into one colour here. Per
// channel, diffuse 0.5 and ambient 0.2 give 0.35 + 0.2 = 0.55, while 1.0 and 0.5 give 1.2, which
// is clamped to 1.
NiColorA ForestController::s_fn_kTreeColor(const NiDirectionalLight &_rkLight)
{
    const NiColor &rkDiffuse = _rkLight.GetDiffuseColor(), &rkAmbient = _rkLight.GetAmbientColor();
    return NiColorA(std::clamp(0.7f * rkDiffuse.r + rkAmbient.r, 0.0f, 1.0f),
                    std::clamp(0.7f * rkDiffuse.g + rkAmbient.g, 0.0f, 1.0f),
                    std::clamp(0.7f * rkDiffuse.b + rkAmbient.b, 0.0f, 1.0f), 1.0f);
}

// Affects only controllers constructed afterwards; an existing one keeps its camera until
// fnSetCamera is called on it.
void ForestController::s_fn_vSetBuildCamera(NiCamera *_pkCamera)
{
    fn_rspBuildCamera() = _pkCamera;
}

NiCamera *ForestController::s_fn_pkGetBuildCamera()
{
    return fn_rspBuildCamera();
}

void ForestController::s_fn_vSetForestsNode(NiNode *_pkNode)
{
    s_pkForestsNode = _pkNode;
}

NiNode *ForestController::s_fn_pkGetForestsNode()
{
    return s_pkForestsNode;
}

ForestController *ForestController::s_fn_poGetCurrent()
{
    // The lookup goes by this class's RTTI, which is what makes the static_cast valid. Callers
    // must expect null when no forests node is set.
    return s_pkForestsNode ? static_cast<ForestController *>(s_pkForestsNode->GetController(&ForestController::ms_RTTI))
                           : nullptr;
}

// Without a current forest the call does nothing, and the camera is not remembered for a forest
// built later.
void ForestController::s_fn_vSetCameraOfForests(NiCamera *_pkCamera)
{
    if (ForestController *poController = s_fn_poGetCurrent())
        poController->fnSetCamera(_pkCamera);
}

// The forests switch is read once, here, so changing it later does not alter this controller. The
// live tree count must stay declared before the display node in the class, because members are
// initialised in declaration order and the count sizes the node.
ForestController::ForestController(StageData *_poStage)
    : m_poStage(_poStage),
      m_iNumLiveTrees(s_fn_iLiveTreesForSwitch(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Forests))),
      m_spLiveTreesNode(new NiNode(ui32x(m_iNumLiveTrees))), m_pLiveTreesQuadTree(std::make_unique<CQuadTree>()),
      m_spStripsNode(new NiNode), m_kTreeColor(0.0f, 0.0f, 0.0f, 0.0f)
{
    m_spLiveTreesNode->SetName("Live trees display node");
    m_pLiveTreesQuadTree->m_poRoot->m_spNode->SetName("QT Live trees");
    m_spStripsNode->SetName("Forests strips node");
    fnSetCamera(s_fn_pkGetBuildCamera());
}

// Releases members in a chosen order instead of the reverse of their declaration: quad tree,
// groups and kinds go before the nodes. Dropping the two nodes gives up only this controller's
// references; if the target holds them as children, they live on with it.
ForestController::~ForestController()
{
    m_pLiveTreesQuadTree.reset();
    m_vecTreeGroups.clear();
    m_vecTreeKinds.clear();
    m_spLiveTreesNode = nullptr;
    m_spStripsNode = nullptr;
    m_spCamera = nullptr;
}

// Consumes the one link id that SaveBinary writes after the base class's data; LinkObject later
// turns it into the camera. The three methods must agree on the number and order of links. The
// trees themselves are not part of the stream.
void ForestController::LoadBinary(NiStream &_rkStream)
{
    NiTimeController::LoadBinary(_rkStream);
    _rkStream.ReadLinkID();
}

void ForestController::LinkObject(NiStream &_rkStream)
{
    NiTimeController::LinkObject(_rkStream);
    m_spCamera = _rkStream.GetObjectFromLinkIDAs<NiCamera>();
}

bool ForestController::RegisterStreamables(NiStream &)
{
    return false;
}

void ForestController::SaveBinary(NiStream &_rkStream)
{
    NiTimeController::SaveBinary(_rkStream);
    _rkStream.SaveLinkID(m_spCamera);
}

// Compares the camera by identity, not by content, and ignores the trees. The type is tested again
// after the assert so that the cast below is reached only with a forest controller.
bool ForestController::IsEqual(NiObject *_pkObject)
{
    ZV_ASSERT(NiIsKindOf<ForestController>(_pkObject), "error");
    if (!NiIsKindOf<ForestController>(_pkObject) || !NiTimeController::IsEqual(_pkObject))
        return false;
    return m_spCamera == static_cast<ForestController *>(_pkObject)->m_spCamera;
}

// Gives null for an index out of range, which callers take as "no such kind": with three kinds, 2
// is the last valid index and both -1 and 3 give null. The controller keeps ownership.
TreeKind *ForestController::fnGetKind(i32x _iKind) const
{
    return _iKind >= 0 && size_t(_iKind) < m_vecTreeKinds.size() ? m_vecTreeKinds[size_t(_iKind)].get() : nullptr;
}

// Has to run before the forests are created, since the colour starts as all zeros and is copied
// into the trees as they are built. The library's light and switches are static, so they apply to
// every tree it handles, not just this controller's.
void ForestController::fnSetLight(NiLight *_pkLight)
{
    if (const NiDirectionalLight *pkSun = NiDynamicCast<NiDirectionalLight>(_pkLight))
    {
        f32x a16_fAttributes[16];
        s_fn_vLightAttributes(*pkSun, a16_fAttributes);
        CSpeedTreeRT::SetLightAttributes(0, a16_fAttributes);
        CSpeedTreeRT::SetLightState(0, true);
        m_kTreeColor = s_fn_kTreeColor(*pkSun);
    }
    CSpeedTreeRT::SetTextureFlip(true);
    CSpeedTreeRT::SetDropToBillboard(true);
    // Gives the library a fixed view for the time of the build, so that no earlier camera lingers;
    // Update replaces it with the real one.
    const f32x a3_fOrigin[3] = {0.0f, 0.0f, 0.0f}, a3_fDirection[3] = {0.0f, 1.0f, 0.0f};
    CSpeedTreeRT::SetCamera(a3_fOrigin, a3_fDirection);
}

// Kinds are appended in the order of the kit's tree names, so on a fresh controller a kind's index
// equals its name's position in the kit. A second call would add its kinds after the first ones
// and shift that match.
const ForestKit *ForestController::fnCreateForests(const ForestDesc &_roDesc, const std::string &_szKitName)
{
    const ForestKit *poKit = _roDesc.fnGetKit(_szKitName);
    if (!poKit)
        return nullptr;
    const f32x a4_fColor[4] = {m_kTreeColor.r, m_kTreeColor.g, m_kTreeColor.b, m_kTreeColor.a};
    for (const std::string &roName : poKit->m_aszTreeNames)
    {
        auto poKind = std::make_unique<TreeKind>();
        poKind->m_szName = roName;
        auto itDesc = _roDesc.m_TreesDesc.find(roName);
        // A tree without a description keeps the default radius of 3.
        if (itDesc != _roDesc.m_TreesDesc.end())
            poKind->m_fRadius = f32x(itDesc->second.m_dRadius);
        auto pLoaded = std::make_unique<SpeedTreeWrapper>();
        if (!pLoaded->fnLoad(fn_oTreeFile(roName, ".spt").c_str(), a4_fColor, 1, -1.0f, -1.0f))
        {
            ZV_ASSERT(0, "ST ressource creation failed.");
            return nullptr;
        }
        poKind->m_vecInstances.push_back(std::move(pLoaded));
        // Made even when no live trees are wanted, because the tree groups use these leaf
        // properties too.
        fn_vMakeTextureProperties(poKind->m_vecLeafProperties, fn_oTreeFile(roName, "CompositeMap.dds"), true);

        // Every kind gets as many wrappers as there are live trees in total, since the nearest
        // trees may all be of one kind. With 75 that is the loaded tree plus 74 instances; with 0
        // the loaded tree alone remains, for its size and geometry.
        if (m_iNumLiveTrees >= 1)
        {
            SpeedTreeWrapper *poLoaded = poKind->m_vecInstances[0].get();
            for (i32x k = 1; k < m_iNumLiveTrees; k++)
                poKind->m_vecInstances.push_back(poLoaded->fnMakeInstance());
            std::vector<NiPropertyPtr> vecBranchProperties;
            fn_vMakeTextureProperties(vecBranchProperties, fn_oTreeFile(roName, "Bark.dds"), true);
            CSpeedTreeRT *poTree = poLoaded->fnGetTree();
            for (i32x k = 0; k < m_iNumLiveTrees; k++)
            {
                SpeedTreeWrapper *poWrapper = poKind->m_vecInstances[size_t(k)].get();
                NiNode *pkLive = new NiNode(0);
                pkLive->SetSelectiveUpdate(true);
                pkLive->SetSelectiveUpdateTransforms(true);
                pkLive->SetSelectiveUpdateRigid(true);
                char a_cName[32];
                std::snprintf(a_cName, sizeof(a_cName), "Live tree n°%d", k + 1);
                pkLive->SetName(a_cName);
                // Added before the check for missing parts, so that live node k always belongs to
                // wrapper k. Skipping a failed instance here would shift all later pairs, and
                // Update would attach the wrong node.
                poKind->m_vecLiveNodes.push_back(pkLive);
                NiNode *pkBranch = poWrapper->fnGetBranchNode(), *pkLeaves = poWrapper->fnGetLeafNode(),
                       *pkFronds = poWrapper->fnGetFrondNode(), *pkBillboard = poWrapper->fnGetBillboardNode();
                // An instance the library could not make has no nodes; it is never shown.
                if (!pkBranch || !pkLeaves || !pkFronds || !pkBillboard)
                    continue;
                pkLive->AttachChild(pkBranch);
                pkLive->AttachChild(pkLeaves);
                pkLive->AttachChild(pkFronds);
                pkLive->AttachChild(pkBillboard);
                // Leaves, fronds and the billboard take their picture from the composite map; only
                // the branches use the bark texture.
                for (NiNode *pkPart : {pkLeaves, pkBillboard, pkFronds})
                    fn_vAttach(pkPart, poKind->m_vecLeafProperties);
                fn_vAttach(pkBranch, vecBranchProperties);
                // The materials come from the loaded tree for every instance, but each instance
                // gets its own material objects, unlike the shared texture properties.
                if (poTree)
                {
                    pkBranch->AttachProperty(fn_pkMakeMaterialProperty(poTree->GetBranchMaterial()));
                    pkLeaves->AttachProperty(fn_pkMakeMaterialProperty(poTree->GetLeafMaterial()));
                    pkFronds->AttachProperty(fn_pkMakeMaterialProperty(poTree->GetFrondMaterial()));
                }
            }
        }

        NiTexturingProperty *pkBillboardTexturing = new NiTexturingProperty;
        pkBillboardTexturing->SetBaseMap(new NiTexturingProperty::Map(fn_pkTexture(fn_oTreeFile(roName, "Billboard.dds")), 0,
                                                                      NiTexturingProperty::WRAP_S_WRAP_T,
                                                                      NiTexturingProperty::FILTER_TRILERP));
        pkBillboardTexturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
        poKind->m_vecBillboardProperties.push_back(pkBillboardTexturing);
        poKind->m_vecBillboardProperties.push_back(fn_pkEmissiveVertexColors());

        NiStencilProperty *pkStencil = new NiStencilProperty;
        pkStencil->SetStencilOn(false);
        // The stencil test is off; the property is here for its draw mode, which turns off face
        // culling so that a flat quad is visible from both sides.
        pkStencil->SetDrawMode(NiStencilProperty::DRAW_BOTH);
        poKind->m_vecStripProperties.push_back(pkStencil);
        // Without blending the quads need no back-to-front sorting. A pixel is kept only when its
        // alpha is above 84 of 255, about a third.
        NiAlphaProperty *pkAlpha = new NiAlphaProperty;
        pkAlpha->SetAlphaBlending(false);
        pkAlpha->SetAlphaTesting(true);
        pkAlpha->SetTestMode(NiAlphaProperty::TEST_GREATER);
        pkAlpha->SetTestRef(84);
        poKind->m_vecStripProperties.push_back(pkAlpha);

        // The kind is stored only once complete, so a tree that fails to load leaves no half-built
        // kind behind.
        m_vecTreeKinds.push_back(std::move(poKind));
    }
    return poKit;
}

// Turns each row of trees into one upright quad with a repeated billboard picture, and groups the
// quads by quad tree cell into a few shapes. An empty list, an unknown kind or a kind without
// wrappers leaves the scene untouched.
void ForestController::fnCreateStrips(const std::vector<LandscapeTreeRow> &_rvecRows, i32x _iKind)
{
    TreeKind *poKind = fnGetKind(_iKind);
    if (_rvecRows.empty() || !poKind || poKind->m_vecInstances.empty())
        return;
    SpeedTreeWrapper *poLoaded = poKind->m_vecInstances[0].get();
    f32x fWidth, fDepth, H;
    poLoaded->fnGetSize(fWidth, fDepth, H);
    CSpeedTreeRT::SGeometry sGeometry;
    if (CSpeedTreeRT *poTree = poLoaded->fnGetTree())
    {
        // The geometry is fetched only to learn whether the tree has billboards at all; the quads
        // below use the row's end points and the tree's height.
        poTree->SetLodLevel(0.0f);
        poTree->GetGeometry(sGeometry, CSpeedTreeRT::BILLBOARD_GEOMETRY);
    }
    const bool bBillboard = sGeometry.m_pBillboardCoords && sGeometry.m_asBillboards[0].m_pTexCoords;

    std::vector<CQuadTreeItem> vecItems;
    vecItems.reserve(_rvecRows.size());
    for (size_t r = 0; r < _rvecRows.size(); r++)
    {
        // A row is filed under its middle point, so its ends may reach beyond the cell that holds
        // it. The payload is the row's index in the input list.
        const NiPoint3 kMiddle = (_rvecRows[r].m_kStart + _rvecRows[r].m_kEnd) * 0.5f;
        vecItems.push_back({kMiddle.x, kMiddle.y, kMiddle.z, i32x(r)});
    }
    CQuadTree oTree;
    oTree.fnBuild(vecItems, ms_uiStripCellLimit);
    NiNode *pkStrips = oTree.m_poRoot->m_spNode;
    pkStrips->SetName("Tree Strips");
    // The quad tree object is local and dies with this call; being attached here is what keeps its
    // node hierarchy alive.
    m_spStripsNode->AttachChild(pkStrips);

    // Children first, then the cell itself.
    std::function<void(CQuadTreeCell *)> fn_vConvert = [&](CQuadTreeCell *_poCell) {
        if (_poCell->m_a_poChildren)
            for (i32x i = 0; i < 4; i++)
                fn_vConvert(&_poCell->m_a_poChildren[i]);
        const std::vector<CQuadTreeItem> &rvecCell = _poCell->m_vecItems;
        // Leaves before the assert, so a cell without rows neither gets an empty shape nor raises
        // a complaint.
        if (rvecCell.empty())
            return;
        ZV_ASSERT(bBillboard, "One or more trees has not been exported for real-time use; the billboard coordinated "
                              "are null.");
        CRandomUnique oRandom;
        // A cell of more rows than 16-bit indices reach (rows all at one spot never split)
        // becomes several shapes.
        for (size_t uiFirst = 0; uiFirst < rvecCell.size(); uiFirst += ms_uiRowsPerStrip)
        {
            // At most 16383 rows give 65532 vertices, which still fits 16 bits. If 40000 rows
            // shared one cell, they would become shapes of 16383, 16383 and 7234 rows.
            const size_t uiCount = std::min<size_t>(ms_uiRowsPerStrip, rvecCell.size() - uiFirst);
            const ui16x usVertices = ui16x(4 * uiCount);
            // The four arrays pass to the NiTriShapeData made below, which frees them, so they
            // must not be deleted or reused here.
            NiPoint3 *pkVertex = new NiPoint3[usVertices];
            NiColorA *pkColor = new NiColorA[usVertices];
            NiPoint2 *pkTexture = new NiPoint2[usVertices];
            ui16x *pusIndex = new ui16x[6 * uiCount];
            for (size_t k = 0; k < uiCount; k++)
            {
                const LandscapeTreeRow &roRow = _rvecRows[size_t(rvecCell[uiFirst + k].m_iPayload)];
                // Varies only the height: for a tree 10 high, the quad's top lies between 8 and 12
                // while its length stays that of the row.
                const f32x s = oRandom.m_fn_fRandRange(0.8f, 1.2f);
                const NiPoint3 kRise(0.0f, 0.0f, s * H);
                pkVertex[4 * k] = roRow.m_kStart + kRise;
                pkVertex[4 * k + 1] = roRow.m_kEnd + kRise;
                pkVertex[4 * k + 2] = roRow.m_kEnd;
                pkVertex[4 * k + 3] = roRow.m_kStart;
                // The horizontal texture coordinate runs to the row's count, so a count of 12
                // repeats the picture twelve times. This depends on the wrapping mode of the
                // billboard texture; clamping would smear a single tree along the row.
                const f32x c = roRow.m_fCount;
                pkTexture[4 * k] = NiPoint2(0.0f, 0.0f);
                pkTexture[4 * k + 1] = NiPoint2(c, 0.0f);
                pkTexture[4 * k + 2] = NiPoint2(c, 1.0f);
                pkTexture[4 * k + 3] = NiPoint2(0.0f, 1.0f);
                for (size_t j = 0; j < 4; j++)
                    pkColor[4 * k + j] = m_kTreeColor;
                // Two triangles share the diagonal from the first to the third corner. Row 2
                // starts at vertex 8 and gets the indices 8, 9, 10 and 8, 10, 11.
                const ui16x us = ui16x(4 * k);
                const ui16x a6_us[6] = {us, ui16x(us + 1), ui16x(us + 2), us, ui16x(us + 2), ui16x(us + 3)};
                std::copy(a6_us, a6_us + 6, pusIndex + 6 * k);
            }
            NiTriShapeData *pkData =
                new NiTriShapeData(usVertices, pkVertex, nullptr, pkColor, pkTexture, 1, 0, ui16x(2 * uiCount), pusIndex);
            // Tells the renderer that the vertices will not change, so code that edits them later
            // would also have to change this setting.
            pkData->SetConsistency(NiGeometryData::STATIC);
            NiTriShape *pkShape = new NiTriShape(pkData);
            _poCell->m_spNode->AttachChild(pkShape);
            fn_vAttach(pkShape, poKind->m_vecStripProperties);
            fn_vAttach(pkShape, poKind->m_vecBillboardProperties);
        }
    };
    fn_vConvert(oTree.m_poRoot);
    fn_vOptimizeNode(pkStrips);
    NiNode *pkTarget = NiDynamicCast<NiNode>(m_pTarget);
    // The strips node is shared by all kinds and joins the target only once. Without a target it
    // stays detached, and a later call tries again.
    if (!m_spStripsNode->GetParent() && pkTarget)
        pkTarget->AttachChild(m_spStripsNode);
}

// Cuts the positions into chunks, each built into a shape of its own: 25000 trees give groups of
// 10000, 10000 and 5000. The group objects stay with the controller while their shapes hang under
// the target.
void ForestController::fnCreateTreeGroups(const std::vector<NiPoint3> &_rvecPositions, i32x _iKind)
{
    TreeKind *poKind = fnGetKind(_iKind);
    if (_rvecPositions.empty() || !poKind || poKind->m_vecInstances.empty())
        return;
    CSpeedTreeRT *poTree = poKind->m_vecInstances[0]->fnGetTree();
    NiNode *pkTarget = NiDynamicCast<NiNode>(m_pTarget);
    for (size_t uiFirst = 0; uiFirst < _rvecPositions.size(); uiFirst += ms_uiTreesPerGroup)
    {
        const size_t uiEnd = std::min(_rvecPositions.size(), uiFirst + ms_uiTreesPerGroup);
        const std::vector<NiPoint3> vecChunk(_rvecPositions.begin() + ptrdiff_t(uiFirst),
                                             _rvecPositions.begin() + ptrdiff_t(uiEnd));
        auto poGroup = std::make_unique<ForestTreeGroup>();
        NiTriShape *pkShape = poGroup->fnBuild(poTree, vecChunk, m_kTreeColor);
        if (pkTarget)
            pkTarget->AttachChild(pkShape);
        // Groups share the strips' two-sided, alpha-tested state but take the composite map where
        // strips take the billboard picture.
        fn_vAttach(pkShape, poKind->m_vecStripProperties);
        fn_vAttach(pkShape, poKind->m_vecLeafProperties);
        m_vecTreeGroups.push_back(std::move(poGroup));
    }
}

// Only records the trees; nothing can be shown until fnFinishForests has run, and records added
// after it stay unseen until it runs again. The kind is not checked here: Update passes over a
// tree whose kind does not exist.
void ForestController::fnCreateLiveTreeGroup(const std::vector<NiPoint3> &_rvecPositions, i32x _iKind)
{
    Log::m_fn_poPrintLine("Create live tree group of %d trees", i32x(_rvecPositions.size()));
    if (_rvecPositions.empty())
        return;
    CRandomUnique oRandom;
    m_vecLiveTrees.reserve(m_vecLiveTrees.size() + _rvecPositions.size());
    for (const NiPoint3 &rkPosition : _rvecPositions)
    {
        LiveTree oTree;
        oTree.m_a3_fPosition[0] = rkPosition.x;
        oTree.m_a3_fPosition[1] = rkPosition.y;
        oTree.m_a3_fPosition[2] = rkPosition.z;
        oTree.m_iKind = _iKind;
        // Drawn once when the tree is recorded, so it has the same size each time it comes back
        // into view.
        oTree.m_fScale = oRandom.m_fn_fRandRange(0.8f, 1.2f);
        m_vecLiveTrees.push_back(oTree);
    }
}

// Files every recorded tree in the quad tree, gives each a marker with a bound of the tree's size,
// and puts the display node into the scene. Call it after the last live tree has been recorded.
void ForestController::fnFinishForests()
{
    // A second call starts from a fresh tree rather than splitting the old one again.
    m_pLiveTreesQuadTree = std::make_unique<CQuadTree>();
    NiNode *pkRoot = m_pLiveTreesQuadTree->m_poRoot->m_spNode;
    pkRoot->SetName("QT Live trees");
    std::vector<CQuadTreeItem> vecItems;
    vecItems.reserve(m_vecLiveTrees.size());
    for (size_t i = 0; i < m_vecLiveTrees.size(); i++)
    {
        const f32x *pf = m_vecLiveTrees[i].m_a3_fPosition;
        vecItems.push_back({pf[0], pf[1], pf[2], i32x(i)});
    }
    m_pLiveTreesQuadTree->fnBuild(vecItems, 1);

    // One object tags all markers, and it has to be on them before fn_vOptimizeNode runs on the
    // tree below.
    NiExtraDataPtr spKeep = new NiStringExtraData("NiOptimizeKeep");
    std::vector<CQuadTreeCell *> vecCells = {m_pLiveTreesQuadTree->m_poRoot};
    while (!vecCells.empty())
    {
        CQuadTreeCell *poCell = vecCells.back();
        vecCells.pop_back();
        if (poCell->m_a_poChildren)
        {
            // Pushed from last to first because the list is popped from its end, so the children
            // are visited in the order 0 to 3. Only cells without children receive markers.
            for (i32x i = 3; i >= 0; i--)
                vecCells.push_back(&poCell->m_a_poChildren[i]);
            continue;
        }
        for (const CQuadTreeItem &roItem : poCell->m_vecItems)
        {
            // Stays 0 when the kind is unknown or has no wrapper, which leaves a marker with an
            // empty bound on the ground.
            f32x s = 0.0f;
            if (TreeKind *poKind = fnGetKind(m_vecLiveTrees[size_t(roItem.m_iPayload)].m_iKind))
                if (!poKind->m_vecInstances.empty())
                {
                    f32x fWidth, fDepth, fHeight;
                    poKind->m_vecInstances[0]->fnGetSize(fWidth, fDepth, fHeight);
                    s = std::max({fWidth, fDepth, fHeight});
                }
            NiBillboardNode *pkMarker = new NiBillboardNode;
            pkMarker->SetMode(NiBillboardNode::ROTATE_ABOUT_UP);
            pkMarker->AddExtraDataByKey("NiOptimizeKeep", spKeep);
            // The largest dimension serves for both values: a tree 6 wide, 5 deep and 10 high gets
            // a marker 5 above its foot and a bound of radius 10 around the foot.
            pkMarker->SetTranslate(NiPoint3(roItem.x, roItem.y, roItem.z + s * 0.5f));
            pkMarker->SetWorldBound(NiBound(NiPoint3(roItem.x, roItem.y, roItem.z), s));
            poCell->m_spNode->AttachChild(pkMarker);
            pkMarker->AttachChild(new NiNode);
        }
    }
    pkRoot->Update(0.0f, true);
    m_spLiveTreesNode->Update(0.0f, true);
    fn_vOptimizeNode(pkRoot);
    // Only the display node joins the scene. The quad tree's nodes and markers stay outside it and
    // remain with m_pLiveTreesQuadTree.
    if (NiNode *pkTarget = NiDynamicCast<NiNode>(m_pTarget))
        pkTarget->AttachChild(m_spLiveTreesNode);
}

// Rebuilds the set of shown trees from nothing on each call: collect the trees in view, sort them
// by distance, take back all nodes, then hand them out again from the nearest tree on. The time
// argument is not used.
void ForestController::Update(f32x)
{
    if (m_iNumLiveTrees == 0 || !m_spCamera || !m_pTarget || !m_pLiveTreesQuadTree)
        return;
    const NiPoint3 &rkEye = m_spCamera->GetWorldLocation();
    const NiPoint3 &rkDirection = m_spCamera->GetWorldDirection();
    const f32x a3_fEye[3] = {rkEye.x, rkEye.y, rkEye.z};
    const f32x a3_fDirection[3] = {-rkDirection.x, -rkDirection.y, -rkDirection.z};
    CSpeedTreeRT::SetCamera(a3_fEye, a3_fDirection);

    m_vecCandidates.clear();
    // Must be a copy, since the far plane of this same camera is shortened to 500 for the search
    // and restored from here afterwards. Without the restore, the rest of the scene would be cut
    // off at that distance too.
    const NiFrustum kFrustum = m_spCamera->GetViewVolume();
    m_spCamera->SetWorldFarPlane(ms_fLiveTreeFar);
    CQuadTreeCuller oCuller = CQuadTreeCuller::s_fn_oFromCamera(*m_spCamera);
    m_pLiveTreesQuadTree->fnCollectByDistance(m_pLiveTreesQuadTree->m_poRoot, oCuller, m_vecCandidates);
    m_spCamera->SetWorldFarPlane(kFrustum.m_fFar);
    // Equal distances keep the record order, whatever cells the walk met them in.
    std::sort(m_vecCandidates.begin(), m_vecCandidates.end(), [](const CQuadTreeCollected &_roA, const CQuadTreeCollected &_roB) {
        // std::sort does not keep equal elements in order, so the record index decides: of records
        // 7 and 3 at the same distance, 3 comes first. A tie at the cut-off thus resolves the same
        // way in every frame.
        return _roA.m_fSquaredDistance < _roB.m_fSquaredDistance ||
               (_roA.m_fSquaredDistance == _roB.m_fSquaredDistance && _roA.m_iPayload < _roB.m_iPayload);
    });

    for (std::unique_ptr<TreeKind> &rpKind : m_vecTreeKinds)
        rpKind->m_iNextFreeInstance = 0;
    // Removing a child leaves its slot empty without shrinking the array, so the loop's limit
    // holds and the slots are free for the attachments below.
    for (ui32x ui = 0; ui < m_spLiveTreesNode->GetSlotCount(); ui++)
        m_spLiveTreesNode->RemoveChildAt(ui);

    // The cut is made before the checks in the loop, so a tree that is passed over is not replaced
    // by the next candidate beyond the limit.
    const size_t uiShown = std::min(m_vecCandidates.size(), size_t(m_iNumLiveTrees));
    for (size_t i = 0; i < uiShown; i++)
    {
        const i32x iRecord = m_vecCandidates[i].m_iPayload;
        if (iRecord < 0 || size_t(iRecord) >= m_vecLiveTrees.size())
            continue;
        const LiveTree &roTree = m_vecLiveTrees[size_t(iRecord)];
        TreeKind *poKind = fnGetKind(roTree.m_iKind);
        if (!poKind)
            continue;
        // An instance the library could not make is passed over; a kind out of instances
        // shows no more trees this frame.
        i32x j = poKind->m_iNextFreeInstance;
        // If wrapper 0 is taken and wrapper 1 has no tree, the search moves from 1 to 2, and the
        // next tree of this kind starts at 3.
        while (size_t(j) < poKind->m_vecInstances.size() && !poKind->m_vecInstances[size_t(j)]->fnHasTree())
            j++;
        if (size_t(j) >= poKind->m_vecInstances.size() || size_t(j) >= poKind->m_vecLiveNodes.size())
        {
            // Remembering the end of the list spares further trees of this kind the same search in
            // this frame.
            poKind->m_iNextFreeInstance = j;
            continue;
        }
        m_spLiveTreesNode->AttachChild(poKind->m_vecLiveNodes[size_t(j)], true);
        SpeedTreeWrapper *poWrapper = poKind->m_vecInstances[size_t(j)].get();
        // A wrapper may have stood for another tree in the last frame, so position and scale are
        // set every time, and before the level of detail is updated.
        poWrapper->fnSetPosition(roTree.m_a3_fPosition, roTree.m_fScale);
        poWrapper->fnUpdateLod();
        poKind->m_iNextFreeInstance = j + 1;
    }
    // Both calls come after the last attachment, so that the nodes just handed out are covered as
    // well.
    m_spLiveTreesNode->RefreshProperties();
    m_spLiveTreesNode->PropagateDown(0.0f, false);
}

// The name has to equal the class's RTTI name, by which a stream looks up its loader. Objects made
// this way start without a stage.
void ForestController_fn_vLibraryInit()
{
    NiStream::RegisterLoader("ForestController", &ForestController::CreateObject);
}

// Must use the same name as the registration, or the loader would stay registered after shutdown.
void ForestController_fn_vLibraryShutdown()
{
    NiStream::UnregisterLoader("ForestController");
}
