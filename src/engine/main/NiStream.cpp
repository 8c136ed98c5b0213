// The NIF stream: file header, block-type and group tables, the object, link and top-level
// passes, the class registry, and background loading on a worker thread.
#include "engine/main/NiStream.h"
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiMemStream.h"
#include "engine/main/NiObjectBlockGroup.h"
#include "engine/main/NiTimeController.h"
#include "engine/system/NiFile.h"
#include <cstring>
#include <initializer_list>
#include <memory>
#include <typeinfo>

// Reads and writes NIF scenes through one set of member lists. The Load overloads end in
// ReadFromByteStream, which works in file order: header, class table, group table, object data and
// top-level links, followed by a link pass and a post-link pass over the objects. Link indices
// read with ReadLinkID wait in a queue and must be taken in the order they were read. Saving
// numbers the objects first, so that links can be written as indices, and then writes the same
// sections. A read failure sets m_bFailed and a write failure m_bWriteFailed, which the passes
// test instead of each return value. A background load runs the same code on a worker thread that
// stops at checkpoints between objects.
NiTStringMap<NiStream::CreateFunction> *NiStream::ms_pkLoaders = nullptr;
NiTArray<NiStream::PostProcessFunction> *NiStream::ms_pkPostProcessFunctions = nullptr;
NiCriticalSection NiStream::ms_kStreamLock;

namespace
{
// ReadFileHeader looks for the words "File Format" in this line and takes the version from the
// binary number after it, not from the text. The newline ends the line for GetLine.
const char s_acHeaderLine[] = "Tolvanek File Format, Version 10.2.0.0\n";
constexpr ui32x FILE_BUFFER_SIZE = 32768;
// Files later than this version, not the version itself, carry a user-defined version after the
// file version.
constexpr ui32x VERSION_USER = NiStream::MakeVersion(10, 0, 1, 7);
// From this version on, class names stand once in a table and objects refer to them by a 16-bit
// index. Earlier files put the class name before each object's data.
constexpr ui32x VERSION_BLOCK_TYPES = NiStream::MakeVersion(5, 0, 0, 1);
// Scenes of this version and before get their selective-update flags after the load.
constexpr ui32x VERSION_OLD_SELECTIVE_FLAGS = NiStream::MakeVersion(4, 1, 0, 11);
constexpr ui32x VERSION_GROUPS = NiStream::MakeVersion(5, 0, 0, 6);

// Copies a C string cut to the buffer and always ends it with a zero; a null source gives an empty
// string. With a size of 4, "abcdef" becomes "abc". _uiSize must be at least 1, because _uiSize -
// 1 would wrap around.
void fn_vCopyName(char *_pcTo, const char *_pcFrom, ui32x _uiSize)
{
    size_t uiLength = _pcFrom ? std::strlen(_pcFrom) : 0;
    if (uiLength > _uiSize - 1)
        uiLength = _uiSize - 1;
    if (uiLength)
        std::memcpy(_pcTo, _pcFrom, uiLength);
    _pcTo[uiLength] = 0;
}

// The texts one after another, cut to the buffer (messages hold 260 characters).
void fn_vJoin(char *_pcTo, ui32x _uiSize, std::initializer_list<const char *> _kParts)
{
    // uiLength runs on across the parts and stops at _uiSize - 1, which leaves room for the final
    // zero. A null part adds nothing.
    ui32x uiLength = 0;
    for (const char *pcPart : _kParts)
    {
        for (; pcPart && *pcPart && uiLength < _uiSize - 1; pcPart++)
            _pcTo[uiLength++] = *pcPart;
    }
    _pcTo[uiLength] = 0;
}
} // namespace

NiStream::NiStream()
    : m_kGroups(0, 1), m_uiNifFileVersion(0), m_uiNifFileUserDefinedVersion(0), m_kObjects(0, 1024), m_kTopObjects(0, 1),
      m_pkIstr(nullptr), m_pkOstr(nullptr), m_uiLinkIndex(0), m_uiLinkBlockIndex(0), m_kRegisterMap(37), m_kReplaced(0, 1),
      m_kSharedReaders(37), m_spTexturePalette(new NiDefaultTexturePalette),
      m_eBackgroundLoadState(IDLE), m_bBackgroundLoadExitStatus(false), m_iLoad(0), m_iLink(0), m_iPostLink(0),
      m_bThreadRunning(false), m_pfnCheckpoint(nullptr), m_uiLastError(STREAM_OKAY), m_bFailed(false),
      m_bWriteFailed(false), m_uiObjectsInFile(0)
{
    m_acFileName[0] = 0;
    m_acLastErrorMessage[0] = 0;
}

// A thread that is still joinable must be joined before its std::thread member is destroyed, or
// the program terminates; the worker also uses this object's members. The load is waited for, not
// cancelled.
NiStream::~NiStream()
{
    if (m_kThread.joinable())
        BackgroundLoadFinish();
    RemoveAllObjects();
    ReleaseLoadState(true);
}

// ---------------------------------------------------------------------------------------
// Loading and saving

bool NiStream::Load(NiBinaryStream *_pkIstr)
{
    // Refused here, the load never starts: the error code and the objects of an earlier load stay
    // as they were.
    if (!_pkIstr || !_pkIstr->IsGood())
        return false;
    // The checks of counts against the bytes left need the whole input in memory.
    NiMemStream *pkMem = dynamic_cast<NiMemStream *>(_pkIstr);
    if (pkMem)
    {
        // Input already in memory is read in place. m_pkIstr is borrowed for the length of the
        // call and cleared afterwards, since the caller keeps the stream.
        m_pkIstr = pkMem;
        bool bResult = ReadFromByteStream();
        m_pkIstr = nullptr;
        return bResult;
    }
    // A plain file tells its length, so that it comes in one read (a replaced file class,
    // an archive's, may stand inside a larger file); the length is only a hint, the input's
    // end is where a read brings nothing.
    NiFile *pkFile = typeid(*_pkIstr) == typeid(NiFile) ? static_cast<NiFile *>(_pkIstr) : nullptr;
    // The extra byte lets the end be found without growing the buffer: for a file of 100000 bytes
    // the first read can bring them all, and the next one asks for the remaining 1 byte and gets
    // nothing.
    ui64x ullCapacity = pkFile ? ui64x(pkFile->GetFileSize()) + 1 : 0;
    if (ullCapacity < 65536)
        ullCapacity = 65536;
    // Read and NiMemStream take 32-bit sizes, so the buffer never grows past what 32 bits can
    // count.
    if (ullCapacity > 0xFFFFFFFFu)
        ullCapacity = 0xFFFFFFFFu;
    std::unique_ptr<char[]> spBuffer(new char[ullCapacity]);
    ui64x ullSize = 0;
    for (;;)
    {
        if (ullSize == ullCapacity)
        {
            // A stream never holds 4 GB.
            if (ullCapacity >= 0xFFFFFFFFu)
                break;
            // Doubling, as from 65536 to 131072, keeps the number of copies small when the length
            // was unknown or the hint too low.
            ui64x ullGrown = ullCapacity * 2 < 0xFFFFFFFFu ? ullCapacity * 2 : 0xFFFFFFFFu;
            std::unique_ptr<char[]> spGrown(new char[ullGrown]);
            std::memcpy(spGrown.get(), spBuffer.get(), ullSize);
            spBuffer = std::move(spGrown);
            ullCapacity = ullGrown;
        }
        // A read may bring less than was asked for without being the last, so the loop ends at a
        // read of zero bytes and not at a short one.
        ui32x uiRead = _pkIstr->Read(spBuffer.get() + ullSize, ui32x(ullCapacity - ullSize));
        if (!uiRead)
            break;
        ullSize += uiRead;
    }
    NiMemStream kCopy(spBuffer.get(), ui32x(ullSize));
    // kCopy is a local, so m_pkIstr must be cleared before this method returns.
    m_pkIstr = &kCopy;
    bool bResult = ReadFromByteStream();
    m_pkIstr = nullptr;
    return bResult;
}

