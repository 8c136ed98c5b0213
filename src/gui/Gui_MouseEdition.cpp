// Mouse edition: the debug records of containers made in edition mode and the list that turns
// their moves and resizes into rewritten lines of the script sources.
#include "gui/Gui_MouseEdition.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "gui/Gui_Component.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
// Marks rewritten script lines. It brings its own line feed, so m_fn_bSaveFile cuts the text at
// its line feed before adding it.
const char s_szEditionComment[] = " // modified by edition\n";
}

void fn_vReadScriptLine(i32x _iLine, const char *_szFile, char *_szBuffer)
{
    if (!_szFile || !*_szFile || !_szBuffer)
        return;
    FILE *poFile = fopen(_szFile, "rb");
    if (!poFile)
        return;
    char a1024_cLine[Gui_CMouseEditionList::s_iLineBuffer];
    bool bRead = false;
    for (i32x i = 0; i < _iLine && fgets(a1024_cLine, sizeof(a1024_cLine), poFile); ++i)
        bRead = true;
    if (bRead)
        memcpy(_szBuffer, a1024_cLine, strlen(a1024_cLine) + 1);
    fclose(poFile);
}

// ---------------------------------------------------------------------------------------
// Debug data

Gui_CComponentDebugData::Gui_CComponentDebugData(Gui_CComponent *_poComponent, Gui_CMouseEditionList *_poList)
    : m_bCanMove(1), m_bCanResize(1), m_poComponent(_poComponent), m_poMouseEditionList(_poList)
{
}

// Takes the component out of the edition list, which would otherwise keep a pointer to it for
// m_fn_vRecordUpdates to follow.
Gui_CComponentDebugData::~Gui_CComponentDebugData()
{
    if (!m_bEditable || !m_poComponent)
        return;
    ZV_ASSERT(m_poMouseEditionList, "no editable component list!");
    if (m_poMouseEditionList)
        m_poMouseEditionList->m_fn_vRemoveEditable(m_poComponent);
}

// The list is touched only when the state changes, so setting it twice does not enter the
// component twice. The value is reduced to 0 or 1 first, as it is compared with the stored one: 4
// and 1 must both count as on.
void Gui_CComponentDebugData::m_fn_vSetEditable(i32x _bEditable)
{
    _bEditable = _bEditable ? 1 : 0;
    if (_bEditable != m_bEditable && m_poMouseEditionList && m_poComponent)
    {
        if (_bEditable)
            m_poMouseEditionList->m_fn_vAddEditable(m_poComponent);
        else
            m_poMouseEditionList->m_fn_vRemoveEditable(m_poComponent);
    }
    m_bEditable = _bEditable;
}

// Bit 1 stands for the position and bit 2 for the size. Switching a kind off also drops it from
// the pending updates: with 3 available and pending, switching 2 off leaves 1 in both.
void Gui_CComponentDebugData::m_fn_vSetAvailableUpdates(ui32x _uiMask, i32x _bOn)
{
    if (_bOn)
        m_uiAvailableUpdates |= _uiMask;
    else
        m_uiAvailableUpdates &= ~_uiMask;
    m_uiPendingUpdates &= m_uiAvailableUpdates;
    m_bCanMove = m_fn_bIsAvailable(1) ? 1 : 0;
    m_bCanResize = m_fn_bIsAvailable(2) ? 1 : 0;
}

// A negative line means that no mount was recorded yet. A second record raises the assertion, then
// replaces the first.
void Gui_CComponentDebugData::m_fn_vRecordMount(i32x _iLine, const char *_szFile)
{
    ZV_ASSERT(m_iMountLine < 0, "'mount component' already detected");
    m_oMountFile = _szFile ? _szFile : "";
    m_iMountLine = _iLine;
}

// Keeps the first call's place and text. A further record, even from the same line, sets
// m_bSeveralMoveCallers, and m_fn_iComputePendingUpdates then leaves the position out.
void Gui_CComponentDebugData::m_fn_vRecordMoveTo(i32x _iLine, const char *_szFile, const char *_szText)
{
    if (m_iMoveLine >= 0)
    {
        // A second caller (a loop, another handler) would get the same line rewritten.
        m_bSeveralMoveCallers = 1;
        return;
    }
    m_oMoveFile = _szFile ? _szFile : "";
    m_oMoveText = _szText ? _szText : "";
    m_iMoveLine = _iLine;
}

