// The forest controller: owns the trees of one stage. Far trees are static billboard geometry
// (tree strips and tree groups, built once); up to a fixed number of trees nearest the camera
// are full library trees (live trees), chosen again every frame from a quad tree. A time
// controller on the landscape's "Forests" node; never written to a scene file.
#pragma once
#include "engine/main/NiCamera.h"
#include "engine/main/NiColor.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiPoint3.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTimeController.h"
#include "engine/system/NiSystem.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/QuadTree.h"
#include "stagebuilder/SpeedTreeWrapper.h"
#include <memory>
#include <string>
#include <vector>

class StageData;
class ForestDesc;
struct ForestKit;
class ForestTreeGroup;
class NiDirectionalLight;

struct LiveTree
{
    f32x m_a3_fPosition[3] = {0.0f, 0.0f, 0.0f};
    i32x m_iKind = 0;
    f32x m_fScale = 1.0f; // in [0.8, 1.2]
};

struct TreeKind
{
    TreeKind() = default;
    // The wrappers go in order, the loaded tree first.
    ~TreeKind();
    TreeKind(const TreeKind &) = delete;
    TreeKind &operator=(const TreeKind &) = delete;

    // Element 0 is the loaded tree, the others its instances.
    std::vector<std::unique_ptr<SpeedTreeWrapper>> m_vecInstances;
    std::string m_szName;
    std::vector<NiPropertyPtr> m_vecStripProperties;
    std::vector<NiPropertyPtr> m_vecLeafProperties;
    std::vector<NiPropertyPtr> m_vecBillboardProperties;
    i32x m_iNextFreeInstance = 0;
    // One per wrapper: "Live tree n°1", ...
    std::vector<NiNodePtr> m_vecLiveNodes;
    // The ground a planted tree covers.
    f32x m_fRadius = 3.0f;
};

class ForestController : public NiTimeController
{
    NiDeclareRTTI;

public:
    // Trees in one tree group shape.
    static constexpr ui32x ms_uiTreesPerGroup = 10000;
    // Rows in one strip shape: four vertices each within 16-bit indices.
    static constexpr ui32x ms_uiRowsPerStrip = 65535 / 4;
    // Rows per cell of the strips' quad tree.
    static constexpr ui32x ms_uiStripCellLimit = 2000;
    // How far live trees are looked for.
    static constexpr f32x ms_fLiveTreeFar = 500.0f;

    explicit ForestController(StageData *_poStage);
    ~ForestController() override;

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    // Registers nothing: a forest controller is rebuilt with its stage, never saved.
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void Update(f32x _fTime) override;
    bool AffectsTransform() const override { return false; }
    bool AffectsVertices() const override { return false; }
    void BeforeDisplay() override {}
    bool IsStreamable() const override { return true; }
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return NiIsKindOf<NiAVObject>(_pkTarget); }

    static NiObject *CreateObject() { return new ForestController(nullptr); }

    // Live trees shown at most for a forests switch: 75 at 2, 200 at 3 or more, else none.
    static i32x s_fn_iLiveTreesForSwitch(i32x _iSwitch);
    // The tree library's sixteen light attributes for a sun, and the colour given to the far
    // trees (0.7 x diffuse + ambient, clamped, alpha 1).
    static void s_fn_vLightAttributes(const NiDirectionalLight &_rkLight, f32x *_a16_fAttributes);
    static NiColorA s_fn_kTreeColor(const NiDirectionalLight &_rkLight);

    // The camera the stage build driver was given: each new controller starts with it.
    static void s_fn_vSetBuildCamera(NiCamera *_pkCamera);
    static NiCamera *s_fn_pkGetBuildCamera();
    // The stage's "Forests" node (not counted): the race client gives its controller the
    // race camera through s_fn_vSetCameraOfForests.
    static void s_fn_vSetForestsNode(NiNode *_pkNode);
    static NiNode *s_fn_pkGetForestsNode();
    static ForestController *s_fn_poGetCurrent();
    static void s_fn_vSetCameraOfForests(NiCamera *_pkCamera);

    void fnSetCamera(NiCamera *_pkCamera) { m_spCamera = _pkCamera; }
    NiCamera *fnGetCamera() const { return m_spCamera; }
    // The landscape's sun; null changes nothing but the library's camera and switches.
    void fnSetLight(NiLight *_pkLight);
    // One kind per tree name of the kit; null when the kit is unknown or a tree does not load
    // (the kinds made before stay).
    const ForestKit *fnCreateForests(const ForestDesc &_roDesc, const std::string &_szKitName);
    void fnCreateStrips(const std::vector<LandscapeTreeRow> &_rvecRows, i32x _iKind);
    void fnCreateTreeGroups(const std::vector<NiPoint3> &_rvecPositions, i32x _iKind);
    void fnCreateLiveTreeGroup(const std::vector<NiPoint3> &_rvecPositions, i32x _iKind);
    void fnFinishForests();

    StageData *fnGetStage() const { return m_poStage; }
    i32x fnGetNumLiveTrees() const { return m_iNumLiveTrees; }
    const NiColorA &fnGetTreeColor() const { return m_kTreeColor; }
    size_t fnGetKindCount() const { return m_vecTreeKinds.size(); }
    TreeKind *fnGetKind(i32x _iKind) const;
    const std::vector<LiveTree> &fnGetLiveTrees() const { return m_vecLiveTrees; }
    const std::vector<std::unique_ptr<ForestTreeGroup>> &fnGetTreeGroups() const { return m_vecTreeGroups; }
    NiNode *fnGetLiveTreesNode() const { return m_spLiveTreesNode; }
    NiNode *fnGetStripsNode() const { return m_spStripsNode; }
    CQuadTree *fnGetLiveTreesQuadTree() const { return m_pLiveTreesQuadTree.get(); }

private:
    StageData *m_poStage;
    NiCameraPtr m_spCamera;
    std::vector<std::unique_ptr<ForestTreeGroup>> m_vecTreeGroups;
    i32x m_iNumLiveTrees;
    std::vector<LiveTree> m_vecLiveTrees;
    std::vector<std::unique_ptr<TreeKind>> m_vecTreeKinds;
    NiNodePtr m_spLiveTreesNode;
    std::unique_ptr<CQuadTree> m_pLiveTreesQuadTree;
    NiNodePtr m_spStripsNode;
    NiColorA m_kTreeColor;
    // The frame's candidates, kept so a frame allocates nothing once they have grown.
    std::vector<CQuadTreeCollected> m_vecCandidates;
};

typedef NiPointer<ForestController> ForestControllerPtr;

// The scene stream learns the class at engine start-up.
void ForestController_fn_vLibraryInit();
void ForestController_fn_vLibraryShutdown();
inline NiLibraryRegistrar<NI_LIBRARY_OTHER, &ForestController_fn_vLibraryInit, &ForestController_fn_vLibraryShutdown>
    ForestController_g_oRegistrar;
