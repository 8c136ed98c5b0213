// The stage file: reading the profile, the route's waypoints, the landscape, the isolated
// buildings and the options into a stage description, and writing them back.
// Stage files come from outside (stages, custom tours, city maps): numbers are read with a
// point whatever the locale, saturate instead of overflowing and are always finite.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/RoadNetwork.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/StageNumber.h"
#include <cmath>
#include <cstring>
#include <tinyxml2.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace
{
i32x s_fn_iReadInt(const char *_szText)
{
    return fn_iStageAtoi(_szText);
}

// A "nan" reads as 0, so that every number of the stage is finite.
f32x s_fn_fReadReal(const char *_szText)
{
    // NaN is the one value that differs from itself, which is what this comparison detects.
    const f64x dValue = fn_dStageAtof(_szText);
    return dValue == dValue ? fn_fStageToFloat(dValue) : 0.0f;
}

i32x s_fn_iIntAttribute(const XMLElement *_poElement, const char *_szName)
{
    // A missing attribute arrives as a null pointer, so the readers underneath have to accept
    // null.
    return s_fn_iReadInt(_poElement->Attribute(_szName));
}

f32x s_fn_fRealAttribute(const XMLElement *_poElement, const char *_szName)
{
    return s_fn_fReadReal(_poElement->Attribute(_szName));
}

void s_fn_vSetReal(XMLElement *_poElement, const char *_szName, f32x _fValue)
{
    // Real numbers of the stage's own elements all go through this call, so they share one text
    // format.
    _poElement->SetAttribute(_szName, NiStaticString::FromFloat(_fValue).c_str());
}

// Used for an assertion only: a sprint of unknown type is reported but still kept.
bool s_fn_bIsSprintType(const char *_szType)
{
    for (i32x i = 0; i < CStageConstant_ESprint_Count; ++i)
        if (strcmp(CStageConstant::m_a20_szSprintType[i], _szType) == 0)
            return true;
    return false;
}

// Reading and writing use the same table, so a density is saved with exactly the word it is
// recognised by.
const char *const *const s_a_szAudienceDensity = CStageConstant::m_a3_szAudienceDensity;
} // namespace

