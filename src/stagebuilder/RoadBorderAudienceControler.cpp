// The audience controller's set-up (species pools, quad tree, billboards) and its frame
// update (the nearest spectators get the pool clones).
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiExtraData.h"
#include "stagebuilder/BlocPreProcess.h"
#include "stagebuilder/QuadTree.h"
#include "stagebuilder/RoadBorderData.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <algorithm>
#include <cstdio>

// Shows the spectators nearest the camera with clones made in advance. fnSetAudienceData fills one
// pool of clones and one root node for each species and puts the record positions into a quad
// tree. Update then queries that tree through the camera, sorts the hits by distance, detaches the
// clones of the last frame and attaches as many as the limit allows. m_vecShown ties the two
// together: it says how many clones at the front of a pool are attached. The target must be set
// before the data, and Update does nothing until a camera is set as well.
NiImplementRTTI(RoadBorderAudienceControler, NiTimeController);

ui32x RoadBorderAudienceControler::ms_uiFrameCounter = 0;
ui32x RoadBorderAudienceControler::ms_uiLastLoggedSize = 0;

namespace
{
// Never destroyed: the node may outlive the engine's own statics at exit.
NiNodePtr &fn_rspCurrentNode()
{
    static NiNodePtr *s_pspNode = new NiNodePtr;
    return *s_pspNode;
}
} // namespace

// Levels outside the table are clamped to its ends: level 3 gives 300, level 9 reads entry 5 and
// gives 1200, and level -1 gives 0.
i32x RoadBorderAudienceControler::s_fn_iMaxShownForLevel(i32x _iLevel)
{
    static const i32x s_a6_iMax[6] = {0, 75, 150, 300, 600, 1200};
    return s_a6_iMax[std::clamp(_iLevel, 0, 5)];
}

void RoadBorderAudienceControler::s_fn_vSetCurrentNode(NiNode *_pkNode)
{
    fn_rspCurrentNode() = _pkNode;
}

NiNode *RoadBorderAudienceControler::s_fn_pkGetCurrentNode()
{
    return fn_rspCurrentNode();
}

void RoadBorderAudienceControler::s_fn_vResetCullingLog()
{
    // With the last size back at 0, a query that finds nobody is not logged as a change after a
    // reset.
    ms_uiFrameCounter = 0;
    ms_uiLastLoggedSize = 0;
}

// The limit is read from the configuration once, here. The pools are sized by it later, so a level
// changed afterwards does not reach this controller.
RoadBorderAudienceControler::RoadBorderAudienceControler()
    : m_iMaxShown(s_fn_iMaxShownForLevel(fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience)))
{
}

// Drops the controller's own references without detaching the species roots, so a target that is
// still alive keeps the roots it was given.
RoadBorderAudienceControler::~RoadBorderAudienceControler()
{
    m_QTAudience.reset();
    m_poAudienceData.reset();
    m_vecQuery.clear();
    m_vecShown.clear();
    m_vecSpeciesRoots.clear();
    m_vecSpecies.clear();
    m_spCamera = nullptr;
}

bool RoadBorderAudienceControler::IsEqual(NiObject *_pkObject)
{
    ZV_ASSERT(NiIsKindOf<RoadBorderAudienceControler>(_pkObject), "error");
    return NiTimeController::IsEqual(_pkObject);
}

bool RoadBorderAudienceControler::AffectsTransform() const
{
    return false;
}

bool RoadBorderAudienceControler::AffectsVertices() const
{
    return false;
}

bool RoadBorderAudienceControler::IsStreamable() const
{
    return true;
}

// Accepts any NiAVObject, but fnSetAudienceData can attach the species roots only to a NiNode.
// With another target the pools are built and hang below nothing.
bool RoadBorderAudienceControler::AcceptsTarget(NiObjectNET *_pkTarget)
{
    return NiIsKindOf<NiAVObject>(_pkTarget);
}

void RoadBorderAudienceControler::fnSetCamera(NiCamera *_pkCamera)
{
    m_spCamera = _pkCamera;
}

