// The results workbook (XML Spreadsheet 2003, CR LF lines) and the scrambled ladder log. Names
// and logins are XML-escaped, and the workbook's name cannot leave "Exported results".
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "data/DataDocument.h"
#include "data/File.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "gamemanager/BonusSprint.h"
#include "gamemanager/Process_Classification.h"
#include "gamemanager/SeasonTables.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace
{
// Both writers call this on failure and then give up. The copy into a string turns a null message
// into an empty one before it reaches the assert and the log.
void s_fn_vReport(const char *_szMessage)
{
    const std::string oMessage = _szMessage ? _szMessage : "";
    ZV_ASSERT(false, oMessage.c_str());
    LOG_LINE("[Process_Classification] %s", oMessage.c_str());
}

// The slash is added when the root is non-empty and lacks one, so "/game" and "01.ldr" give
// "/game/01.ldr". An empty root leaves the path relative to the working directory.
std::string s_fn_oRootPath(const std::string &_roRelative)
{
    std::string oPath = fn_szGetRootDirectory();
    if (!oPath.empty() && oPath.back() != '/')
        oPath += '/';
    return oPath + _roRelative;
}

// Existence is tested by opening the file for reading and closing it at once. Both writers use it
// to look for a free file name.
bool s_fn_bExists(const std::string &_roPath)
{
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
    if (pFile)
        fclose(pFile);
    return pFile != nullptr;
}

// A race or stage name as part of a file name: no folder separator or drive colon.
std::string s_fn_oFileNamePart(const char *_szName)
{
    std::string oName = _szName ? _szName : "";
    // The cast to unsigned matters where char is signed: an accented byte would otherwise be
    // negative, count as below 32 and be replaced. "A/B: 1" becomes "A_B_ 1".
    for (char &c : oName)
        if (c == '/' || c == '\\' || c == ':' || ui8x(c) < 32)
            c = '_';
    return oName;
}

// Building a std::string from a null pointer is undefined behaviour, so a null text becomes an
// empty string here.
std::string s_fn_oText(const char *_szText)
{
    return _szText ? _szText : "";
}

// A duration already rounded and carried by s_fn_oSplit: minutes and seconds stay within 0 to 59
// and hours within 0 to 999.
struct SHms
{
    i32x m_iH, m_iM, m_iS;
};

// Splits seconds into hours, minutes and seconds. Hours and minutes are truncated while the
// seconds are rounded to the nearest, so a rounded 60 has to be carried upwards afterwards.
SHms s_fn_oSplit(double _dSeconds)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, becomes 0
    // along with negative values.
    if (!(_dSeconds >= 0.0))
        _dSeconds = 0.0;
    // The cap comes before the conversion to integer, which is undefined for a double outside the
    // integer's range.
    _dSeconds = std::min(_dSeconds, 1.0e7);
    i32x h = i32x(_dSeconds / 3600.0);
    const double r = std::fmod(_dSeconds, 3600.0);
    i32x s = i32x(std::floor(std::fmod(r, 60.0) + 0.5));
    i32x m = i32x(r / 60.0);
    // The seconds carry must come before the minutes carry, since it can produce minute 60. For
    // 3599.6 s the split is 0 h, 59 min and 60 s; the first carry gives 60 min and 0 s, the second
    // 1 h, 0 min and 0 s.
    if (s == 60)
    {
        s = 0;
        m++;
    }
    if (m == 60)
    {
        m = 0;
        h++;
    }
    return {std::min(h, 999), m, s};
}

// Leading units that are zero are dropped, and the first unit shown is not padded while those
// after it take two digits: 42 s gives "42", 60 s gives "1'00" and 3605 s gives "1h00'05".
std::string s_fn_oHms(const SHms &_roTime)
{
    if (_roTime.m_iH == 0 && _roTime.m_iM == 0)
        return fn_szFormat("%i", _roTime.m_iS);
    if (_roTime.m_iH == 0)
        return fn_szFormat("%i'%02i", _roTime.m_iM, _roTime.m_iS);
    return fn_szFormat("%ih%02i'%02i", _roTime.m_iH, _roTime.m_iM, _roTime.m_iS);
}

