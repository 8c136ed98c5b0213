// The race commentary's event table (configuration file or database), its folders, and the
// sentences that name a rider or a sample.
#include "inraceclient/IRC2_SoundEvent.h"
#include "basic/Log.h"
#include "basic/RegSignal.h"
#include "data/DataDocument.h"
#include "data/FileSystem.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "platform/Plat_Random.h"
#include "sound/Sound_Multi_API.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

// The comma expression sets the prefix just before the line is logged, so the macro can be used as
// a single statement.
#define IRC2_SOUND_LOG(...) (Log::m_fn_poSetPrefix("Sound manager > "), LOG_LINE(__VA_ARGS__))

namespace
{
const char *const C_szCommentRoot = "./../Sound/Comment/";
const char *const C_szConfigFile = "SoundEvents.xml";

// The text of a child as a number; false when it is not one whole decimal integer in range.
bool fn_bReadInt(const CDataElement *_poRow, const char *_szChild, long long &_rllValue)
{
    const CDataElement *poChild = _poRow->GetChild(_szChild, 0);
    const std::string oText = poChild->IsNull() ? std::string() : poChild->GetValue();
    // A missing or empty child counts as 0 and succeeds. For an Id the caller then rejects it,
    // while for a time or a probability 0 is accepted.
    if (oText.empty())
    {
        _rllValue = 0;
        return true;
    }
    char *pEnd = nullptr;
    _rllValue = strtoll(oText.c_str(), &pEnd, 10);
    // Trailing white space is allowed: "12 " is read as 12, while "12a" and "12.5" fail.
    while (pEnd && (*pEnd == ' ' || *pEnd == '\t' || *pEnd == '\r' || *pEnd == '\n'))
        ++pEnd;
    return pEnd && *pEnd == 0 && _rllValue >= INT_MIN && _rllValue <= INT_MAX;
}
} // namespace

// ---------------------------------------------------------------- random generator

ui32x IRC2_CCrtRandom::m_fn_uiRand(ui32x _uiMax)
{
    // The maximum is included: 5 gives 0 to 5. For the largest unsigned value the + 1 would wrap
    // to 0 and the modulo would divide by zero, hence the separate case.
    return _uiMax == 0xFFFFFFFFu ? 0 : ui32x(Plat_fn_iRand()) % (_uiMax + 1);
}

ui32x IRC2_CCrtRandom::m_fn_uiRandRaw()
{
    return ui32x(Plat_fn_iRand());
}

f32x IRC2_CCrtRandom::m_fn_fRand01()
{
    return f32x(Plat_fn_iRand()) / 32767.0f;
}

i32x IRC2_CCrtRandom::m_fn_iRandRange(i32x _iMin, i32x _iMax)
{
    // Computed in 64 bits, because the span of two 32-bit limits may not fit in 32. Both ends are
    // included: for 1 to 3 the span is 3, and a draw of 7 gives 1 + 7 % 3 = 2. A reversed range
    // returns its minimum.
    const i64x llSpan = i64x(_iMax) - i64x(_iMin) + 1;
    return llSpan > 0 ? i32x(_iMin + i64x(Plat_fn_iRand()) % llSpan) : _iMin;
}

// ---------------------------------------------------------------- manager

IRC2_CSoundEventManager::IRC2_CSoundEventManager(Sound_CMultiAPI *_poOwner) : m_poOwner(_poOwner)
{
    m_bVariantNumbering = 0;
    // The configuration file wins; the database is read when the file is missing or has no usable
    // row.
    if (m_fn_iLoadFromConfigFile() == 0)
        m_fn_iLoadFromDatabase();
}

// Streams have to be stopped in this destructor, while the object can still reach the device. A
// non-empty sample name stands for an open stream.
IRC2_CSoundEventManager::~IRC2_CSoundEventManager()
{
    if (!m_oCyclistSample.empty())
        m_fn_bStopStream(m_oCyclistSample);
    m_oCyclistSample.clear();
    if (!m_oEventSample.empty())
        m_fn_bStopStream(m_oEventSample);
    m_oEventSample.clear();
    // The base can no longer reach the device once this part is gone.
    m_fn_vClearSounds();
    m_oRequests.clear();
}

const char *IRC2_CSoundEventManager::s_fn_szGetLanguage()
{
    // Any option value not listed falls back to English.
    switch (i32x(RegFire1(ReadOption, 27)))
    {
    case 2: return "fra";
    case 3: return "ger";
    case 6: return "esp";
    case 9: return "rus";
    default: return "eng";
    }
}