void RoadBorderAudienceControler::fnSetAudienceData(RoadBorderAudienceData *_poData)
{
    // A tree that already exists means the data is being set a second time. The assertion reports
    // it, and the code below then replaces the old set-up.
    ZV_ASSERT(!m_QTAudience, "On passe 2x dans setaudience data");
    m_QTAudience.reset();
    m_poAudienceData.reset(_poData);
    ZV_ASSERT(m_pTarget, "PAs de target pour audience data, mauvais ordre appel fonctions");
    NiNode *pkTarget = NiDynamicCast<NiNode>(m_pTarget);
    // A second set-up replaces the first one's species roots instead of piling up clones.
    for (NiNodePtr &rspRoot : m_vecSpeciesRoots)
        if (rspRoot && rspRoot->GetParent())
            rspRoot->GetParent()->DetachChild(rspRoot);
    m_vecSpecies.clear();
    m_vecSpeciesRoots.clear();
    m_vecShown.clear();
    m_vecQuery.clear();
    // Null data leaves the controller empty: there is no tree and no pool, so Update finds nobody
    // to show.
    if (!m_poAudienceData)
        return;

    const ui32x uiSpecies = ui32x(m_poAudienceData->m_AudienceGfxObjects.size());
    m_vecSpecies.resize(uiSpecies);
    m_vecShown.assign(uiSpecies, 0);
    m_vecSpeciesRoots.resize(uiSpecies);
    for (ui32x i = 0; i < uiSpecies; i++)
    {
        char a_cName[32];
        snprintf(a_cName, sizeof(a_cName), "Audience root %d", i32x(i));
        // The root is made even when the model is null, so roots, pools and shown counts share the
        // species number as their index.
        NiNodePtr spRoot = new NiNode(ui32x(m_iMaxShown));
        spRoot->SetName(a_cName);
        m_vecSpeciesRoots[i] = spRoot;
        if (pkTarget)
            pkTarget->AttachChild(spRoot);
        NiAVObject *pkModel = m_poAudienceData->m_AudienceGfxObjects[i];
        if (!pkModel)
            continue;
        // Each pool is given as many clones as the limit for all species together, because the
        // nearest spectators may all be of one species. At level 1 with 4 models that makes 300
        // clones for at most 75 shown.
        for (i32x k = 0; k < m_iMaxShown; k++)
        {
            NiObjectPtr spClone = pkModel->Clone();
            NiAVObject *pkClone = NiDynamicCast<NiAVObject>(spClone.GetRaw());
            if (!pkClone)
                break;
            // The pool's smart pointer keeps the clone alive while it is detached from its root.
            m_vecSpecies[i].push_back(pkClone);
            spRoot->AttachChild(pkClone);
        }
        // All clones start out attached in slots 0 to size - 1. Counting them as shown makes the
        // first full Update detach them before it places any.
        m_vecShown[i] = ui32x(m_vecSpecies[i].size());
    }

    std::vector<CQuadTreeItem> vecItems;
    vecItems.reserve(m_poAudienceData->m_vecAudience.size());
    for (size_t i = 0; i < m_poAudienceData->m_vecAudience.size(); i++)
    {
        const NiPoint3 kPosition = m_poAudienceData->m_vecAudience[i].fnGetPosition();
        // The payload is the record's index, by which Update gets back from a tree hit to the
        // record's model, position and rotation.
        vecItems.push_back({kPosition.x, kPosition.y, kPosition.z, i32x(i)});
    }
    m_QTAudience = std::make_unique<CQuadTree>();
    m_QTAudience->fnBuild(vecItems, 3);
    NiNode *pkRoot = m_QTAudience->m_poRoot->m_spNode;
    pkRoot->SetName("QT Audience");

    // Walks the tree with an explicit stack. Cells with children pass their four children on, and
    // only leaves get billboards, one for each item.
    std::vector<CQuadTreeCell *> vecCells = {m_QTAudience->m_poRoot};
    while (!vecCells.empty())
    {
        CQuadTreeCell *poCell = vecCells.back();
        vecCells.pop_back();
        if (poCell->m_a_poChildren)
        {
            for (i32x i = 0; i < 4; i++)
                vecCells.push_back(&poCell->m_a_poChildren[i]);
            continue;
        }
        NiExtraDataPtr spKeep = new NiStringExtraData("NiOptimizeKeep");
        for (const CQuadTreeItem &roItem : poCell->m_vecItems)
        {
            NiBillboardNode *pkBillboard = new NiBillboardNode;
            pkBillboard->AddExtraDataByKey("NiOptimizeKeep", spKeep);
            pkBillboard->SetTranslate(NiPoint3(roItem.x, roItem.y, roItem.z + 0.5f));
            poCell->m_spNode->AttachChild(pkBillboard);
            pkBillboard->AttachChild(new NiNode);
        }
    }
    pkRoot->Update(0.0f, true);
    fn_vOptimizeNode(pkRoot);
}

