// Custom tours. Tour files are user files: names that would leave the tour or stage folders are
// refused, numbers are read and written in the C locale whatever the user's, and a failure in
// the middle of loading every file leaves no custom race behind.
#include "gamemanager/CustomTour.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/SystemTime.h"
#include "data/File.h"
#include "data/FileIterator.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/Common.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/StageData.h"
#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <tinyxml2.h>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace
{
// Key of the race row that GM2_fn_bLoadAllCustomTourXMLInDB copies for each tour file. Columns
// that the file does not supply keep this row's values, so editing or removing the row changes
// every custom race.
const i32x s_iTemplateRace = 25;
// Key of the stage row copied for each stage element. Its day, month and 0x9528 values also serve
// as the base to which the stage number is added.
const i32x s_iTemplateStage = 604;

// Puts exactly one slash between the root directory and the relative path. An empty root adds no
// slash, so the result stays relative instead of pointing at the file system root.
std::string s_fn_oRootPath(const char *_szRelative)
{
    std::string oPath = fn_szGetRootDirectory();
    if (!oPath.empty() && oPath.back() != '/')
        oPath += '/';
    return oPath + _szRelative;
}

// Turns a null text into an empty one, because building a std::string from a null pointer is
// undefined. Missing XML attributes arrive here as null.
std::string s_fn_oText(const char *_szText)
{
    return _szText ? _szText : "";
}

// "%f" in the C locale.
std::string s_fn_oFloatText(f32x _fValue)
{
    // Large enough for any f32x: the greatest has 39 digits before the point, and sign, point and
    // six decimals bring it to 47 characters. std::to_chars writes no terminating zero, so the
    // string is built from the end pointer. 1.0 becomes "1.000000"; infinities and NaN are written
    // as "0.000000".
    char a64_cText[64];
    const double dValue = std::isfinite(_fValue) ? double(_fValue) : 0.0;
    auto oResult = std::to_chars(a64_cText, a64_cText + sizeof(a64_cText), dValue, std::chars_format::fixed, 6);
    return std::string(a64_cText, oResult.ptr);
}

bool s_fn_bLoadDocument(XMLDocument &_roDocument, const std::string &_roPath)
{
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
    if (!pFile)
        return false;
    // LoadFile on an open FILE leaves closing to the caller, so the file is closed here whether or
    // not parsing succeeded.
    const tinyxml2::XMLError eResult = _roDocument.LoadFile(pFile);
    fclose(pFile);
    return eResult == tinyxml2::XML_SUCCESS;
}

// The race element: the first child element of the document's first child element.
XMLElement *s_fn_poRaceElement(XMLDocument &_roDocument)
{
    XMLElement *poRoot = _roDocument.FirstChildElement();
    return poRoot ? poRoot->FirstChildElement() : nullptr;
}

// A missing attribute gives a null text, which GM2_fn_iReadInt reads as 0, so callers cannot tell
// a missing number from a written 0.
i32x s_fn_iAttribute(const XMLElement *_poElement, const char *_szName)
{
    return GM2_fn_iReadInt(_poElement->Attribute(_szName));
}

// A sum that saturates instead of wrapping.
i32x s_fn_iAddSaturated(i32x _iA, i32x _iB)
{
    return i32x(std::clamp<i64x>(i64x(_iA) + i64x(_iB), INT_MIN, INT_MAX));
}

void s_fn_vFail(const char *_szMessage)
{
    // The message is copied first because callers pass the result of fn_szFormat, and the text
    // must outlast whatever the assert does. It is logged through "%s" so that a percent sign in a
    // file name is not taken as a format.
    const std::string oMessage = _szMessage ? _szMessage : "";
    ZV_ASSERT(false, oMessage.c_str());
    LOG_LINE("%s", oMessage.c_str());
}
} // namespace