bool NiStream::Load(const char *_pcBuffer, ui32x _uiBufferSize)
{
    NiMemStream kStream(_pcBuffer, _uiBufferSize);
    return Load(&kStream);
}

// Loads from a file that is opened and deleted here. On a failed open the error is FILE_NOT_FOUND
// and the objects of an earlier load are kept.
bool NiStream::Load(const char *_pcFileName)
{
    // _pcFileName may point at m_acFileName itself; going through a local copy keeps memcpy from
    // working on overlapping memory.
    char acName[NAME_SIZE];
    fn_vCopyName(acName, _pcFileName, NAME_SIZE);
    std::memcpy(m_acFileName, acName, NAME_SIZE);
    m_kSearchPath.SetReferenceFolder(m_acFileName);
    NiFile *pkFile = NiFile::GetFile(m_acFileName, NiFile::READ_ONLY, FILE_BUFFER_SIZE);
    if (!pkFile || !pkFile->IsGood())
    {
        delete pkFile;
        SetError(FILE_NOT_FOUND, "Cannot open file.");
        return false;
    }
    bool bResult = Load(static_cast<NiBinaryStream *>(pkFile));
    delete pkFile;
    return bResult;
}

bool NiStream::Save(NiBinaryStream *_pkOstr)
{
    if (!_pkOstr)
        return false;
    m_pkOstr = _pkOstr;
    bool bResult = WriteToByteStream();
    m_pkOstr = nullptr;
    return bResult;
}

// Saves into a memory stream and hands its buffer to the caller. The buffer and size are set
// whether or not the save succeeded, so the caller has to look at the result and take charge of
// the buffer in both cases.
bool NiStream::Save(char *&_rpcBuffer, ui32x &_ruiBufferSize)
{
    NiMemStream kStream;
    bool bResult = Save(static_cast<NiBinaryStream *>(&kStream));
    // The size is taken while the stream still has its buffer.
    _ruiBufferSize = kStream.GetSize();
    _rpcBuffer = kStream.DetachBuffer();
    return bResult;
}

bool NiStream::Save(const char *_pcFileName)
{
    char acName[NAME_SIZE];
    fn_vCopyName(acName, _pcFileName, NAME_SIZE);
    std::memcpy(m_acFileName, acName, NAME_SIZE);
    m_kSearchPath.SetReferenceFolder(m_acFileName);
    NiFile *pkFile = NiFile::GetFile(m_acFileName, NiFile::WRITE_ONLY, FILE_BUFFER_SIZE);
    if (!pkFile || !pkFile->IsGood())
    {
        delete pkFile;
        return false;
    }
    // In the line that follows, Flush stands before bResult in the condition, so the buffered
    // bytes are flushed even when this save has failed.
    bool bResult = Save(static_cast<NiBinaryStream *>(pkFile));
    // A write that failed when the buffer went out is a failed save too.
    bResult = pkFile->Flush() && pkFile->IsGood() && bResult;
    delete pkFile;
    return bResult;
}

// Runs on the worker thread after Load has returned and the exit status is set, but before the
// thread is marked as finished. Waiters are therefore woken only after this call.
void NiStream::OnBackgroundLoadEnd()
{
}

// Gives an object its index in the file at first sight: the first one gets 0, the next 1. False
// for null or an object already listed lets a caller stop there, so that shared objects are stored
// once and loops of references end.
bool NiStream::AddToSaveList(NiObject *_pkObject)
{
    ui32x uiIndex;
    if (!_pkObject || m_kRegisterMap.GetAt(_pkObject, uiIndex))
        return false;
    m_kRegisterMap.SetAt(_pkObject, m_kObjects.GetSize());
    m_kObjects.Add(_pkObject);
    return true;
}

// Puts an existing object into the slot of the one being loaded. The object that read the data is
// kept until the load state is released, because the link indices it queued must still be taken by
// it; otherwise every later object would take the wrong links.
void NiStream::ShareLoadedObject(NiObject *_pkShared)
{
    if (m_iLoad < 0 || ui32x(m_iLoad) >= m_kObjects.GetSize() || !_pkShared)
        return;
    NiObject *pkReader = ObjectAt(ui32x(m_iLoad));
    if (pkReader == _pkShared)
        return;
    m_kReplaced.Add(pkReader);
    // Keyed by slot number, so that GetLinkingObject finds the reader while links to this slot
    // lead to the shared object.
    m_kSharedReaders.SetAt(ui32x(m_iLoad), pkReader);
    m_kObjects.SetAt(ui32x(m_iLoad), _pkShared);
}

// Gives the object that read slot _uiIndex from the file, which is the one to run the link passes
// on. Only for slots set by ShareLoadedObject does it differ from the object that links resolve
// to.
NiObject *NiStream::GetLinkingObject(ui32x _uiIndex) const
{
    NiObject *pkReader;
    if (m_kSharedReaders.GetAt(_uiIndex, pkReader))
        return pkReader;
    return ObjectAt(_uiIndex);
}

void NiStream::SetTextureTable(NiDefaultTexturePalette *_pkPalette)
{
    // The lock is static, so it is shared by every NiStream and not just by the threads that use
    // this one.
    NiCriticalSectionLock kLock(ms_kStreamLock);
    m_spTexturePalette = _pkPalette;
}

void NiStream::ShareTexture(const char *_pcName, NiTexture *_pkTexture)
{
    if (!m_spTexturePalette || !_pcName)
        return;
    m_spTexturePalette->SetTexture(_pcName, _pkTexture);
    // The pair is noted so that DiscardLoad can take the texture out of the palette again. After a
    // successful load the list is cleared and the palette entry stays.
    m_kSharedTextures.emplace_back(_pcName, _pkTexture);
}