// Unlike for MoveTo, the latest record replaces the earlier one. Files with "datacommon" in their
// path, in upper or lower case, are marked as not editable, so a new size is not written to them.
void Gui_CComponentDebugData::m_fn_vRecordStretchTo(i32x _iLine, const char *_szFile, const char *_szText)
{
    m_oStretchFile = _szFile ? _szFile : "";
    m_oStretchText = _szText ? _szText : "";
    m_iStretchLine = _iLine;
    std::string oLower = m_oStretchFile;
    std::transform(oLower.begin(), oLower.end(), oLower.begin(), [](unsigned char c) { return char(tolower(c)); });
    m_bStretchEditableFile = oLower.find("datacommon") == std::string::npos ? 1 : 0;
}

// Rebuilds the mask and returns how many bits are set: 3 gives 1 + 1 = 2, and 2 alone gives 0 + 1
// = 1. Call it before m_fn_bBuildUpdate, which reads the mask and takes indices below this count.
i32x Gui_CComponentDebugData::m_fn_iComputePendingUpdates()
{
    m_uiPendingUpdates = 0;
    if (m_bMoved && !m_bSeveralMoveCallers && m_iMoveLine >= 0)
        m_uiPendingUpdates |= 1;
    if (m_bResized && m_bStretchEditableFile && m_iStretchLine >= 0)
        m_uiPendingUpdates |= 2;
    m_uiPendingUpdates &= m_uiAvailableUpdates;
    return i32x((m_uiPendingUpdates & 1) + ((m_uiPendingUpdates >> 1) & 1));
}

// Position comes before size, so size has index 1 when both are pending and index 0 when it stands
// alone. The outputs are written only when the result is true.
bool Gui_CComponentDebugData::m_fn_bBuildUpdate(i32x _iIndex, i32x *_piLine, std::string *_poFile, std::string *_poText)
{
    if (!m_poComponent || _iIndex < 0)
        return false;
    const bool bPosition = (m_uiPendingUpdates & 1) && _iIndex == 0;
    const bool bSize = (m_uiPendingUpdates & 2) && _iIndex == ((m_uiPendingUpdates & 1) ? 1 : 0);
    if (!bPosition && !bSize)
        return false;
    const std::string &roText = bPosition ? m_oMoveText : m_oStretchText;
    const char *szCall = bPosition ? "MoveTo" : "StretchTo";
    // Keeps the line up to the first comma after the call's bracket and replaces what follows.
    // "MoveTo(h, 10, 20);" with a position of 12.5 and 40 becomes "MoveTo(h,12.5,40.0);". This
    // needs the component as first argument, written without a comma of its own.
    const size_t uiCall = roText.find(szCall);
    const size_t uiOpen = uiCall == std::string::npos ? uiCall : roText.find('(', uiCall);
    const size_t uiComma = uiOpen == std::string::npos ? uiOpen : roText.find(',', uiOpen);
    if (uiComma == std::string::npos)
    {
        LOG_LINE("mouse edition: no %s( and comma in %s(%i), line skipped", szCall,
                 (bPosition ? m_oMoveFile : m_oStretchFile).c_str(), bPosition ? m_iMoveLine : m_iStretchLine);
        return false;
    }
    ZV_ASSERT(uiComma + 1 < size_t(Gui_CMouseEditionList::s_iLineBuffer), "line too long");
    char a64_cNumbers[64];
    if (bPosition)
        snprintf(a64_cNumbers, sizeof(a64_cNumbers), "%.1f,%.1f);\n", (double)m_poComponent->m_fLocalX,
                 (double)m_poComponent->m_fLocalY);
    else
        snprintf(a64_cNumbers, sizeof(a64_cNumbers), "%.1f,%.1f);\n", (double)m_poComponent->m_fSizeX,
                 (double)m_poComponent->m_fSizeY);
    *_piLine = bPosition ? m_iMoveLine : m_iStretchLine;
    *_poFile = bPosition ? m_oMoveFile : m_oStretchFile;
    *_poText = roText.substr(0, uiComma + 1) + a64_cNumbers;
    return true;
}