// Reads a decimal integer without using any locale. Leading white space and one sign are accepted,
// and reading stops at the first character that is not a digit: " -12km" gives -12, while "abc",
// an empty text and null give 0.
i32x GM2_fn_iReadInt(const char *_szText)
{
    if (_szText == nullptr)
        return 0;
    const char *p = _szText;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    i64x llValue = 0;
    for (; *p >= '0' && *p <= '9'; p++)
    {
        // The cap is applied after each digit, so llValue never exceeds 2147483648 and the next
        // multiplication by ten cannot overflow 64 bits. The cap is one above INT_MAX so that
        // "-2147483648" can still reach INT_MIN; for a positive number the final clamp brings it
        // back to INT_MAX.
        llValue = llValue * 10 + (*p - '0');
        if (llValue > i64x(INT_MAX) + 1)
            llValue = i64x(INT_MAX) + 1;
    }
    if (bNegative)
        llValue = -llValue;
    return i32x(std::clamp<i64x>(llValue, INT_MIN, INT_MAX));
}

// Reads a float with a point as decimal separator. Under a user locale with a decimal comma, plain
// strtod would stop at the point and read "1.5" as 1. A text without a number gives 0.
f32x GM2_fn_fReadFloat(const char *_szText)
{
    if (_szText == nullptr)
        return 0.0f;
    // Created on the first call and kept for the life of the process, so it is not freed.
    static locale_t s_oCLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    const double dValue = s_oCLocale ? strtod_l(_szText, nullptr, s_oCLocale) : 0.0;
    if (std::isnan(dValue))
        return 0.0f;
    // These two limits also catch infinities, including what strtod_l returns for a number too
    // large for a double. Without them the narrowing to f32x could produce an infinity.
    if (dValue > FLT_MAX)
        return FLT_MAX;
    if (dValue < -FLT_MAX)
        return -FLT_MAX;
    return f32x(dValue);
}

// Accepts a name only if it is not empty, does not start with a slash or backslash, has no colon
// as its second character and contains no "..". The last test is plain text search, so "a..b.xml"
// is refused too, while a subfolder such as "mine/tour.xml" is accepted.
bool GM2_fn_bIsSafeFileName(const char *_szName)
{
    if (_szName == nullptr || _szName[0] == 0)
        return false;
    const std::string oName = _szName;
    if (oName[0] == '/' || oName[0] == '\\' || (oName.size() >= 2 && oName[1] == ':'))
        return false;
    return oName.find("..") == std::string::npos;
}

// Resets the tour being edited to one tour row and GM2_MAX_CUSTOM_STAGES stage rows.
// GameManager_SaveCustomRace and GameManager_LoadCustomRace address these rows by index and add
// none, so this has to run before them.
void GameManager_InitCustomTour(DBS_CDatabase *_poLocal)
{
    if (!_poLocal)
        return;
    DBS_CAccessor oTour(_poLocal, 0xD5FF), oStages(_poLocal, 0xD6FF);
    oTour.DeleteAllRows();
    oStages.DeleteAllRows();
    const i32x iTour = oTour.AddRow(EROW_Key, 0);
    DBS_CAccessor(_poLocal, 0xD501).szSet(EROW_Key, iTour, "CustomTour");
    DBS_CAccessor(_poLocal, 0xD509).szSet(EROW_Key, iTour, GM2_CUSTOM_TOUR_DEFAULT_FILE);
    // The number of stages in use, kept apart from the number of stage rows. With this initial 2,
    // a save writes only the first two rows although all the others exist.
    DBS_CAccessor(_poLocal, 0xD502).iSet(EROW_Key, iTour, 2);
    DBS_CAccessor(_poLocal, 0xD503).iSet(EROW_Key, iTour, 3);
    DBS_CAccessor(_poLocal, 0xD504).iSet(EROW_Key, iTour, 20);
    DBS_CAccessor oName(_poLocal, 0xD601), oFile(_poLocal, 0xD602), oRelief(_poLocal, 0xD603),
        oType(_poLocal, 0xD604), oRavitos(_poLocal, 0xD605), oMountain(_poLocal, 0xD606), oNumber(_poLocal, 0xD608),
        oGap(_poLocal, 0xD609);
    // Every possible stage gets its row now, numbered from 1, so that changing the stage count
    // later needs no row to be added or deleted.
    for (i32x k = 1; k <= GM2_MAX_CUSTOM_STAGES; k++)
    {
        const i32x iStage = oStages.AddRow(EROW_Key, 0);
        char a32_cName[32];
        std::snprintf(a32_cName, sizeof(a32_cName), "Stage %d", k);
        oName.szSet(EROW_Key, iStage, a32_cName);
        oFile.szSet(EROW_Key, iStage, "top_france_grandtour_stage_10.xml");
        oRelief.iSet(EROW_Key, iStage, 4);
        oType.iSet(EROW_Key, iStage, 1);
        oRavitos.iSet(EROW_Key, iStage, 4);
        oMountain.fSet(EROW_Key, iStage, 1.0f);
        oGap.iSet(EROW_Key, iStage, 20);
        oNumber.iSet(EROW_Key, iStage, k);
    }
}

