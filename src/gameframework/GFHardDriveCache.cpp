// The hard-drive cache: index and configuration in XML (tinyxml2), entry files through the platform
// file door, scenes through the engine's stream and textures through D3DX's DDS file doors.
#include "gameframework/GFHardDriveCache.h"
#include "basic/Assert.h"
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiStream.h"
#include "engine/system/NiFilename.h"
#include "platform/Plat_Path.h"
#include "platform/d3d9/D3DX9.h"
#include <tinyxml2.h>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{

const char *const s_szUninitialized =
    "Attempt to use an uninitialized GFHardDriveCache object.\nCall the GFHardDriveCache::Initialize() function "
    "before any other.";

// Index and configuration are small: anything larger is not ours and is treated as damaged.
constexpr i64x s_llMaxXmlBytes = 16ll << 20;

// Reads the file whole and parses it from memory. The document is cleared first, so a missing or
// oversized file leaves it empty and not with its former content. An empty file also fails, since
// the parser rejects empty input.
bool s_fn_bParseFile(tinyxml2::XMLDocument &_roDocument, const std::string &_roPath)
{
    _roDocument.Clear();
    i64x llSize = Plat_fn_llGetFileSize(_roPath.c_str());
    if (llSize < 0 || llSize > s_llMaxXmlBytes)
        return false;
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "rb");
    if (!pFile)
        return false;
    std::string oText((size_t)llSize, '\0');
    bool bRead = fread(oText.data(), 1, oText.size(), pFile) == oText.size();
    fclose(pFile);
    return bRead && _roDocument.Parse(oText.data(), oText.size()) == tinyxml2::XML_SUCCESS;
}

bool s_fn_bSaveFile(const tinyxml2::XMLDocument &_roDocument, const std::string &_roPath)
{
    tinyxml2::XMLPrinter oPrinter;
    _roDocument.Print(&oPrinter);
    // CStrSize counts the terminating zero, which does not belong in the file.
    size_t uiBytes = (size_t)oPrinter.CStrSize() - 1;
    FILE *pFile = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    if (!pFile)
        return false;
    bool bWritten = Plat_fn_uiWriteFile(pFile, oPrinter.CStr(), uiBytes) == uiBytes;
    // The close is part of the result: buffered bytes may reach the disk only then, and a full
    // disk can show up as late as this.
    return fclose(pFile) == 0 && bWritten;
}

// Gives null when the element is missing, is empty or does not begin with text. The returned text
// belongs to the document and ends with it, so callers must copy what they keep.
const char *s_fn_szChildText(const tinyxml2::XMLElement *_poParent, const char *_szName)
{
    const tinyxml2::XMLElement *poChild = _poParent->FirstChildElement(_szName);
    if (!poChild || !poChild->FirstChild() || !poChild->FirstChild()->ToText())
        return nullptr;
    return poChild->FirstChild()->Value();
}

void s_fn_vAddText(tinyxml2::XMLDocument &_roDocument, tinyxml2::XMLElement *_poParent, const char *_szName,
                   const char *_szText)
{
    tinyxml2::XMLElement *poChild = _roDocument.NewElement(_szName);
    poChild->SetText(_szText);
    _poParent->InsertEndChild(poChild);
}

} // namespace

// Only works out the paths; Initialize must run before the cache can be used. A folder whose full
// path cannot be found is taken as given. The size and both access flags are defaults, which an
// existing configuration file replaces.
GFHardDriveCache::GFHardDriveCache(const char *_szCacheFolder, const char *_szConfigFolder, ui32x _uiCacheSize)
    : m_uiCacheSize(_uiCacheSize), m_bWriteAccess(true), m_bReadAccess(true), m_bInitialized(false)
{
    std::string oCache = Plat_fn_oGetFullPath(_szCacheFolder);
    std::string oConfig = Plat_fn_oGetFullPath(_szConfigFolder);
    m_sCacheFolder = oCache.empty() && _szCacheFolder ? std::string(_szCacheFolder) : oCache;
    std::string oConfigFolder = oConfig.empty() && _szConfigFolder ? std::string(_szConfigFolder) : oConfig;
    m_sConfigFile = oConfigFolder + "\\" + "HDCacheConf.xml";
    m_sGarbageFile = m_sCacheFolder + "\\" + "Garbage.hdg";
    m_sIndexFile = m_sCacheFolder + "\\" + "HDCache.xml";
}