// A complete Borders element, repeated in each of the four styles of the workbook.
const char *const s_aszBorders[] = {"   <Borders>",
                                    "    <Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" />",
                                    "    <Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" />",
                                    "    <Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" />",
                                    "    <Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" />",
                                    "   </Borders>"};

// The tail of a worksheet. It begins by closing the Table and ends by closing the Worksheet that
// CWorkbook::Sheet opened, so the two must stay in step.
const char *const s_aszSheetOptions[] = {
    "  </Table>",
    "  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">",
    "   <PageSetup>",
    "    <Header x:Margin=\"0.4921259845\"/>",
    "    <Footer x:Margin=\"0.4921259845\"/>",
    "    <PageMargins x:Bottom=\"0.984251969\" x:Left=\"0.78740157499999996\"",
    "     x:Right=\"0.78740157499999996\" x:Top=\"0.984251969\"/>",
    "   </PageSetup>",
    "   <Print>",
    "    <FitHeight>0</FitHeight>",
    "    <ValidPrinterInfo/>",
    "    <HorizontalResolution>600</HorizontalResolution>",
    "    <VerticalResolution>600</VerticalResolution>",
    "    <Gridlines/>",
    "   </Print>",
    "   <Selected/>",
    "   <Panes>",
    "    <Pane>",
    "     <Number>3</Number>",
    "     <ActiveRow>2</ActiveRow>",
    "     <ActiveCol>3</ActiveCol>",
    "    </Pane>",
    "   </Panes>",
    "   <ProtectObjects>False</ProtectObjects>",
    "   <ProtectScenarios>False</ProtectScenarios>",
    "  </WorksheetOptions>",
    " </Worksheet>",
};

// One classification row copied out of the database. The value is a time in milliseconds for the
// TIME type and a points total for the POINTS and MOUNTAIN types.
struct SRow
{
    i32x m_iCyclist, m_iValue, m_iRank;
};

// Collects the rows of one stage or race for one type and orders them by their stored rank; ranks
// are not computed here, so the rankings must have been made beforehand. Rows whose cyclist is 0
// are left out. The result is empty when nothing matches.
std::vector<SRow> s_fn_aoRanked(DBS_CDatabase *_poDatabase, i32x _iTable, i32x _iOwner, i32x _iType)
{
    std::vector<SRow> aoRows;
    // A column id is the table id shifted left by 8 bits plus the column number: table 0xC5 and
    // column 2 give 0xC502. The same numbering serves both classification tables, which lets one
    // function read either.
    DBS_CAccessor oOwner(_poDatabase, (_iTable << 8) | 1), oCyclist(_poDatabase, (_iTable << 8) | 2), oType(_poDatabase, (_iTable << 8) | 4),
        oValue(_poDatabase, (_iTable << 8) | 5), oRank(_poDatabase, (_iTable << 8) | 6);
    for (i32x i = 0; i < oOwner.GetNumRows(); i++)
        if (oOwner.iGet(EROW_Index, i) == _iOwner && oType.iGet(EROW_Index, i) == _iType && oCyclist.iGet(EROW_Index, i) != 0)
            aoRows.push_back({oCyclist.iGet(EROW_Index, i), oValue.iGet(EROW_Index, i), oRank.iGet(EROW_Index, i)});
    // A stable sort keeps riders of equal rank in table order, so the output does not vary between
    // runs over the same data.
    std::stable_sort(aoRows.begin(), aoRows.end(), [](const SRow &a, const SRow &b) { return a.m_iRank < b.m_iRank; });
    return aoRows;
}