// Writes the edited tour as one "race" element with a "stage" child for each stage in use, in the
// layout that both loading functions read. Returns 1 only when the document was written; a missing
// folder, a refused name or a failed write gives 0.
i32x GameManager_SaveCustomRace(DBS_CDatabase *_poLocal)
{
    if (!_poLocal)
        return 0;
    const std::string oFolder = s_fn_oRootPath("ZV_Stages/CustomTour");
    if (!Plat_fn_bIsDirectory(oFolder.c_str()) && !Plat_fn_bMakeDirectories(oFolder.c_str()))
    {
        ZV_ASSERT(false, fn_szFormat("Could not create directory %s", oFolder.c_str()));
        Log::m_fn_poPrint("ERROR: Could not create directory %s.\n", oFolder.c_str());
        return 0;
    }
    std::string oName = s_fn_oText(DBS_CAccessor(_poLocal, 0xD509).szGet(EROW_Index, 0));
    // A bare ".xml" is what remains when the name part is empty, so it is treated like no name at
    // all.
    if (oName.empty() || oName == ".xml")
        oName = GM2_CUSTOM_TOUR_DEFAULT_FILE;
    if (!GM2_fn_bIsSafeFileName(oName.c_str()))
    {
        s_fn_vFail(fn_szFormat("Custom tour file name refused: %s", oName.c_str()));
        return 0;
    }
    const std::string oPath = s_fn_oRootPath(GM2_CUSTOM_TOUR_FOLDER) + oName;

    XMLDocument oDocument;
    XMLElement *poTour = oDocument.NewElement("CustomTour");
    oDocument.InsertEndChild(poTour);
    XMLElement *poRace = poTour->InsertNewChildElement("race");
    const i32x iNumStages = DBS_CAccessor(_poLocal, 0xD502).iGet(EROW_Index, 0);
    poRace->SetAttribute("filename", s_fn_oText(DBS_CAccessor(_poLocal, 0xD509).szGet(EROW_Index, 0)).c_str());
    poRace->SetAttribute("name", s_fn_oText(DBS_CAccessor(_poLocal, 0xD501).szGet(EROW_Index, 0)).c_str());
    poRace->SetAttribute("numStages", std::to_string(iNumStages).c_str());
    poRace->SetAttribute("IDcountry", std::to_string(DBS_CAccessor(_poLocal, 0xD503).iGet(EROW_Index, 0)).c_str());
    poRace->SetAttribute("IDnewUCI_class", std::to_string(DBS_CAccessor(_poLocal, 0xD504).iGet(EROW_Index, 0)).c_str());

    DBS_CAccessor oName1(_poLocal, 0xD601), oFile(_poLocal, 0xD602), oRelief(_poLocal, 0xD603), oType(_poLocal, 0xD604),
        oRavitos(_poLocal, 0xD605), oMountain(_poLocal, 0xD606), oNumber(_poLocal, 0xD608), oGap(_poLocal, 0xD609);
    // Bounds the loop by both the stage count and the existing rows. A count of -3 gives 0 stages,
    // and a count above the number of rows stops at the last row.
    const i32x n = std::max(0, std::min(oName1.GetNumRows(), iNumStages));
    for (i32x i = 0; i < n; i++)
    {
        XMLElement *poStage = poRace->InsertNewChildElement("stage");
        const i32x iType = oType.iGet(EROW_Index, i);
        poStage->SetAttribute("name", s_fn_oText(oName1.szGet(EROW_Index, i)).c_str());
        poStage->SetAttribute("stagenumber", std::to_string(oNumber.iGet(EROW_Index, i)).c_str());
        poStage->SetAttribute("file", s_fn_oText(oFile.szGet(EROW_Index, i)).c_str());
        poStage->SetAttribute("IDrelief", std::to_string(oRelief.iGet(EROW_Index, i)).c_str());
        poStage->SetAttribute("IDstage_type", std::to_string(iType).c_str());
        poStage->SetAttribute("ravitos", std::to_string(oRavitos.iGet(EROW_Index, i)).c_str());
        // Stage types 2 and 3 are written with a time gap of 0. The column itself is left alone,
        // so the stored gap survives until the file is loaded back.
        poStage->SetAttribute("timegap", std::to_string(iType == 2 || iType == 3 ? 0 : oGap.iGet(EROW_Index, i)).c_str());
        poStage->SetAttribute("mountain", s_fn_oFloatText(oMountain.fGet(EROW_Index, i)).c_str());
    }
    // Opening with "wb" empties an existing file, so this happens only after the name is accepted
    // and the whole document is built in memory.
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "wb");
    if (!pFile)
    {
        s_fn_vFail(fn_szFormat("Unable to write file: %s", oPath.c_str()));
        return 0;
    }
    const bool bSaved = oDocument.SaveFile(pFile) == tinyxml2::XML_SUCCESS;
    fclose(pFile);
    return bSaved ? 1 : 0;
}