// Swaps the object being loaded for another one. Unlike ShareLoadedObject it notes no separate
// reader, so the new object goes through the link passes and has to take the links that the old
// one queued.
void NiStream::ReplaceLoadedObject(NiObject *_pkObject)
{
    if (m_iLoad < 0 || ui32x(m_iLoad) >= m_kObjects.GetSize())
        return;
    // The replaced object may be the one whose reader calls this: it lives to the end of the load.
    m_kReplaced.Add(ObjectAt(ui32x(m_iLoad)));
    m_kObjects.SetAt(ui32x(m_iLoad), _pkObject);
}

// Null and unregistered objects both give NULL_LINK, so a reference to an object that was not
// registered is saved as a null link. It counts on GetAt leaving uiIndex alone when the object is
// not found.
ui32x NiStream::LinkIndexForObject(NiObject *_pkObject)
{
    ui32x uiIndex = NULL_LINK;
    if (_pkObject)
        m_kRegisterMap.GetAt(_pkObject, uiIndex);
    return uiIndex;
}

void NiStream::SaveLinkID(NiObject *_pkObject)
{
    WriteUInt32(LinkIndexForObject(_pkObject));
}

// Checks the version ranges and the object count before anything is created. It sets its own error
// code for a wrong file kind or version; short data is reported by the Read methods.
bool NiStream::ReadFileHeader()
{
    char acLine[128];
    m_pkIstr->GetLine(acLine, sizeof(acLine));
    if (!std::strstr(acLine, "File Format"))
    {
        SetError(NOT_NIF_FILE, "Not a NIF file");
        return false;
    }
    if (!ReadUInt32(m_uiNifFileVersion))
        return false;
    if (m_uiNifFileVersion < MIN_VERSION)
    {
        SetError(OLDER_VERSION, "NIF version is too old.");
        return false;
    }
    if (m_uiNifFileVersion > MAX_VERSION)
    {
        SetError(LATER_VERSION, "Unknown NIF version.");
        return false;
    }
    if (m_uiNifFileVersion > VERSION_USER)
    {
        if (!ReadUInt32(m_uiNifFileUserDefinedVersion))
            return false;
    }
    if (m_uiNifFileUserDefinedVersion < MIN_USER_VERSION)
    {
        SetError(OLDER_VERSION, "NIF user defined version is too old.");
        return false;
    }
    if (m_uiNifFileUserDefinedVersion > MAX_USER_VERSION)
    {
        SetError(LATER_VERSION, "Unknown NIF user defined version.");
        return false;
    }
    ui32x uiCount;
    if (!ReadUInt32(uiCount))
        return false;
    // Every object costs at least its class index (or, in old files, its class-name length).
    if (!CheckCount(uiCount, m_uiNifFileVersion >= VERSION_BLOCK_TYPES ? 2 : 4))
        return false;
    // Links are checked against this count and not against the length of m_kObjects, which in old
    // files still grows while objects are read.
    m_uiObjectsInFile = uiCount;
    m_kObjects.RemoveAll();
    m_kObjects.SetSize(uiCount);
    return true;
}

void NiStream::WriteFileHeader()
{
    // The size less one leaves out the terminating zero of the array.
    WriteBytes(s_acHeaderLine, sizeof(s_acHeaderLine) - 1);
    WriteUInt32(WRITE_VERSION);
    // The user-defined version, which ReadFileHeader expects between the file version and the
    // object count.
    WriteUInt32(0);
    WriteUInt32(m_kObjects.GetSize());
}