// Walks the profile's elements in file order while fD adds up the section lengths. Checkpoints,
// pavement, sounds and sprints carry no distance of their own: each takes the value fD has when it
// is met, so the order of the elements in the file is part of the data.
void StageData::fnReadProfile(const XMLElement *_poElement)
{
    // Points and lengths stay pairs even when a file holds the profile twice.
    m_vecProfilePoint.clear();
    m_vecProfileLength.clear();
    m_vecProfilePoint.push_back(NiPoint3(0.0f, 0.0f, 0.0f));
    m_vecProfileLength.push_back(0.0f);

    const f32x fHeightScale = CStageConstant::m_fWorldScale * CStageConstant::m_fAltitudeExaggeration;
    f32x fD = 0.0f, fY = 0.0f, fZ = 0.0f, fAltitudeOffset = 0.0f;
    bool bPavementOpen = false;
    f32x fPavementBegin = 0.0f;
    bool bSprintRead = false;

    for (const XMLElement *poChild = _poElement->FirstChildElement(); poChild; poChild = poChild->NextSiblingElement())
    {
        const char *szName = poChild->Name();
        if (strcmp(szName, "circuit") == 0)
        {
            const i32x iLaps = s_fn_iIntAttribute(poChild, "loop");
            // A refused lap count leaves the stage as it was, not even marking it as a circuit.
            // Zero laps is accepted.
            if (iLaps < 0 || iLaps > ms_iMaxLaps)
            {
                ZV_ASSERT(false, fn_szFormat("circuit of %d laps refused (0 to %d)", iLaps, ms_iMaxLaps));
                continue;
            }
            m_bCircuit = true;
            m_iNbLaps = iLaps;
        }
        else if (strcmp(szName, "section") == 0)
        {
            // A length of 1.5 becomes 1500 before the world scale is applied.
            const f32x fLength = s_fn_fRealAttribute(poChild, "length") * 1000.0f * CStageConstant::m_fWorldScale;
            f32x fSlope = s_fn_fRealAttribute(poChild, "slope");
            // Only climbs are capped; a negative slope passes unchanged.
            if (fSlope > 30.0f)
                fSlope = 30.0f;
            // Turns the percentage into a ratio, then exaggerates it.
            fSlope = fSlope * 0.01f * CStageConstant::m_fAltitudeExaggeration;
            fD += fLength;
            m_vecProfileLength.push_back(fD);
            // The section's length is measured along the slope, not on the flat. Without
            // exaggeration, a slope of 10 over 1000 units moves fY by about 995 and fZ by about
            // 99.5, while fD grows by the full 1000.
            const f32x fAngle = std::atan2(fSlope, 1.0f);
            fY += std::cos(fAngle) * fLength;
            fZ += std::sin(fAngle) * fLength;
            m_vecProfilePoint.push_back(NiPoint3(0.0f, fY, fZ));
        }
        else if (strcmp(szName, "start") == 0)
        {
            // Chosen so that the height at this element becomes the given altitude, wherever it
            // stands among the sections. If fZ is 20 here and the scaled altitude 500, the offset
            // is 480, and 20 + 480 gives 500 once it is added at the end.
            fAltitudeOffset = s_fn_fRealAttribute(poChild, "altitude") * fHeightScale - fZ;
            // The flag is only ever set here; a value of 0 does not clear it.
            if (s_fn_iIntAttribute(poChild, "itt") != 0)
                m_bIndividualTimeTrial = true;
        }
        else if (strcmp(szName, "checkpoint") == 0)
            m_vecCheckpoint.push_back(fD);
        else if (strcmp(szName, "pavement_begin") == 0)
        {
            ZV_ASSERT(!bPavementOpen, "pavement_end missing");
            // A second begin without an end is reported and ignored, so the section keeps its
            // first start.
            if (!bPavementOpen)
            {
                bPavementOpen = true;
                fPavementBegin = fD;
            }
        }
        else if (strcmp(szName, "pavement_end") == 0)
        {
            ZV_ASSERT(bPavementOpen, "pavement_begin missing");
            // An end without a begin has no start distance and adds nothing.
            if (bPavementOpen)
            {
                m_vecPavementSection.push_back(tdRange(fPavementBegin, fD));
                bPavementOpen = false;
            }
        }
        else if (strcmp(szName, "sound") == 0)
        {
            const char *szType = poChild->Attribute("type");
            const char *szFile = poChild->Attribute("file");
            // A sound needs both its type and its file; with one missing it is skipped silently.
            if (szType && szFile)
            {
                CStageSoundPtr spSound = new CStageSound();
                spSound->m_szFile = szFile;
                spSound->m_szType = szType;
                spSound->m_fPosition = fD;
                m_vecSound.push_back(spSound);
            }
        }
        else if (strcmp(szName, "sprint") == 0)
        {
            const char *szType = poChild->Attribute("type");
            if (!szType)
                continue;
            ZV_ASSERT(s_fn_bIsSprintType(szType), fn_szFormat("Incorrect sprint type %s", szType));
            const char *szSprintName = poChild->Attribute("name");
            CStageSprintPtr spSprint = new CStageSprint();
            spSprint->fnSetType(szType);
            spSprint->fnSetName(szSprintName ? szSprintName : "");
            spSprint->m_fFirstValue = fD;
            // A separate object rather than a second pointer, so later changes to the working
            // sprint, such as the lead-in shift of fnBuildCircuitRoute, do not reach the values as
            // read.
            CStageSprintPtr spAsRead = new CStageSprint();
            spAsRead->fnCopy(*spSprint);
            m_vecSprint.push_back(spSprint);
            m_vecSprintAsRead.push_back(spAsRead);
            bSprintRead = true;
        }
    }

    // A section still open here is reported and left out of the list.
    ZV_ASSERT(!bPavementOpen, "pavement_end missing");
    // A profile without any sprint gets a finish 20 units before its end, so a profile of 5000 has
    // it at 4980.
    if (!bSprintRead)
    {
        CStageSprintPtr spSprint = new CStageSprint();
        spSprint->fnSetType("finish_classic");
        spSprint->fnSetName("default sprint");
        spSprint->m_fFirstValue = fD - 20.0f;
        CStageSprintPtr spAsRead = new CStageSprint();
        spAsRead->fnCopy(*spSprint);
        m_vecSprint.push_back(spSprint);
        m_vecSprintAsRead.push_back(spAsRead);
    }
    // A lap has to end at the height it began, or the road would step at the start line. Only the
    // last point is moved, so the last section takes up the whole difference.
    if (m_bCircuit)
        m_vecProfilePoint.back().z = m_vecProfilePoint.front().z;
    // Runs after the default sprint has been added, so that one takes part as well. The full
    // profile length serves as the length of a lap.
    fnRepeatSprintsPerLap(fD, true);
    // Added last, because fZ and the closing height above are still relative to a start at zero.
    for (NiPoint3 &rkPoint : m_vecProfilePoint)
        rkPoint.z += fAltitudeOffset;
}