// Loads one tour file into the rows made by GameManager_InitCustomTour, replacing what was being
// edited. Returns 1 on success, and 0 for a refused name, an unreadable file or a stage count that
// does not match.
i32x GameManager_LoadCustomRace(DBS_CDatabase *_poLocal, const char *_szFileName)
{
    if (!_poLocal)
        return 0;
    if (!GM2_fn_bIsSafeFileName(_szFileName))
    {
        s_fn_vFail(fn_szFormat("Custom tour file name refused: %s", s_fn_oText(_szFileName).c_str()));
        return 0;
    }
    const std::string oPath = s_fn_oRootPath(GM2_CUSTOM_TOUR_FOLDER) + _szFileName;
    Log::m_fn_poPrint("Loading Custom Tour File %s\n", oPath.c_str());
    XMLDocument oDocument;
    XMLElement *poRace = s_fn_bLoadDocument(oDocument, oPath) ? s_fn_poRaceElement(oDocument) : nullptr;
    if (!poRace)
    {
        s_fn_vFail(fn_szFormat("Unable to load file: %s", oPath.c_str()));
        return 0;
    }
    // Every stage file is checked before anything is written.
    for (XMLElement *poStage = poRace->FirstChildElement(); poStage; poStage = poStage->NextSiblingElement())
    {
        const char *szFile = poStage->Attribute("file");
        // A stage without a "file" attribute passes here and is stored with an empty file name.
        // GM2_fn_bLoadAllCustomTourXMLInDB is stricter and fails on such a stage.
        if (szFile && !GM2_fn_bIsSafeFileName(szFile))
        {
            s_fn_vFail(fn_szFormat("Stage file name refused: %s", szFile));
            return 0;
        }
    }
    // Remembers the name given by the caller, not the "filename" attribute in the document, so the
    // next save goes back to the file that was opened.
    DBS_CAccessor(_poLocal, 0xD509).szSet(EROW_Index, 0, _szFileName);
    DBS_CAccessor(_poLocal, 0xD501).szSet(EROW_Index, 0, s_fn_oText(poRace->Attribute("name")).c_str());
    const i32x iNumStages = s_fn_iAttribute(poRace, "numStages");
    DBS_CAccessor(_poLocal, 0xD502).iSet(EROW_Index, 0, iNumStages);
    DBS_CAccessor(_poLocal, 0xD503).iSet(EROW_Index, 0, s_fn_iAttribute(poRace, "IDcountry"));
    DBS_CAccessor(_poLocal, 0xD504).iSet(EROW_Index, 0, s_fn_iAttribute(poRace, "IDnewUCI_class"));

    DBS_CAccessor oName(_poLocal, 0xD601), oFile(_poLocal, 0xD602), oRelief(_poLocal, 0xD603), oType(_poLocal, 0xD604),
        oRavitos(_poLocal, 0xD605), oMountain(_poLocal, 0xD606), oNumber(_poLocal, 0xD608), oGap(_poLocal, 0xD609);
    i32x iRead = 0;
    // Stops at GM2_MAX_CUSTOM_STAGES because that is how many rows GameManager_InitCustomTour
    // creates; a longer file must not write by index past the last one.
    for (XMLElement *poStage = poRace->FirstChildElement(); poStage && iRead < GM2_MAX_CUSTOM_STAGES;
         poStage = poStage->NextSiblingElement(), iRead++)
    {
        oName.szSet(EROW_Index, iRead, s_fn_oText(poStage->Attribute("name")).c_str());
        oNumber.iSet(EROW_Index, iRead, s_fn_iAttribute(poStage, "stagenumber"));
        oFile.szSet(EROW_Index, iRead, s_fn_oText(poStage->Attribute("file")).c_str());
        oRelief.iSet(EROW_Index, iRead, s_fn_iAttribute(poStage, "IDrelief"));
        oType.iSet(EROW_Index, iRead, s_fn_iAttribute(poStage, "IDstage_type"));
        oRavitos.iSet(EROW_Index, iRead, s_fn_iAttribute(poStage, "ravitos"));
        oGap.iSet(EROW_Index, iRead, s_fn_iAttribute(poStage, "timegap"));
        oMountain.fSet(EROW_Index, iRead, GM2_fn_fReadFloat(poStage->Attribute("mountain")));
    }
    // The columns are already overwritten at this point, so a 0 returned here reports the mismatch
    // but does not mean that the previous tour is still there.
    if (iRead != iNumStages)
    {
        s_fn_vFail("Wrong number of stage");
        return 0;
    }
    return 1;
}