bool NiStream::ReadFromByteStream()
{
    m_bFailed = false;
    SetError(STREAM_OKAY, "");
    // Left-over lists and link positions of an earlier load would shift the indices of this one.
    ReleaseLoadState(true);
    if (!m_pkIstr || !ReadFileHeader())
    {
        ReleaseLoadState(true);
        return false;
    }
    m_iLoad = m_iLink = m_iPostLink = 0;
    // Objects of an earlier load are dropped only here, once the header has been accepted; a file
    // refused by its header leaves them in place.
    RemoveAllObjects();

    if (m_uiNifFileVersion >= VERSION_BLOCK_TYPES)
    {
        ui16x usTypes;
        if (!ReadUInt16(usTypes) || !CheckCount(usTypes, 4))
            return DiscardLoad();
        // The table holds functions and not names, so each name is looked up once however many
        // objects share the class. An empty table still gets room for one entry.
        NiTArray<CreateFunction> kCreate(usTypes ? usTypes : 1, 1);
        char acName[MAX_CLASS_NAME + 1];
        for (ui32x ui = 0; ui < usTypes; ui++)
        {
            if (!ReadClassName(acName))
                return DiscardLoad();
            CreateFunction pfnCreate = nullptr;
            // One unknown class in the table ends the load before a single object has been
            // created, even if no object uses it.
            if (!ms_pkLoaders || !ms_pkLoaders->GetAt(acName, pfnCreate) || !pfnCreate)
            {
                char acMessage[MESSAGE_SIZE];
                fn_vJoin(acMessage, MESSAGE_SIZE, {acName, ": cannot find create function."});
                SetError(NO_CREATE_FUNCTION, acMessage);
                return DiscardLoad();
            }
            kCreate.SetAt(ui, pfnCreate);
        }
        // Objects are created before any of them reads its data, so a link resolved during loading
        // can reach an object that stands later in the file.
        for (ui32x ui = 0; ui < m_uiObjectsInFile; ui++)
        {
            ui16x usIndex;
            if (!ReadUInt16(usIndex))
                return DiscardLoad();
            // With 3 types the valid indices are 0 to 2.
            if (usIndex >= usTypes)
            {
                SetDamaged("a class index beyond the block-type table");
                return DiscardLoad();
            }
            NiObject *pkObject = kCreate.GetAt(usIndex)();
            if (!pkObject)
            {
                SetDamaged("a class that created no object");
                return DiscardLoad();
            }
            m_kObjects.Add(pkObject);
        }
    }

    if (m_uiNifFileVersion >= VERSION_GROUPS)
    {
        ui32x uiGroups;
        if (!ReadUInt32(uiGroups) || !CheckCount(uiGroups, 4))
            return DiscardLoad();
        // Index 0 means "no group", so the table is one longer than the count: 3 groups take the
        // places 1 to 3.
        m_kGroups.SetSize(uiGroups + 1);
        m_kGroups.SetAt(0, nullptr);
        for (ui32x ui = 1; ui <= uiGroups; ui++)
        {
            ui32x uiSize;
            if (!ReadUInt32(uiSize))
                return DiscardLoad();
            // A group's block holds what its objects read from the file.
            if (uiSize > GetBytesLeft())
            {
                SetDamaged("an object group larger than the file");
                return DiscardLoad();
            }
            m_kGroups.SetAt(ui, new NiObjectBlockGroup(uiSize));
        }
    }

    for (ui32x ui = 0; ui < m_uiObjectsInFile; ui++)
    {
        // ShareLoadedObject and ReplaceLoadedObject work on the slot named by m_iLoad, so it must
        // be set before the object reads.
        m_iLoad = i32x(ui);
        // A cancel is honoured between objects here. The link passes below pass false and run to
        // their end; the cancel is then seen by the test after them.
        if (!BackgroundCheckpoint(ui, true))
            return DiscardLoad();
        // In old files the object does not exist yet: ReadOneObject reads its class name, creates
        // it and loads it. Its result is not needed, since a failure also sets m_bFailed.
        if (m_uiNifFileVersion >= VERSION_BLOCK_TYPES)
            ObjectAt(ui)->LoadBinary(*this);
        else
            ReadOneObject();
        if (m_bFailed)
            return DiscardLoad();
    }

    if (!ReadRootObjects())
        return DiscardLoad();

    // Linking waits until all objects are loaded, because the objects take their queued links in
    // the same order in which they read them, and the target may be any object of the file.
    for (ui32x ui = 0; ui < m_uiObjectsInFile; ui++)
    {
        m_iLink = i32x(ui);
        BackgroundCheckpoint(ui, false);
        if (NiObject *pkObject = GetLinkingObject(ui))
            pkObject->LinkObject(*this);
        if (m_bFailed)
            return DiscardLoad();
    }
    // A second loop, so that each object's post-link step finds the other objects already linked.
    for (ui32x ui = 0; ui < m_uiObjectsInFile; ui++)
    {
        m_iPostLink = i32x(ui);
        BackgroundCheckpoint(ui, false);
        if (NiObject *pkObject = GetLinkingObject(ui))
            pkObject->PostLinkObject(*this);
        if (m_bFailed)
            return DiscardLoad();
    }
    if (m_eBackgroundLoadState.load() == CANCELLING)
        return DiscardLoad();

    // The index is one past the last object and marks the point between linking and
    // post-processing. A pause here can end in a cancel, hence the second test after it.
    BackgroundCheckpoint(m_uiObjectsInFile, false);
    if (m_eBackgroundLoadState.load() == CANCELLING)
        return DiscardLoad();
    if (ms_pkPostProcessFunctions && ms_pkPostProcessFunctions->GetUsedCount())
    {
        for (ui32x ui = 0; ui < m_kTopObjects.GetSize(); ui++)
        {
            NiObject *pkObject = m_kTopObjects.GetAt(ui);
            if (!pkObject)
                continue;
            for (ui32x uiF = 0; uiF < ms_pkPostProcessFunctions->GetSize(); uiF++)
            {
                // Unregistering leaves an empty place in the array, so null entries are skipped.
                if (PostProcessFunction pfn = ms_pkPostProcessFunctions->GetAt(uiF))
                    pfn(*this, pkObject);
            }
        }
    }

    if (m_eBackgroundLoadState.load() == CANCELLING)
        return DiscardLoad();
    if (m_uiNifFileVersion <= VERSION_OLD_SELECTIVE_FLAGS)
    {
        // Must come before the release below, which empties m_kObjects. Objects that have a parent
        // are passed over.
        for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
        {
            NiAVObject *pkObject = NiDynamicCast<NiAVObject>(ObjectAt(ui));
            if (pkObject && !pkObject->GetParent())
                pkObject->SetOldSelectiveUpdateFlags();
        }
    }

    // Top-level objects and what they refer to live on through m_kTopObjects; the lists used for
    // loading are let go.
    NiCriticalSectionLock kLock(ms_kStreamLock);
    ReleaseLoadState(true);
    return true;
}

// Undoes a load that failed or was cancelled. It returns false so that callers can return its
// result directly. It sets no error itself, so a cancel is not told apart from success by the
// error code it leaves.
bool NiStream::DiscardLoad()
{
    // A camera's scene and a controller's links can close a loop of references among the
    // objects before their checks have run (a load that fails between linking and post-linking);
    // the objects must be free to go.
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
    {
        if (NiCamera *pkCamera = NiDynamicCast<NiCamera>(ObjectAt(ui)))
            pkCamera->SetScene(nullptr);
        else if (NiTimeController *pkController = NiDynamicCast<NiTimeController>(ObjectAt(ui)))
            pkController->DropLoadLinks();
    }
    NiCriticalSectionLock kLock(ms_kStreamLock);
    if (m_spTexturePalette)
    {
        // Name and texture are both passed, to name exactly the entry that this load made.
        for (const std::pair<std::string, NiTexture *> &rkShared : m_kSharedTextures)
            m_spTexturePalette->RemoveTexture(rkShared.first.c_str(), rkShared.second);
    }
    ReleaseLoadState(true);
    m_kTopObjects.RemoveAll();
    return false;
}