// Replaces the waypoints with those of the file. Each gets a fresh ID, and the map leads from the
// file's number to that ID, so that fnRemapLinks can later translate the links of the roads. A
// number used twice leads to the last point that carries it.
void StageData::fnReadTop(const XMLElement *_poElement, tdIDMap &_roWaypointMap)
{
    m_vecWaypoints.clear();
    ui32x uiCounter = 1;
    for (const XMLElement *poChild = _poElement->FirstChildElement("point"); poChild;
         poChild = poChild->NextSiblingElement("point"))
    {
        CWaypointPtr spWaypoint = new CWaypoint();
        // The top view is flat, so the height starts at zero.
        spWaypoint->fnSetPosition(
            NiPoint3(s_fn_fRealAttribute(poChild, "x"), s_fn_fRealAttribute(poChild, "y"), 0.0f));
        spWaypoint->fnRegister(spWaypoint->s_fn_iGetFreeID());
        // The presence of the attribute decides, not its value: even "0" marks a checkpoint.
        if (poChild->Attribute("checkpoint"))
            spWaypoint->fnSetCheckpoint(true);
        const char *szNumber = poChild->Attribute("waypoint");
        // The counter advances only for points without a number. Such points are numbered 1, 2, 3
        // in file order, whatever numbers stand in between.
        const ui32x uiNumber = szNumber ? ui32x(s_fn_iReadInt(szNumber)) : uiCounter++;
        // A point numbered 7 in the file that was registered with ID 42 is stored as 7 to 42.
        _roWaypointMap[uiNumber] = spWaypoint->m_ID;
        m_vecWaypoints.push_back(spWaypoint);
    }
}

// Constraints are replaced by those in the file, while the settings of the landscape change only
// where the file gives a value.
void StageData::fnReadLandscape(const XMLElement *_poElement)
{
    m_vecConstraint.clear();
    for (const XMLElement *poChild = _poElement->FirstChildElement(); poChild; poChild = poChild->NextSiblingElement())
    {
        const char *szName = poChild->Name();
        if (strcmp(szName, "landscape_datas") == 0)
        {
            // An empty attribute counts as absent, because it would otherwise be read as a number
            // and replace the current setting.
            auto fnPresent = [poChild](const char *_szAttribute) {
                const char *szValue = poChild->Attribute(_szAttribute);
                return szValue && *szValue;
            };
            if (fnPresent("snow_height"))
                m_poLandscape->fnSetSnowHeight(s_fn_fRealAttribute(poChild, "snow_height"));
            if (fnPresent("stage_avg_height"))
                m_poLandscape->fnSetStageAvgHeight(s_fn_fRealAttribute(poChild, "stage_avg_height"));
            if (fnPresent("terrain_noise_scale"))
                m_poLandscape->fnSetNoiseScale(s_fn_fRealAttribute(poChild, "terrain_noise_scale"));
            if (fnPresent("terrain_noise_persistance"))
                m_poLandscape->fnSetNoisePersistance(s_fn_fRealAttribute(poChild, "terrain_noise_persistance"));
            if (fnPresent("terrain_noise_num_octaves"))
                m_poLandscape->fnSetNoiseOctaves(s_fn_iIntAttribute(poChild, "terrain_noise_num_octaves"));
        }
        else if (strcmp(szName, "landscape_textures") == 0)
        {
            // A name the element lacks keeps the landscape's current one.
            for (i32x i = 0; i < CLIMAT_MAX; ++i)
                if (const char *szFile = poChild->Attribute(Landscape::ms_a_szClimateNames[i]))
                    m_poLandscape->fnSetClimateTexture(i, szFile);
        }
        else if (strcmp(szName, "constraint") == 0)
        {
            CLandscapeConstraintPtr spConstraint = new CLandscapeConstraint();
            spConstraint->fnSetPosition(NiPoint3(s_fn_fRealAttribute(poChild, "x"), s_fn_fRealAttribute(poChild, "y"),
                                                 s_fn_fRealAttribute(poChild, "z")));
            spConstraint->fnSetID(CLandscapeConstraint::s_fn_iGetFreeID());
            // This older-looking unit is a tenth of the other: a radius of 12 means the same as a
            // radius_m of 120. When both are present, radius_m is read second and wins.
            if (poChild->Attribute("radius"))
                spConstraint->fnSetRadius(s_fn_fRealAttribute(poChild, "radius") * 10.0f);
            if (poChild->Attribute("radius_m"))
                spConstraint->fnSetRadius(s_fn_fRealAttribute(poChild, "radius_m"));
            if (poChild->Attribute("sea"))
                spConstraint->fnSetSea(s_fn_iIntAttribute(poChild, "sea"));
            m_vecConstraint.push_back(spConstraint);
        }
    }
}