// The time is not used. An early return leaves the clones of the last full update attached where
// they were.
void RoadBorderAudienceControler::Update(f32x)
{
    NiAVObject *pkTarget = NiDynamicCast<NiAVObject>(m_pTarget);
    if (m_iMaxShown == 0 || !m_spCamera || !pkTarget)
        return;

    m_vecQuery.clear();
    if (m_QTAudience)
    {
        // The culler is made from the camera, so the far plane is set to 300 just for this query
        // and then put back from the saved frustum. Without the restore, whatever uses the camera
        // next would also stop at 300.
        const NiFrustum kFrustum = m_spCamera->GetViewVolume();
        m_spCamera->SetWorldFarPlane(300.0f);
        CQuadTreeCuller oCuller = CQuadTreeCuller::s_fn_oFromCamera(*m_spCamera);
        m_QTAudience->fnCollectByDistance(m_QTAudience->m_poRoot, oCuller, m_vecQuery);
        m_spCamera->SetWorldFarPlane(kFrustum.m_fFar);
    }
    // Equal distances keep the record order, whatever cells the tree walked them in.
    std::stable_sort(m_vecQuery.begin(), m_vecQuery.end(), [](const CQuadTreeCollected &_roA, const CQuadTreeCollected &_roB) {
        return _roA.m_fSquaredDistance < _roB.m_fSquaredDistance ||
               (_roA.m_fSquaredDistance == _roB.m_fSquaredDistance && _roA.m_iPayload < _roB.m_iPayload);
    });

    // Removing a child empties its slot without moving the others, so counting k upwards reaches
    // all attached clones. It relies on the shown clones filling slots 0 to m_vecShown[i] - 1.
    for (size_t i = 0; i < m_vecSpeciesRoots.size(); i++)
    {
        for (ui32x k = 0; k < m_vecShown[i]; k++)
            m_vecSpeciesRoots[i]->RemoveChildAt(k);
        m_vecShown[i] = 0;
    }

    // The limit counts tree hits, not clones. With 900 hits at level 3 the nearest 300 are tried,
    // and a hit skipped below is not replaced by the 301st.
    const size_t n = m_poAudienceData ? std::min(m_vecQuery.size(), size_t(m_iMaxShown)) : 0;
    static const std::vector<SAudienceRecord> s_vecNone;
    const std::vector<SAudienceRecord> &rvecRecords = m_poAudienceData ? m_poAudienceData->m_vecAudience : s_vecNone;
    for (size_t i = 0; i < n; i++)
    {
        const i32x iIndex = m_vecQuery[i].m_iPayload;
        if (iIndex < 0 || size_t(iIndex) >= rvecRecords.size())
            continue;
        const SAudienceRecord &roRecord = rvecRecords[size_t(iIndex)];
        const ui32x uiSpecies = roRecord.m_uiModel;
        // A species without a model has no pool, and a full pool has nothing left to show.
        if (uiSpecies >= m_vecSpecies.size() || m_vecShown[uiSpecies] >= m_vecSpecies[uiSpecies].size())
            continue;
        // The shown count is also the index of the next free clone in the pool.
        NiAVObject *pkClone = m_vecSpecies[uiSpecies][m_vecShown[uiSpecies]];
        pkClone->SetTranslate(roRecord.fnGetPosition());
        pkClone->SetRotate(roRecord.fnGetRotation());
        // Passing true makes the clone take the first empty slot, which keeps the slots filled
        // from 0 for the removal loop of the next frame.
        m_vecSpeciesRoots[uiSpecies]->AttachChild(pkClone, true);
        m_vecShown[uiSpecies]++;
    }

    // The clones have just been moved and attached, so properties, effects and transforms are
    // brought up to date after the loop, once for the whole target.
    pkTarget->RefreshProperties();
    pkTarget->RefreshEffects();
    pkTarget->PropagateDown(0.0f, false);

    i32x iSpeciesShown = 0;
    for (ui32x uiShown : m_vecShown)
        iSpeciesShown += uiShown > 0 ? 1 : 0;
    ms_uiFrameCounter++;
    // A line is written only when the number of hits differs from the last one logged and more
    // than 20 updates have been counted since, so a moving camera does not flood the log. The
    // number is that of the hits, which can exceed the clones shown.
    if (ui32x(m_vecQuery.size()) != ms_uiLastLoggedSize && ms_uiFrameCounter > 20)
    {
        ms_uiFrameCounter = 0;
        ms_uiLastLoggedSize = ui32x(m_vecQuery.size());
        Log::m_fn_poPrintLine("Culling %d spectators, number of species %d", i32x(m_vecQuery.size()), iSpeciesShown);
    }
}
