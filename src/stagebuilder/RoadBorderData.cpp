// The border data holder: stage parameters, timers, the audience and its cache entry, the
// audience controller's creation; and the template selector with its street selection.
#include "stagebuilder/RoadBorderData.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Clock.h"
#include "platform/Plat_Random.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/RoadBorderAudienceControler.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageData.h"
#include <cstring>

// Reads back the raw matrix bytes that fn_oMakeAudienceRecord stored, so both depend on the same
// memory layout of NiMatrix3.
NiMatrix3 SAudienceRecord::fnGetRotation() const
{
    NiMatrix3 kRotation;
    std::memcpy(kRotation.m_pEntry, m_a_fPlacement, sizeof(kRotation.m_pEntry));
    return kRotation;
}

// The rotation fills floats 0 to 8, the position 9 to 11 and the constant 12. Every float gets a
// value, so no undefined bytes reach a stored record.
SAudienceRecord fn_oMakeAudienceRecord(ui32x _uiSpecies, const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation)
{
    SAudienceRecord oRecord;
    oRecord.m_uiModel = _uiSpecies;
    std::memcpy(oRecord.m_a_fPlacement, _rkRotation.m_pEntry, sizeof(_rkRotation.m_pEntry));
    oRecord.m_a_fPlacement[9] = _rkPosition.x;
    oRecord.m_a_fPlacement[10] = _rkPosition.y;
    oRecord.m_a_fPlacement[11] = _rkPosition.z;
    oRecord.m_a_fPlacement[12] = 1.0f;
    return oRecord;
}

// A profile length of 0 means that it has not been read yet; fnGetEndDistance fetches it on first
// use. The stage pointer must be set before the distances are asked for.
RoadBorderData::RoadBorderData()
    : m_fProfileLength(0.0f), m_fDensityFactor(1.0f), m_fAudienceLevelFactor(5.0f), m_poStage(nullptr), m_iGoodWeather(1),
      m_iCircuit(0), m_iRoadBuildTime(0), m_iIntersectionBuildTime(0), m_iTimerStart(0)
{
}

RoadBorderData::~RoadBorderData() = default;

f32x RoadBorderData::fnGetLeadIn() const
{
    ZV_ASSERT(m_poStage, "Border object error: no stage");
    return m_poStage ? m_poStage->fnGetCircuitLeadIn() : 0.0f;
}

// The profile length is read from the stage once and then kept, so a holder given another stage
// needs m_fProfileLength set back to 0. A profile of 5000 with a lead-out of 400 ends at 4600.
f32x RoadBorderData::fnGetEndDistance()
{
    ZV_ASSERT(m_poStage, "Border object error: no stage");
    if (!m_poStage)
        return 0.0f;
    if (m_fProfileLength < 0.0001f)
        m_fProfileLength = m_poStage->GetProfileLength();
    return m_fProfileLength - m_poStage->fnGetCircuitLeadOut();
}

bool RoadBorderData::fnHasFinishKind() const
{
    return m_poStage && m_poStage->m_iFinishKind != 0;
}

// Both stop methods measure from this one mark, so road and intersection timings must not be
// nested: a second start discards the first.
void RoadBorderData::fnStartTimer()
{
    m_iTimerStart = i32x(Plat_fn_uiTimeGetTime());
}

void RoadBorderData::fnStopRoadTimer()
{
    // The unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32.
    m_iRoadBuildTime += i32x(Plat_fn_uiTimeGetTime() - ui32x(m_iTimerStart));
}

void RoadBorderData::fnStopIntersectionTimer()
{
    m_iIntersectionBuildTime += i32x(Plat_fn_uiTimeGetTime() - ui32x(m_iTimerStart));
}

// The id is the number of suffixes known before the insertion, which makes it the index of the
// species' model. A known suffix returns its id and keeps the model of the skin that came first. A
// null skin gets 0, which is also the first species' id.
i32x RoadBorderData::fnGetAudienceID(const RoadBorderObjectSkin *_poSkin)
{
    if (!_poSkin)
        return 0;
    auto oEntry = m_oAudienceIDs.find(_poSkin->m_szSuffix);
    if (oEntry != m_oAudienceIDs.end())
        return oEntry->second;
    const ui32x uiAudienceID = ui32x(m_oAudienceIDs.size());
    m_oAudienceIDs.emplace(_poSkin->m_szSuffix, i32x(uiAudienceID));
    if (uiAudienceID < m_AudienceGfxObjects.size())
        m_AudienceGfxObjects[uiAudienceID] = _poSkin->m_spNode;
    else if (uiAudienceID == m_AudienceGfxObjects.size())
        m_AudienceGfxObjects.push_back(_poSkin->m_spNode);
    else
        ZV_ASSERT(m_AudienceGfxObjects.size() - 1 == uiAudienceID, "Border object error: audience arrays corrupted.");
    return i32x(uiAudienceID);
}

