// The options table: reading an option, the first-run defaults with the detail detection, the
// normalisation of the race switches and the two configuration files written from the options.
#include "app/Velkrast.h"
#include "app/Zvm_Globals.h"
#include "basic/Log.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "platform/Plat_Path.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tinyxml2.h>

namespace
{
// The high byte of a column id is the table and the low byte the column, as fn_iColumn composes
// them in the race code. The value column and the default column so belong to one table, 0xD3, and
// the same key or row index addresses the same option in both.
constexpr i32x s_iOptionValue = 0xD302;
constexpr i32x s_iOptionDefault = 0xD305;
// Option 29 asks for the defaults while it is not zero; m_fn_iSyncOptionsFromDB sets it to 0 once
// the options and files are done.
constexpr i32x s_iFirstRun = 29;
constexpr const char *s_szGraphicConfig = "GraphicConfig.xml";
constexpr const char *s_szStageBuilderConfig = "./Blocs/config/StageBuilder.xml";

void fn_vSetOption(DBS_CDatabase *_poLocal, i32x _iKey, f32x _fValue)
{
    DBS_CAccessor(_poLocal, s_iOptionValue).fSet(EROW_Key, _iKey, _fValue);
}

// A configuration file read whole; false when it does not open, does not parse or holds no
// element (rewriting such a file would only lose what it holds).
bool fn_bLoad(tinyxml2::XMLDocument &_roDocument, const char *_szPath)
{
    FILE *pfFile = Plat_fn_pfOpen(_szPath, "rb");
    if (!pfFile)
        return false;
    // LoadFile on an open FILE leaves closing to the caller, so the result is kept first and the
    // file is closed on success and failure alike.
    const bool bLoaded = _roDocument.LoadFile(pfFile) == tinyxml2::XML_SUCCESS;
    std::fclose(pfFile);
    return bLoaded && _roDocument.RootElement() != nullptr;
}

// Written beside the old file and renamed over it, so that a failed write keeps the old one.
bool fn_bSave(tinyxml2::XMLDocument &_roDocument, const char *_szPath)
{
    // The temporary name extends the resolved path, so both names lie in the same directory and
    // the rename does not have to move data between disks.
    const std::string oPath = Plat_fn_oResolvePath(_szPath);
    const std::string oNew = oPath + ".new";
    // Without a FILE the printer collects the text in memory, which lets it be parsed again before
    // anything on disk is touched.
    tinyxml2::XMLPrinter oPrinter(nullptr, false);
    _roDocument.Print(&oPrinter);
    // CStrSize counts the closing zero: a text of 100 characters reports 101 and 100 bytes are
    // written. The test for 0 keeps the subtraction from turning into a huge unsigned size.
    const size_t uiSize = size_t(oPrinter.CStrSize() > 0 ? oPrinter.CStrSize() - 1 : 0);
    // The reader forgives some damage it cannot print back readably (text after the root
    // element, for one): such a file is kept as it is rather than replaced by one that
    // no longer reads.
    tinyxml2::XMLDocument oCheck;
    if (oCheck.Parse(oPrinter.CStr(), uiSize) != tinyxml2::XML_SUCCESS)
    {
        Log::m_fn_poPrintLine("[game] %s is damaged and is left as it is", _szPath);
        return false;
    }
    FILE *pfFile = Plat_fn_pfOpen(oNew.c_str(), "wb");
    if (!pfFile)
    {
        Log::m_fn_poPrintLine("[game] %s could not be written", _szPath);
        return false;
    }
    const bool bWritten = Plat_fn_uiWriteFile(pfFile, oPrinter.CStr(), uiSize) == uiSize;
    // fclose flushes what is still buffered, so a full disk may show up only here. It also has to
    // come before the rename, as Windows does not normally rename a file that is open.
    const bool bClosed = std::fclose(pfFile) == 0;
    if (!bWritten || !bClosed || !Plat_fn_bRenameFile(oNew.c_str(), oPath.c_str()))
    {
        // Reached from a short write, a failed close or a failed rename; in each case the
        // half-made .new file is dropped and the old file has not been touched.
        Plat_fn_bRemoveFile(oNew.c_str());
        Log::m_fn_poPrintLine("[game] %s could not be written; the previous file is kept", _szPath);
        return false;
    }
    return true;
}

// Replaces the text of a leaf element whose first child is text; anything else stays.
void fn_vSetLeafText(tinyxml2::XMLElement *_poParent, const char *_szName, const char *_szText)
{
    // A null parent, a missing element or an empty one ends in a null poFirst and changes nothing,
    // so callers may name elements the file does not have.
    tinyxml2::XMLElement *poLeaf = _poParent ? _poParent->FirstChildElement(_szName) : nullptr;
    tinyxml2::XMLNode *poFirst = poLeaf ? poLeaf->FirstChild() : nullptr;
    if (poFirst && poFirst->ToText())
        poFirst->SetValue(_szText);
}

// The conversion cuts the fraction off towards zero: 1024.9 becomes "1024".
std::string fn_oWhole(f32x _fValue)
{
    char a32_cText[32];
    std::snprintf(a32_cText, sizeof(a32_cText), "%d", i32x(_fValue));
    return a32_cText;
}
} // namespace

