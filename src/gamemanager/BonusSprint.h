// Classification definitions of a race: for each kind of sprint point, which classification of
// that sprint feeds which other classification, with one bonus per rank. Read from the race's
// XML document under "Classifications/" and kept for the race being raced.
#pragma once
#include "platform/Types.h"
#include <cstddef>
#include <map>
#include <vector>

class DBS_CDatabase;
namespace tinyxml2
{
class XMLDocument;
}

enum STA_classification_source_zvm5
{
    STA_classification_source_zvm5_SPRINT = 1,
    STA_classification_source_zvm5_STAGE = 2,
    STA_classification_source_zvm5_RACE = 3,
    STA_classification_source_zvm5_RACE_FINAL = 4,
};

enum STA_classification_type_zvm5
{
    STA_classification_type_zvm5_TIME = 1,
    STA_classification_type_zvm5_MOUNTAIN = 2,
    STA_classification_type_zvm5_POINTS = 3,
    STA_classification_type_zvm5_YOUNG = 4,
    STA_classification_type_zvm5_TEAM = 5,
    STA_classification_type_zvm5_MONEY = 6,
    STA_classification_type_zvm5_LADDER = 11,
};

// Sprint type codes; 17 is the built-in ladder bonus, which no document may define.
#define BONUS_C_iSprintTypeLadder 17
#define BONUS_C_iMaxSprintType 19

struct stSprintBonus
{
    i32x m_iSource_in = 0;
    i32x m_iType_in = 0;
    i32x m_iSource_out = 0;
    i32x m_iType_out = 0;
    std::vector<i32x> m_aiBonus;
};

class CBonusSprint
{
public:
    // Does nothing for the race already loaded, also when its load failed.
    void m_fn_vLoadRaceBonus(i32x _iRace, DBS_CDatabase *_poDatabase);
    // Replaces the rules by the built-in ladder rule and those of a document given as text;
    // false when the text is no XML document (only the ladder rule then stays).
    bool m_fn_bLoadFromText(const char *_pcText, size_t _uiSize);

    // Adds an empty list for a sprint type not seen yet, as the race simulation expects.
    bool m_fn_bIsValidSprintClassif(i32x _iSprintType, i32x _iTypeOut);
    // The input source is not used: the first rule with the output type answers.
    i32x m_fn_iGetSprintBonusValue(i32x _iSprintType, i32x _iSourceIn, i32x _iTypeOut, i32x _iRank);

    static i32x m_fn_iGetSourceFromName(const char *_szName);
    static i32x m_fn_iGetTypeFromName(const char *_szName);
    // Sprint type code of a name of a document; -1 for "ladder_bonus", 0 when unknown.
    static i32x m_fn_iGetSprintTypeFromName(const char *_szName);

    std::map<i32x, std::vector<stSprintBonus>> oMapRaceBonus;
    i32x m_iLoadedRace = 0;
    // How many documents were read from disk; lets callers see that a reload was skipped.
    i32x m_iNumFileReads = 0;

private:
    void m_fn_vResetToLadderRule();
    void m_fn_vReadDocument(tinyxml2::XMLDocument &_roDocument);
};