// Appends to the buildings already held; the list is not cleared first. Each building reads its
// own attributes.
void StageData::fnReadIsolatedBuildings(const XMLElement *_poElement)
{
    for (const XMLElement *poChild = _poElement->FirstChildElement("isolated"); poChild;
         poChild = poChild->NextSiblingElement("isolated"))
    {
        CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
        spBuilding->fnRead(poChild);
        m_vecIsolatedBuilding.push_back(spBuilding);
    }
}

// Each option is taken only when its element is there. Unlike the others, the forest density is
// read without first checking for its attribute.
void StageData::fnReadOther(const XMLElement *_poElement)
{
    for (const XMLElement *poChild = _poElement->FirstChildElement(); poChild; poChild = poChild->NextSiblingElement())
    {
        const char *szName = poChild->Name();
        if (strcmp(szName, "podiumname") == 0)
        {
            if (const char *szValue = poChild->Attribute("name"))
                m_szPodium = szValue;
        }
        else if (strcmp(szName, "kit") == 0)
        {
            if (const char *szValue = poChild->Attribute("name"))
                m_szKit = szValue;
        }
        else if (strcmp(szName, "audience") == 0)
        {
            const char *szValue = poChild->Attribute("density");
            // An unknown or missing word matches nothing and leaves the current density. The bound
            // is the size of the table.
            for (i32x i = 0; szValue && i < 3; ++i)
                if (strcmp(szValue, s_a_szAudienceDensity[i]) == 0)
                    m_iAudienceDensity = i;
        }
        else if (strcmp(szName, "forest") == 0)
            m_iForestDensity = s_fn_iIntAttribute(poChild, "density");
    }
}

// Writes what fnReadTop reads. The height is left out because reading sets it to zero.
void StageData::fnWriteTop(XMLElement *_poElement) const
{
    for (const CWaypointPtr &rspWaypoint : m_vecWaypoints)
    {
        XMLElement *poPoint = _poElement->InsertNewChildElement("point");
        const NiPoint3 &rkPosition = rspWaypoint->fnGetPosition();
        s_fn_vSetReal(poPoint, "x", rkPosition.x);
        s_fn_vSetReal(poPoint, "y", rkPosition.y);
        // The running ID serves as the file's number; on the next load the point gets a new ID and
        // the map connects the two.
        poPoint->SetAttribute("waypoint", fn_szFormat("%d", i32x(rspWaypoint->m_ID)));
        // Written only for checkpoints, since the reader looks at nothing but the presence of the
        // attribute.
        if (rspWaypoint->fnIsCheckpoint())
            poPoint->SetAttribute("checkpoint", "1");
    }
}