// Nothing is saved here. Access times changed by reads go into the index file the next time a
// store runs EnforceSizeLimit.
GFHardDriveCache::~GFHardDriveCache() = default;

// The flag is returned as well as asserted, so that callers still back out when the assertion does
// not stop the program.
bool GFHardDriveCache::CheckInitialized() const
{
    ZV_ASSERT(m_bInitialized, s_szUninitialized);
    return m_bInitialized;
}

// The order matters. The configuration supplies the budget, the folder must exist before files are
// written to it, and the index must be loaded before SynchronizeWithDisk, which deletes entry
// files the index does not know. The size limit comes last because it needs the measured sizes. A
// failing step leaves the cache uninitialized.
bool GFHardDriveCache::Initialize()
{
    if (!LoadConfiguration())
        return false;
    if (!Plat_fn_bMakeDirectory(m_sCacheFolder.c_str()))
        return false;
    if (!LoadIndex())
        return false;
    if (!SynchronizeWithDisk())
        return false;
    if (!EnforceSizeLimit())
        return false;
    m_bInitialized = true;
    return true;
}

// Turns an identifier into a file name by replacing each listed character with "$" and a letter:
// "tex/a:b" becomes "tex$Sa$Db". A null identifier gives an empty string.
std::string GFHardDriveCache::EscapeIdentifier(const char *_szIdentifier)
{
    static const char s_a2_cPairs[][2] = {{'<', 'L'}, {'>', 'R'}, {':', 'D'}, {'"', 'Q'},
                                          {'/', 'S'}, {'\\', 'B'}, {'|', 'P'}};
    std::string oOut;
    for (const char *p = _szIdentifier ? _szIdentifier : ""; *p; ++p)
    {
        // "$" is doubled so that "a:b" (a$Db) and "a$Db" (a$$Db) never share a file.
        if (*p == '$')
        {
            oOut += "$$";
            continue;
        }
        char cLetter = 0;
        for (const auto &roPair : s_a2_cPairs)
            if (*p == roPair[0])
                cLetter = roPair[1];
        if (cLetter)
        {
            oOut += '$';
            oOut += cLetter;
        }
        else
            oOut += *p;
    }
    return oOut;
}

// Accepts only names that end in a lower-case ".hdc" with something before it, and that hold no
// separator. "a.hdc" passes; ".hdc" and "..\a.hdc" do not.
bool GFHardDriveCache::IsPlainEntryName(const std::string &_roName)
{
    return _roName.size() > 4 && _roName.compare(_roName.size() - 4, 4, ".hdc") == 0 &&
           _roName.find_first_of("/\\") == std::string::npos && _roName != ".." && _roName != "." &&
           _roName.find('\0') == std::string::npos;
}

// Scans all entries because the comparison ignores case: an entry stored as "Hero" is found as
// "HERO". The pointer leads into the map and must not be used once that entry has been erased.
GFHardDriveCacheEntry *GFHardDriveCache::Find(const char *_szIdentifier)
{
    if (!_szIdentifier)
        return nullptr;
    for (auto &roPair : m_oEntries)
        if (strcasecmp(roPair.first.c_str(), _szIdentifier) == 0)
            return &roPair.second;
    return nullptr;
}

ui64x GFHardDriveCache::GetTotalSize() const
{
    // Summed in 64 bits, since several 32-bit sizes can add up to more than 32 bits hold.
    ui64x ullTotal = 0;
    for (const auto &roPair : m_oEntries)
        ullTotal += roPair.second.m_uiSize;
    return ullTotal;
}

// Gives 0 for a file that is missing, empty or cannot be opened; SynchronizeWithDisk drops such
// entries.
ui32x GFHardDriveCache::MeasureFile(const char *_szPath)
{
    FILE *pFile = Plat_fn_pfOpen(_szPath, "rb");
    if (!pFile)
        return 0;
    fclose(pFile);
    i64x llSize = Plat_fn_llGetFileSize(_szPath);
    if (llSize <= 0)
        return 0;
    // Clamped because a plain cast would wrap: a file of 5 GB would count as 1 GB and slip under
    // the budget.
    return llSize > (i64x)0xFFFFFFFFu ? 0xFFFFFFFFu : (ui32x)llSize;
}

