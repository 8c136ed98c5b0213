// Classification definitions. The documents are content files that players edit: an element
// lacking one of the attributes it is keyed or typed by is skipped with a report rather than
// stored with made-up codes, and a file name that would leave the folder is refused.
#include "gamemanager/BonusSprint.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "gamemanager/CustomTour.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <tinyxml2.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace
{
// Builds, per sprint type code, the list of bonus rules of a race and answers bonus lookups from
// it. A load that is not skipped first resets oMapRaceBonus to the built-in ladder rule and then
// adds what the XML document holds, so a document that cannot be read leaves the ladder rule
// alone. Names of the document become codes through fixed tables in which 0 means unknown. The
// lookups work on the same map, so a load has to come before them.
struct SName
{
    const char *m_szName;
    i32x m_iCode;
};

const SName s_aSources[] = {{"SPRINT", 1}, {"STAGE", 2}, {"RACE", 3}, {"RACE_FINAL", 4}};
const SName s_aTypes[] = {{"TIME", 1}, {"MOUNTAIN", 2}, {"POINTS", 3}, {"YOUNG", 4}, {"TEAM", 5}, {"MONEY", 6}, {"LADDER", 11}};
// No entry has code 17: that is BONUS_C_iSprintTypeLadder, so a name found here cannot reach the
// ladder rule.
const SName s_aSprintTypes[] = {
    {"mountain_hc", 1},        {"mountain_1", 2},         {"mountain_2", 3},         {"mountain_3", 4},
    {"mountain_4", 5},         {"sprint_bonif", 6},       {"timetrial_split", 7},    {"finish_classic", 8},
    {"finish_flat", 9},        {"finish_hill", 10},       {"finish_mountainstage", 11}, {"finish_mountain_hc", 12},
    {"finish_mountain_1", 13}, {"finish_mountain_2", 14}, {"finish_mountain_3", 15}, {"finish_race", 16},
    {"finish_itt", 18},        {"finish_ttt", 19},
};

// The match is exact and case-sensitive, so "sprint" does not find "SPRINT". 0 stands for unknown
// or null, hence no table may use it as a code.
template <size_t N> i32x s_fn_iLookUp(const SName (&_raNames)[N], const char *_szName)
{
    if (_szName)
        for (const SName &roName : _raNames)
            if (strcmp(roName.m_szName, _szName) == 0)
                return roName.m_iCode;
    return 0;
}

void s_fn_vReport(const char *_szMessage)
{
    // The text is copied first, so the log line does not depend on the caller's buffer outliving
    // the assert.
    const std::string oMessage = _szMessage ? _szMessage : "";
    ZV_ASSERT(false, oMessage.c_str());
    LOG_LINE("[BonusSprint] %s", oMessage.c_str());
}

// The attribute, or null after reporting the element that lacks it.
const char *s_fn_szRequired(const XMLElement *_poElement, const char *_szAttribute)
{
    const char *szValue = _poElement->Attribute(_szAttribute);
    if (!szValue)
        s_fn_vReport(fn_szFormat("Element %s without attribute %s skipped", _poElement->Name(), _szAttribute));
    return szValue;
}

i32x s_fn_iMilliseconds(i32x _iSeconds)
{
    // Multiplied in 64 bits and then clamped: 2147483 seconds still fit as 2147483000, while
    // 2147484 would overflow and gives INT32_MAX.
    const i64x iValue = i64x(_iSeconds) * 1000;
    return iValue > INT32_MAX ? INT32_MAX : iValue < INT32_MIN ? INT32_MIN : i32x(iValue);
}
} // namespace

// An unknown name is reported but still answers 0, and m_fn_vReadDocument keeps the rule with that
// 0 in its field.
i32x CBonusSprint::m_fn_iGetSourceFromName(const char *_szName)
{
    const i32x iCode = s_fn_iLookUp(s_aSources, _szName);
    if (iCode == 0)
        s_fn_vReport(fn_szFormat("Unknow classif source = %s", _szName ? _szName : ""));
    return iCode;
}