// The species is stored unchecked, so it must be an id that indexes the model list. The result is
// always 1.
i32x RoadBorderData::fnAddSpectator(i32x _iSpecies, const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation)
{
    m_vecAudience.push_back(fn_oMakeAudienceRecord(ui32x(_iSpecies), _rkPosition, _rkRotation));
    return 1;
}

void RoadBorderData::fnAddRandomSpectator(const NiPoint3 &_rkPosition, const NiMatrix3 &_rkRotation)
{
    const ui32x uiModels = fnGetAudienceModelCount();
    // Without a species there is nothing to draw from.
    ZV_ASSERT(uiModels != 0, "Border object error: no audience species to place a spectator");
    // This return also keeps the modulo below from dividing by zero. With 3 species, a draw of 7
    // picks species 1.
    if (uiModels == 0)
        return;
    fnAddSpectator(i32x(ui32x(Plat_fn_iRand()) % uiModels), _rkPosition, _rkRotation);
}

ui32x RoadBorderData::fnGetAudienceModelCount() const
{
    return ui32x(m_AudienceGfxObjects.size());
}

// Cached records hold species only as indexes, so the skins must have been registered through
// fnGetAudienceID, in the same order, before the entry is loaded.
bool RoadBorderData::fnLoadAudience(const char *_szEntry)
{
    ZV_ASSERT(fnGetAudienceModelCount() != 0, "Border object error: no audience species for the cached spectators");
    return BlocManager::s_fn_bLoadAudienceCache(_szEntry, this);
}

bool RoadBorderData::fnSaveAudience(const char *_szEntry) const
{
    return BlocManager::s_fn_bStoreAudienceCache(_szEntry, this);
}

// Swapping with the new empty vectors hands the contents over without copying them. The ids are
// cleared as well, since an old suffix would otherwise return an index into a model list that is
// now empty.
RoadBorderAudienceData *RoadBorderData::fnTakeAudienceData()
{
    RoadBorderAudienceData *poData = new RoadBorderAudienceData;
    poData->m_AudienceGfxObjects.swap(m_AudienceGfxObjects);
    poData->m_vecAudience.swap(m_vecAudience);
    m_oAudienceIDs.clear();
    return poData;
}

// With the switch off it returns before taking anything, so the spectators stay in the holder.
// Otherwise the holder is emptied, and a second call would build a controller without spectators.
NiPointer<RoadBorderAudienceControler> RoadBorderData::fnCreateAudienceController(NiNode *_pkParent, NiCamera *_pkCamera)
{
    if (fn_iGetStageBuilderGenerate(StageBuilder_EGenerate_Audience) == 0)
        return nullptr;
    NiPointer<RoadBorderAudienceControler> spController = new RoadBorderAudienceControler;
    NiNodePtr spNode = new NiNode;
    spNode->SetName("AudienceControlerNode");
    RoadBorderAudienceControler::s_fn_vSetCurrentNode(spNode);
    spController->fnSetCamera(_pkCamera);
    spController->SetTarget(spNode);
    spController->fnSetAudienceData(fnTakeAudienceData());
    if (_pkParent)
        _pkParent->AttachChild(spNode);
    return spController;
}

// The audience counts are printed only while the holder still has its data, so call this before
// fnCreateAudienceController if they are wanted.
void RoadBorderData::fnLogTimes() const
{
    Log::m_fn_poBeginSection("Border objects info.");
    Log::m_fn_poPrintLine("Total time to build border objects: %d ms", m_iRoadBuildTime + m_iIntersectionBuildTime);
    Log::m_fn_poPrintLine("Time to build road border objects: %d ms", m_iRoadBuildTime);
    Log::m_fn_poPrintLine("Time to build intersection border objects: %d ms", m_iIntersectionBuildTime);
    if (!m_vecAudience.empty() || !m_AudienceGfxObjects.empty())
    {
        Log::m_fn_poPrintLine("Number of Audience object: %d", i32x(m_vecAudience.size()));
        Log::m_fn_poPrintLine("Number of Audience skins: %d", i32x(m_AudienceGfxObjects.size()));
    }
    Log::m_fn_poEndSection("Border objects info.");
}