// Accepts a single path component: no separators, no colon, no control characters and no "..". An
// empty name is refused as well.
bool IRC2_CSoundEventManager::s_fn_bIsSafeName(const std::string &_roName)
{
    if (_roName.empty() || _roName.find("..") != std::string::npos)
        return false;
    // The cast matters where char is signed: accented letters would otherwise be negative, compare
    // below 0x20 and be refused.
    for (char c : _roName)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string IRC2_CSoundEventManager::m_fn_vGetFolder(const std::string &_roName)
{
    // Event names come from the host's database too: one that would climb out of the
    // commentary gets no folder (nothing is listed or opened).
    if (!_roName.empty() && !s_fn_bIsSafeName(_roName))
    {
        Log::m_fn_poPrint("[sound] commentary folder name refused: it is not a plain name\n");
        return std::string();
    }
    // An empty name is allowed and gives the language folder itself. For "NAMES" in English the
    // result is "Data/./../Sound/Comment/eng/NAMES".
    return std::string("Data/") + C_szCommentRoot + s_fn_szGetLanguage() + "/" + _roName;
}

i32x IRC2_CSoundEventManager::m_fn_iLoadRows(const CDataElement *_poEvents)
{
    // Rows are counted first because the count sets both the table size and the highest valid Id.
    i32x iCount = 0;
    while (!_poEvents->GetChild("row", iCount)->IsNull())
        ++iCount;
    m_fn_vClearSounds();
    m_oEvents.assign(size_t(iCount), SoundManagerEvent());
    i32x iBad = 0;
    for (i32x i = 0; i < iCount; ++i)
    {
        const CDataElement *poRow = _poEvents->GetChild("row", i);
        long long llId = 0, llInterval = 0, llWait = 0, llProba = 0;
        const bool bNumbers = fn_bReadInt(poRow, "Id", llId) && fn_bReadInt(poRow, "IntervalMin", llInterval) &&
                              fn_bReadInt(poRow, "WaitMax", llWait) && fn_bReadInt(poRow, "Proba", llProba);
        // Id n belongs in slot n - 1, so the range 1 to iCount keeps it inside the table. With 40
        // rows, Id 41 is skipped.
        if (!bNumbers || llId < 1 || llId > iCount || llInterval < 0 || llWait < 0 || llProba < 0)
        {
            ++iBad;
            continue;
        }
        m_fn_bLoadSoundRow(i32x(llId), poRow);
    }
    if (iBad > 0)
        IRC2_SOUND_LOG("%d rows of %s skipped: bad Id, time or probability", iBad, C_szConfigFile);
    i32x iLoaded = 0;
    // A slot counts as loaded when it points back to this manager; slots without a good row do
    // not.
    for (const SoundManagerEvent &roEvent : m_oEvents)
        iLoaded += roEvent.m_poManager == this ? 1 : 0;
    // Without one good row the table is left empty for the database to fill.
    if (iLoaded == 0)
        m_oEvents.clear();
    return iLoaded;
}

i32x IRC2_CSoundEventManager::m_fn_iLoadFromConfigFile()
{
    IRC2_SOUND_LOG("Load sounds from config file");
    const std::string oPath = std::string(C_szCommentRoot) + "/" + C_szConfigFile;
    IRC2_SOUND_LOG("Load config file %s", oPath.c_str());
    // Owns the document until the function returns, so the rows must be fully read before then.
    std::unique_ptr<CDataElement> poRoot(fn_poLoadDataDocument(oPath.c_str(), 0, 0));
    if (!poRoot)
    {
        IRC2_SOUND_LOG("Could not load config file");
        return 0;
    }
    const CDataElement *poEvents = poRoot->GetElement("Zelvane5/SoundEvents", 0);
    const i32x iLoaded = m_fn_iLoadRows(poEvents);
    if (iLoaded == 0)
        IRC2_SOUND_LOG("No sound event in config file");
    return iLoaded;
}

i32x IRC2_CSoundEventManager::m_fn_iLoadFromDatabase()
{
    IRC2_SOUND_LOG("Load sounds from database");
    DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
    // A missing database or table counts as zero rows and leaves an empty event table.
    const i32x iCount = poDatabase && poDatabase->GetTable(0xD1FF) ? DBS_CAccessor(poDatabase, 0xD100).GetNumRows() : 0;
    m_fn_vClearSounds();
    m_oEvents.assign(size_t(iCount > 0 ? iCount : 0), SoundManagerEvent());
    i32x iLoaded = 0;
    // Database rows start at 1. The table is sized for all of them beforehand, so a row that fails
    // to load does not shift the numbers of later events.
    for (i32x iRow = 1; iRow <= iCount; ++iRow)
        iLoaded += m_fn_bLoadEventFromDatabase(iRow) ? 1 : 0;
    return iLoaded;
}

bool IRC2_CSoundEventManager::m_fn_bLoadEventFromDatabase(i32x _iRow)
{
    DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
    DBS_CTable *poTable = poDatabase ? poDatabase->GetTable(0xD1FF) : nullptr;
    if (!poTable || !DBS_CAccessor(poDatabase, 0xD100).IsKey(_iRow))
        return false;
    // All fixed columns are checked before any is read, so a table with a different layout is
    // refused as a whole.
    for (i32x iId : {0x02, 0x03, 0x04, 0x05})
        if (!poTable->HasColumnId(iId))
            return false;
    const char *szName = DBS_CAccessor(poDatabase, 0xD102).szGet(EROW_Key, _iRow);
    // Times are stored in thousandths and the probability in percent: 1500 becomes 1.5 and 50
    // becomes 0.5.
    const f32x fInterval = DBS_CAccessor(poDatabase, 0xD103).iGet(EROW_Key, _iRow) * 0.001f;
    const f32x fWait = DBS_CAccessor(poDatabase, 0xD104).iGet(EROW_Key, _iRow) * 0.001f;
    const f32x fProbability = DBS_CAccessor(poDatabase, 0xD105).iGet(EROW_Key, _iRow) * 0.01f;
    std::vector<std::string> vecDescriptions;
    // Reads Desc1 to Desc20 and stops at the first missing column or empty text, so a description
    // after a gap is not used.
    for (i32x k = 1; k <= 20; ++k)
    {
        char szColumn[16];
        snprintf(szColumn, sizeof(szColumn), "Desc%d", k);
        if (poTable->GetColumnIndex(szColumn, true) < 0)
            break;
        char szDesc[40];
        snprintf(szDesc, sizeof(szDesc), "SoundEvents.%s", szColumn);
        const char *szText = DBS_CAccessor(poDatabase, szDesc).szGet(EROW_Key, _iRow);
        if (!szText || !szText[0])
            break;
        vecDescriptions.push_back(szText);
    }
    m_fn_bSetSound(_iRow, szName ? szName : "", fInterval, fWait, fProbability, vecDescriptions);
    return true;
}

void IRC2_CSoundEventManager::m_fn_vUpdate(f32x _fDt)
{
    // The clock advances by the steps passed in, so it stands still whenever the owner skips this
    // call.
    m_fClock += _fDt;
    m_fn_vUpdateEvents(m_fClock, _fDt);
}

// 0 stands for no parameter. To send a real 0, use m_fn_vSendEvent1.
void IRC2_CSoundEventManager::m_fn_vSendEvent(i32x _iEvent, i32x _iArgument)
{
    if (_iArgument != 0)
        m_fn_bPlaySound(_iEvent, {std::to_string(_iArgument)});
    else
        m_fn_bPlaySound(_iEvent, {});
}

void IRC2_CSoundEventManager::m_fn_vSendEvent0(i32x _iEvent)
{
    m_fn_bPlaySound(_iEvent, {});
}

void IRC2_CSoundEventManager::m_fn_vSendEvent1(i32x _iEvent, i32x _iValue)
{
    m_fn_bPlaySound(_iEvent, {std::to_string(_iValue)});
}

void IRC2_CSoundEventManager::m_fn_vSendEvent2(i32x _iEvent, i32x _iValueA, i32x _iValueB)
{
    m_fn_bPlaySound(_iEvent, {std::to_string(_iValueA), std::to_string(_iValueB)});
}

// For these events m_fn_bPlayCyclistEvent reads the first parameter as a rider's key.
bool IRC2_CSoundEventManager::s_fn_bIsCyclistEvent(i32x _iEvent)
{
    switch (_iEvent)
    {
    case 2: case 3: case 4: case 5: case 6: case 7: case 14: case 15: case 17: case 18:
    case 55: case 61: case 73: case 74: case 75: case 76: case 79:
        return true;
    default:
        return false;
    }
}

bool IRC2_CSoundEventManager::m_fn_bIsCyclistEvent(const SoundManagerRequest &_roRequest)
{
    return s_fn_bIsCyclistEvent(_roRequest.m_iEvent);
}

// Draws one of the numbered takes and plays it. Numbers run from 1 to _iCount, so callers make
// sure at least one file exists. Take 2 of prefix "A_B" is "A_B-02." plus the extension.
bool IRC2_CSoundEventManager::m_fn_bPlayDrawn(const std::string &_roFolder, const std::string &_roPrefix, i32x _iCount,
                                              f32x *_p_fDuration)
{
    const i32x k = m_oRandom.m_fn_iRandRange(1, _iCount);
    // One stream is shared by all sounds played here, so a new one cuts off the one before it.
    if (!m_oCyclistSample.empty())
        m_fn_bStopStream(m_oCyclistSample);
    m_oCyclistSample.clear();
    char szFile[64];
    snprintf(szFile, sizeof(szFile), "-%02d.%s", k, m_fn_szGetExtension().c_str());
    const std::string oFile = _roPrefix + szFile;
    if (m_fn_bOpenTalk(oFile, _roFolder))
    {
        if (m_fn_iPlayTalk(oFile) > 0)
        {
            // Remembered only after playback has started; if playing fails, the opened stream is
            // closed below and no name is kept.
            m_oCyclistSample = oFile;
            if (_p_fDuration)
                *_p_fDuration = m_fn_fGetTalkLength(oFile);
            return true;
        }
        m_fn_bStopStream(oFile);
    }
    return false;
}

// Tries a recording made for the rider's name first. If the key, the name or the files are
// missing, or playback fails, it falls through to the event's general sentences.
bool IRC2_CSoundEventManager::m_fn_bPlayCyclistEvent(const SoundManagerRequest &_roRequest, f32x *_p_fDuration)
{
    if (_p_fDuration)
        *_p_fDuration = 0.0f;
    // Text that is not a number gives 0, which skips the search by name.
    const i32x iKey = _roRequest.m_oParameters.empty() ? 0 : atoi(_roRequest.m_oParameters[0].c_str());
    if (iKey > 0)
    {
        // Related events share one set of name recordings: 5 uses those of 2, 17 those of 14 and
        // 76 those of 74. The general sentences below still use the event's own number.
        i32x iRow = _roRequest.m_iEvent;
        if (iRow >= 3 && iRow <= 7)
            iRow = 2;
        else if (iRow == 15 || iRow == 17 || iRow == 18)
            iRow = 14;
        else if (iRow == 73 || iRow == 76)
            iRow = 74;
        // Event n is stored at index n - 1. Outside the table the name is empty, which the name
        // check below refuses.
        const std::string oEventName = iRow >= 1 && size_t(iRow) <= m_oEvents.size() ? m_oEvents[size_t(iRow) - 1].m_oName : "";
        DBS_CDatabase *poDatabase = RegFire0(GetClientDB);
        const char *szLast = poDatabase && DBS_CAccessor(poDatabase, 0x1100).IsKey(iKey)
                                 ? DBS_CAccessor(poDatabase, "DYN_cyclist.gene_sz_lastname").szGet(EROW_Key, iKey)
                                 : nullptr;
        const std::string oLastName = szLast ? szLast : "";
        // The names come from the host's database: they never become a path unless plain.
        if (!s_fn_bIsSafeName(oLastName) || !s_fn_bIsSafeName(oEventName))
            Log::m_fn_poPrint("[sound] rider %d: name not usable in a file path, generic comment played\n", iKey);
        else
        {
            // With event name E and last name N, the files looked for are NAMES/N/E_N-01, E_N-02
            // and so on.
            const std::string oFolder = m_fn_vGetFolder("NAMES") + "/" + oLastName;
            const std::string oPrefix = oEventName + "_" + oLastName;
            i32x iCount = 0;
            // Takes must be numbered without gaps: with 01, 02 and 04 present, the count is 2. At
            // most 11 are considered.
            for (i32x n = 1; n <= 11; ++n)
            {
                char szNumber[32];
                snprintf(szNumber, sizeof(szNumber), "-%02d.%s", n, m_fn_szGetExtension().c_str());
                if (!FileExists((oFolder + "/" + oPrefix + szNumber).c_str()))
                    break;
                iCount = n;
            }
            if (iCount > 0 && m_fn_bPlayDrawn(oFolder, oPrefix, iCount, _p_fDuration))
                return true;
        }
    }
    // Event 55 borrows the general sentences of event 2, although its name recordings are looked
    // up under its own event name.
    const i32x iEvent = _roRequest.m_iEvent == 55 ? 2 : _roRequest.m_iEvent;
    if (iEvent < 1 || size_t(iEvent) > m_oEvents.size())
        return false;
    return m_oEvents[size_t(iEvent) - 1].m_fn_bChooseAndPlay(_roRequest.m_iSentence, _roRequest.m_iVariant, _p_fDuration,
                                                             _roRequest.m_oParameters);
}

// Expects a name without number or extension, since both are appended here. Playback goes through
// m_fn_bPlayDrawn, so it stops a rider comment still playing and can itself be cut off by the next
// one.
bool IRC2_CSoundEventManager::m_fn_bPlayNamedSound(const std::string &_roName)
{
    if (!s_fn_bIsSafeName(_roName))
        return false;
    const std::string oFolder = m_fn_vGetFolder("XMLSOUND");
    i32x iCount = 0;
    // Up to three takes, again counted until the first gap.
    for (i32x n = 1; n <= 3; ++n)
    {
        char szNumber[32];
        snprintf(szNumber, sizeof(szNumber), "-%02d.%s", n, m_fn_szGetExtension().c_str());
        if (!FileExists((oFolder + "/" + _roName + szNumber).c_str()))
            break;
        iCount = n;
    }
    return iCount > 0 && m_fn_bPlayDrawn(oFolder, _roName, iCount, nullptr);
}
