// NiStream: the NIF scene stream. Reads files of versions 3.3.0.11 to 10.2.0.0 and writes
// 10.2.0.0; a process-wide registry maps class names to create functions. Loads run on the
// caller's thread or on a background worker. Scene files are outside input: every count and
// length is checked against the bytes left before anything is allocated, and a damaged file
// fails the load and keeps nothing.
#pragma once
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiTArray.h"
#include "engine/main/NiTMap.h"
#include "engine/main/NiTPrimitiveSet.h"
#include "engine/system/NiFilename.h"
#include "platform/Types.h"
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NiBinaryStream;
class NiDefaultTexturePalette;
class NiMemStream;
class NiObjectBlockGroup;
class NiTexture;

class NiStream
{
public:
    typedef NiObject *(*CreateFunction)();
    typedef void (*PostProcessFunction)(NiStream &_rkStream, NiObject *_pkObject);

    enum ErrorCode
    {
        STREAM_OKAY = 0,
        FILE_NOT_FOUND = 1,
        NOT_NIF_FILE = 2,
        OLDER_VERSION = 3,
        LATER_VERSION = 4,
        NO_CREATE_FUNCTION = 5,
        // Our own: a file whose counts, lengths or links do not fit what it holds.
        DAMAGED_FILE = 6,
    };

    enum BackgroundLoadState
    {
        IDLE = 0,
        LOADING = 1,
        CANCELLING = 2,
        PAUSING = 3,
        PAUSED = 4,
    };

    static constexpr ui32x NULL_LINK = 0xFFFFFFFFu;
    static constexpr ui32x MakeVersion(ui32x _uiA, ui32x _uiB, ui32x _uiC, ui32x _uiD)
    {
        return _uiA << 24 | _uiB << 16 | _uiC << 8 | _uiD;
    }
    static constexpr ui32x MIN_VERSION = 0x0303000B;   // 3.3.0.11
    static constexpr ui32x MAX_VERSION = 0x0A020000;   // 10.2.0.0
    static constexpr ui32x WRITE_VERSION = 0x0A020000; // 10.2.0.0
    static constexpr ui32x MIN_USER_VERSION = 0;
    static constexpr ui32x MAX_USER_VERSION = 0;
    static constexpr ui32x MAX_CLASS_NAME = 255;
    static constexpr ui32x NAME_SIZE = 260;
    static constexpr ui32x MESSAGE_SIZE = 260;

    NiStream();
    virtual ~NiStream();
    NiStream(const NiStream &) = delete;
    NiStream &operator=(const NiStream &) = delete;

    virtual bool Load(NiBinaryStream *_pkIstr);
    virtual bool Load(const char *_pcBuffer, ui32x _uiBufferSize);
    virtual bool Load(const char *_pcFileName);
    virtual bool Save(NiBinaryStream *_pkOstr);
    // The caller frees the buffer (delete[]).
    virtual bool Save(char *&_rpcBuffer, ui32x &_ruiBufferSize);
    virtual bool Save(const char *_pcFileName);
    // Called on the worker thread once its load has ended, whatever the result.
    virtual void OnBackgroundLoadEnd();
    // False when the object is registered already.
    virtual bool AddToSaveList(NiObject *_pkObject);
    // For a class that loads as another object: the object at the load cursor is replaced.
    virtual void ReplaceLoadedObject(NiObject *_pkObject);
    // For a class that shares an object that exists already (a palette's texture): the object
    // at the load cursor is replaced for every link and top-level entry, but the one that read
    // the fields still takes its own links and post-link step, and lives until the load ends.
    void ShareLoadedObject(NiObject *_pkShared);
    virtual ui32x LinkIndexForObject(NiObject *_pkObject);
    virtual void SaveLinkID(NiObject *_pkObject);
    virtual bool ReadFileHeader();
    virtual void WriteFileHeader();
    virtual bool ReadFromByteStream();
    virtual bool WriteToByteStream();
    virtual void RegisterObjects();
    virtual bool ReadRootObjects();
    virtual void WriteRootObjects();
    virtual bool ReadOneObject();

    // Top-level objects: those to save (InsertObject, counted) or those of the last load.
    void InsertObject(NiObject *_pkObject);
    ui32x GetRootObjectCount() const { return m_kTopObjects.GetSize(); }
    NiObject *GetRootObjectAt(ui32x _uiIndex) const { return m_kTopObjects.GetAt(_uiIndex); }
    void RemoveAllObjects();