bool NiStream::WriteToByteStream()
{
    m_bWriteFailed = false;
    // Clears the register map, or objects from an earlier use would count as already listed and be
    // left out.
    ReleaseLoadState(true);
    // Has to come before the header, which stores the number of objects, and before any
    // SaveLinkID, which looks up their indices.
    RegisterObjects();
    // A memory output takes what the objects' arrays will need in one allocation instead of
    // doubling up to it; the rest (headers, links, names) is guessed.
    if (NiMemStream *pkMem = dynamic_cast<NiMemStream *>(m_pkOstr))
    {
        ui64x ullEstimate = ui64x(pkMem->GetSize()) + 4096;
        // An object of 800 bytes adds 64 + 800 * 5 / 4 = 1064 to the estimate. The reservation is
        // capped at 1 GB; it is only a guess, and the output can still grow.
        for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
            ullEstimate += 64 + ui64x(ObjectAt(ui)->GetBlockAllocationSize()) * 5 / 4;
        pkMem->Reserve(ui32x(ullEstimate < 0x40000000u ? ullEstimate : 0x40000000u));
    }
    WriteFileHeader();

    // Block-type table: the classes in order of first appearance.
    NiTMap<const NiRTTI *, ui32x> kTypeIndex(37);
    NiTArray<const NiRTTI *> kTypes(0, 16);
    NiTArray<ui32x> kObjectTypes(m_kObjects.GetSize() ? m_kObjects.GetSize() : 1, 1);
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
    {
        const NiRTTI *pkRTTI = ObjectAt(ui)->GetRTTI();
        ui32x uiType;
        // For objects of classes A, B, A the table becomes A, B and the objects' type indices 0,
        // 1, 0.
        if (!kTypeIndex.GetAt(pkRTTI, uiType))
        {
            uiType = kTypes.GetSize();
            kTypeIndex.SetAt(pkRTTI, uiType);
            kTypes.Add(pkRTTI);
        }
        kObjectTypes.SetAt(ui, uiType);
    }
    // The count and the indices are written in 16 bits. Writing goes on with cut values, but the
    // save is reported as failed.
    if (kTypes.GetSize() > 0xFFFF)
        m_bWriteFailed = true;
    WriteUInt16(ui16x(kTypes.GetSize()));
    for (ui32x ui = 0; ui < kTypes.GetSize(); ui++)
    {
        const char *pcName = kTypes.GetAt(ui)->GetName();
        ui32x uiLength = ui32x(std::strlen(pcName));
        // Length first and no terminating zero, as ReadClassName expects.
        WriteUInt32(uiLength);
        WriteBytes(pcName, uiLength);
    }
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
        WriteUInt16(ui16x(kObjectTypes.GetAt(ui)));

    // Group table: the objects' groups in order of first appearance, sized afresh.
    m_kGroups.RemoveAll();
    // The null entry keeps place 0 for "no group", matching the table built when loading and the 0
    // that GetGroupIndex returns.
    m_kGroups.Add(nullptr);
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
    {
        NiObjectBlockGroup *pkGroup = ObjectAt(ui)->GetGroup();
        if (!pkGroup)
            continue;
        bool bKnown = false;
        for (ui32x uiG = 1; uiG < m_kGroups.GetSize() && !bKnown; uiG++)
            bKnown = m_kGroups.GetAt(uiG) == pkGroup;
        if (!bKnown)
        {
            m_kGroups.Add(pkGroup);
            // Sizes are set to zero when a group is first met, because the loop below sums them
            // over the objects being saved. Members that are not saved do not count.
            pkGroup->m_uiSize = 0;
        }
    }
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
    {
        NiObject *pkObject = ObjectAt(ui);
        if (NiObjectBlockGroup *pkGroup = pkObject->GetGroup())
            pkGroup->m_uiSize += pkObject->GetBlockAllocationSize();
    }
    // The null entry at place 0 is not stored, so it is taken off the count.
    WriteUInt32(m_kGroups.GetSize() - 1);
    for (ui32x ui = 1; ui < m_kGroups.GetSize(); ui++)
        WriteUInt32(m_kGroups.GetAt(ui)->m_uiSize);

    // The groups must still be in m_kGroups while the objects save, since GetGroupIndex searches
    // it.
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
        ObjectAt(ui)->SaveBinary(*this);
    WriteRootObjects();

    // The groups belong to their objects, not to the stream.
    ReleaseLoadState(false);
    return !m_bWriteFailed;
}

// Starts from the top-level objects and lets each register what it needs saved. The order of
// registration is the order of the objects in the file.
void NiStream::RegisterObjects()
{
    for (ui32x ui = 0; ui < m_kTopObjects.GetSize(); ui++)
    {
        if (NiObject *pkObject = m_kTopObjects.GetAt(ui))
            pkObject->RegisterStreamables(*this);
    }
}

// Reads the top-level list, which stands after the object data. A null link is kept as an empty
// entry; an index beyond the object list fails the load.
bool NiStream::ReadRootObjects()
{
    ui32x uiCount;
    if (!ReadUInt32(uiCount) || !CheckCount(uiCount, 4))
        return false;
    m_kTopObjects.RemoveAll();
    m_kTopObjects.SetSize(uiCount);
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        ui32x uiLink;
        if (!ReadUInt32(uiLink))
            return false;
        if (!LinkIndexValid(uiLink))
        {
            SetDamaged("a top-level link beyond the object list");
            return false;
        }
        m_kTopObjects.SetAt(ui, uiLink == NULL_LINK ? nullptr : ObjectAt(uiLink));
    }
    return true;
}

// Empty entries are counted and saved as null links, so the list comes back with the same length
// and places.
void NiStream::WriteRootObjects()
{
    WriteUInt32(m_kTopObjects.GetSize());
    for (ui32x ui = 0; ui < m_kTopObjects.GetSize(); ui++)
        SaveLinkID(m_kTopObjects.GetAt(ui));
}

// Reads one object of a file without a class table: name, then data.
bool NiStream::ReadOneObject()
{
    char acName[MAX_CLASS_NAME + 1];
    if (!ReadClassName(acName))
        return false;
    NiObject *pkObject = CreateByClassName(acName);
    if (!pkObject)
    {
        char acMessage[MESSAGE_SIZE];
        fn_vJoin(acMessage, MESSAGE_SIZE, {acName, ": cannot find create function."});
        SetError(NO_CREATE_FUNCTION, acMessage);
        // SetError records only the code and message; the loading loop looks at the flag.
        m_bFailed = true;
        return false;
    }
    // The object has to be in the list before it reads, because ShareLoadedObject and
    // ReplaceLoadedObject look it up there.
    m_kObjects.Add(pkObject);
    pkObject->LoadBinary(*this);
    return !m_bFailed;
}

// ---------------------------------------------------------------------------------------
// Top-level objects and errors

void NiStream::InsertObject(NiObject *_pkObject)
{
    m_kTopObjects.Add(_pkObject);
}

void NiStream::RemoveAllObjects()
{
    NiCriticalSectionLock kLock(ms_kStreamLock);
    m_kTopObjects.RemoveAll();
}

// Records the code and message without marking the load as failed. Callers have to set m_bFailed
// or leave the load themselves.
void NiStream::SetError(ui32x _uiCode, const char *_pcMessage)
{
    m_uiLastError = _uiCode;
    fn_vCopyName(m_acLastErrorMessage, _pcMessage, MESSAGE_SIZE);
}

// Keeps the first failure: follow-on errors, such as further reads after the end of the data, do
// not overwrite its message.
void NiStream::SetDamaged(const char *_pcWhat)
{
    if (m_bFailed)
        return;
    m_bFailed = true;
    char acMessage[MESSAGE_SIZE];
    fn_vJoin(acMessage, MESSAGE_SIZE, {"Damaged NIF file: ", _pcWhat, "."});
    SetError(DAMAGED_FILE, acMessage);
}

// Like SetDamaged it keeps the first failure, but with the code for an unknown class.
void NiStream::SetMissingCreateFunction(const char *_pcClassName)
{
    if (m_bFailed)
        return;
    m_bFailed = true;
    char acMessage[MESSAGE_SIZE];
    fn_vJoin(acMessage, MESSAGE_SIZE, {_pcClassName, ": cannot find create function."});
    SetError(NO_CREATE_FUNCTION, acMessage);
}

// Names the class of the object found; a null object appears as "(none)".
void NiStream::SetLinkError(NiObject *_pkObject)
{
    char acWhat[MESSAGE_SIZE];
    fn_vJoin(acWhat, MESSAGE_SIZE,
             {"a link to an object of class ", _pkObject ? _pkObject->GetClassName() : "(none)", " where another class belongs"});
    SetDamaged(acWhat);
}

