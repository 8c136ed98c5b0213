// The audience controller: a time controller on the stage's "AudienceControlerNode" that keeps
// every roadside spectator in a quad tree and, each frame, shows a model only for the ones
// nearest the camera, up to the limit of the "audience" level. Every model it can show is
// cloned once at set-up, so a frame only moves and re-attaches clones.
#pragma once
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiTimeController.h"
#include "stagebuilder/QuadTree.h"
#include <memory>
#include <vector>

class CQuadTree;
struct RoadBorderAudienceData;

class RoadBorderAudienceControler : public NiTimeController
{
    NiDeclareRTTI;

public:
    RoadBorderAudienceControler();
    ~RoadBorderAudienceControler() override;

    bool IsEqual(NiObject *_pkObject) override;
    void Update(f32x _fTime) override;
    bool AffectsTransform() const override;
    bool AffectsVertices() const override;
    bool IsStreamable() const override;
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;

    void fnSetCamera(NiCamera *_pkCamera);
    // Takes the data (owned from here on) and builds the pools and the tree; the target must
    // be set first.
    void fnSetAudienceData(RoadBorderAudienceData *_poData);
    RoadBorderAudienceData *fnGetQuadTree() const { return m_poAudienceData.get(); }

    // The most spectators shown at once for an "audience" level (above 5 as 5, below 1 as 0).
    static i32x s_fn_iMaxShownForLevel(i32x _iLevel);
    // The node of the stage's audience controller, through which the race client finds it.
    static void s_fn_vSetCurrentNode(NiNode *_pkNode);
    static NiNode *s_fn_pkGetCurrentNode();
    // The culling line's counter and last count are shared by every controller.
    static void s_fn_vResetCullingLog();

    NiCameraPtr m_spCamera;
    std::unique_ptr<CQuadTree> m_QTAudience;
    std::vector<std::vector<NiAVObjectPtr>> m_vecSpecies;
    std::vector<NiNodePtr> m_vecSpeciesRoots;
    std::vector<ui32x> m_vecShown;
    i32x m_iMaxShown;
    std::vector<CQuadTreeCollected> m_vecQuery;
    std::unique_ptr<RoadBorderAudienceData> m_poAudienceData;

private:
    static ui32x ms_uiFrameCounter;
    static ui32x ms_uiLastLoggedSize;
};

typedef NiPointer<RoadBorderAudienceControler> RoadBorderAudienceControlerPtr;