// The workbook's lines, joined with CR LF.
class CWorkbook
{
public:
    // The database pointer is borrowed: it must outlive the workbook, and the class does not
    // delete it.
    explicit CWorkbook(DBS_CDatabase *_poDatabase) : m_poDatabase(_poDatabase) {}
    // Line ends are added here and nowhere else, so callers pass text without them.
    void Line(const std::string &_roLine) { m_oText += _roLine + "\r\n"; }
    // The value goes into the XML unchanged, so text from the database must pass through
    // GM2_fn_oXmlText first. Numbers need no escaping, and the apostrophes of the time texts are
    // legal in element content.
    void Cell(const char *_szType, const std::string &_roValue)
    {
        Line(std::string("    <Cell ss:StyleID=\"s23\"><Data ss:Type=\"") + _szType + "\">" + _roValue + "</Data></Cell>");
    }
    // Writes the three leading cells shared by the four sheets: rank, full name and team. The
    // caller adds the remaining cells in the order of its headings, because cells carry no column
    // index and are placed by position.
    void Common(i32x _iRank, i32x _iCyclist)
    {
        Cell("Number", std::to_string(_iRank));
        DBS_CAccessor oFirst(m_poDatabase, "DYN_cyclist.gene_sz_firstname"), oLast(m_poDatabase, "DYN_cyclist.gene_sz_lastname");
        Cell("String", GM2_fn_oXmlText(oFirst.szGet(EROW_Key, _iCyclist)) + " " + GM2_fn_oXmlText(oLast.szGet(EROW_Key, _iCyclist)));
        Cell("String", GM2_fn_oXmlText(DBS_CAccessor(m_poDatabase, "DYN_team.gene_sz_name").szGet(EROW_Key, Team(_iCyclist))));
    }
    // Finds the user through the rider's team. A team without a user still gets an empty cell,
    // which keeps the row as long as the headings.
    void Player(i32x _iCyclist)
    {
        const i32x iUser = DBS_CAccessor(m_poDatabase, 0x2D40).iGet(EROW_Key, Team(_iCyclist));
        if (iUser == 0)
            return Cell("String", "");
        const std::string oLogin = s_fn_oText(DBS_CAccessor(m_poDatabase, "GAM_user.game_sz_login").szGet(EROW_Key, iUser));
        // This one login is shown as the plain word "Player"; other logins are escaped and shown
        // as they are.
        Cell("String", oLogin == "Ostrane" ? "Player" : GM2_fn_oXmlText(oLogin.c_str()));
    }
    i32x Team(i32x _iCyclist) { return DBS_CAccessor(m_poDatabase, 0x1105).iGet(EROW_Key, _iCyclist); }
    // Opens a worksheet and its table, then writes the columns and the heading row. Name and
    // headings are not escaped, so they must be plain literals. XML order matters: Column elements
    // have to precede the first Row, and EndSheet must follow the last one.
    void Sheet(const char *_szName, const std::vector<i32x> &_raiWidths, const std::vector<const char *> &_raszHeadings)
    {
        Line(std::string(" <Worksheet ss:Name=\"") + _szName + "\">");
        Line("  <Table ss:ExpandedColumnCount=\"10\" ss:ExpandedRowCount=\"200\" x:FullColumns=\"1\" x:FullRows=\"1\" ss:StyleID=\"s21\" "
             "ss:DefaultColumnWidth=\"60\">");
        for (i32x iWidth : _raiWidths)
            Line("   <Column ss:StyleID=\"s21\" ss:Width=\"" + std::to_string(iWidth) + "\" ss:AutoFitWidth=\"1\"/>");
        Line("   <Row ss:AutoFitHeight=\"1\">");
        for (const char *szHeading : _raszHeadings)
            Line(std::string("    <Cell ss:StyleID=\"s22\"><Data ss:Type=\"String\">") + szHeading + "</Data></Cell>");
        Line("   </Row>");
    }
    void EndSheet()
    {
        for (const char *szLine : s_aszSheetOptions)
            Line(szLine);
    }
    // The whole document is gathered in memory; the export writes it to disk in one go at the end.
    std::string m_oText;

private:
    DBS_CDatabase *m_poDatabase;
};
} // namespace

// The milliseconds are turned into a double first, so the split can round to the nearest second:
// 59600 ms gives "1'00".
std::string GM2_fn_oResultTime(i32x _iMilliseconds)
{
    return s_fn_oHms(s_fn_oSplit(f64x(_iMilliseconds) * 0.001));
}

