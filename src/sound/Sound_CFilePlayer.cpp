// The abstract music folder player: loading a folder into a shuffled file table, the track
// order and the names of the tracks.
#include "sound/Sound_CFilePlayer.h"
#include "sound/Sound_Multi_API.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "data/FileIterator.h"
#include "platform/Plat_Random.h"
#include <cstring>
#include <ctime>
#include <string>

// Keeps one folder's music files in a table filled in random order, and steps through it. A load
// empties the old table, counts the files, allocates that many slots and puts each path at a free
// one; stepping and naming then use the loaded entries. Table, path copies and name buffer come
// from the owner's memory block, so the owner has to outlive the player. Starting and stopping
// playback is left to the derived class.
Sound_CFilePlayer::Sound_CFilePlayer(Sound_CMultiAPI *_poOwner)
    : m_iNumMp3(0), m_iNumMp3Loaded(0), m_iCurrentMp3(0), m_p_szFiles(nullptr), m_szName(nullptr), m_poOwner(_poOwner)
{
    m_szName = (char *)fn_p_vMemAlloc(C_iNameSize, m_poOwner->m_fn_poGetMemoryBlock());
    if (m_szName)
        m_szName[0] = 0;
}

Sound_CFilePlayer::~Sound_CFilePlayer()
{
    m_fn_vFreeTable();
    if (m_szName)
        fn_vMemFree(m_szName, m_poOwner->m_fn_poGetMemoryBlock());
    m_szName = nullptr;
}

void Sound_CFilePlayer::m_fn_vFreeTable()
{
    Mem_CBlock *poBlock = m_poOwner->m_fn_poGetMemoryBlock();
    if (m_p_szFiles)
    {
        // Goes over all m_iNumMp3 slots and not just the loaded count: paths sit at random slots,
        // so null gaps can lie between them.
        for (i32x i = 0; i < m_iNumMp3; ++i)
            if (m_p_szFiles[i])
                fn_vMemFree(m_p_szFiles[i], poBlock);
        fn_vMemFree(m_p_szFiles, poBlock);
    }
    m_p_szFiles = nullptr;
    m_iNumMp3 = 0;
    m_iNumMp3Loaded = 0;
}

i32x Sound_CFilePlayer::m_fn_iLoad(const char *_szFolder)
{
    // A second load replaces the first table instead of losing it.
    m_fn_vFreeTable();
    std::string oFolder = _szFolder ? _szFolder : "";
    FileIterator oMp3((oFolder + "/*.mp3").c_str(), FileIterator_eKind_Files);
    FileIterator oOgg((oFolder + "/*.ogg").c_str(), FileIterator_eKind_Files);
    // The table has a fixed size, so both lists are counted before the first file is added.
    m_iNumMp3 = oMp3.iGetNumFile() + oOgg.iGetNumFile();
    if (m_iNumMp3 >= 1)
    {
        m_p_szFiles = (char **)fn_p_vMemAlloc(m_iNumMp3 * (i32x)sizeof(char *), m_poOwner->m_fn_poGetMemoryBlock());
        if (m_p_szFiles)
            memset(m_p_szFiles, 0, (size_t)m_iNumMp3 * sizeof(char *));
        else
            m_iNumMp3 = 0;
    }
    m_iCurrentMp3 = 0;
    fn_vRandSeed((ui32x)time(nullptr));
    for (const FileIterator *poList : {&oMp3, &oOgg})
        for (i32x i = 0; i < poList->iGetNumFile(); ++i)
            m_fn_vAdd((oFolder + "/" + poList->szGetFilename(i)).c_str());
    return 1;
}

void Sound_CFilePlayer::m_fn_vAdd(const char *_szPath)
{
    if (m_iNumMp3Loaded >= m_iNumMp3 || !m_p_szFiles)
    {
        ZV_ASSERT(m_iNumMp3Loaded < m_iNumMp3, "Can't add mp3 ! Buffer full !");
        return;
    }
    if (!_szPath)
    {
        ZV_ASSERT(_szPath, "Bad file name !");
        return;
    }
    i32x iLength = (i32x)strlen(_szPath);
    if (iLength <= 0)
    {
        ZV_ASSERT(iLength > 0, "Bad file name !");
        return;
    }
    i32x iFirst = Plat_fn_iRand() % m_iNumMp3;
    i32x iSlot = iFirst;
    // Probes upwards with wraparound: in a table of 4 with slot 3 taken, a start at 3 moves on to
    // 0. Back at the first slot, no free one is left.
    while (m_p_szFiles[iSlot])
    {
        iSlot = (iSlot + 1) % m_iNumMp3;
        if (iSlot == iFirst)
            return;
    }
    char *szCopy = (char *)fn_p_vMemAlloc(iLength + 8, m_poOwner->m_fn_poGetMemoryBlock());
    if (!szCopy)
        return;
    memcpy(szCopy, _szPath, (size_t)iLength + 1);
    m_p_szFiles[iSlot] = szCopy;
    ++m_iNumMp3Loaded;
    Log::m_fn_poPrint("<SoundAPI>\tMp3 [%i] added ( %s ).\n", iSlot, _szPath);
}

i32x Sound_CFilePlayer::m_fn_iNext()
{
    if (m_iNumMp3Loaded < 1)
        return 0;
    // Wraps at the loaded count: with 3 files, 2 is followed by 0, and a single file starts over.
    // The answer is 1 whatever m_fn_bPlay reports.
    m_iCurrentMp3 = (m_iCurrentMp3 + 1) % m_iNumMp3Loaded;
    m_fn_vStop();
    m_fn_bPlay();
    return 1;
}

const char *Sound_CFilePlayer::m_fn_szGetPath(i32x _iIndex) const
{
    return m_p_szFiles && _iIndex >= 0 && _iIndex < m_iNumMp3 ? m_p_szFiles[_iIndex] : nullptr;
}

// The answer points into the one buffer m_szName, which the next call overwrites; a caller who
// keeps a name must copy it.
const char *Sound_CFilePlayer::m_fn_szGetName(i32x _iIndex)
{
    if (!m_szName)
        return "";
    m_szName[0] = 0;
    if (_iIndex < 0 || _iIndex >= m_iNumMp3Loaded)
    {
        ZV_WARNING(_iIndex >= 0, "error : bad Mp3 index");
        ZV_WARNING(_iIndex < m_iNumMp3Loaded, "error : bad Mp3 index");
        return m_szName;
    }
    const char *szPath = m_fn_szGetPath(_iIndex);
    if (!szPath)
        return m_szName;
    const char *szStart = szPath;
    for (const char *p = szPath; *p; ++p)
        if (*p == '/' || *p == '\\')
            szStart = p + 1;
    // Searched only after the last separator, so a dot in a folder name does not count;
    // "a/b.c.ogg" gives "b.c".
    const char *szDot = strrchr(szStart, '.');
    size_t uiLength = szDot ? (size_t)(szDot - szStart) : strlen(szStart);
    // The buffer holds 1023 characters; a longer name is cut there.
    if (uiLength > C_iNameSize - 1)
        uiLength = C_iNameSize - 1;
    memcpy(m_szName, szStart, uiLength);
    m_szName[uiLength] = 0;
    return m_szName;
}