// Writes every setting and all climate textures, including those the loaded file did not mention,
// so a saved stage no longer depends on the landscape's defaults.
void StageData::fnWriteLandscape(XMLElement *_poElement) const
{
    XMLElement *poDatas = _poElement->InsertNewChildElement("landscape_datas");
    s_fn_vSetReal(poDatas, "snow_height", m_poLandscape->fnGetSnowHeight());
    s_fn_vSetReal(poDatas, "stage_avg_height", m_poLandscape->fnGetStageAvgHeight());
    s_fn_vSetReal(poDatas, "terrain_noise_scale", m_poLandscape->fnGetNoiseScale());
    s_fn_vSetReal(poDatas, "terrain_noise_persistance", m_poLandscape->fnGetNoisePersistance());
    poDatas->SetAttribute("terrain_noise_num_octaves", fn_szFormat("%d", m_poLandscape->fnGetNoiseOctaves()));

    XMLElement *poTextures = _poElement->InsertNewChildElement("landscape_textures");
    for (i32x i = 0; i < CLIMAT_MAX; ++i)
        poTextures->SetAttribute(Landscape::ms_a_szClimateNames[i], m_poLandscape->fnGetClimateTexture(i));

    for (const CLandscapeConstraintPtr &rspConstraint : m_vecConstraint)
    {
        XMLElement *poConstraint = _poElement->InsertNewChildElement("constraint");
        NiPoint3 kPosition;
        rspConstraint->fnGetPosition(kPosition);
        s_fn_vSetReal(poConstraint, "x", kPosition.x);
        s_fn_vSetReal(poConstraint, "y", kPosition.y);
        s_fn_vSetReal(poConstraint, "z", kPosition.z);
        // Saved as radius_m because the reader multiplies a plain radius by 10, which would make
        // it grow with every save and load.
        s_fn_vSetReal(poConstraint, "radius_m", rspConstraint->fnGetRadius());
        poConstraint->SetAttribute("sea", fn_szFormat("%d", rspConstraint->fnGetSea()));
    }
}

void StageData::fnWriteIsolatedBuildings(XMLElement *_poElement) const
{
    for (const CIsolatedBuildingPtr &rspBuilding : m_vecIsolatedBuilding)
        rspBuilding->fnWrite(_poElement->InsertNewChildElement("isolated"));
}

// Writes the options in the form fnReadOther understands.
void StageData::fnWriteOther(XMLElement *_poElement) const
{
    _poElement->InsertNewChildElement("podiumname")->SetAttribute("name", m_szPodium.c_str());
    _poElement->InsertNewChildElement("kit")->SetAttribute("name", m_szKit.c_str());
    // The index goes straight into a table of three words, so a value outside 0 to 2 is reported
    // and the element left out.
    if (m_iAudienceDensity >= 0 && m_iAudienceDensity <= 2)
        _poElement->InsertNewChildElement("audience")->SetAttribute("density", s_a_szAudienceDensity[m_iAudienceDensity]);
    else
        ZV_ASSERT(false, "Unvalid value for audience global density modifier in StageData.");
    // A negative density is not written, so the next load keeps whatever value the stage has by
    // default.
    if (m_iForestDensity >= 0)
        _poElement->InsertNewChildElement("forest")->SetAttribute("density", fn_szFormat("%d", m_iForestDensity));
}

namespace
{
// Fills the stage from a parsed document (steps 4 and 5 of the load).
void s_fn_vReadDocument(StageData *_poStage, XMLElement *_poRoot)
{
    // Both maps live only for this load. They are filled while the elements are read and used
    // after the loop, so the top view and the roads may come in either order.
    StageData::tdIDMap mapWaypoints;
    RoadNetwork::tdIDMap mapNodes;
    for (const XMLElement *poChild = _poRoot->FirstChildElement(); poChild; poChild = poChild->NextSiblingElement())
    {
        const char *szName = poChild->Name();
        if (strcmp(szName, "profile") == 0)
            _poStage->fnReadProfile(poChild);
        else if (strcmp(szName, "top") == 0)
            _poStage->fnReadTop(poChild, mapWaypoints);
        else if (strcmp(szName, "roads") == 0)
            _poStage->m_poRoadNetwork->fnReadXml(poChild, mapNodes);
        else if (strcmp(szName, "landscape") == 0)
            _poStage->fnReadLandscape(poChild);
        else if (strcmp(szName, "isolated_buildings") == 0)
            _poStage->fnReadIsolatedBuildings(poChild);
        else if (strcmp(szName, "other") == 0 || strcmp(szName, "podium") == 0)
            _poStage->fnReadOther(poChild);
    }
    // Checked after the loop, since the kit may be named by any of the option elements.
    if (_poStage->m_szKit.Length() == 0)
        _poStage->m_szKit = "Center";
    // The links still hold the file's numbers until this call turns them into IDs, so it comes
    // before the steps that work on the finished network.
    _poStage->m_poRoadNetwork->fnRemapLinks(mapNodes, mapWaypoints);
    _poStage->fnSnapToGrid();
    _poStage->m_poRoadNetwork->fnRemoveSinglePointRoads();
    _poStage->m_poRoadNetwork->fnSyncWaypointsAndIntersections(_poStage);
    _poStage->m_poLandscape->fnSetCacheFlags(0);
}

// Common path of both loaders: returns 0 when a root element was found and read, 1 otherwise. A
// failed load replaces the document and the file name but leaves the rest of the stage's data
// alone.
i32x s_fn_iLoad(StageData *_poStage, const char *_szPath, const char *_pData, size_t _uiSize, bool _bFromMemory)
{
    Log::m_fn_poPrint("loading %s\n", _szPath ? _szPath : "");
    // The stage owns its document and keeps it after loading, because fnSaveXml takes the profile
    // from it.
    delete _poStage->m_poXmlDocument;
    _poStage->m_poXmlDocument = new XMLDocument();
    // Stays in force when the path is null or the file cannot be opened, so these cases end like a
    // parse error.
    tinyxml2::XMLError eResult = tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    if (_bFromMemory)
        eResult = _poStage->m_poXmlDocument->Parse(_pData, _uiSize);
    else if (FILE *pFile = _szPath ? Plat_fn_pfOpen(_szPath, "rb") : nullptr)
    {
        eResult = _poStage->m_poXmlDocument->LoadFile(pFile);
        fclose(pFile);
    }
    // A document can parse without having a root element; that too is treated as a failure.
    XMLElement *poRoot = eResult == tinyxml2::XML_SUCCESS ? _poStage->m_poXmlDocument->RootElement() : nullptr;
    i32x iResult = 1;
    if (poRoot)
    {
        s_fn_vReadDocument(_poStage, poRoot);
        iResult = 0;
    }
    else
        ZV_ASSERT(false, fn_szFormat("Failed to load stage xml file %s", _szPath ? _szPath : ""));
    _poStage->m_szFileName = _szPath ? _szPath : "";
    return iResult;
}
} // namespace