// Deletes all races whose custom flag (0x852A) is 1, together with their stages. The order
// matters: stages find the flag through their race's key, so the races themselves go last.
void GM2_fn_vRemoveCustomRaces(DBS_CDatabase *_poDB)
{
    if (!_poDB)
        return;
    DBS_CAccessor oStages(_poDB, 0x95FF), oStageRace(_poDB, 0x9501), oRaces(_poDB, 0x85FF), oCustom(_poDB, 0x852A);
    // First pass: stages whose race no longer exists. Once they are gone, every flag lookup in the
    // next pass has a race row to read. Walking from the last index down keeps a deletion from
    // shifting rows still to be visited.
    for (i32x i = oStageRace.GetNumRows() - 1; i >= 0; i--)
        if (!oRaces.IsKey(oStageRace.iGet(EROW_Index, i)))
            oStages.DeleteRow(i, EROW_Index);
    oStages.DeleteNow();
    for (i32x i = oStageRace.GetNumRows() - 1; i >= 0; i--)
        if (oCustom.iGet(EROW_Key, oStageRace.iGet(EROW_Index, i)) == 1)
            oStages.DeleteRow(i, EROW_Index);
    oStages.DeleteNow();
    for (i32x i = oCustom.GetNumRows() - 1; i >= 0; i--)
        if (oCustom.iGet(EROW_Index, i) == 1)
            oRaces.DeleteRow(i, EROW_Index);
    oRaces.DeleteNow();
}