// The previous row decides whether a gap is shown, but the gap itself is measured from the first.
// With a first time of 12000000 ms, a rider at 12120000 after a previous 12000000 gets "+ 2'00",
// and the next at 12120500 gets "s.t.", being 0.5 s behind. Subtracting as doubles avoids integer
// overflow.
std::string GM2_fn_oResultGap(i32x _iMilliseconds, i32x _iFirst, i32x _iPrevious)
{
    if ((f64x(_iMilliseconds) - f64x(_iPrevious)) * 0.001 < 0.99)
        return "s.t.";
    const SHms oGap = s_fn_oSplit((f64x(_iMilliseconds) - f64x(_iFirst)) * 0.001);
    // Reached when the previous time is lower than the first: a gap to the first that is negative
    // or rounds to zero seconds would otherwise print as "+ 0".
    if (oGap.m_iH == 0 && oGap.m_iM == 0 && oGap.m_iS == 0)
        return "s.t.";
    return "+ " + s_fn_oHms(oGap);
}

// Works byte by byte and leaves other bytes alone; a null text gives an empty string. Escape a
// text once: a second pass would turn "&amp;" into "&amp;amp;".
std::string GM2_fn_oXmlText(const char *_szText)
{
    std::string oText;
    for (const char *p = _szText ? _szText : ""; *p; p++)
        switch (*p)
        {
        case '&': oText += "&amp;"; break;
        case '<': oText += "&lt;"; break;
        case '>': oText += "&gt;"; break;
        case '"': oText += "&quot;"; break;
        case '\'': oText += "&apos;"; break;
        default: oText += *p; break;
        }
    return oText;
}

std::string GM2_fn_oLadderLogin(const char *_szLogin)
{
    std::string oText;
    for (const char *p = _szLogin ? _szLogin : ""; *p; p++)
    {
        // Read as unsigned so that bytes above 127 give a positive character number: byte 0xE9
        // becomes "&#233;", and a space becomes "&#32;".
        const ui8x c = ui8x(*p);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            oText += char(c);
        else
            oText += "&#" + std::to_string(i32x(c)) + ";";
    }
    return oText;
}

