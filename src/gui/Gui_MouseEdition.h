// Mouse edition's list: the editable components and the pending line updates, kept sorted
// by file and line, and their writing into the script sources (the originals are kept as
// backups named with a time suffix).
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

class Gui_CComponent;

// Reads line _iLine (from 1) of the file into the 1024-byte buffer, end of line included;
// lines are read 1023 characters at a time. Nothing happens without a file name or file.
void fn_vReadScriptLine(i32x _iLine, const char *_szFile, char *_szBuffer);

class Gui_CMouseEditionList
{
public:
    static constexpr i32x s_iMaxUpdates = 256;
    static constexpr i32x s_iLineBuffer = 1024;

    struct SUpdate
    {
        i32x iLine = 0;
        std::string oFile;
        std::string oText;
    };

    Gui_CMouseEditionList();
    ~Gui_CMouseEditionList();

    void m_fn_vAddEditable(Gui_CComponent *_poComponent);
    void m_fn_vRemoveEditable(Gui_CComponent *_poComponent);
    void m_fn_vAddUpdate(i32x _iLine, const char *_szFile, const char *_szText);
    void m_fn_vRecordUpdates();
    void m_fn_vSaveUpdates();
    // The backup suffix's time; 0 takes the current time (tests fix it).
    void m_fn_vSetSaveTime(i32x _iTime) { m_iSaveTime = _iTime; }

    const std::vector<Gui_CComponent *> &m_fn_roGetEditables() const { return m_oEditables; }
    i32x m_fn_iGetNumUpdates() const { return m_iNumUpdates; }
    const SUpdate &m_fn_roGetUpdate(i32x _iIndex) const { return m_asUpdates[_iIndex]; }

private:
    // Writes one run of records of the same file; false when the file was left untouched.
    bool m_fn_bSaveFile(i32x _iFirst, i32x _iEnd, const std::string &_roSuffix);

    std::vector<Gui_CComponent *> m_oEditables;
    SUpdate m_asUpdates[s_iMaxUpdates];
    i32x m_iNumUpdates;
    i32x m_iSaveTime;
};