// ---------------------------------------------------------------------------------------
// Edition list

Gui_CMouseEditionList::Gui_CMouseEditionList() : m_iNumUpdates(0), m_iSaveTime(0) {}

Gui_CMouseEditionList::~Gui_CMouseEditionList() = default;

void Gui_CMouseEditionList::m_fn_vAddEditable(Gui_CComponent *_poComponent)
{
    m_oEditables.push_back(_poComponent);
}

void Gui_CMouseEditionList::m_fn_vRemoveEditable(Gui_CComponent *_poComponent)
{
    m_oEditables.erase(std::remove(m_oEditables.begin(), m_oEditables.end(), _poComponent), m_oEditables.end());
}

// Keeps the updates sorted by file name, then by line, which m_fn_vSaveUpdates needs to group
// files and m_fn_bSaveFile to go through a file once. With a:3, a:9 and b:2 stored, a:5 goes to
// index 1. A line already listed gets the new text, even when the list is full.
void Gui_CMouseEditionList::m_fn_vAddUpdate(i32x _iLine, const char *_szFile, const char *_szText)
{
    const std::string oFile = _szFile ? _szFile : "";
    i32x iAt = 0;
    while (iAt < m_iNumUpdates)
    {
        const SUpdate &ro = m_asUpdates[iAt];
        const i32x iCompare = strcmp(ro.oFile.c_str(), oFile.c_str());
        if (iCompare > 0 || (iCompare == 0 && ro.iLine >= _iLine))
            break;
        ++iAt;
    }
    if (iAt < m_iNumUpdates && m_asUpdates[iAt].oFile == oFile && m_asUpdates[iAt].iLine == _iLine)
    {
        Log::m_fn_poPrintLine("record already present\n");
        m_asUpdates[iAt].oText = _szText ? _szText : "";
    }
    else if (m_iNumUpdates >= s_iMaxUpdates)
    {
        LOG_LINE("mouse edition: %i updates already, %s(%i) refused", s_iMaxUpdates, oFile.c_str(), _iLine);
        return;
    }
    else
    {
        // Shifts from the end down, so that an entry is moved on before its slot is overwritten.
        for (i32x i = m_iNumUpdates; i > iAt; --i)
            m_asUpdates[i] = std::move(m_asUpdates[i - 1]);
        m_asUpdates[iAt] = SUpdate{_iLine, oFile, _szText ? _szText : ""};
        ++m_iNumUpdates;
    }
    Log::m_fn_poPrintLine("----------- update list -----------\n");
    for (i32x i = 0; i < m_iNumUpdates; ++i)
        Log::m_fn_poPrintLine("%s(%i) : update!\n", m_asUpdates[i].oFile.c_str(), m_asUpdates[i].iLine);
}

// Turns the changes of the editable components into queued lines. The files are not touched until
// m_fn_vSaveUpdates.
void Gui_CMouseEditionList::m_fn_vRecordUpdates()
{
    Log::m_fn_poPrintLine("*** recording updates... ***\n");
    for (Gui_CComponent *po : m_oEditables)
    {
        if (!po || !po->m_poDebugData)
            continue;
        const i32x n = po->m_poDebugData->m_fn_iComputePendingUpdates();
        for (i32x i = 0; i < n; ++i)
        {
            Log::m_fn_poPrintLine("\t\tmod %i/%i\n", i + 1, n);
            i32x iLine = 0;
            std::string oFile, oText;
            if (po->m_poDebugData->m_fn_bBuildUpdate(i, &iLine, &oFile, &oText))
                m_fn_vAddUpdate(iLine, oFile.c_str(), oText.c_str());
        }
    }
}