// Writes one workbook with four sheets: stage times, general times, points and mountain. The race
// is looked up from the stage, and both must already be ranked. It returns 0 on success and on
// failure alike, so the result tells the caller nothing.
i32x GM2_CGameProcess_Classification::m_fn_vExportLastResults(i32x _iStage)
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    if (!poDatabase)
        return 0;
    const i32x iRace = DBS_CAccessor(poDatabase, 0x9501).iGet(EROW_Key, _iStage);
    const std::string oBase = "Exported results/" + s_fn_oFileNamePart(DBS_CAccessor(poDatabase, 0x851D).szGet(EROW_Key, iRace)) + " _ " +
                              s_fn_oFileNamePart(DBS_CAccessor(poDatabase, 0x952A).szGet(EROW_Key, _iStage));
    std::string oPath = s_fn_oRootPath(oBase + ".xls");
    // A taken name gets a number, so exporting the same stage again gives "... (1).xls", then "...
    // (2).xls", beside the earlier files.
    for (i32x n = 1; s_fn_bExists(oPath) && n < 100000; n++)
        oPath = s_fn_oRootPath(oBase + " (" + std::to_string(n) + ").xls");
    // Binary mode keeps the CR LF pairs as written; text mode on Windows would expand the LF
    // again. The folder is not created here, so a missing one ends in the report below.
    FILE *pFile = Plat_fn_pfOpen(oPath.c_str(), "wb");
    if (!pFile)
    {
        s_fn_vReport("Result log file not opened. Directory \"Exported results\\\" created ? ");
        return 0;
    }
    CWorkbook oBook(poDatabase);
    for (const char *szLine : {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
                               "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"",
                               " xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
                               " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"",
                               " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"",
                               " xmlns:html=\"http://www.w3.org/TR/REC-html40\">",
                               " <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">",
                               "  <LastAuthor>Zelvane 4</LastAuthor>",
                               "  <Created>2003-05-05T17:15:02Z</Created>",
                               "  <LastSaved>2003-05-05T17:15:02Z</LastSaved>",
                               "  <Version>1.0</Version>",
                               " </DocumentProperties>",
                               " <OfficeDocumentSettings xmlns=\"urn:schemas-microsoft-com:office:office\">",
                               "  <DownloadComponents/>",
                               "  <LocationOfComponents HRef=\"file:///C:\\\"/>",
                               " </OfficeDocumentSettings>",
                               " <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">",
                               "  <WindowHeight>5490</WindowHeight>",
                               "  <WindowWidth>9660</WindowWidth>",
                               "  <WindowTopX>0</WindowTopX>",
                               "  <WindowTopY>0</WindowTopY>",
                               "  <ActiveSheet>0</ActiveSheet>",
                               "  <ProtectStructure>False</ProtectStructure>",
                               "  <ProtectWindows>False</ProtectWindows>",
                               " </ExcelWorkbook>",
                               " <Styles>",
                               "  <Style ss:ID=\"Default\" ss:Name=\"Normal\">",
                               "   <Alignment ss:Vertical=\"Bottom\"/>"})
        oBook.Line(szLine);
    // The styles are assembled from fragments around this shared block, and the order of the calls
    // is the order of the document. Tables and columns use s21, heading cells s22 and data cells
    // s23.
    auto fnBorders = [&]() {
        for (const char *szLine : s_aszBorders)
            oBook.Line(szLine);
    };
    fnBorders();
    for (const char *szLine : {"   <Font/>", "   <NumberFormat/>", "   <Protection/>", "  </Style>", "  <Style ss:ID=\"s21\">"})
        oBook.Line(szLine);
    fnBorders();
    for (const char *szLine : {"   <Interior/>", "  </Style>", "  <Style ss:ID=\"s22\">", "   <Alignment ss:Horizontal=\"Center\"/>"})
        oBook.Line(szLine);
    fnBorders();
    for (const char *szLine : {"   <Font ss:FontName=\"Verdana\" ss:Size=\"18\" ss:Color=\"#FF0000\" ss:Bold=\"1\"", "    ss:Italic=\"1\"/>",
                               "   <Interior/>", "  </Style>", "  <Style ss:ID=\"s23\">",
                               "   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Bottom\" ss:WrapText=\"1\"/>"})
        oBook.Line(szLine);
    fnBorders();
    for (const char *szLine : {"   <Font ss:FontName=\"Verdana\" ss:Color=\"#000000\"/>", "   <Interior/>", "  </Style>", " </Styles>"})
        oBook.Line(szLine);

    DBS_CAccessor oWithdrawal(poDatabase, 0x1130);
    const std::pair<const char *, bool> aoTimeSheets[] = {{"Stage results", true}, {"General results", false}};
    // The flag picks the table and its owner together: the stage table with the stage id, or the
    // race table with the race id.
    for (const auto &[szName, bStage] : aoTimeSheets)
    {
        oBook.Sheet(szName, {64, 220, 220, 160, 220}, {"Rank", "Name", "Team", "Time", "Player"});
        bool bFirst = true;
        i32x iFirst = 0, iPrevious = 0;
        for (const SRow &roRow : s_fn_aoRanked(poDatabase, bStage ? GM2_CLASSIF_TABLE_Stage : GM2_CLASSIF_TABLE_Race, bStage ? _iStage : iRace,
                                               STA_classification_type_zvm5_TIME))
        {
            // Skipped before the first and previous times are touched, so a rider who is out or
            // has no time cannot become the reference for the gaps.
            if (roRow.m_iRank == GM2_CLASSIF_RANK_Out || roRow.m_iValue <= 0)
                continue;
            oBook.Line("   <Row ss:AutoFitHeight=\"1\">");
            oBook.Common(roRow.m_iRank, roRow.m_iCyclist);
            if (bFirst)
                iFirst = roRow.m_iValue;
            oBook.Cell("String", bFirst ? GM2_fn_oResultTime(roRow.m_iValue) : GM2_fn_oResultGap(roRow.m_iValue, iFirst, iPrevious));
            oBook.Player(roRow.m_iCyclist);
            oBook.Line("   </Row>");
            bFirst = false;
            // Updated after "s.t." rows too, so small gaps chain: times of 100000, 100900 and
            // 101800 ms print the last two as "s.t.", although the third is 1.8 s behind the
            // first.
            iPrevious = roRow.m_iValue;
        }
        oBook.EndSheet();
    }
    const std::pair<const char *, i32x> aoPointSheets[] = {{"Points", STA_classification_type_zvm5_POINTS},
                                                           {"Mountain", STA_classification_type_zvm5_MOUNTAIN}};
    // The sheet name doubles as the heading of the fourth column, which holds the stage's value;
    // "General" holds the race's value.
    for (const auto &[szName, iType] : aoPointSheets)
    {
        oBook.Sheet(szName, {64, 220, 220, 160, 160, 220}, {"Rank", "Name", "Team", szName, "General", "Player"});
        const std::vector<SRow> aoStage = s_fn_aoRanked(poDatabase, GM2_CLASSIF_TABLE_Stage, _iStage, iType);
        // The race ranking drives the rows, so a rider who scored nothing today is still listed.
        // Riders with a withdrawal entry or without a positive total are left out.
        for (const SRow &roRow : s_fn_aoRanked(poDatabase, GM2_CLASSIF_TABLE_Race, iRace, iType))
        {
            if (oWithdrawal.iGet(EROW_Key, roRow.m_iCyclist) != 0 || roRow.m_iValue <= 0)
                continue;
            // Stays 0 when the rider has no row of this type for the stage.
            i32x iStageValue = 0;
            for (const SRow &roStage : aoStage)
                if (roStage.m_iCyclist == roRow.m_iCyclist)
                    iStageValue = roStage.m_iValue;
            oBook.Line("   <Row ss:AutoFitHeight=\"1\">");
            oBook.Common(roRow.m_iRank, roRow.m_iCyclist);
            oBook.Cell("Number", std::to_string(iStageValue));
            oBook.Cell("Number", std::to_string(roRow.m_iValue));
            oBook.Player(roRow.m_iCyclist);
            oBook.Line("   </Row>");
        }
        oBook.EndSheet();
    }
    oBook.Line("</Workbook>");
    fwrite(oBook.m_oText.data(), 1, oBook.m_oText.size(), pFile);
    fclose(pFile);
    return 0;
}

