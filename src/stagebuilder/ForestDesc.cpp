// The forest description file. Numbers are read in the C locale whatever the environment's,
// as the file was written for an English numeric locale.
#include "stagebuilder/ForestDesc.h"
#include "basic/Assert.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageBuilderConfig.h"
#include "stagebuilder/StageConstant.h"
#include "stagebuilder/StageNumber.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

namespace
{
// Loads the forest XML into two maps, tree kinds by name and kits by name. Both constructors parse
// a document and pass it to fnRead, which walks the root's children in document order and hands
// the elements to the helpers here. Kit names are checked against the trees read so far, so
// "Trees" has to come before "Kits" for the check to pass. Each kit builds its own list of tree
// names, and its climates refer to trees by position in that list.
std::string fn_szFormat(const char *_szFormat, const std::string &_szName)
{
    // The format must take exactly one string. A message longer than 511 characters is cut, since
    // snprintf keeps room for the terminator.
    char szMessage[512];
    snprintf(szMessage, sizeof(szMessage), _szFormat, _szName.c_str());
    return szMessage;
}

// A tree without a name is skipped. A name that appears twice keeps only the later element,
// because the whole entry is assigned over.
void fn_vReadTree(const tinyxml2::XMLElement *_poTree, std::map<std::string, TreeDesc> &_roTrees)
{
    const char *szName = _poTree->Attribute("Name");
    if (!szName)
        return;
    TreeDesc oTree;
    oTree.m_szName = szName;
    if (const char *szUK = _poTree->Attribute("UKName"))
        oTree.m_szUKName = szUK;
    if (const char *szRadius = _poTree->Attribute("Radius"))
        oTree.m_dRadius = fn_dStageAtof(szRadius);
    else
        ZV_ASSERT(false && "Radius non défini", szName);
    // Absent seeds leave no gap: with only "Seed1" and "Seed4" the list has two entries, and
    // "Seed4" sits at index 1. A position in the list is therefore not the seed's number.
    static const char *const s_a5_szSeeds[] = {"Seed1", "Seed2", "Seed3", "Seed4", "Seed5"};
    for (const char *szSeed : s_a5_szSeeds)
        if (const char *szValue = _poTree->Attribute(szSeed))
            oTree.m_aiSeeds.push_back(fn_iStageAtoi(szValue));
    _roTrees[oTree.m_szName] = oTree;
}

// Appends one climate to the kit and adds to the kit's tree names as new ones turn up. Names are
// only ever appended, so positions stored by earlier climates stay valid.
void fn_vReadClimate(const tinyxml2::XMLElement *_poClimate, const std::map<std::string, TreeDesc> &_roTrees,
                     ForestKit &_roKit)
{
    ForestClimate oClimate;
    // Altitudes compare with terrain heights, which carry the world scale and exaggeration.
    if (const char *szMin = _poClimate->Attribute("AltitudeMin"))
        oClimate.m_fAltitudeMin = (f32x)fn_iStageAtoi(szMin) * CStageConstant::m_fWorldScale *
                                  CStageConstant::m_fAltitudeExaggeration;
    if (const char *szMax = _poClimate->Attribute("AltitudeMax"))
        oClimate.m_fAltitudeMax = (f32x)fn_iStageAtoi(szMax) * CStageConstant::m_fWorldScale *
                                  CStageConstant::m_fAltitudeExaggeration;
    for (const tinyxml2::XMLElement *poTree = _poClimate->FirstChildElement("Tree"); poTree;
         poTree = poTree->NextSiblingElement("Tree"))
    {
        const char *szName = poTree->Attribute("Name");
        if (!szName)
            continue;
        std::string szTreeName = szName;
        auto itName = std::find(_roKit.m_aszTreeNames.begin(), _roKit.m_aszTreeNames.end(), szTreeName);
        // Taken before the push_back, which may invalidate the iterator. For a new name it equals
        // the old size, which is the slot the push fills: with two names present, a third gets
        // position 2.
        i32x iPosition = (i32x)(itName - _roKit.m_aszTreeNames.begin());
        if (itName == _roKit.m_aszTreeNames.end())
            _roKit.m_aszTreeNames.push_back(szTreeName);
        // A repeated tree is dropped and its first proportion stands. Indices and proportions are
        // pushed together below, so the two vectors stay parallel.
        if (std::find(oClimate.m_aiTreeIndices.begin(), oClimate.m_aiTreeIndices.end(), iPosition) !=
            oClimate.m_aiTreeIndices.end())
        {
            ZV_ASSERT(false && "Tree 2x specified in a climate", szName);
            continue;
        }
        ZV_ASSERT(_roTrees.end() != _roTrees.find(szTreeName),
                  fn_szFormat("Tree '%s' not registered in the tree list", szTreeName).c_str());
        const char *szProportion = poTree->Attribute("Proportion");
        oClimate.m_aiTreeIndices.push_back(iPosition);
        oClimate.m_afCumulProportions.push_back(szProportion ? (f32x)fn_iStageAtoi(szProportion) : 0.0f);
    }

    std::vector<f32x> &rafProportions = oClimate.m_afCumulProportions;
    // A climate with a single tree needs no "Proportion": a missing or zero one counts as the
    // whole.
    if (rafProportions.size() == 1 && rafProportions[0] == 0.0f)
        rafProportions[0] = 1.0f;
    f32x fSummedProps = 0.0f;
    for (f32x fProportion : rafProportions)
        fSummedProps += fProportion;
    // Reached by a climate with no trees or by several whose proportions are all zero. The
    // division is skipped, and the climate is still added with its values as they are.
    if (fSummedProps == 0.0f)
    {
        ZV_ASSERT(fSummedProps, "Kit with 0 sum proportion trees");
    }
    else
    {
        // Turns the proportions into running shares of their sum. Proportions 20, 30 and 50 sum to
        // 100 and become 0.2, 0.5 and 1.0, up to rounding.
        f32x fInverse = 1.0f / fSummedProps, fRunning = 0.0f;
        for (f32x &rfProportion : rafProportions)
        {
            fRunning += rfProportion;
            rfProportion = fRunning * fInverse;
        }
    }
    _roKit.m_aoClimates.push_back(oClimate);
}

// The kit is filled locally and stored at the end, so a second kit of the same name replaces the
// first rather than merging with it. Climates keep their document order.
void fn_vReadKit(const tinyxml2::XMLElement *_poKit, const std::map<std::string, TreeDesc> &_roTrees,
                 std::map<std::string, ForestKit> &_roKits)
{
    const char *szName = _poKit->Attribute("Name");
    if (!szName)
        return;
    ForestKit oKit;
    oKit.m_szName = szName;
    // The attribute is a whole percentage: "75" gives 0.75. Without it the default of 0.5 stays.
    if (const char *szDensity = _poKit->Attribute("Density"))
        oKit.m_fDensity = (f32x)fn_iStageAtoi(szDensity) * 0.01f;
    for (const tinyxml2::XMLElement *poChild = _poKit->FirstChildElement(); poChild;
         poChild = poChild->NextSiblingElement())
    {
        if (!strcmp(poChild->Name(), "KitCity"))
        {
            if (const char *szCity = poChild->Attribute("Name"))
                oKit.m_oStageNames.insert(szCity);
        }
        else if (!strcmp(poChild->Name(), "KitClimat"))
            fn_vReadClimate(poChild, _roTrees, oKit);
    }
    _roKits[oKit.m_szName] = oKit;
}
} // namespace