    ui32x GetLastError() const { return m_uiLastError; }
    const char *GetLastErrorMessage() const { return m_acLastErrorMessage; }
    const char *GetFileName() const { return m_acFileName; }
    ui32x GetFileVersion() const { return m_uiNifFileVersion; }
    ui32x GetFileUserVersion() const { return m_uiNifFileUserDefinedVersion; }
    FileSearchPath &GetSearchPath() { return m_kSearchPath; }
    // The palette through which loads share textures (a new default one per stream; the game
    // gives its streams one shared palette). Replaced under the stream lock; null allowed.
    void SetTextureTable(NiDefaultTexturePalette *_pkPalette);
    NiDefaultTexturePalette *GetTextureTable() const { return m_spTexturePalette; }
    // Stores a texture of this load in the palette; a load that fails takes it out again,
    // so that later loads do not share a texture that was never finished.
    void ShareTexture(const char *_pcName, NiTexture *_pkTexture);

    // Link ids while objects load (queued) and link (consumed in the same order).
    void ReadLinkID();
    void ReadMultipleLinkIDs();
    // The object of a link id read now (objects that exist already); null for -1.
    NiObject *ResolveLinkID();
    NiObject *GetObjectFromLinkID();
    // The next queued link id's object, which must be a T (or null); another class fails the load.
    template <class T>
    T *GetObjectFromLinkIDAs()
    {
        NiObject *pkObject = GetObjectFromLinkID();
        if (pkObject && !NiIsKindOf<T>(pkObject))
        {
            SetLinkError(pkObject);
            return nullptr;
        }
        return static_cast<T *>(pkObject);
    }
    ui32x GetNumberOfLinkIDs();
    void SetNumberOfLinkIDs(ui32x _uiCount);

    // The string form: uint32 length then the characters; 0 for none. The caller frees
    // (delete[]) what LoadCString returns.
    char *LoadCString();
    void SaveCString(const char *_pcString);

    // Little-endian values through the current input or output. A short read zeroes the
    // value and marks the load failed; a short write marks the save failed.
    bool ReadUInt8(ui8x &_rucValue);
    bool ReadUInt16(ui16x &_rusValue);
    bool ReadUInt32(ui32x &_ruiValue);
    bool ReadInt32(i32x &_riValue);
    bool ReadFloat(f32x &_rfValue);
    bool ReadBytes(void *_pvBuffer, ui32x _uiBytes);
    bool SkipBytes(ui32x _uiBytes);
    void WriteUInt8(ui8x _ucValue);
    void WriteUInt16(ui16x _usValue);
    void WriteUInt32(ui32x _uiValue);
    void WriteInt32(i32x _iValue);
    void WriteFloat(f32x _fValue);
    void WriteBytes(const void *_pvBuffer, ui32x _uiBytes);

    // True when _uiCount elements of _uiElementSize bytes each can still be read; otherwise
    // the load is marked failed. Readers call it before allocating for a count of the file.
    bool CheckCount(ui32x _uiCount, ui32x _uiElementSize);
    ui32x GetBytesLeft() const;
    // The group of an index read from the file (0: none); an index beyond the table fails the load.
    bool GetObjectGroup(ui32x _uiIndex, NiObjectBlockGroup *&_rpkGroup);
    // While saving: the index of a group in the written table (0 for none).
    ui32x GetGroupIndex(const NiObjectBlockGroup *_pkGroup) const;
    // The load has failed (damaged input or a refused link); readers stop early.
    bool HasFailed() const { return m_bFailed; }
    void SetDamaged(const char *_pcWhat);
    void SetLinkError(NiObject *_pkObject);
    // Error 5 for a class that an object of the file needs by name.
    void SetMissingCreateFunction(const char *_pcClassName);

    // "a.b.c.d" (at most 15 characters, missing parts 0) into a<<24 | b<<16 | c<<8 | d.
    static ui32x GetVersionFromString(const char *_pcVersion);

    // The class registry and the post-process list (made by the scene library's start-up).
    static void CreateRegistry();
    static void DestroyRegistry();
    static void RegisterLoader(const char *_pcClassName, CreateFunction _pfnCreate);
    static void UnregisterLoader(const char *_pcClassName);
    static NiObject *CreateByClassName(const char *_pcClassName);
    static void RegisterPostProcessFunction(PostProcessFunction _pfnFunction);
    static void UnregisterPostProcessFunction(PostProcessFunction _pfnFunction);
    static NiCriticalSection &GetStreamLock() { return ms_kStreamLock; }