// Empties what a load or save gathers. With false the groups are only forgotten, as after a save,
// when they belong to the objects. The top-level list is untouched, so objects it refers to
// survive.
void NiStream::ReleaseLoadState(bool _bDeleteGroups)
{
    for (ui32x ui = 0; ui < m_kObjects.GetSize(); ui++)
    {
        // An old file's extra-data chain points between objects that are about to go.
        if (NiExtraData *pkExtra = NiDynamicCast<NiExtraData>(ObjectAt(ui)))
            pkExtra->ClearNextLink();
    }
    if (_bDeleteGroups)
    {
        // Groups that an object carved from (use count) are that object's to free, also when
        // the objects are about to go below.
        for (ui32x ui = 1; ui < m_kGroups.GetSize(); ui++)
        {
            NiObjectBlockGroup *pkGroup = m_kGroups.GetAt(ui);
            if (pkGroup && pkGroup->m_uiUseCount == 0)
                delete pkGroup;
        }
    }
    m_kGroups.RemoveAll();
    // The groups are examined before this line, because an object released here may free the group
    // it was carved from, and the use count could then no longer be read.
    m_kObjects.RemoveAll();
    m_kReplaced.RemoveAll();
    m_kSharedReaders.RemoveAll();
    m_kSharedTextures.clear();
    m_kLinkIDs.RemoveAll();
    // The read positions go back to the start together with their lists.
    m_uiLinkIndex = 0;
    m_kLinkIDBlocks.RemoveAll();
    m_uiLinkBlockIndex = 0;
    m_kRegisterMap.RemoveAll();
}

// ---------------------------------------------------------------------------------------
// Values, strings and links

bool NiStream::ReadUInt8(ui8x &_rucValue)
{
    if (m_pkIstr && m_pkIstr->ReadExactly(&_rucValue, 1))
        return true;
    // The value is set to zero on failure, so a caller that tests m_bFailed only later still works
    // with a defined number.
    _rucValue = 0;
    SetDamaged("unexpected end of the file");
    return false;
}

bool NiStream::ReadUInt16(ui16x &_rusValue)
{
    ui8x aucBytes[2];
    if (m_pkIstr && m_pkIstr->ReadExactly(aucBytes, 2))
    {
        // The low byte comes first whatever the machine's own order: the bytes 34 12 (hex) give
        // 0x1234.
        _rusValue = ui16x(aucBytes[0] | aucBytes[1] << 8);
        return true;
    }
    _rusValue = 0;
    SetDamaged("unexpected end of the file");
    return false;
}

bool NiStream::ReadUInt32(ui32x &_ruiValue)
{
    ui8x aucBytes[4];
    if (m_pkIstr && m_pkIstr->ReadExactly(aucBytes, 4))
    {
        // Each byte is widened to unsigned before the shift, so the top byte cannot run into a
        // sign bit. The bytes 78 56 34 12 (hex) give 0x12345678.
        _ruiValue = ui32x(aucBytes[0]) | ui32x(aucBytes[1]) << 8 | ui32x(aucBytes[2]) << 16 | ui32x(aucBytes[3]) << 24;
        return true;
    }
    _ruiValue = 0;
    SetDamaged("unexpected end of the file");
    return false;
}

bool NiStream::ReadInt32(i32x &_riValue)
{
    ui32x uiValue;
    bool bRead = ReadUInt32(uiValue);
    _riValue = i32x(uiValue);
    return bRead;
}

bool NiStream::ReadFloat(f32x &_rfValue)
{
    ui32x uiBits;
    if (m_pkIstr && ReadUInt32(uiBits))
    {
        // Copies the bits unchanged rather than converting the number: 0x3F800000 becomes 1.0.
        std::memcpy(&_rfValue, &uiBits, 4);
        return true;
    }
    _rfValue = 0.0f;
    SetDamaged("unexpected end of the file");
    return false;
}

bool NiStream::ReadBytes(void *_pvBuffer, ui32x _uiBytes)
{
    // Nothing to read counts as success and leaves the buffer alone.
    if (!_uiBytes)
        return true;
    if (m_pkIstr && m_pkIstr->ReadExactly(_pvBuffer, _uiBytes))
        return true;
    // The whole buffer is cleared, so no part of a short read is left in it.
    std::memset(_pvBuffer, 0, _uiBytes);
    SetDamaged("unexpected end of the file");
    return false;
}

bool NiStream::SkipBytes(ui32x _uiBytes)
{
    // Checked first, so a count beyond the input fails at once and not after reading up to the
    // end.
    if (!CheckCount(_uiBytes, 1))
        return false;
    char acChunk[256];
    while (_uiBytes)
    {
        // 600 bytes go in parts of 256, 256 and 88.
        ui32x uiPart = _uiBytes < sizeof(acChunk) ? _uiBytes : ui32x(sizeof(acChunk));
        if (!ReadBytes(acChunk, uiPart))
            return false;
        _uiBytes -= uiPart;
    }
    return true;
}

// Like the other Write methods it returns nothing: a failure sets m_bWriteFailed, which stays set
// and decides the result at the end of WriteToByteStream.
void NiStream::WriteUInt8(ui8x _ucValue)
{
    if (!m_pkOstr || !m_pkOstr->WriteUInt8(_ucValue))
        m_bWriteFailed = true;
}

void NiStream::WriteUInt16(ui16x _usValue)
{
    if (!m_pkOstr || !m_pkOstr->WriteUInt16(_usValue))
        m_bWriteFailed = true;
}

void NiStream::WriteUInt32(ui32x _uiValue)
{
    if (!m_pkOstr || !m_pkOstr->WriteUInt32(_uiValue))
        m_bWriteFailed = true;
}

void NiStream::WriteInt32(i32x _iValue)
{
    WriteUInt32(ui32x(_iValue));
}

void NiStream::WriteFloat(f32x _fValue)
{
    if (!m_pkOstr || !m_pkOstr->WriteFloat(_fValue))
        m_bWriteFailed = true;
}

void NiStream::WriteBytes(const void *_pvBuffer, ui32x _uiBytes)
{
    // Nothing to write is no failure; SaveCString depends on it for a null string.
    if (!_uiBytes)
        return;
    if (!m_pkOstr || m_pkOstr->Write(_pvBuffer, _uiBytes) != _uiBytes)
        m_bWriteFailed = true;
}

// Without an input the answer is 0, so CheckCount then refuses any count of elements that take up
// space.
ui32x NiStream::GetBytesLeft() const
{
    return m_pkIstr ? m_pkIstr->GetBytesLeft() : 0;
}