// ---- street selection and selector ----

bool RoadBorderStreetSelection::fnFill(RoadBorderObjContainer *_poContainer, bool _bKeep)
{
    if (!_bKeep)
        fnClear();
    if (!_poContainer)
        return false;
    for (const auto &roEntry : _poContainer->m_oTemplateMap)
    {
        auto oSkins = _poContainer->m_oSkinMap.equal_range(roEntry.first);
        const ui32x c = ui32x(std::distance(oSkins.first, oSkins.second));
        if (c == 0)
            continue;
        RoadBorderObject *poTemplate = roEntry.second;
        // A frequency of 0.3 drops the template on a draw of 0.45 and keeps it on 0.2. Templates
        // without skins were skipped earlier and use up no draw.
        if (RoadBorderObjContainer_fn_fDraw01() > poTemplate->m_fFrequencyStreet)
            continue;
        const i32x a = poTemplate->m_iSkinsPerStreet;
        if (a == 0)
            continue;
        fnAddTemplate(poTemplate);
        if (poTemplate->fnHasConstraint(RoadBorderObject_EConstraint_OneSide))
        {
            auto oTmpIter = m_oTemplateMap.find(roEntry.first);
            ZV_ASSERT(oTmpIter != m_oTemplateMap.end(), "Border objects error: No template found in the selection.");
            if (oTmpIter != m_oTemplateMap.end())
                oTmpIter->second->m_iSide = (RoadBorderObjContainer_fn_uiDrawRaw() & 1) ? 1 : 2;
        }
        // Marks a different skins by drawing again on a repeat; a < c guarantees that a free one
        // remains. With a = 2 and c = 5, draws of 7, 12 and 4 give 2, 2 again and 4, so skins 2
        // and 4 are added. A negative count becomes a huge unsigned number and takes all skins.
        if (ui32x(a) < c)
        {
            std::vector<bool> vecMarked(c, false);
            for (i32x k = 0; k < a; k++)
            {
                ui32x i;
                do
                    i = RoadBorderObjContainer_fn_uiDrawRaw() % c;
                while (vecMarked[i]);
                vecMarked[i] = true;
            }
            ui32x i = 0;
            for (auto oSkin = oSkins.first; oSkin != oSkins.second; ++oSkin, ++i)
                if (vecMarked[i])
                    fnAddSkin(oSkin->second);
        }
        else
        {
            for (auto oSkin = oSkins.first; oSkin != oSkins.second; ++oSkin)
                fnAddSkin(oSkin->second);
        }
    }
    return fnKeepOnePerGroup();
}

const ui32x RoadBorderSelector::s_a6_uiRows[RoadBorderData_C_iNumEnvironments] = {5, 1, 1, 3, 4, 5};

// The current kind starts one past the last valid kind, so the first request for a valid kind
// always fills the selection.
RoadBorderSelector::RoadBorderSelector()
    : m_a6_poContainers{}, m_iCurrentKind(RoadBorderData_C_iNumEnvironments),
      m_poSelection(new RoadBorderObjSelection(RoadBorderObject_C_iNumRang))
{
}

RoadBorderSelector::~RoadBorderSelector()
{
    m_poSelection.reset();
}

RoadBorderObjSelection *RoadBorderSelector::fnSelect(i32x _iKind)
{
    if (_iKind == m_iCurrentKind)
        return m_poSelection.get();
    ZV_ASSERT(_iKind >= 0 && _iKind < RoadBorderData_C_iNumEnvironments, "Border objects error: unknown environment kind");
    if (_iKind < 0 || _iKind >= RoadBorderData_C_iNumEnvironments)
        return nullptr;
    if (!m_oStreetSelection.fnFill(m_a6_poContainers[_iKind], false))
        return nullptr;
    m_poSelection->fnSetNumRang(s_a6_uiRows[_iKind]);
    if (!m_poSelection->fnSelect(m_oStreetSelection, false))
        return nullptr;
    // The kind is recorded only after both steps have succeeded, so a kind that failed is drawn
    // again at the next request.
    m_iCurrentKind = _iKind;
    return m_poSelection.get();
}