// Builds an XML text about the stored stage, its players and its riders, scrambles it and writes
// it under the game's root. It relies on m_iStage and on the stage's rows being ranked already.
void GM2_CGameProcess_Classification::m_fn_vWriteLadderLog()
{
    DBS_CDatabase *poDatabase = GM2_fn_poGetDatabase();
    Log::m_fn_poPrint("Sending Ladder log\n");
    if (!poDatabase)
        return;
    DBS_CAccessor oActive(poDatabase, "GAM_user.game_i_active"), oLogin(poDatabase, "GAM_user.game_sz_login"),
        oTeam(poDatabase, "GAM_user.game_i_team"), oHost(poDatabase, "GAM_user.game_b_host");
    // These are row indexes in GAM_user, not user ids, hence the reads with EROW_Index further
    // down.
    std::vector<i32x> aiPlayers;
    for (i32x i = 0; i < oActive.GetNumRows(); i++)
        if (oActive.iGet(EROW_Index, i) == 1)
            aiPlayers.push_back(i);
    // With fewer than four active players no file is made.
    if (aiPlayers.size() < 4)
    {
        Log::m_fn_poPrint("End of sending Ladder log\n");
        return;
    }
    std::string oTarget;
    // Takes the first free number. The format pads to two digits but does not limit them: 1 gives
    // "01.ldr" and 100 gives "100.ldr".
    for (i32x n = 1; n < 100000; n++)
    {
        oTarget = s_fn_oRootPath(fn_szFormat("%02d.ldr", n));
        if (!s_fn_bExists(oTarget))
            break;
    }
    const char *szKey = static_cast<const char *>(RegFire0(GetPlayDock));
    std::string oKey;
    // Copies at most 32 characters and tests the limit before reading, so a text with no
    // terminator in its first 32 characters is not read beyond them. A null pointer leaves the key
    // empty.
    for (i32x i = 0; szKey && i < 32 && szKey[i]; i++)
        oKey += szKey[i];
    std::string oText = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    oText += fn_szFormat("<game product=\"Zelvane Elite\" version=\"%s\" key=\"%s\" ladder=\"%d\">\n", "1.5R", GM2_fn_oXmlText(oKey.c_str()).c_str(),
                         RegFire0(GetLadderMode));
    oText += fn_szFormat("\t<infos>\n\t\t<stage_id>%d</stage_id>\n\t</infos>\n", m_iStage);
    oText += "\t<players>\n";
    for (i32x i : aiPlayers)
        oText += "\t\t<player login=\"" + GM2_fn_oLadderLogin(oLogin.szGet(EROW_Index, i)) +
                 fn_szFormat("\" team_id=\"%d\" host=\"%d\" />\n", oTeam.iGet(EROW_Index, i), oHost.iGet(EROW_Index, i));
    oText += "\t</players>\n\t<cyclists>\n";
    // Being a map, it also sets the output order: riders are written by ascending id, not by rank.
    std::map<i32x, std::pair<i32x, i32x>> oRiders; // rider -> (TIME value, rank)
    std::map<i32x, i32x> oLadder;
    DBS_CAccessor oOwner(poDatabase, 0xC501), oCyclist(poDatabase, 0xC502), oType(poDatabase, 0xC504), oValue(poDatabase, 0xC505),
        oRank(poDatabase, 0xC506);
    for (i32x i = 0; i < oOwner.GetNumRows(); i++)
    {
        const i32x iType = oType.iGet(EROW_Index, i), iCyclist = oCyclist.iGet(EROW_Index, i);
        if (oOwner.iGet(EROW_Index, i) != m_iStage || iCyclist == 0 || iType == STA_classification_type_zvm5_TEAM ||
            iType == STA_classification_type_zvm5_YOUNG)
            continue;
        // The lookup creates the entry with time 0 and rank 0, so a rider who has, say, just a
        // POINTS row still appears in the log. A TIME row fills in the real pair, whatever order
        // the rows come in.
        std::pair<i32x, i32x> &roTime = oRiders[iCyclist];
        if (iType == STA_classification_type_zvm5_TIME)
            roTime = {oValue.iGet(EROW_Index, i), oRank.iGet(EROW_Index, i)};
        else if (iType == STA_classification_type_zvm5_LADDER)
            oLadder[iCyclist] = oValue.iGet(EROW_Index, i);
    }
    DBS_CAccessor oRiderTeam(poDatabase, 0x1105), oWithdrawal(poDatabase, 0x1130);
    for (const auto &[iCyclist, roTime] : oRiders)
    {
        f32x fSum = 0.0f, fSquares = 0.0f;
        for (i32x k = 0; k < 12; k++)
        {
            // Twelve values are read per rider, and the factor 0.083333336 used below is 1/12;
            // changing one means changing the other. A sum of 840 gives a "moyenne" of 70.
            const f32x fCarac = RegFire2(GetCyclistCarac, k, iCyclist);
            fSum += fCarac;
            fSquares += fCarac * fCarac;
        }
        // A withdrawn rider stays in the list with time and rank forced to 0 and "abandon" set to
        // 1; the ladder value is still written.
        const bool bOut = oWithdrawal.iGet(EROW_Key, iCyclist) != 0;
        oText += fn_szFormat("\t\t<cyclist id=\"%d\" team_id=\"%d\" time=\"%d\" rank=\"%d\" ladder=\"%d\" moyenne=\"%f\" ecart_type=\"%f\" "
                             "abandon=\"%d\" />\n",
                             iCyclist, oRiderTeam.iGet(EROW_Key, iCyclist), bOut ? 0 : roTime.first, bOut ? 0 : roTime.second,
                             oLadder.count(iCyclist) ? oLadder[iCyclist] : 0, double(fSum * 0.083333336f),
                             double(fSquares - fSum * fSum * 0.083333336f), bOut ? 1 : 0);
    }
    oText += "\t</cyclists>\n</game>\n";
    ui8x *pScrambled = nullptr;
    ui32x uiLength = 0;
    // On success the scrambled buffer belongs to this method, which releases it with delete[]
    // below whether or not the file could be opened. The length comes from the call, as it need
    // not equal that of the text.
    if (!g_oCryptoHelper.EncryptBuffer(oText.data(), ui32x(oText.size()), &pScrambled, &uiLength))
    {
        s_fn_vReport("erreur lors de la creation du fichier ladder");
        return;
    }
    if (FILE *pFile = Plat_fn_pfOpen(oTarget.c_str(), "wb"))
    {
        fwrite(pScrambled, 1, uiLength, pFile);
        fclose(pFile);
    }
    delete[] pScrambled;
    Log::m_fn_poPrint("End of sending Ladder log\n");
}