// Index 0 succeeds with a null group, so the caller must tell "no group" from a failure by the
// return value.
bool NiStream::GetObjectGroup(ui32x _uiIndex, NiObjectBlockGroup *&_rpkGroup)
{
    _rpkGroup = nullptr;
    if (_uiIndex == 0)
        return true;
    if (_uiIndex >= m_kGroups.GetSize())
    {
        SetDamaged("an object group beyond the group table");
        return false;
    }
    _rpkGroup = m_kGroups.GetAt(_uiIndex);
    return true;
}

// Gives 0 for null and for a group that is not in the table, the same number that stands for "no
// group" in the file.
ui32x NiStream::GetGroupIndex(const NiObjectBlockGroup *_pkGroup) const
{
    for (ui32x ui = 1; _pkGroup && ui < m_kGroups.GetSize(); ui++)
    {
        if (m_kGroups.GetAt(ui) == _pkGroup)
            return ui;
    }
    return 0;
}

// Called before memory is set aside or a loop is run for a count from the file. The product is
// taken in 64 bits: 0x40000000 elements of 4 bytes would come to 0 in 32 bits and pass.
bool NiStream::CheckCount(ui32x _uiCount, ui32x _uiElementSize)
{
    if (ui64x(_uiCount) * _uiElementSize <= GetBytesLeft())
        return true;
    SetDamaged("a count larger than the data left");
    return false;
}

// _pcName must hold MAX_CLASS_NAME + 1 characters. The zero written first leaves an empty name if
// the length cannot be read or is too large.
bool NiStream::ReadClassName(char *_pcName)
{
    ui32x uiLength;
    _pcName[0] = 0;
    if (!ReadUInt32(uiLength))
        return false;
    if (uiLength > MAX_CLASS_NAME)
    {
        SetDamaged("a class name longer than 255 characters");
        return false;
    }
    if (!ReadBytes(_pcName, uiLength))
        return false;
    _pcName[uiLength] = 0;
    return true;
}

bool NiStream::LinkIndexValid(ui32x _uiLink) const
{
    return _uiLink == NULL_LINK || _uiLink < m_uiObjectsInFile;
}

// Queues the index without looking up the object, which may not exist yet in an old file.
// GetObjectFromLinkID takes it in the link pass. A bad link is not queued, but it has failed the
// load.
void NiStream::ReadLinkID()
{
    ui32x uiLink;
    if (!ReadUInt32(uiLink))
        return;
    if (!LinkIndexValid(uiLink))
    {
        SetDamaged("a link beyond the object list");
        return;
    }
    m_kLinkIDs.Add(uiLink);
}

void NiStream::ReadMultipleLinkIDs()
{
    ui32x uiCount;
    if (!ReadUInt32(uiCount) || !CheckCount(uiCount, 4))
        return;
    // Counts have a queue of their own, so a reader takes the count with GetNumberOfLinkIDs and
    // then that many links.
    m_kLinkIDBlocks.Add(uiCount);
    for (ui32x ui = 0; ui < uiCount && !m_bFailed; ui++)
        ReadLinkID();
}

// Reads a link and looks it up at once, bypassing the queue, so it must not be matched by
// GetObjectFromLinkID. Null can mean a null link or a failure.
NiObject *NiStream::ResolveLinkID()
{
    ui32x uiLink;
    if (!ReadUInt32(uiLink) || uiLink == NULL_LINK)
        return nullptr;
    if (!LinkIndexValid(uiLink))
    {
        SetDamaged("a link beyond the object list");
        return nullptr;
    }
    return ObjectAt(uiLink);
}

NiObject *NiStream::GetObjectFromLinkID()
{
    if (m_uiLinkIndex >= m_kLinkIDs.GetSize())
    {
        SetDamaged("more links taken than were read");
        return nullptr;
    }
    // The position moves on for null links too, so an object has to take exactly as many links as
    // it read. One too many or too few gives the objects after it the wrong ones.
    ui32x uiLink = m_kLinkIDs.GetAt(m_uiLinkIndex++);
    return uiLink == NULL_LINK ? nullptr : ObjectAt(uiLink);
}

ui32x NiStream::GetNumberOfLinkIDs()
{
    if (m_uiLinkBlockIndex >= m_kLinkIDBlocks.GetSize())
    {
        SetDamaged("more link counts taken than were read");
        return 0;
    }
    return m_kLinkIDBlocks.GetAt(m_uiLinkBlockIndex++);
}

// Appends a count as if it had been read from the file, to be taken in turn by GetNumberOfLinkIDs.
void NiStream::SetNumberOfLinkIDs(ui32x _uiCount)
{
    m_kLinkIDBlocks.Add(_uiCount);
}

// Returns memory from new[] that passes to the caller, or null. A stored length of 0 gives null as
// well, so empty and null strings come back alike.
char *NiStream::LoadCString()
{
    ui32x uiLength;
    if (!ReadUInt32(uiLength) || uiLength < 1 || !CheckCount(uiLength, 1))
        return nullptr;
    char *pcString = new char[uiLength + 1];
    ReadBytes(pcString, uiLength);
    pcString[uiLength] = 0;
    return pcString;
}

void NiStream::SaveCString(const char *_pcString)
{
    ui32x uiLength = _pcString ? ui32x(std::strlen(_pcString)) : 0;
    WriteUInt32(uiLength);
    WriteBytes(_pcString, uiLength);
}

ui32x NiStream::GetVersionFromString(const char *_pcVersion)
{
    ui32x auiPart[4] = {0, 0, 0, 0};
    ui32x uiPart = 0;
    for (ui32x ui = 0; _pcVersion && _pcVersion[ui] && ui < 15; ui++)
    {
        char c = _pcVersion[ui];
        if (c == '.')
        {
            if (++uiPart == 4)
                break;
        }
        else if (c >= '0' && c <= '9')
        {
            auiPart[uiPart] = (auiPart[uiPart] * 10 + ui32x(c - '0')) & 0xFFFF;
        }
    }
    return MakeVersion(auiPart[0] & 0xFF, auiPart[1] & 0xFF, auiPart[2] & 0xFF, auiPart[3] & 0xFF);
}

// ---------------------------------------------------------------------------------------
// Registry

void NiStream::CreateRegistry()
{
    // Existing tables are kept, so a repeated call loses no registrations.
    if (!ms_pkLoaders)
        ms_pkLoaders = new NiTStringMap<CreateFunction>(59, false);
    if (!ms_pkPostProcessFunctions)
        ms_pkPostProcessFunctions = new NiTArray<PostProcessFunction>(0, 3);
}

void NiStream::DestroyRegistry()
{
    delete ms_pkLoaders;
    // Cleared so that later register and unregister calls do nothing and CreateRegistry can start
    // afresh.
    ms_pkLoaders = nullptr;
    delete ms_pkPostProcessFunctions;
    ms_pkPostProcessFunctions = nullptr;
}