// A negative stored value means that the option is not set, and the default column answers
// instead: value -1 with default 2 reads as 2. Without a database every option reads as 0.
f32x Velkrast_fn_fReadOption(DBS_CDatabase *_poLocal, i32x _iKey)
{
    if (!_poLocal)
        return 0.0f;
    const f32x fValue = DBS_CAccessor(_poLocal, s_iOptionValue).fGet(EROW_Key, _iKey);
    return fValue < 0.0f ? DBS_CAccessor(_poLocal, s_iOptionDefault).fGet(EROW_Key, _iKey) : fValue;
}

i32x Velkrast_fn_iLanguageCode(ui32x _uiLanguageId)
{
    // The low ten bits of a Windows language id are the primary language and the bits above it the
    // regional variant: 0x080C & 0x3FF is 0x0C, which gives 2. English and any language not listed
    // give 1.
    switch (_uiLanguageId & 0x3FF)
    {
    case 0x06: return 7;
    case 0x07: return 3;
    case 0x0A: return 6;
    case 0x0C: return 2;
    case 0x10: return 5;
    case 0x13: return 4;
    case 0x15: return 8;
    case 0x16: return 11;
    default: return 1;
    }
}

ui32x Velkrast_fn_uiUserDefaultLanguage()
{
    // The two letters of the language as Windows numbers its primary languages.
    static const struct
    {
        const char *m_szCode;
        ui32x m_uiId;
    } s_a_oLanguages[] = {{"da", 0x06}, {"de", 0x07}, {"en", 0x09}, {"es", 0x0A}, {"fr", 0x0C},
                          {"it", 0x10}, {"nl", 0x13}, {"pl", 0x15}, {"pt", 0x16}};
    // An unset LANG, or one shorter than two letters such as "C", counts as English. The length
    // test also makes reading szLang[2] below valid, as that is at worst the closing zero.
    const char *szLang = std::getenv("LANG");
    if (!szLang || std::strlen(szLang) < 2)
        return 0x09;
    // The character after the two letters must end the language part, so "de_DE.UTF-8" gives 0x07
    // while a three-letter code that merely starts with "de" does not match.
    for (const auto &roLanguage : s_a_oLanguages)
        if (std::strncmp(szLang, roLanguage.m_szCode, 2) == 0 && (szLang[2] == 0 || szLang[2] == '_' || szLang[2] == '.' || szLang[2] == '@'))
            return roLanguage.m_uiId;
    return 0x09;
}