// Adds a race and its stages for each tour file in the folder. It stops at the first failure and
// leaves the rows added so far, so the caller has to clean up with GM2_fn_vRemoveCustomRaces, as
// GameManager_LoadAllCustomTourXMLInLocalDB does.
bool GM2_fn_bLoadAllCustomTourXMLInDB(DBS_CDatabase *_poDB)
{
    Log::m_fn_poPrint("LoadAllCustomTourXMLInDB...\n");
    if (!_poDB)
    {
        ZV_ASSERT(false, "ServerDB is NULL");
        return false;
    }
    const std::string oFolder = s_fn_oRootPath(GM2_CUSTOM_TOUR_FOLDER);
    FileIterator oFiles((oFolder + "*.xml").c_str());
    DBS_CAccessor oRaces(_poDB, 0x85FF), oStages(_poDB, 0x95FF);
    for (i32x f = 0; f < oFiles.iGetNumFile(); f++)
    {
        const std::string oPath = oFolder + s_fn_oText(oFiles.szGetFilename(f));
        Log::m_fn_poPrint("Parsing Custom Tour File %s\n", oPath.c_str());
        XMLDocument oDocument;
        XMLElement *poRace = s_fn_bLoadDocument(oDocument, oPath) ? s_fn_poRaceElement(oDocument) : nullptr;
        if (!poRace)
        {
            s_fn_vFail(fn_szFormat("Unable to load file: %s", oPath.c_str()));
            return false;
        }
        const std::string oName = s_fn_oText(poRace->Attribute("name"));
        const i32x iNumStages = s_fn_iAttribute(poRace, "numStages");
        const i32x iCountry = s_fn_iAttribute(poRace, "IDcountry");
        // A count below 1, which includes a missing or unreadable "numStages", skips the file
        // without failing the whole load.
        if (iNumStages < 1)
            continue;
        Log::m_fn_poPrint("Add Custom Tour Race %s\n", oName.c_str());
        const i32x iRaceIndex = oRaces.AddAndCopyRow(&oRaces, EROW_Key, s_iTemplateRace, 0);
        if (iRaceIndex < 0)
        {
            s_fn_vFail("AddAndCopyRow failed on STA_race");
            return false;
        }
        // AddAndCopyRow returns a row index, negative on failure. The index is turned into the
        // row's key, which the stages store and the columns below are addressed by.
        const i32x iRace = oRaces.GetRow(iRaceIndex, EROW_Index, EROW_Key);
        // The race name has two columns that hold the same text.
        DBS_CAccessor(_poDB, 0x8521).szSet(EROW_Key, iRace, oName.c_str());
        DBS_CAccessor(_poDB, 0x851D).szSet(EROW_Key, iRace, oName.c_str());
        DBS_CAccessor(_poDB, 0x8501).iSet(EROW_Key, iRace, iCountry);
        DBS_CAccessor(_poDB, 0x8512).iSet(EROW_Key, iRace, iNumStages);
        // The flag is set before any stage is added, so that a race left half built by a later
        // failure can still be found and removed.
        DBS_CAccessor(_poDB, 0x852A).iSet(EROW_Key, iRace, 1);

        // 0 in iFirst and iLast means that no stage has been added yet.
        i32x iFirst = 0, iLast = 0, iRead = 0;
        i32x a3_iRelief[3] = {0, 0, 0};
        for (XMLElement *poStage = poRace->FirstChildElement(); poStage; poStage = poStage->NextSiblingElement(), iRead++)
        {
            const std::string oStageName = s_fn_oText(poStage->Attribute("name"));
            const std::string oFile = s_fn_oText(poStage->Attribute("file"));
            const i32x iNumber = s_fn_iAttribute(poStage, "stagenumber");
            const i32x iRelief = s_fn_iAttribute(poStage, "IDrelief");
            const i32x iType = s_fn_iAttribute(poStage, "IDstage_type");
            const i32x iRavitos = s_fn_iAttribute(poStage, "ravitos");
            const i32x iGap = s_fn_iAttribute(poStage, "timegap");
            const f32x fMountain = GM2_fn_fReadFloat(poStage->Attribute("mountain"));
            const i32x iStageIndex = oStages.AddAndCopyRow(&oStages, EROW_Key, s_iTemplateStage, 0);
            if (iStageIndex < 0)
            {
                s_fn_vFail("AddAndCopyRow failed on STA_stage");
                return false;
            }
            const i32x iStage = oStages.GetRow(iStageIndex, EROW_Index, EROW_Key);
            if (iFirst == 0)
                iFirst = iStage;
            iLast = iStage;
            // Counts stages by relief: 1 goes to the first slot, 2 to the second and any other
            // value to the third. Reliefs 1, 2, 2, 4 give 1, 2, 1, written to the race after the
            // loop.
            a3_iRelief[iRelief == 1 ? 0 : iRelief == 2 ? 1 : 2]++;
            // Until this line the copied stage still carries the template's race, so it is
            // attached to the new race before anything that can fail.
            DBS_CAccessor(_poDB, 0x9501).iSet(EROW_Key, iStage, iRace);
            DBS_CAccessor(_poDB, 0x952A).szSet(EROW_Key, iStage, oStageName.c_str());
            DBS_CAccessor(_poDB, 0x9505).iSet(EROW_Key, iStage, iType);
            DBS_CAccessor(_poDB, 0x9506).iSet(EROW_Key, iStage, iRelief);
            DBS_CAccessor(_poDB, 0x9512).iSet(EROW_Key, iStage, iNumber);

            const std::string oStagePath = s_fn_oRootPath("ZV_Stages/") + oFile;
            StageDataPtr poDescription = new StageData();
            // The name is tested first, so a refused one is never opened. An empty name is refused
            // as well, which makes a stage without a file fail the whole load.
            if (!GM2_fn_bIsSafeFileName(oFile.c_str()) || LoadStageXml(poDescription, oStagePath.c_str()) != 0)
            {
                ZV_ASSERT(false, fn_szFormat("Unable to read %s", oStagePath.c_str()));
                Log::m_fn_poPrint("Unable to read file %s\n", oStagePath.c_str());
                return false;
            }
            // A description without sprints has no finish to measure: length 0.
            const ui32x uiSprints = poDescription->fnGetNbSprints();
            // Takes the last sprint as the finish and scales its value by a hundredth: 18250
            // becomes 182.5.
            const f32x fLength = uiSprints > 0 ? poDescription->fnGetSprint(uiSprints - 1)->m_fFirstValue * 0.01f : 0.0f;
            DBS_CAccessor(_poDB, 0x9513).fSet(EROW_Key, iStage, fLength);
            DBS_CAccessor(_poDB, 0x9523).iSet(EROW_Key, iStage, poDescription->fnHasPavedSections() ? 1 : 0);
            DBS_CAccessor(_poDB, 0x9517).iSet(EROW_Key, iStage, iRavitos);
            DBS_CAccessor(_poDB, 0x9518).fSet(EROW_Key, iStage, f32x(iGap));
            DBS_CAccessor(_poDB, 0x9522).fSet(EROW_Key, iStage, fMountain);
            DBS_CAccessor oDay(_poDB, 0x9528);
            // The new row still holds the template's value here, so the stage number is added to
            // that: 200 in the template and stage 3 give 203.
            oDay.iSet(EROW_Key, iStage, s_fn_iAddSaturated(oDay.iGet(EROW_Key, iStage), iNumber));
            DBS_CAccessor(_poDB, 0x9529).szSet(EROW_Key, iStage, oFile.c_str());
            DBS_CAccessor(_poDB, 0x9535).szSet(EROW_Key, iStage, "");
            // The template's day and month in 2005, moved by the stage number; a move beyond
            // any calendar is refused by the date function.
            const i32x iDay = DBS_CAccessor(_poDB, 0x9502).iGet(EROW_Key, iStage);
            const i32x iMonth = DBS_CAccessor(_poDB, 0x9503).iGet(EROW_Key, iStage);
            // The sum is made in 64 bits and bounded before the cast, so an extreme "stagenumber"
            // cannot overflow. A template day of 10 and stage 3 give day 13 of the template's
            // month.
            const i64x llDay = std::clamp<i64x>(i64x(iDay) + i64x(iNumber), -500000000, 500000000);
            const i32x iTime = fn_iMakeDate(i32x(llDay), iMonth, 2005);
            Timer_CTime oDate;
            oDate.m_fn_vSetLocalTime(iTime);
            DBS_CAccessor(_poDB, 0x9504).iSet(EROW_Key, iStage, iTime);
            // Day and month are taken back from the time value, not from llDay, so that the three
            // date columns describe the same day. The template's day and month must be read before
            // these writes replace them.
            DBS_CAccessor(_poDB, 0x9502).iSet(EROW_Key, iStage, oDate.m_fn_iGetMDay());
            DBS_CAccessor(_poDB, 0x9503).iSet(EROW_Key, iStage, oDate.m_fn_iGetMonth());
        }
        if (iFirst == 0)
        {
            s_fn_vFail("First stage not found");
            return false;
        }
        if (iLast == 0)
        {
            s_fn_vFail("Last stage not found");
            return false;
        }
        // Each stage element must be matched by the declared count, since numStages has already
        // been stored in the race.
        if (iRead != iNumStages)
        {
            s_fn_vFail("Wrong number of stages");
            return false;
        }
        DBS_CAccessor(_poDB, 0x850B).iSet(EROW_Key, iRace, iFirst);
        DBS_CAccessor(_poDB, 0x850C).iSet(EROW_Key, iRace, iLast);
        DBS_CAccessor(_poDB, 0x8513).iSet(EROW_Key, iRace, a3_iRelief[0]);
        DBS_CAccessor(_poDB, 0x8514).iSet(EROW_Key, iRace, a3_iRelief[1]);
        DBS_CAccessor(_poDB, 0x8515).iSet(EROW_Key, iRace, a3_iRelief[2]);
    }
    Log::m_fn_poPrint("LoadAllCustomTourXMLInDB...OK\n");
    return true;
}