// False when either time cannot be read, so a cached entry stays usable when its source file is
// absent. Equal times do not count as older.
bool GFHardDriveCache::IsOlderThan(const char *_szPath, const char *_szOther)
{
    i64x llFirst = 0, llSecond = 0;
    return Plat_fn_bGetModifyTime(_szPath, llFirst) && Plat_fn_bGetModifyTime(_szOther, llSecond) &&
           llFirst < llSecond;
}

// ---- Configuration and index ----

bool GFHardDriveCache::LoadConfiguration()
{
    tinyxml2::XMLDocument oDocument;
    const tinyxml2::XMLElement *poRoot = nullptr;
    if (s_fn_bParseFile(oDocument, m_sConfigFile))
        poRoot = oDocument.FirstChildElement("hdcache_params");
    // A missing, damaged or foreign file is replaced by one with the current values. If that
    // cannot be written, Initialize fails.
    if (!poRoot)
        return WriteDefaultConfiguration();
    // A missing size keeps the constructor's value, whereas a missing access element switches that
    // access off: only the exact text "1" grants it.
    if (const char *szSize = s_fn_szChildText(poRoot, "cache_size"))
    {
        unsigned long long ullSize = std::strtoull(szSize, nullptr, 10);
        m_uiCacheSize = ullSize > 0xFFFFFFFFull ? 0xFFFFFFFFu : (ui32x)ullSize;
    }
    const char *szWrite = s_fn_szChildText(poRoot, "write_access");
    const char *szRead = s_fn_szChildText(poRoot, "read_access");
    m_bWriteAccess = szWrite && std::strcmp(szWrite, "1") == 0;
    m_bReadAccess = szRead && std::strcmp(szRead, "1") == 0;
    return true;
}