i32x CBonusSprint::m_fn_iGetTypeFromName(const char *_szName)
{
    const i32x iCode = s_fn_iLookUp(s_aTypes, _szName);
    if (iCode == 0)
        s_fn_vReport(fn_szFormat("Unknow classif source type = %s", _szName ? _szName : ""));
    return iCode;
}

i32x CBonusSprint::m_fn_iGetSprintTypeFromName(const char *_szName)
{
    // The -1 lets m_fn_vReadDocument skip this name silently, whereas an unknown name gives 0 and
    // is reported there.
    if (_szName && strcmp(_szName, "ladder_bonus") == 0)
        return -1;
    return s_fn_iLookUp(s_aSprintTypes, _szName);
}

void CBonusSprint::m_fn_vResetToLadderRule()
{
    oMapRaceBonus.clear();
    stSprintBonus oLadder;
    oLadder.m_iSource_in = STA_classification_source_zvm5_SPRINT;
    oLadder.m_iType_in = STA_classification_type_zvm5_TIME;
    oLadder.m_iSource_out = STA_classification_source_zvm5_STAGE;
    oLadder.m_iType_out = STA_classification_type_zvm5_LADDER;
    // One bonus per rank from rank 0 on: the first gets 5, the fifth 1.
    oLadder.m_aiBonus = {5, 4, 3, 2, 1};
    oMapRaceBonus[BONUS_C_iSprintTypeLadder].push_back(oLadder);
}

void CBonusSprint::m_fn_vReadDocument(XMLDocument &_roDocument)
{
    XMLElement *poRoot = _roDocument.RootElement();
    if (!poRoot)
    {
        s_fn_vReport("Classification document without root element");
        return;
    }
    for (XMLElement *poType = poRoot->FirstChildElement(); poType; poType = poType->NextSiblingElement())
    {
        if (strcmp(poType->Name(), "sprint_type") != 0)
            continue;
        const char *szType = s_fn_szRequired(poType, "type");
        if (!szType)
            continue;
        i32x iSprintType = m_fn_iGetSprintTypeFromName(szType);
        if (iSprintType < 0)
            continue;
        // Only a report: the rules of an unknown sprint type are still read and go under key 0.
        if (iSprintType == 0)
            s_fn_vReport(fn_szFormat("Invalid sprint type in XML : %s", szType));

        std::vector<stSprintBonus> aoRules;
        for (XMLElement *poRule = poType->FirstChildElement("sprint_bonus"); poRule; poRule = poRule->NextSiblingElement("sprint_bonus"))
        {
            // All four attributes are fetched before the test, so one pass reports each one that
            // is missing.
            const char *a4_szNames[4] = {s_fn_szRequired(poRule, "source_in"), s_fn_szRequired(poRule, "type_in"),
                                         s_fn_szRequired(poRule, "source_out"), s_fn_szRequired(poRule, "type_out")};
            if (!a4_szNames[0] || !a4_szNames[1] || !a4_szNames[2] || !a4_szNames[3])
                continue;
            stSprintBonus oRule;
            oRule.m_iSource_in = m_fn_iGetSourceFromName(a4_szNames[0]);
            oRule.m_iType_in = m_fn_iGetTypeFromName(a4_szNames[1]);
            oRule.m_iSource_out = m_fn_iGetSourceFromName(a4_szNames[2]);
            oRule.m_iType_out = m_fn_iGetTypeFromName(a4_szNames[3]);
            // Reported only; the rule is kept like the others.
            if (oRule.m_iSource_out == STA_classification_source_zvm5_SPRINT)
                s_fn_vReport("A sprint bonus is giving bonus on a sprint classification");
            // Position decides the rank, whatever the child is called: the first child element is
            // rank 0, the second rank 1.
            for (XMLElement *poBonus = poRule->FirstChildElement(); poBonus; poBonus = poBonus->NextSiblingElement())
            {
                const i32x iValue = GM2_fn_iReadInt(poBonus->Attribute("bonus"));
                const size_t uiRank = oRule.m_aiBonus.size();
                switch (oRule.m_iType_out)
                {
                // Seconds in the document, milliseconds in the rule: a bonus of 10 is stored as
                // 10000.
                case STA_classification_type_zvm5_TIME:
                case STA_classification_type_zvm5_TEAM:
                    oRule.m_aiBonus.push_back(s_fn_iMilliseconds(iValue));
                    break;
                case STA_classification_type_zvm5_LADDER:
                    // The first five ranks get 5, 4, 3, 2, 1 whatever the document says; its own
                    // values count from the sixth child on.
                    oRule.m_aiBonus.push_back(uiRank < 5 ? i32x(5 - uiRank) : iValue);
                    break;
                default:
                    oRule.m_aiBonus.push_back(iValue);
                    break;
                }
            }
            aoRules.push_back(std::move(oRule));
        }
        // The first list of a sprint type stays, as does the built-in ladder rule.
        oMapRaceBonus.emplace(iSprintType, std::move(aoRules));
    }
}