// Rebuilds the local custom races from the tour folder. Earlier ones are removed first, so
// repeated calls do not pile up duplicates. If one file fails, the races from files that loaded
// well are removed too, and 0 is returned.
i32x GameManager_LoadAllCustomTourXMLInLocalDB(DBS_CDatabase *_poLocal)
{
    if (!_poLocal)
        return 0;
    GM2_fn_vRemoveCustomRaces(_poLocal);
    if (!GM2_fn_bLoadAllCustomTourXMLInDB(_poLocal))
    {
        GM2_fn_vRemoveCustomRaces(_poLocal);
        return 0;
    }
    return 1;
}

// Replaces the server's custom races with copies of the local ones, which must already be loaded.
// With no custom race in the local database it returns 0 and leaves the server as it was.
i32x GameManager_LoadAllCustomTourXMLInServerDB(DBS_CDatabase *_poLocal, DBS_CDatabase *_poServer)
{
    if (!_poLocal || !_poServer)
        return 0;
    DBS_CAccessor oLocalRaces(_poLocal, 0x85FF), oLocalCustom(_poLocal, 0x852A);
    if (oLocalCustom.iFind(EROW_Index, 1) < 0)
        return 0;
    GM2_fn_vRemoveCustomRaces(_poServer);
    DBS_CAccessor oLocalStages(_poLocal, 0x95FF), oLocalStageRace(_poLocal, 0x9501);
    DBS_CAccessor oServerRaces(_poServer, 0x85FF), oServerStages(_poServer, 0x95FF), oServerStageRace(_poServer, 0x9501);
    for (i32x r = 0; r < oLocalCustom.GetNumRows(); r++)
    {
        if (oLocalCustom.iGet(EROW_Index, r) != 1)
            continue;
        // The index r is valid for both accessors because the flag and the race key belong to the
        // same race table.
        const i32x iLocalRace = oLocalRaces.GetRow(r, EROW_Index, EROW_Key);
        const i32x iServerIndex = oServerRaces.AddRow(EROW_Index, 0);
        // A race that gets no server row is skipped with its stages; the others are still copied
        // and the function still returns 1.
        if (iServerIndex < 0)
            continue;
        oServerRaces.CopyRow(&oLocalRaces, EROW_Index, r, EROW_Index, iServerIndex);
        const i32x iServerRace = oServerRaces.GetRow(iServerIndex, EROW_Index, EROW_Key);
        const i32x iLocalFirst = DBS_CAccessor(_poLocal, 0x850B).iGet(EROW_Index, r);
        const i32x iLocalLast = DBS_CAccessor(_poLocal, 0x850C).iGet(EROW_Index, r);
        for (i32x s = 0; s < oLocalStageRace.GetNumRows(); s++)
        {
            if (oLocalStageRace.iGet(EROW_Index, s) != iLocalRace)
                continue;
            const i32x iStageIndex = oServerStages.AddRow(EROW_Index, 0);
            if (iStageIndex < 0)
                continue;
            oServerStages.CopyRow(&oLocalStages, EROW_Index, s, EROW_Index, iStageIndex);
            // The copied stage still names the local race's key, so it is pointed at the race's
            // new key on the server.
            oServerStageRace.iSet(EROW_Index, iStageIndex, iServerRace);
            // The race's first and last stages name the server's keys, not the local ones,
            // which are other stages there.
            const i32x iLocalStage = oLocalStages.GetRow(s, EROW_Index, EROW_Key);
            const i32x iServerStage = oServerStages.GetRow(iStageIndex, EROW_Index, EROW_Key);
            if (iLocalStage == iLocalFirst)
                DBS_CAccessor(_poServer, 0x850B).iSet(EROW_Key, iServerRace, iServerStage);
            if (iLocalStage == iLocalLast)
                DBS_CAccessor(_poServer, 0x850C).iSet(EROW_Key, iServerRace, iServerStage);
        }
    }
    return 1;
}