// Writes one file's updates, from _iFirst up to but not including _iEnd. These must share the file
// and be in rising line order, since the input is read forward once. The original stays on disk
// under its name plus the suffix.
bool Gui_CMouseEditionList::m_fn_bSaveFile(i32x _iFirst, i32x _iEnd, const std::string &_roSuffix)
{
    const std::string &roFile = m_asUpdates[_iFirst].oFile;
    const std::string oBackup = roFile + _roSuffix;
    // The original is moved aside first and then read under its new name while a new file is
    // written under the old one. If the move fails, nothing has been changed.
    if (roFile.empty() || rename(roFile.c_str(), oBackup.c_str()) != 0)
    {
        LOG_LINE("mouse edition: can't move <%s> aside, not updated", roFile.c_str());
        return false;
    }
    FILE *poIn = fopen(oBackup.c_str(), "rb");
    FILE *poOut = poIn ? fopen(roFile.c_str(), "wb") : nullptr;
    if (!poOut)
    {
        if (poIn)
            fclose(poIn);
        // The original goes back whole under its own name.
        rename(oBackup.c_str(), roFile.c_str());
        LOG_LINE("mouse edition: can't open <%s>, not updated", roFile.c_str());
        return false;
    }
    Log::m_fn_poPrintLine("managing file <%s>\n", roFile.c_str());
    char a1024_cLine[s_iLineBuffer];
    i32x iRead = 0;
    i32x iLastWritten = -1;
    for (i32x i = _iFirst; i < _iEnd; ++i)
    {
        const SUpdate &ro = m_asUpdates[i];
        if (ro.iLine == iLastWritten)
        {
            ZV_ASSERT(false, "trying to save the same script line multiple times!! (it must be in a while loop)");
            continue;
        }
        bool bEnded = false;
        while (iRead < ro.iLine - 1)
        {
            if (!fgets(a1024_cLine, sizeof(a1024_cLine), poIn))
            {
                bEnded = true;
                break;
            }
            ++iRead;
            fputs(a1024_cLine, poOut);
        }
        if (bEnded || !fgets(a1024_cLine, sizeof(a1024_cLine), poIn))
        {
            LOG_LINE("mouse edition: <%s> has no line %i", roFile.c_str(), ro.iLine);
            break;
        }
        ++iRead;
        std::string oText = ro.oText;
        // "MoveTo(h,1.0,2.0);" with its line feed loses the feed and gets the marker, which ends
        // the line again. Text that already holds the marker is written as it is.
        if (oText.find(s_szEditionComment) == std::string::npos)
        {
            const size_t uiFeed = oText.find('\n');
            if (uiFeed != std::string::npos)
                oText.resize(uiFeed);
            oText += s_szEditionComment;
        }
        fputs(oText.c_str(), poOut);
        iLastWritten = ro.iLine;
        Log::m_fn_poPrintLine("%s(%i) : update!\n", roFile.c_str(), ro.iLine);
    }
    size_t uiBytes;
    // Copies the rest of the input unchanged, also after the loop stopped early at a line the file
    // doesn't have.
    while ((uiBytes = fread(a1024_cLine, 1, sizeof(a1024_cLine), poIn)) > 0)
        fwrite(a1024_cLine, 1, uiBytes, poOut);
    fclose(poIn);
    fclose(poOut);
    return true;
}

// One suffix serves all files of a save, so their backups can be told to belong together;
// m_iSaveTime is used when set, else the current time. The list is emptied at the end, including
// updates whose file could not be written.
void Gui_CMouseEditionList::m_fn_vSaveUpdates()
{
    char a32_cSuffix[32];
    snprintf(a32_cSuffix, sizeof(a32_cSuffix), ".%i~", m_iSaveTime ? m_iSaveTime : (i32x)time(nullptr));
    const std::string oSuffix = a32_cSuffix;
    for (i32x iFirst = 0; iFirst < m_iNumUpdates;)
    {
        i32x iEnd = iFirst + 1;
        // Equal file names stand next to each other thanks to the sorting, so the run ends at the
        // first different name and each file is opened once.
        while (iEnd < m_iNumUpdates && m_asUpdates[iEnd].oFile == m_asUpdates[iFirst].oFile)
            ++iEnd;
        m_fn_bSaveFile(iFirst, iEnd, oSuffix);
        iFirst = iEnd;
    }
    for (i32x i = 0; i < m_iNumUpdates; ++i)
        m_asUpdates[i] = SUpdate{};
    m_iNumUpdates = 0;
}