// Does nothing before CreateRegistry has run, so the registry has to exist before classes
// register.
void NiStream::RegisterLoader(const char *_pcClassName, CreateFunction _pfnCreate)
{
    if (ms_pkLoaders && _pcClassName)
        ms_pkLoaders->SetAt(_pcClassName, _pfnCreate);
}

void NiStream::UnregisterLoader(const char *_pcClassName)
{
    if (ms_pkLoaders && _pcClassName)
        ms_pkLoaders->RemoveAt(_pcClassName);
}

// Null when there is no registry, the name is unknown or no function is stored for it; the caller
// has to report the error.
NiObject *NiStream::CreateByClassName(const char *_pcClassName)
{
    CreateFunction pfnCreate = nullptr;
    if (!ms_pkLoaders || !_pcClassName || !ms_pkLoaders->GetAt(_pcClassName, pfnCreate) || !pfnCreate)
        return nullptr;
    return pfnCreate();
}

void NiStream::RegisterPostProcessFunction(PostProcessFunction _pfnFunction)
{
    if (ms_pkPostProcessFunctions && _pfnFunction)
        ms_pkPostProcessFunctions->AddFirstEmpty(_pfnFunction);
}

void NiStream::UnregisterPostProcessFunction(PostProcessFunction _pfnFunction)
{
    if (!ms_pkPostProcessFunctions || !_pfnFunction)
        return;
    for (ui32x ui = 0; ui < ms_pkPostProcessFunctions->GetSize(); ui++)
    {
        if (ms_pkPostProcessFunctions->GetAt(ui) == _pfnFunction)
        {
            ms_pkPostProcessFunctions->RemoveAt(ui);
            // Stops at the first match: a function registered twice has to be unregistered twice.
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Background loading

bool NiStream::BackgroundLoadBegin(const char *_pcFileName)
{
    {
        std::lock_guard<std::mutex> kLock(m_kStateMutex);
        // A finished load also has to be collected with BackgroundLoadFinish first, since
        // assigning to a std::thread that is still joinable terminates the program.
        if (m_eBackgroundLoadState.load() != IDLE || m_kThread.joinable())
            return false;
        m_pkIstr = nullptr;
        fn_vCopyName(m_acFileName, _pcFileName, NAME_SIZE);
        // No object is being loaded yet; ShareLoadedObject and ReplaceLoadedObject refuse a
        // negative index.
        m_iLoad = -1;
        // Flag and state are set before the thread starts, so a wait or pause request made right
        // after this call already sees a running load.
        m_bThreadRunning = true;
        m_eBackgroundLoadState.store(LOADING);
    }
    m_kThread = std::thread(&NiStream::BackgroundWorker, this);
    return true;
}

// The worker leaves the state as it is when it ends; BackgroundLoadFinish sets it back to IDLE
// after joining.
void NiStream::BackgroundWorker()
{
    char acName[NAME_SIZE];
    std::memcpy(acName, m_acFileName, NAME_SIZE);
    m_bBackgroundLoadExitStatus = Load(acName);
    OnBackgroundLoadEnd();
    std::lock_guard<std::mutex> kLock(m_kStateMutex);
    m_bThreadRunning = false;
    m_kStateChanged.notify_all();
}

// Waits for the load and returns its result. Without a load under way it returns at once with the
// last result.
bool NiStream::BackgroundLoadFinish()
{
    {
        std::lock_guard<std::mutex> kLock(m_kStateMutex);
        i32x eState = m_eBackgroundLoadState.load();
        // A pause not yet taken is withdrawn, or nobody would ever resume the worker.
        if (eState == PAUSED || eState == PAUSING)
        {
            m_eBackgroundLoadState.store(LOADING);
            m_kStateChanged.notify_all();
        }
    }
    i32x eState = m_eBackgroundLoadState.load();
    if (eState == LOADING || eState == CANCELLING)
    {
        // The lock is not held while joining, because the worker needs it at its checkpoints and
        // at its end. The worker thread itself may call this, and a thread cannot join itself.
        if (m_kThread.joinable() && m_kThread.get_id() != std::this_thread::get_id())
            m_kThread.join();
        std::lock_guard<std::mutex> kLock(m_kStateMutex);
        // When the worker calls this itself it is still running, so the state is left for a later
        // call to reset.
        if (!m_bThreadRunning)
            m_eBackgroundLoadState.store(IDLE);
    }
    return m_bBackgroundLoadExitStatus;
}

NiStream::BackgroundLoadState NiStream::GetBackgroundLoadState() const
{
    return BackgroundLoadState(m_eBackgroundLoadState.load());
}

// Only asks: the state becomes PAUSED when the worker reaches its next checkpoint.
void NiStream::RequestBackgroundPause()
{
    std::lock_guard<std::mutex> kLock(m_kStateMutex);
    if (m_eBackgroundLoadState.load() == LOADING)
        m_eBackgroundLoadState.store(PAUSING);
}

void NiStream::RequestBackgroundCancel()
{
    std::lock_guard<std::mutex> kLock(m_kStateMutex);
    i32x eState = m_eBackgroundLoadState.load();
    if (eState == LOADING || eState == PAUSING || eState == PAUSED)
    {
        m_eBackgroundLoadState.store(CANCELLING);
        // Wakes a worker waiting in PAUSED, which then sees the cancel.
        m_kStateChanged.notify_all();
    }
}

void NiStream::WaitForBackgroundState(BackgroundLoadState _eState)
{
    std::unique_lock<std::mutex> kLock(m_kStateMutex);
    // The end of the thread also ends the wait, so a caller cannot hang on a state that will no
    // longer come. It should check the state afterwards.
    m_kStateChanged.wait(kLock, [&] { return m_eBackgroundLoadState.load() == _eState || !m_bThreadRunning; });
}

// Also called during ordinary loads, where the state is IDLE and it neither waits nor cancels.
// False means that the caller must discard the load.
bool NiStream::BackgroundCheckpoint(ui32x _uiObject, bool _bHonourCancel)
{
    // Called before the lock is taken, so the callback may request a pause or a cancel; with the
    // mutex held, those calls would block forever.
    if (m_pfnCheckpoint)
        m_pfnCheckpoint(*this, _uiObject);
    std::unique_lock<std::mutex> kLock(m_kStateMutex);
    if (m_eBackgroundLoadState.load() == PAUSING)
    {
        m_eBackgroundLoadState.store(PAUSED);
        m_kStateChanged.notify_all();
        // The wait releases the mutex so that others can change the state. It ends on LOADING from
        // BackgroundLoadFinish as well as on CANCELLING.
        m_kStateChanged.wait(kLock, [&] { return m_eBackgroundLoadState.load() != PAUSED; });
    }
    return !_bHonourCancel || m_eBackgroundLoadState.load() != CANCELLING;
}