// Writes straight into the value column, so on a first run it has to follow the copying of the
// defaults, which would otherwise overwrite its choices. Options it does not set keep what they
// had.
void Velkrast_fn_vDetectDetails(DBS_CDatabase *_poLocal, const Velkrast_SMachine &_roMachine, bool _bRendererExists, bool _bGeforceFx,
                                ui32x _uiUserLanguage)
{
    i32x iLanguage = Velkrast_fn_iLanguageCode(_uiUserLanguage);
    // A language whose entry in column 0x6E03 is 0 is replaced by language 1.
    if (DBS_CAccessor(_poLocal, 0x6E03).iGet(EROW_Key, iLanguage) == 0)
        iLanguage = 1;
    fn_vSetOption(_poLocal, 27, f32x(iLanguage));
    fn_vSetOption(_poLocal, 17, 2.0f);
    ui32x c = _roMachine.m_uiFrequencyMHz;
    const ui32x m = _roMachine.m_uiMemoryMB;
    // The clock of an AMD processor is scaled up before it meets the thresholds: 2000 MHz counts
    // as 2600 and reaches audience step 3 instead of 2. At 1420 MHz or below it is taken as it is.
    if (_roMachine.m_bAmd && c > 1420)
        c = ui32x(f64x(c) * 1.3);
    i32x iForests = 0;
    // Memory is a gate and the clock picks the step. With 512 MB, 2000 MHz gives 2; with 256 MB
    // the result stays 0 however fast the processor is.
    if (c > 880 && m > 507)
        iForests = c > 2280 ? 3 : c > 1580 ? 2 : 1;
    fn_vSetOption(_poLocal, 10, f32x(iForests));
    i32x iAudience = 0;
    if (c > 1180 && m > 379)
        iAudience = c > 3180 ? 4 : c > 2580 ? 3 : c > 1780 ? 2 : 1;
    fn_vSetOption(_poLocal, 9, f32x(iAudience));
    // Memory alone decides here: 512 MB gives 2, 384 MB gives 1 and 256 MB gives 0. Options 3 and
    // 5 share the step.
    const i32x iRiders = m > 507 ? 2 : m > 379 ? 1 : 0;
    fn_vSetOption(_poLocal, 3, f32x(iRiders));
    fn_vSetOption(_poLocal, 5, f32x(iRiders));
    if (_bRendererExists && _bGeforceFx)
        fn_vSetOption(_poLocal, 1, 2.0f);
    fn_vSetOption(_poLocal, 32, c > 1380 && m > 763 ? 1.0f : 0.0f);
    fn_vSetOption(_poLocal, 16, m > 507 ? 1.0f : 0.0f);
}

// The two files are handled independently: one that cannot be loaded is skipped and the other is
// still written.
void Velkrast_fn_vWriteConfigFiles(DBS_CDatabase *_poLocal, bool _bRendererExists)
{
    // Whole numbers only: nothing here depends on the numeric locale.
    tinyxml2::XMLDocument oGraphic;
    if (fn_bLoad(oGraphic, s_szGraphicConfig))
    {
        tinyxml2::XMLElement *poRoot = oGraphic.RootElement();
        static const struct
        {
            const char *m_szName;
            i32x m_iKey;
        } s_a_oLeaves[] = {{"ResolutionWidth", 11}, {"ResolutionHeight", 12}, {"BitDepth", 13},
                           {"MultisampleType", 33}, {"FullScreen", 30},       {"HardwareMouse", 34}};
        for (const auto &roLeaf : s_a_oLeaves)
            fn_vSetLeafText(poRoot, roLeaf.m_szName, fn_oWhole(Velkrast_fn_fReadOption(_poLocal, roLeaf.m_iKey)).c_str());
        tinyxml2::XMLElement *poShader = poRoot ? poRoot->FirstChildElement("ShaderModel") : nullptr;
        if (poShader)
        {
            static const char *const s_a_szProfiles[4][2] = {{"vs_0_0", "ps_0_0"}, {"vs_1_1", "ps_1_1"}, {"vs_1_1", "ps_1_4"}, {"vs_1_1", "ps_2_0"}};
            const i32x iModel = i32x(Velkrast_fn_fReadOption(_poLocal, 1));
            // A value outside 0 to 3 leaves both profiles as the file has them, and the test keeps
            // the table index in range. Model 2, for one, writes vs_1_1 with ps_1_4.
            if (iModel >= 0 && iModel <= 3)
            {
                fn_vSetLeafText(poShader, "VSProfile", s_a_szProfiles[iModel][0]);
                fn_vSetLeafText(poShader, "PSProfile", s_a_szProfiles[iModel][1]);
            }
            fn_vSetLeafText(poShader, "ForceGeforceFxPS14", _bRendererExists ? "0" : "1");
        }
        fn_bSave(oGraphic, s_szGraphicConfig);
    }
    tinyxml2::XMLDocument oStage;
    if (fn_bLoad(oStage, s_szStageBuilderConfig))
    {
        tinyxml2::XMLElement *poRoot = oStage.RootElement();
        tinyxml2::XMLElement *poGenerate = poRoot ? poRoot->FirstChildElement("generate") : nullptr;
        if (poGenerate)
        {
            // SetAttribute adds an attribute that is missing, unlike fn_vSetLeafText, which leaves
            // absent elements absent.
            poGenerate->SetAttribute("audience", i32x(Velkrast_fn_fReadOption(_poLocal, 9)));
            poGenerate->SetAttribute("border", i32x(Velkrast_fn_fReadOption(_poLocal, 8)));
            poGenerate->SetAttribute("forests", i32x(Velkrast_fn_fReadOption(_poLocal, 10)));
            poGenerate->SetAttribute("city", i32x(Velkrast_fn_fReadOption(_poLocal, 16)));
            fn_bSave(oStage, s_szStageBuilderConfig);
        }
    }
}