ForestDesc::ForestDesc()
{
    std::string szPath = std::string(fn_GetBasePath().c_str()) + "Blocs/Trees/ForestDesc.xml";
    FILE *pFile = Plat_fn_pfOpen(szPath.c_str(), "rb");
    if (!pFile)
        return;
    tinyxml2::XMLDocument oDocument;
    // LoadFile on an open handle does not close it. The document keeps its own copy of the text,
    // so the file can be closed before the elements are walked.
    bool bLoaded = oDocument.LoadFile(pFile) == tinyxml2::XML_SUCCESS;
    fclose(pFile);
    if (bLoaded)
        fnRead(&oDocument);
}

ForestDesc::ForestDesc(const char *_szText, size_t _uiLength)
{
    tinyxml2::XMLDocument oDocument;
    if (_szText && oDocument.Parse(_szText, _uiLength) == tinyxml2::XML_SUCCESS)
        fnRead(&oDocument);
}

// The argument must point to a tinyxml2::XMLDocument, as the cast has no check; passing it as void
// keeps that library out of the header.
void ForestDesc::fnRead(const void *_poDocument)
{
    const tinyxml2::XMLElement *poRoot = static_cast<const tinyxml2::XMLDocument *>(_poDocument)->RootElement();
    if (!poRoot)
        return;
    if (const char *szDefault = poRoot->Attribute("DefaultKit"))
        m_szDefaultKit = szDefault;
    for (const tinyxml2::XMLElement *poChild = poRoot->FirstChildElement(); poChild;
         poChild = poChild->NextSiblingElement())
    {
        if (!strcmp(poChild->Name(), "Trees"))
        {
            for (const tinyxml2::XMLElement *poTree = poChild->FirstChildElement("Tree"); poTree;
                 poTree = poTree->NextSiblingElement("Tree"))
                fn_vReadTree(poTree, m_TreesDesc);
        }
        else if (!strcmp(poChild->Name(), "Kits"))
        {
            for (const tinyxml2::XMLElement *poKit = poChild->FirstChildElement("Kit"); poKit;
                 poKit = poKit->NextSiblingElement("Kit"))
                fn_vReadKit(poKit, m_TreesDesc, m_oKits);
        }
    }
}

// The pointer refers to the map's own entry, so it holds only while this description lives and the
// kit is not erased.
const ForestKit *ForestDesc::fnGetKit(const std::string &_szKitName) const
{
    auto itKit = m_oKits.find(_szKitName);
    return itKit == m_oKits.end() ? nullptr : &itKit->second;
}

std::string ForestDesc::fnGetKitNameOfStage(const std::string &_szStageName) const
{
    for (const auto &roKit : m_oKits)
        if (roKit.second.m_oStageNames.count(_szStageName))
            return roKit.first;
    return std::string();
}

// The position uses the same numbering as the climates' m_aiTreeIndices. Callers must test for -1
// before using it as an index.
i32x ForestKit::fnGetTreeIndex(const std::string &_szTreeName) const
{
    auto itName = std::find(m_aszTreeNames.begin(), m_aszTreeNames.end(), _szTreeName);
    if (itName == m_aszTreeNames.end())
    {
        ZV_ASSERT(0, fn_szFormat("tree %s not found", _szTreeName).c_str());
        return -1;
    }
    return (i32x)(itName - m_aszTreeNames.begin());
}
