// GFHardDriveCache: expensive generated results (scene streams, textures, raw blocks) kept on disk
// between runs under a caller's identifier, within a disk budget, least recently used first out.
// The folder holds the entry files ("<escaped identifier>.hdc"), the index "HDCache.xml" and the
// "Garbage.hdg" file that reserves the rest of the budget, so the cache never finds the disk full.
#pragma once
#include "engine/main/NiPointer.h"
#include "platform/Types.h"
#include <map>
#include <memory>
#include <string>

class NiObject;
class NiDefaultTexturePalette;
struct IDirect3DTexture9;
struct IDirect3DDevice9;
namespace tinyxml2
{
class XMLDocument;
}

struct GFHardDriveCacheEntry
{
    std::string m_sIdentifier;
    std::string m_sFileName;
    std::string m_sPath;
    i64x m_i64LastAccessTime = 0;
    ui32x m_uiSize = 0;
};

class GFHardDriveCache
{
public:
    GFHardDriveCache(const char *_szCacheFolder, const char *_szConfigFolder, ui32x _uiCacheSize);
    ~GFHardDriveCache();
    GFHardDriveCache(const GFHardDriveCache &) = delete;
    GFHardDriveCache &operator=(const GFHardDriveCache &) = delete;

    bool Initialize();

    bool IsCached(const char *_szIdentifier);
    // The caller frees the buffer (delete[]); null and size 0 on failure.
    ui8x *Read(const char *_szIdentifier, ui32x &_ruiSize);
    bool LoadScene(const char *_szIdentifier, NiPointer<NiObject> &_rspObject, const char *_szTextureFolder = nullptr,
                   NiDefaultTexturePalette *_pkPalette = nullptr, const char *_szSourceFile = nullptr);
    // An entry older than the optional source file is stale: not loaded.
    bool LoadTexture(const char *_szIdentifier, IDirect3DTexture9 *&_rpoTexture, IDirect3DDevice9 *_poDevice,
                     const char *_szSourceFile = nullptr);

    // True when the entry exists and its file is older than the source file (both dates known).
    bool IsEntryOlderThan(const char *_szIdentifier, const char *_szSourceFile);

    bool Write(const char *_szIdentifier, const void *_pData, ui32x _uiSize);
    bool SaveScene(const char *_szIdentifier, NiObject *_pkObject);
    bool SaveTexture(const char *_szIdentifier, IDirect3DTexture9 *_poTexture);
    bool Delete(const char *_szIdentifier);

    // "$" becomes "$$", then each of < > : " / \ | becomes "$" and one letter (L R D Q S B P).
    static std::string EscapeIdentifier(const char *_szIdentifier);

    // For tests and tools.
    const std::string &GetCacheFolder() const { return m_sCacheFolder; }
    const std::string &GetConfigFile() const { return m_sConfigFile; }
    const std::string &GetIndexFile() const { return m_sIndexFile; }
    const std::string &GetGarbageFile() const { return m_sGarbageFile; }
    ui32x GetCacheSize() const { return m_uiCacheSize; }
    bool HasWriteAccess() const { return m_bWriteAccess; }
    bool HasReadAccess() const { return m_bReadAccess; }
    bool IsInitialized() const { return m_bInitialized; }
    const std::map<std::string, GFHardDriveCacheEntry> &GetEntries() const { return m_oEntries; }
    ui64x GetTotalSize() const;

private:
    typedef std::map<std::string, GFHardDriveCacheEntry> EntryMap;

    bool CheckInitialized() const;
    GFHardDriveCacheEntry *Find(const char *_szIdentifier);
    // The entry a store writes to: found (its time refreshed) or inserted.
    GFHardDriveCacheEntry &PrepareStore(const char *_szIdentifier);
    bool FinishStore(const std::string &_roKey, bool _bStored, bool _bDeleteFile);
    bool LoadConfiguration();
    bool WriteDefaultConfiguration();
    bool LoadIndex();
    bool CreateEmptyIndex();
    bool SynchronizeWithDisk();
    bool EnforceSizeLimit();
    ui32x EvictOldest();
    bool UpdateGarbageFile();
    bool SaveIndex();
    static bool IsOlderThan(const char *_szPath, const char *_szOther);
    static ui32x MeasureFile(const char *_szPath);
    static bool IsPlainEntryName(const std::string &_roName);

    std::string m_sCacheFolder;
    std::string m_sConfigFile;
    ui32x m_uiCacheSize;
    std::string m_sGarbageFile;
    std::string m_sIndexFile;
    std::unique_ptr<tinyxml2::XMLDocument> m_poIndexDocument;
    bool m_bWriteAccess;
    bool m_bReadAccess;
    bool m_bInitialized;
    EntryMap m_oEntries;
};