bool CBonusSprint::m_fn_bLoadFromText(const char *_pcText, size_t _uiSize)
{
    // Reset before parsing, so a false result leaves the ladder rule. m_iLoadedRace stays
    // untouched: a later m_fn_vLoadRaceBonus for that same race returns at once and keeps the
    // rules read here.
    m_fn_vResetToLadderRule();
    XMLDocument oDocument;
    if (!_pcText || oDocument.Parse(_pcText, _uiSize) != tinyxml2::XML_SUCCESS)
        return false;
    m_fn_vReadDocument(oDocument);
    return true;
}

void CBonusSprint::m_fn_vLoadRaceBonus(i32x _iRace, DBS_CDatabase *_poDatabase)
{
    // m_iLoadedRace starts at 0, so asking a new object for race 0 returns before even the ladder
    // rule is set.
    if (_iRace == m_iLoadedRace)
        return;
    m_fn_vResetToLadderRule();
    // Recorded before the file is tried, so a failed load is not repeated until another race has
    // been asked for.
    m_iLoadedRace = _iRace;

    const char *szFile = nullptr;
    if (_poDatabase)
        szFile = DBS_CAccessor(_poDatabase, "STA_race.gene_sz_classification_file").szGet(EROW_Key, _iRace);
    // A std::string must not be built from null, which szFile is without a database.
    const std::string oName = szFile ? szFile : "";
    if (!GM2_fn_bIsSafeFileName(oName.c_str()))
    {
        s_fn_vReport(fn_szFormat("Failed to load classification xml file %s", oName.c_str()));
        return;
    }
    std::string oPath = fn_szGetRootDirectory();
    // The slash is added only where it lacks; an empty root gives a path relative to the working
    // directory.
    if (!oPath.empty() && oPath.back() != '/')
        oPath += '/';
    oPath += "Classifications/" + oName;

    XMLDocument oDocument;
    // tinyxml2 needs a file handle opened in binary mode, and leaves closing it to the caller.
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "rb");
    bool bLoaded = false;
    if (pFile)
    {
        // Counts files that could be opened, also when parsing then fails.
        m_iNumFileReads++;
        bLoaded = oDocument.LoadFile(pFile) == tinyxml2::XML_SUCCESS;
        fclose(pFile);
    }
    if (!bLoaded)
    {
        s_fn_vReport(fn_szFormat("Failed to load classification xml file %s", oName.c_str()));
        return;
    }
    m_fn_vReadDocument(oDocument);
}

bool CBonusSprint::m_fn_bIsValidSprintClassif(i32x _iSprintType, i32x _iTypeOut)
{
    for (const stSprintBonus &roRule : oMapRaceBonus[_iSprintType])
        if (roRule.m_iType_out == _iTypeOut)
            return true;
    return false;
}

i32x CBonusSprint::m_fn_iGetSprintBonusValue(i32x _iSprintType, i32x /*_iSourceIn*/, i32x _iTypeOut, i32x _iRank)
{
    // Past this check a rule with the output type exists, so the loop below returns at its first
    // match.
    if (!m_fn_bIsValidSprintClassif(_iSprintType, _iTypeOut))
        return 0;
    for (const stSprintBonus &roRule : oMapRaceBonus[_iSprintType])
        if (roRule.m_iType_out == _iTypeOut)
            return _iRank >= 0 && size_t(_iRank) < roRule.m_aiBonus.size() ? roRule.m_aiBonus[size_t(_iRank)] : 0;
    return 0;
}