    // Background loading: a worker thread runs Load (file name). Between the two calls the
    // caller leaves the stream alone.
    bool BackgroundLoadBegin(const char *_pcFileName);
    // Waits for the worker without a time limit (resuming a paused one) and returns the
    // load's result; an idle stream only returns the stored result.
    bool BackgroundLoadFinish();
    BackgroundLoadState GetBackgroundLoadState() const;
    // Test hooks: ask the worker to pause or to cancel at its next check; wait until it
    // reports a state or has ended.
    void RequestBackgroundPause();
    void RequestBackgroundCancel();
    void WaitForBackgroundState(BackgroundLoadState _eState);
    // Called by the loader at each of its checks (before each object is loaded, linked or
    // post-linked, and before the post-process step), on the thread that loads.
    typedef void (*CheckpointFunction)(NiStream &_rkStream, ui32x _uiObject);
    void SetCheckpointFunction(CheckpointFunction _pfnCheckpoint) { m_pfnCheckpoint = _pfnCheckpoint; }
    i32x GetLoadCursor() const { return m_iLoad; }

protected:
    void SetError(ui32x _uiCode, const char *_pcMessage);
    // Empties the object list, the link lists and the group table of one load or save.
    void ReleaseLoadState(bool _bDeleteGroups);
    // Pause and cancel checks of the loader: false when a cancel was requested.
    bool BackgroundCheckpoint(ui32x _uiObject, bool _bHonourCancel);
    void BackgroundWorker();
    bool DiscardLoad();
    bool ReadClassName(char *_pcName);
    bool LinkIndexValid(ui32x _uiLink) const;
    // The object whose links and post-link step come at this index of the object list.
    NiObject *GetLinkingObject(ui32x _uiIndex) const;
    // The object at an index of the list, without counting a reference the list holds already.
    NiObject *ObjectAt(ui32x _uiIndex) const
    {
        return _uiIndex < m_kObjects.GetCapacity() ? m_kObjects.GetBase()[_uiIndex].GetRaw() : nullptr;
    }

    NiTArray<NiObjectBlockGroup *> m_kGroups;
    ui32x m_uiNifFileVersion;
    ui32x m_uiNifFileUserDefinedVersion;
    char m_acFileName[NAME_SIZE];
    FileSearchPath m_kSearchPath;
    NiTObjectArray<NiObject> m_kObjects;
    NiTObjectArray<NiObject> m_kTopObjects;
    NiMemStream *m_pkIstr;
    NiBinaryStream *m_pkOstr;
    NiTPrimitiveSet<ui32x> m_kLinkIDs;
    ui32x m_uiLinkIndex;
    NiTPrimitiveSet<ui32x> m_kLinkIDBlocks;
    ui32x m_uiLinkBlockIndex;
    NiTMap<NiObject *, ui32x> m_kRegisterMap;
    // Objects that a class replaced while loading live until the load ends.
    NiTObjectArray<NiObject> m_kReplaced;
    // Shared objects' indexes -> the objects that read their fields (held by m_kReplaced).
    NiTMap<ui32x, NiObject *> m_kSharedReaders;
    NiPointer<NiDefaultTexturePalette> m_spTexturePalette;
    // The palette entries this load made.
    std::vector<std::pair<std::string, NiTexture *>> m_kSharedTextures;

    std::atomic<i32x> m_eBackgroundLoadState;
    bool m_bBackgroundLoadExitStatus;
    i32x m_iLoad;
    i32x m_iLink;
    i32x m_iPostLink;
    std::thread m_kThread;
    mutable std::mutex m_kStateMutex;
    std::condition_variable m_kStateChanged;
    bool m_bThreadRunning;
    CheckpointFunction m_pfnCheckpoint;

    ui32x m_uiLastError;
    char m_acLastErrorMessage[MESSAGE_SIZE];
    bool m_bFailed;
    bool m_bWriteFailed;
    ui32x m_uiObjectsInFile;

    static NiTStringMap<CreateFunction> *ms_pkLoaders;
    static NiTArray<PostProcessFunction> *ms_pkPostProcessFunctions;
    static NiCriticalSection ms_kStreamLock;
};