i32x LoadStageXml(StageData *_poStage, const char *_szPath)
{
    return s_fn_iLoad(_poStage, _szPath, nullptr, 0, false);
}

// The path is not opened here; it only serves the log, the messages and the stage's file name.
i32x LoadStageXmlFromMemory(StageData *_poStage, const char *_pData, size_t _uiSize, const char *_szPath)
{
    return s_fn_iLoad(_poStage, _szPath, _pData, _uiSize, true);
}

// Rewrites the document kept from loading and saves it. Elements directly under the root are
// dropped unless they are a profile, including ones the loader does not know, and the other five
// are built again from the stage.
void StageData::fnSaveXml(const char *_szPath)
{
    // A stage that was never loaded gets an empty document with a new root, and therefore no
    // profile.
    if (!m_poXmlDocument)
        m_poXmlDocument = new XMLDocument();
    XMLElement *poRoot = m_poXmlDocument->RootElement();
    if (!poRoot)
        poRoot = m_poXmlDocument->InsertEndChild(m_poXmlDocument->NewElement("stage"))->ToElement();

    // The profile stays as it was read; everything else is written from the stage.
    for (XMLElement *poChild = poRoot->FirstChildElement(); poChild;)
    {
        // Fetched before the deletion, which frees the element together with its link to the next.
        XMLElement *poNext = poChild->NextSiblingElement();
        if (strcmp(poChild->Name(), "profile") != 0)
            poRoot->DeleteChild(poChild);
        poChild = poNext;
    }
    fnWriteTop(poRoot->InsertNewChildElement("top"));
    fnWriteLandscape(poRoot->InsertNewChildElement("landscape"));
    m_poRoadNetwork->fnWriteXml(poRoot->InsertNewChildElement("roads"));
    fnWriteIsolatedBuildings(poRoot->InsertNewChildElement("isolated_buildings"));
    fnWriteOther(poRoot->InsertNewChildElement("other"));

    FILE *pFile = _szPath ? Plat_fn_pfOpen(_szPath, "wb") : nullptr;
    // A file that could not be opened counts as not saved; the document in memory has been rebuilt
    // by then all the same.
    bool bSaved = pFile && m_poXmlDocument->SaveFile(pFile) == tinyxml2::XML_SUCCESS;
    // The close is part of the result because buffered data may only fail to be written at that
    // point. Standing first in the expression, it runs even after a failed save.
    if (pFile)
        bSaved = fclose(pFile) == 0 && bSaved;
    ZV_ASSERT(bSaved, fn_szFormat("Failed to save stage xml file %s", _szPath ? _szPath : ""));
}