bool GFHardDriveCache::WriteDefaultConfiguration()
{
    tinyxml2::XMLDocument oDocument;
    oDocument.InsertEndChild(oDocument.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement *poRoot = oDocument.NewElement("hdcache_params");
    oDocument.InsertEndChild(poRoot);
    s_fn_vAddText(oDocument, poRoot, "cache_size", std::to_string(m_uiCacheSize).c_str());
    s_fn_vAddText(oDocument, poRoot, "write_access", m_bWriteAccess ? "1" : "0");
    s_fn_vAddText(oDocument, poRoot, "read_access", m_bReadAccess ? "1" : "0");
    return s_fn_bSaveFile(oDocument, m_sConfigFile);
}

bool GFHardDriveCache::LoadIndex()
{
    if (!m_poIndexDocument)
        m_poIndexDocument = std::make_unique<tinyxml2::XMLDocument>();
    const tinyxml2::XMLElement *poRoot = nullptr;
    if (s_fn_bParseFile(*m_poIndexDocument, m_sIndexFile))
        poRoot = m_poIndexDocument->FirstChildElement("hdcache_conf");
    // With an empty index no entry is known, so SynchronizeWithDisk then deletes the cached files
    // and the cache starts afresh.
    if (!poRoot)
        return CreateEmptyIndex();
    for (const tinyxml2::XMLElement *poFile = poRoot->FirstChildElement("file"); poFile;
         poFile = poFile->NextSiblingElement("file"))
    {
        const char *szIdentifier = s_fn_szChildText(poFile, "identifier");
        const char *szFileName = s_fn_szChildText(poFile, "file_name");
        const char *szTime = s_fn_szChildText(poFile, "last_access_time");
        // An incomplete element is skipped and loading goes on. Its file is then unknown, so
        // SynchronizeWithDisk removes it.
        if (!szIdentifier || !szFileName || !szTime)
            continue;
        // Only plain names inside the cache folder: an index must never lead outside it.
        if (!IsPlainEntryName(szFileName))
            continue;
        GFHardDriveCacheEntry oEntry;
        oEntry.m_sIdentifier = szIdentifier;
        oEntry.m_sFileName = szFileName;
        oEntry.m_sPath = m_sCacheFolder + "\\" + szFileName;
        oEntry.m_i64LastAccessTime = (i64x)std::strtoll(szTime, nullptr, 10);
        // The size is not stored in the index; SynchronizeWithDisk measures it afterwards. When
        // two elements have the same identifier, the first one stays.
        m_oEntries.emplace(oEntry.m_sIdentifier, oEntry);
    }
    return true;
}

// Builds the empty index in memory only; SaveIndex later writes it and needs the root element made
// here.
bool GFHardDriveCache::CreateEmptyIndex()
{
    m_poIndexDocument->Clear();
    tinyxml2::XMLDeclaration *poDeclaration = m_poIndexDocument->NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    tinyxml2::XMLElement *poRoot = m_poIndexDocument->NewElement("hdcache_conf");
    return m_poIndexDocument->InsertEndChild(poDeclaration) && m_poIndexDocument->InsertEndChild(poRoot);
}

// Brings index and folder into line in both directions: entries without a usable file are dropped,
// then entry files that no entry names are deleted.
bool GFHardDriveCache::SynchronizeWithDisk()
{
    for (auto it = m_oEntries.begin(); it != m_oEntries.end();)
    {
        it->second.m_uiSize = MeasureFile(it->second.m_sPath.c_str());
        // Erasing returns the next iterator, so the loop must not advance it a second time.
        if (it->second.m_uiSize == 0)
            it = m_oEntries.erase(it);
        else
            ++it;
    }
    std::vector<std::string> oNames;
    Plat_fn_bFindFiles((m_sCacheFolder + "\\*.hdc").c_str(), oNames);
    for (const std::string &roName : oNames)
    {
        bool bKnown = false;
        for (const auto &roPair : m_oEntries)
            bKnown = bKnown || roPair.second.m_sFileName == roName;
        if (!bKnown && IsPlainEntryName(roName))
            Plat_fn_bRemoveFile((m_sCacheFolder + "\\" + roName).c_str());
    }
    return true;
}

// Evicts until the entries fit, then updates the garbage file and the index. With a budget of 100
// and sizes 60, 30 and 40, of which 60 is the oldest, one eviction brings 130 down to 70. The
// result tells whether both files could be written, not whether the budget was met.
bool GFHardDriveCache::EnforceSizeLimit()
{
    // An eviction that removes nothing (a file that cannot be deleted) ends the loop.
    while (GetTotalSize() > m_uiCacheSize)
    {
        size_t uiCount = m_oEntries.size();
        EvictOldest();
        if (m_oEntries.size() == uiCount)
            break;
    }
    if (!UpdateGarbageFile())
        return false;
    return SaveIndex();
}

// Removes the entry with the lowest access time and returns its size, or 0 when nothing was
// removed. Of the times 50, 0 and 20, the entry with 0 goes first. On equal times the earlier one
// in the map goes.
ui32x GFHardDriveCache::EvictOldest()
{
    // An unreadable time (0) is the oldest of all, so that it never blocks the eviction of the others.
    EntryMap::iterator itCandidate = m_oEntries.end();
    for (auto it = m_oEntries.begin(); it != m_oEntries.end(); ++it)
    {
        if (itCandidate == m_oEntries.end())
            itCandidate = it;
        else if (itCandidate->second.m_i64LastAccessTime != 0 &&
                 (it->second.m_i64LastAccessTime == 0 ||
                  it->second.m_i64LastAccessTime < itCandidate->second.m_i64LastAccessTime))
            itCandidate = it;
    }
    if (itCandidate == m_oEntries.end())
        return 0;
    ui32x uiSize = MeasureFile(itCandidate->second.m_sPath.c_str());
    // A file that is already gone counts as removed. Only one that still exists after the attempt
    // keeps its entry, which is how the caller notices that no progress was made.
    if (!Plat_fn_bRemoveFile(itCandidate->second.m_sPath.c_str()) &&
        Plat_fn_bFileExists(itCandidate->second.m_sPath.c_str()))
        return 0;
    m_oEntries.erase(itCandidate);
    return uiSize;
}

// Keeps a filler file as large as the unused budget, so that entries and filler together take up
// the whole cache size. With a budget of 100 and entries of 70 it is 30 long.
bool GFHardDriveCache::UpdateGarbageFile()
{
    // "r+b" opens an existing file without emptying it, but fails when there is none; "w+b" then
    // creates it.
    FILE *pFile = Plat_fn_pfOpen(m_sGarbageFile.c_str(), "r+b");
    if (!pFile)
        pFile = Plat_fn_pfOpen(m_sGarbageFile.c_str(), "w+b");
    if (!pFile)
        return false;
    ui64x ullTotal = GetTotalSize();
    // A full cache needs no filler. Leaving here also keeps the subtraction below from wrapping
    // around.
    if (ullTotal >= m_uiCacheSize)
    {
        fclose(pFile);
        Plat_fn_bRemoveFile(m_sGarbageFile.c_str());
        return true;
    }
    bool bSet = Plat_fn_bSetFileEnd(pFile, (i64x)(m_uiCacheSize - ullTotal));
    // The close comes first in the condition so that it happens even when setting the length
    // failed.
    return fclose(pFile) == 0 && bSet;
}

// Rewrites the index from the entries in memory. The document is reused: the declaration before
// the root stays, and only the root's children are replaced.
bool GFHardDriveCache::SaveIndex()
{
    tinyxml2::XMLElement *poRoot = m_poIndexDocument ? m_poIndexDocument->FirstChildElement() : nullptr;
    if (!poRoot)
    {
        ZV_ASSERT(poRoot, "The TinyXml document is corrupted");
        return false;
    }
    poRoot->DeleteChildren();
    for (const auto &roPair : m_oEntries)
    {
        tinyxml2::XMLElement *poFile = m_poIndexDocument->NewElement("file");
        poRoot->InsertEndChild(poFile);
        s_fn_vAddText(*m_poIndexDocument, poFile, "identifier", roPair.second.m_sIdentifier.c_str());
        s_fn_vAddText(*m_poIndexDocument, poFile, "file_name", roPair.second.m_sFileName.c_str());
        s_fn_vAddText(*m_poIndexDocument, poFile, "last_access_time",
                      std::to_string(roPair.second.m_i64LastAccessTime).c_str());
    }
    return s_fn_bSaveFile(*m_poIndexDocument, m_sIndexFile);
}

// ---- Read side ----

bool GFHardDriveCache::IsCached(const char *_szIdentifier)
{
    // Without read access every identifier counts as not cached, so callers take their normal
    // loading path.
    if (!CheckInitialized() || !m_bReadAccess)
        return false;
    return Find(_szIdentifier) != nullptr;
}

// Returns the whole entry in a buffer that the caller must free with delete[]. On failure it
// returns null and the size stays 0.
ui8x *GFHardDriveCache::Read(const char *_szIdentifier, ui32x &_ruiSize)
{
    _ruiSize = 0;
    if (!CheckInitialized() || !m_bReadAccess)
        return nullptr;
    GFHardDriveCacheEntry *poEntry = Find(_szIdentifier);
    if (!poEntry)
        return nullptr;
    FILE *pFile = Plat_fn_pfOpen(poEntry->m_sPath.c_str(), "rb");
    if (!pFile)
        return nullptr;
    // At least one byte is allocated, so an entry of size 0 still gives a valid buffer and is not
    // mistaken for a failure.
    ui8x *pBuffer = new ui8x[poEntry->m_uiSize ? poEntry->m_uiSize : 1];
    size_t uiRead = fread(pBuffer, 1, poEntry->m_uiSize, pFile);
    fclose(pFile);
    // The size is the one measured at the store or at start-up. A file that has become shorter
    // since then is refused instead of being returned half filled.
    if (uiRead != poEntry->m_uiSize)
    {
        delete[] pBuffer;
        return nullptr;
    }
    poEntry->m_i64LastAccessTime = Plat_fn_llTime64();
    _ruiSize = poEntry->m_uiSize;
    return pBuffer;
}

// Loads the first root object of a cached scene. It fails when the entry is older than the given
// source file, so the caller can rebuild it; a null source skips that test. The caller's pointer
// is assigned only on success.
bool GFHardDriveCache::LoadScene(const char *_szIdentifier, NiPointer<NiObject> &_rspObject,
                                 const char *_szTextureFolder, NiDefaultTexturePalette *_pkPalette,
                                 const char *_szSourceFile)
{
    if (!CheckInitialized() || !m_bReadAccess)
        return false;
    GFHardDriveCacheEntry *poEntry = Find(_szIdentifier);
    if (!poEntry)
        return false;
    if (_szSourceFile && IsOlderThan(poEntry->m_sPath.c_str(), _szSourceFile))
        return false;
    NiStream kStream;
    // The palette and the texture folder must be set before Load, which is when the scene's
    // textures are resolved.
    if (_pkPalette)
        kStream.SetTextureTable(_pkPalette);
    if (_szTextureFolder)
    {
        char acFolder[260];
        std::snprintf(acFolder, sizeof(acFolder), "%s", _szTextureFolder);
        FileSearchPath::SetDefaultFolder(acFolder);
    }
    if (!kStream.Load(poEntry->m_sPath.c_str()) || kStream.GetRootObjectCount() == 0)
        return false;
    // The caller's smart pointer takes its reference while the stream still exists, so the object
    // outlives the stream.
    _rspObject = kStream.GetRootObjectAt(0);
    poEntry->m_i64LastAccessTime = Plat_fn_llTime64();
    return true;
}

bool GFHardDriveCache::LoadTexture(const char *_szIdentifier, IDirect3DTexture9 *&_rpoTexture,
                                   IDirect3DDevice9 *_poDevice, const char *_szSourceFile)
{
    if (!CheckInitialized() || !m_bReadAccess)
        return false;
    GFHardDriveCacheEntry *poEntry = Find(_szIdentifier);
    if (!poEntry)
        return false;
    if (_szSourceFile && IsOlderThan(poEntry->m_sPath.c_str(), _szSourceFile))
        return false;
    // Loading goes into a local pointer, so the caller's pointer is unchanged on failure. On
    // success the caller owns the new texture and must release it; a texture held there before is
    // not released here.
    IDirect3DTexture9 *poTexture = nullptr;
    if (FAILED(D3DXCreateTextureFromFile(_poDevice, poEntry->m_sPath.c_str(), &poTexture)))
        return false;
    _rpoTexture = poTexture;
    poEntry->m_i64LastAccessTime = Plat_fn_llTime64();
    return true;
}

// False also when there is no such entry or no source file is given, so this answer does not prove
// that the entry is cached. It does not depend on read access.
bool GFHardDriveCache::IsEntryOlderThan(const char *_szIdentifier, const char *_szSourceFile)
{
    if (!CheckInitialized() || !_szSourceFile)
        return false;
    GFHardDriveCacheEntry *poEntry = Find(_szIdentifier);
    return poEntry && IsOlderThan(poEntry->m_sPath.c_str(), _szSourceFile);
}

// ---- Write side ----

GFHardDriveCacheEntry &GFHardDriveCache::PrepareStore(const char *_szIdentifier)
{
    // An existing entry is reused with its own file name and the spelling it was first stored
    // under. "HERO" written after "Hero" thus replaces the same file.
    if (GFHardDriveCacheEntry *poEntry = Find(_szIdentifier))
    {
        poEntry->m_i64LastAccessTime = Plat_fn_llTime64();
        return *poEntry;
    }
    GFHardDriveCacheEntry oEntry;
    oEntry.m_sIdentifier = _szIdentifier;
    oEntry.m_sFileName = EscapeIdentifier(_szIdentifier) + ".hdc";
    oEntry.m_sPath = m_sCacheFolder + "\\" + oEntry.m_sFileName;
    oEntry.m_i64LastAccessTime = Plat_fn_llTime64();
    // The entry is in the map before its file is written and has not been measured yet. Each
    // caller must therefore end with FinishStore, which measures the entry or takes it out again.
    return m_oEntries.emplace(oEntry.m_sIdentifier, oEntry).first->second;
}

// Ends a store that PrepareStore began. With a budget of 100, a file of 120 is deleted and its
// entry dropped while the others stay; a file of 90 is kept and older entries make room for it.
// True only when the data was stored and fits.
bool GFHardDriveCache::FinishStore(const std::string &_roKey, bool _bStored, bool _bDeleteFile)
{
    auto it = m_oEntries.find(_roKey);
    if (it == m_oEntries.end())
        return false;
    if (_bStored)
    {
        it->second.m_uiSize = MeasureFile(it->second.m_sPath.c_str());
        // An entry that alone exceeds the budget would empty the whole cache and still not fit.
        if (it->second.m_uiSize <= m_uiCacheSize)
        {
            // The result is ignored on purpose of the return value: the data is stored even if the
            // index or the garbage file could not be written.
            EnforceSizeLimit();
            return true;
        }
        _bDeleteFile = true;
    }
    if (_bDeleteFile)
        Plat_fn_bRemoveFile(it->second.m_sPath.c_str());
    m_oEntries.erase(it);
    return false;
}

bool GFHardDriveCache::Write(const char *_szIdentifier, const void *_pData, ui32x _uiSize)
{
    // A null data pointer is accepted only together with size 0.
    if (!CheckInitialized() || !m_bWriteAccess || !_szIdentifier || (!_pData && _uiSize))
        return false;
    GFHardDriveCacheEntry &roEntry = PrepareStore(_szIdentifier);
    // The key is copied because FinishStore may erase the entry, and roEntry with it.
    std::string oKey = roEntry.m_sIdentifier;
    FILE *pFile = Plat_fn_pfOpen(roEntry.m_sPath.c_str(), "wb");
    // Nothing was written, so the entry is dropped without deleting a file. Should one remain, the
    // next Initialize removes it as unknown.
    if (!pFile)
        return FinishStore(oKey, false, false);
    // A short write (full disk) fails the store: a truncated entry would be read back as valid.
    bool bWritten = Plat_fn_uiWriteFile(pFile, _pData, _uiSize) == _uiSize;
    // The close stands before the && so that the file is closed even after a short write.
    bWritten = fclose(pFile) == 0 && bWritten;
    return FinishStore(oKey, bWritten, true);
}

bool GFHardDriveCache::SaveScene(const char *_szIdentifier, NiObject *_pkObject)
{
    if (!CheckInitialized() || !m_bWriteAccess || !_szIdentifier)
        return false;
    GFHardDriveCacheEntry &roEntry = PrepareStore(_szIdentifier);
    std::string oKey = roEntry.m_sIdentifier;
    NiStream kStream;
    if (_pkObject)
        kStream.InsertObject(_pkObject);
    // A null object counts as a failed save. FinishStore then removes the entry and its file,
    // including a scene stored earlier under this identifier.
    bool bSaved = _pkObject && kStream.Save(roEntry.m_sPath.c_str());
    return FinishStore(oKey, bSaved, true);
}

bool GFHardDriveCache::SaveTexture(const char *_szIdentifier, IDirect3DTexture9 *_poTexture)
{
    if (!CheckInitialized() || !m_bWriteAccess || !_szIdentifier)
        return false;
    GFHardDriveCacheEntry &roEntry = PrepareStore(_szIdentifier);
    std::string oKey = roEntry.m_sIdentifier;
    // The texture is written as DDS although the file ends in ".hdc"; D3DX recognises the format
    // by content when LoadTexture reads it.
    bool bSaved = SUCCEEDED(D3DXSaveTextureToFile(roEntry.m_sPath.c_str(), D3DXIFF_DDS, _poTexture, nullptr));
    return FinishStore(oKey, bSaved, true);
}

// The entry is dropped only after its file has been removed, so a file that cannot be deleted
// stays known and counted. The index file follows at the next store; until then an entry without a
// file is sorted out by SynchronizeWithDisk at start-up.
bool GFHardDriveCache::Delete(const char *_szIdentifier)
{
    if (!CheckInitialized() || !m_bWriteAccess)
        return false;
    GFHardDriveCacheEntry *poEntry = Find(_szIdentifier);
    if (!poEntry || !Plat_fn_bRemoveFile(poEntry->m_sPath.c_str()))
        return false;
    // The key is copied so that the erase does not work with a string inside the entry it
    // destroys.
    std::string oKey = poEntry->m_sIdentifier;
    m_oEntries.erase(oKey);
    return true;
}