f32x CVelkrast::m_fn_fReadOption(i32x _iKey) { return Velkrast_fn_fReadOption(g_poLocalDatabase, _iKey); }

void CVelkrast::m_fn_vChooseOptions()
{
    DBS_CDatabase *poLocal = g_poLocalDatabase;
    if (!poLocal)
        return;
    DBS_CAccessor oKey(poLocal, 0xD300), oValue(poLocal, s_iOptionValue), oDefault(poLocal, s_iOptionDefault);
    // Read from the value column directly, without the fallback of Velkrast_fn_fReadOption, so a
    // negative value also counts as a first run.
    if (oValue.fGet(EROW_Key, s_iFirstRun) != 0.0f)
    {
        for (i32x i = 0; i < oKey.GetNumRows(); i++)
        {
            const i32x iKey = oKey.iGet(EROW_Index, i);
            // Options 23, 24 and 25 keep their stored values even on a first run. The key is
            // looked up from the row index because the loop walks rows, not keys.
            if (iKey != 23 && iKey != 24 && iKey != 25)
                oValue.fSet(EROW_Index, i, oDefault.fGet(EROW_Index, i));
        }
        Velkrast_fn_vDetectDetails(poLocal, m_oMachine, m_bRendererExists, m_bGeforceFx, Velkrast_fn_uiUserDefaultLanguage());
    }
    // A stored -1 fails this test, so after the three corrections below it no longer sends these
    // switches to the default column.
    auto fn_bIsSwitch = [&](i32x _iKey) {
        const i32x iValue = i32x(oValue.fGet(EROW_Key, _iKey));
        return iValue == 0 || iValue == 1;
    };
    if (!fn_bIsSwitch(19))
        oValue.fSet(EROW_Key, 19, 0.0f);
    if (!fn_bIsSwitch(18))
        oValue.fSet(EROW_Key, 18, 0.0f);
    // Switch 20 falls back to on, while 18 and 19 fall back to off.
    if (!fn_bIsSwitch(20))
        oValue.fSet(EROW_Key, 20, 1.0f);
}

i32x CVelkrast::m_fn_iSyncOptionsFromDB()
{
    if (g_bUseXml || !g_poLocalDatabase)
        return 0;
    // The order matters: the files are written from the options just chosen, and option 29 is
    // cleared last because copying the defaults also rewrites its row.
    m_fn_vChooseOptions();
    Velkrast_fn_vWriteConfigFiles(g_poLocalDatabase, m_bRendererExists);
    fn_vSetOption(g_poLocalDatabase, s_iFirstRun, 0.0f);
    return 0;
}
