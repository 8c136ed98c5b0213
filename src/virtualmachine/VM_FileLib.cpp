// The scripts' file library: every native bound by name in the constructor. Files, buffers
// and file iterators live in the library's block and reach scripts as typed handles; a
// handle that names none of this library's objects of the right kind gives the neutral
// result (0, -1 or "") and touches nothing.
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_FileLib.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/File.h"
#include "data/FileIterator.h"
#include "memory/Mem_Block.h"
#include "net/Net_Argument.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include "virtualmachine/VM_StdLib.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
// The two area sizes include the terminating zero, while the digest length does not: a digest
// array needs 33 bytes.
enum
{
    VM_STDIO_iLineArea = 256,  // freadline gives lines of up to 255 characters
    VM_STDIO_iPathArea = 1024, // fdelete builds its path in 1024 bytes
    VM_STDIO_iDigestLength = 32
};

using SArgs = VM_SNativeArgs;

// Opens each native and relies on the parameter names that VM_NATIVE declares. The owner is the
// pointer the VM_CStdio constructor passed when linking, which is what makes the cast back from
// void * valid. Natives such as mkdir never use poLib, hence maybe_unused.
#define VM_ARGS                                                                                            \
    const SArgs oArgs{_uiNumArgs, _poArgs};                                                                \
    [[maybe_unused]] VM_CStdio *poLib = static_cast<VM_CStdio *>(_pOwner)

// The cast from void * is unchecked, so the kind asked for here must be the one under which fopen
// adopts a C_File. The buffer and iterator lookups below follow the same rule.
C_File *fn_poFile(VM_CStdio *_poLib, ui32x _uiHandle)
{
    return _poLib ? static_cast<C_File *>(_poLib->m_fn_pGet(_uiHandle, Handle_eKind_File)) : nullptr;
}

VM_SFileBuffer *fn_poBuffer(VM_CStdio *_poLib, ui32x _uiHandle)
{
    return _poLib ? static_cast<VM_SFileBuffer *>(_poLib->m_fn_pGet(_uiHandle, Handle_eKind_Buffer)) : nullptr;
}

FileIterator *fn_poIterator(VM_CStdio *_poLib, ui32x _uiHandle)
{
    return _poLib ? static_cast<FileIterator *>(_poLib->m_fn_pGet(_uiHandle, Handle_eKind_FileIterator)) : nullptr;
}

VM_NATIVE(s_fn_iMkdir)
{
    VM_ARGS;
    // fn_iCreateDirectory answers 0 for success, which scripts see as 1; any other answer becomes
    // 0. The second argument is reduced to 0 or 1.
    _poResult->Set_i32Value(fn_iCreateDirectory(oArgs.S(0), oArgs.I(1) != 0 ? 1 : 0) == 0 ? 1 : 0);
    return 0;
}

VM_NATIVE(s_fn_iFopen)
{
    VM_ARGS;
    ui32x uiHandle = 0;
    if (poLib)
    {
        // Allocated before the open and given back on failure: a failed open keeps nothing.
        C_File *poFile = new (poLib->m_fn_poGetBlock()) C_File(poLib->m_fn_poGetBlock());
        if (poFile && poFile->m_fn_iOpen(oArgs.S(0), oArgs.I(1), oArgs.I(2)) == C_File_eError_OK)
            uiHandle = poLib->m_fn_uiAdopt(poFile, Handle_eKind_File);
        // One cleanup serves two failures: the file did not open, or it opened but got no handle.
        // m_fn_vDestroyFile closes it in the second case.
        if (poFile && !uiHandle)
            poLib->m_fn_vDestroyFile(poFile);
    }
    _poResult->Set_i32Value((i32x)uiHandle);
    return 0;
}

VM_NATIVE(s_fn_iFclose)
{
    VM_ARGS;
    ui32x uiHandle = oArgs.H(0);
    if (C_File *poFile = fn_poFile(poLib, uiHandle))
    {
        // The handle is withdrawn before the object goes, so it never names a destroyed file. A
        // second fclose with the same handle finds nothing and also gives 0.
        poLib->m_fn_vForget(uiHandle);
        poLib->m_fn_vDestroyFile(poFile);
    }
    _poResult->Set_i32Value(0);
    return 0;
}

// The name is taken relative to the root directory: "a.txt" becomes the root, a slash and "a.txt".
// A complete path of 1023 characters still fits the area with its terminator; one of 1024 is
// refused.
VM_NATIVE(s_fn_iFdelete)
{
    VM_ARGS;
    std::string oPath = fn_szGetRootDirectory();
    oPath += "/";
    oPath += oArgs.S(0);
    // Longer than the 1024-byte path area the name cannot be meant: nothing is deleted.
    i32x iDeleted = oPath.size() < VM_STDIO_iPathArea && Plat_fn_bRemoveFile(oPath.c_str()) ? 1 : 0;
    _poResult->Set_i32Value(iDeleted);
    return 0;
}

// Checks shared by fread and fwrite; the buffer of a transfer that passes them holds it.
bool fn_bTransferFits(C_File *_poFile, VM_SFileBuffer *_poBuffer, i32x _iSize, i32x _iCount)
{
    ZV_ASSERT(_poFile != nullptr, "File not opened.");
    ZV_ASSERT(_poBuffer != nullptr, "Buffer not allocated.");
    if (!_poFile || !_poBuffer)
        return false;
    // Multiplied in 64 bits because the product can leave 32: 65536 times 65536 is 4294967296,
    // which would wrap to 0 and pass the size check.
    i64x llBytes = (i64x)_iSize * (i64x)_iCount;
    ZV_ASSERT(llBytes <= _poBuffer->m_iSize, "Stdio error : FILEBUFFER too small.");
    // Both factors must be positive on their own, since -2 times -3 gives 6 and would look like a
    // small transfer.
    return _iSize > 0 && _iCount > 0 && llBytes <= _poBuffer->m_iSize;
}

// Data lands at the start of the buffer on each call, so a second fread overwrites the first. A
// transfer that fails the checks gives 0 and leaves the file alone.
VM_NATIVE(s_fn_iFread)
{
    VM_ARGS;
    C_File *poFile = fn_poFile(poLib, oArgs.H(0));
    VM_SFileBuffer *poBuffer = fn_poBuffer(poLib, oArgs.H(1));
    i32x iSize = oArgs.I(2), iCount = oArgs.I(3);
    i32x iRead = 0;
    if (fn_bTransferFits(poFile, poBuffer, iSize, iCount))
        iRead = poFile->m_fn_iRead(poBuffer->m_p_ui8Data, iSize, iCount);
    _poResult->Set_i32Value(iRead);
    return 0;
}

// Mirror of fread: the bytes are taken from the start of the buffer, after the same checks.
VM_NATIVE(s_fn_iFwrite)
{
    VM_ARGS;
    C_File *poFile = fn_poFile(poLib, oArgs.H(0));
    VM_SFileBuffer *poBuffer = fn_poBuffer(poLib, oArgs.H(1));
    i32x iSize = oArgs.I(2), iCount = oArgs.I(3);
    i32x iWritten = 0;
    if (fn_bTransferFits(poFile, poBuffer, iSize, iCount))
        iWritten = poFile->m_fn_iWrite(poBuffer->m_p_ui8Data, iSize, iCount);
    _poResult->Set_i32Value(iWritten);
    return 0;
}

VM_NATIVE(s_fn_iFseek)
{
    VM_ARGS;
    C_File *poFile = fn_poFile(poLib, oArgs.H(0));
    ZV_ASSERT(poFile != nullptr, "File not opened.");
    // -1 stands for a missing file; otherwise the script gets the seek's own answer.
    _poResult->Set_i32Value(poFile ? poFile->m_fn_iSeek(oArgs.I(1), oArgs.I(2)) : -1);
    return 0;
}

// The canonical path of an existing file, as the path layer resolves its name; "" when the
// file does not exist.
std::string fn_oCanonicalPath(const std::string &_roName)
{
    // With a null second argument realpath allocates its result, so the text is copied and then
    // freed here. On failure it returns null, which free accepts.
    char *szReal = realpath(Plat_fn_oResolvePath(_roName.c_str()).c_str(), nullptr);
    std::string oReal = szReal ? szReal : "";
    free(szReal);
    return oReal;
}

// The result is 0 on every path, so a script cannot tell from it whether the file was renamed.
VM_NATIVE(s_fn_iFrename)
{
    VM_ARGS;
    std::string oOld = oArgs.S(0), oNew = oArgs.S(1);
    C_File oFile(poLib ? poLib->m_fn_poGetBlock() : nullptr);
    // The open only tests that the old file exists; it is closed again before paths are compared
    // or anything is renamed.
    if (oFile.m_fn_iOpen(oOld.c_str(), C_File_eMode_READ_BINARY, C_File_eLocation_AS_GIVEN) == C_File_eError_OK)
    {
        oFile.m_fn_iClose();
        // Another spelling of the old name ("./a.txt", "A.TXT") names the file itself: the
        // file of the new name would be deleted first, and with it the only copy.
        std::string oReal = fn_oCanonicalPath(oOld);
        // The empty check matters because two paths that cannot be resolved both give "" and would
        // pass for the same file. "a.txt" and "./a.txt" resolve to one path, so that rename ends
        // here.
        if (!oReal.empty() && oReal == fn_oCanonicalPath(oNew))
        {
            _poResult->Set_i32Value(0);
            return 0;
        }
        i32x iRenamed = oFile.m_fn_iRename(oNew.c_str(), 1);
        ZV_ASSERT(iRenamed != 0, "impossible de renommer ce ficher");
    }
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(s_fn_iFileGetMD5)
{
    VM_ARGS;
    C_File oFile(poLib ? poLib->m_fn_poGetBlock() : nullptr);
    // Starts as an empty string, which is what the script receives when the file cannot be opened.
    char a_cDigest[VM_STDIO_iDigestLength + 1] = "";
    if (oFile.m_fn_iOpen(oArgs.S(0), C_File_eMode_READ_BINARY, oArgs.I(1)) == C_File_eError_OK)
    {
        oFile.m_fn_vGetMD5(a_cDigest);
        oFile.m_fn_iClose();
    }
    _poResult->Set_szValue(a_cDigest);
    return 0;
}

VM_NATIVE(s_fn_iFwriteline)
{
    VM_ARGS;
    C_File *poFile = fn_poFile(poLib, oArgs.H(0));
    ZV_ASSERT(poFile != nullptr, "File not opened.");
    // The text is a format without arguments: "%%" writes one percent sign, any other
    // directive is written as it stands.
    if (poFile)
        poFile->m_fn_vWriteString(VM_fn_oFormatWithoutArguments(oArgs.S(1)).c_str());
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(s_fn_iFreadline)
{
    VM_ARGS;
    C_File *poFile = fn_poFile(poLib, oArgs.H(0));
    ZV_ASSERT(poFile != nullptr, "File not opened.");
    // m_fn_iReadLine is given no length, so the array has the full FILE_DEF_MAXCHAR_LINE size.
    // That constant must stay at 256 or more, as the cut below writes at index 255.
    char a_cLine[FILE_DEF_MAXCHAR_LINE] = "";
    // A failed read may leave text in the array; it is emptied so the script gets "".
    if (poFile && poFile->m_fn_iReadLine(a_cLine) != C_File_eError_OK)
        a_cLine[0] = 0;
    // The line area holds 255 characters: a longer line is cut there.
    a_cLine[VM_STDIO_iLineArea - 1] = 0;
    _poResult->Set_szValue(a_cLine);
    return 0;
}

VM_NATIVE(s_fn_iCreateFileBuf)
{
    VM_ARGS;
    i32x iSize = oArgs.I(0);
    ZV_ASSERT(iSize > 0, "Bad parameter.");
    ui32x uiHandle = 0;
    if (poLib && iSize > 0)
    {
        Mem_CBlock *poBlock = poLib->m_fn_poGetBlock();
        // The data pointer starts null so that m_fn_vDestroyBuffer can take the object even when
        // the allocation of its bytes fails.
        VM_SFileBuffer *poBuffer = new (poBlock) VM_SFileBuffer{iSize, nullptr};
        if (poBuffer)
        {
            poBuffer->m_p_ui8Data = static_cast<ui8x *>(fn_p_vMemAlloc(iSize, poBlock));
            // Zeroed, so that a text read from a fresh buffer ends inside it.
            if (poBuffer->m_p_ui8Data)
            {
                memset(poBuffer->m_p_ui8Data, 0, (size_t)iSize);
                uiHandle = poLib->m_fn_uiAdopt(poBuffer, Handle_eKind_Buffer);
            }
            // Reached with handle 0 when either the bytes or the handle could not be had; both
            // cases give everything back to the block.
            if (!uiHandle)
                poLib->m_fn_vDestroyBuffer(poBuffer);
        }
    }
    _poResult->Set_i32Value((i32x)uiHandle);
    return 0;
}

VM_NATIVE(s_fn_iDeleteFileBuf)
{
    VM_ARGS;
    ui32x uiHandle = oArgs.H(0);
    ZV_ASSERT(uiHandle != 0, "Bad parameter.");
    if (VM_SFileBuffer *poBuffer = fn_poBuffer(poLib, uiHandle))
    {
        // Same order as in fclose: the handle goes first, then the object it named.
        poLib->m_fn_vForget(uiHandle);
        poLib->m_fn_vDestroyBuffer(poBuffer);
    }
    _poResult->Set_i32Value(0);
    return 0;
}

VM_NATIVE(s_fn_iGetStringFromBuf)
{
    VM_ARGS;
    ui32x uiHandle = oArgs.H(0);
    ZV_ASSERT(uiHandle != 0, "Bad parameter.");
    std::string oText;
    // Ownership is tested here because VM_fn_oGetBufferText looks the handle up without consulting
    // this library's set.
    if (fn_poBuffer(poLib, uiHandle))
        oText = VM_fn_oGetBufferText(uiHandle);
    _poResult->Set_szValue(oText.c_str());
    return 0;
}

// Shared by both iterator constructors. The iterator is destroyed again when no handle can be
// made, so a result of 0 means nothing was kept.
ui32x fn_uiNewIterator(VM_CStdio *_poLib, const char *_szPattern, i32x _iKind)
{
    if (!_poLib)
        return 0;
    FileIterator *poIterator = new (_poLib->m_fn_poGetBlock()) FileIterator(_szPattern, _iKind);
    if (!poIterator)
        return 0;
    ui32x uiHandle = _poLib->m_fn_uiAdopt(poIterator, Handle_eKind_FileIterator);
    if (!uiHandle)
        _poLib->m_fn_vDestroyIterator(poIterator);
    return uiHandle;
}

VM_NATIVE(s_fn_iFileIteratorConstructor)
{
    VM_ARGS;
    _poResult->Set_i32Value((i32x)fn_uiNewIterator(poLib, oArgs.S(0), FileIterator_eKind_Files));
    return 0;
}

VM_NATIVE(s_fn_iFileIteratorConstructorExt)
{
    VM_ARGS;
    std::string oPattern = oArgs.S(0);
    _poResult->Set_i32Value((i32x)fn_uiNewIterator(poLib, oPattern.c_str(), oArgs.I(1)));
    return 0;
}

VM_NATIVE(s_fn_iFileIteratorDestructor)
{
    VM_ARGS;
    ui32x uiHandle = oArgs.H(0);
    if (FileIterator *poIterator = fn_poIterator(poLib, uiHandle))
    {
        // Once forgotten, the handle no longer resolves, and a repeated destructor call does
        // nothing.
        poLib->m_fn_vForget(uiHandle);
        poLib->m_fn_vDestroyIterator(poIterator);
    }
    return 0;
}

VM_NATIVE(s_fn_iFileIteratorGetNumFile)
{
    VM_ARGS;
    FileIterator *poIterator = fn_poIterator(poLib, oArgs.H(0));
    _poResult->Set_i32Value(poIterator ? poIterator->iGetNumFile() : 0);
    return 0;
}

VM_NATIVE(s_fn_iFileIteratorGetFile)
{
    VM_ARGS;
    FileIterator *poIterator = fn_poIterator(poLib, oArgs.H(0));
    // The iterator may answer null for an index; the script then gets "" just as it does for a bad
    // handle.
    const char *szName = poIterator ? poIterator->szGetFilename(oArgs.I(1)) : nullptr;
    _poResult->Set_szValue(szName ? szName : "");
    return 0;
}

VM_NATIVE(s_fn_iFileIteratorFindFile)
{
    VM_ARGS;
    FileIterator *poIterator = fn_poIterator(poLib, oArgs.H(0));
    std::string oDigest = oArgs.S(1);
    ZV_ASSERT(oDigest.size() == VM_STDIO_iDigestLength, fn_szFormat("not a md5 code :%s", oDigest.c_str()));
    // Only the length is tested, not whether the characters are digest digits.
    if (oDigest.size() != VM_STDIO_iDigestLength)
        return 0;
    _poResult->Set_i32Value(poIterator ? poIterator->iFindByMD5(oDigest.c_str()) : -1);
    return 0;
}

// Writes day, month, year, hour and minute into the script object named by the second argument.
// When the file is not found, that object keeps its old values.
VM_NATIVE(s_fn_iFileGetLastWriteTimeInMinutes)
{
    VM_ARGS;
    std::string oName = oArgs.S(0);
    const Net_CArgument *poDate = oArgs.A(1);
    if (oName.empty() || !poDate || !_poMemory)
        return 0;
    // A directory search on the name, as the file system answers it: the first entry of
    // the folder that matches (the name may hold wildcards).
    std::string oFolder = fn_szExtractDirectory(oName.c_str());
    std::string oMask = oName.substr(oFolder.size());
    std::vector<Plat_SDirEntry> aoEntries;
    // A name that is all folder leaves an empty mask and ends here. A name without a folder is
    // searched in the current directory.
    if (oMask.empty() || !Plat_fn_bListDirectory(oFolder.empty() ? "." : oFolder.c_str(), aoEntries))
        return 0;
    const Plat_SDirEntry *poFound = nullptr;
    for (const Plat_SDirEntry &roEntry : aoEntries)
        if (fn_bMatchWildcard(roEntry.m_oName.c_str(), oMask.c_str()))
        {
            // With wildcards the first match in listing order is taken, not the newest file.
            poFound = &roEntry;
            break;
        }
    if (!poFound)
        return 0;
    time_t llTime = (time_t)poFound->m_llModifyTime;
    struct tm oTime;
    // gmtime_r gives UTC, not local time, and returns null when the year cannot be represented.
    if (!gmtime_r(&llTime, &oTime))
        return 0;
    // tm_mon counts from 0 and tm_year from 1900: a tm_mday of 5, tm_mon of 0 and tm_year of 124
    // give 5, 1, 2024.
    const i32x a_iValues[5] = {oTime.tm_mday, oTime.tm_mon + 1, oTime.tm_year + 1900, oTime.tm_hour, oTime.tm_min};
    ui32x uiCount = 0;
    Net_CArgument *poValues = _poMemory->m_fn_poGetObject((ui32x)poDate->m_i32Value, &uiCount);
    // A dynamict argument carries its first slot in m_ui16Extra; other types start at slot 0.
    ui32x uiFirst = poDate->GetType() == dynamict ? poDate->m_ui16Extra : 0;
    // Only the slots the object has are written.
    for (ui32x i = 0; poValues && i < 5 && uiFirst + i < uiCount; i++)
    {
        poValues[uiFirst + i].Reset();
        poValues[uiFirst + i].Set_i32Value(a_iValues[i]);
    }
    return 0;
}

struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};

// A new native needs its function above and a row here; the constructor links whatever the table
// holds. The names are the ones under which the parser looks the functions up, so renaming one
// breaks its link.
const SNative s_a_oNatives[] = {
    {"mkdir", s_fn_iMkdir},
    {"fopen", s_fn_iFopen},
    {"fclose", s_fn_iFclose},
    {"fdelete", s_fn_iFdelete},
    {"fread", s_fn_iFread},
    {"fwrite", s_fn_iFwrite},
    {"fseek", s_fn_iFseek},
    {"frename", s_fn_iFrename},
    {"fileGetMD5", s_fn_iFileGetMD5},
    {"fwriteline", s_fn_iFwriteline},
    {"freadline", s_fn_iFreadline},
    {"CreateFileBuf", s_fn_iCreateFileBuf},
    {"DeleteFileBuf", s_fn_iDeleteFileBuf},
    {"GetStringFromBuf", s_fn_iGetStringFromBuf},
    {"FileIterator_Constructor", s_fn_iFileIteratorConstructor},
    {"FileIterator_Constructor_Ext", s_fn_iFileIteratorConstructorExt},
    {"FileIterator_Destructor", s_fn_iFileIteratorDestructor},
    {"FileIterator_GetNumFile", s_fn_iFileIteratorGetNumFile},
    {"FileIterator_GetFile", s_fn_iFileIteratorGetFile},
    {"FileIterator_FindFile", s_fn_iFileIteratorFindFile},
    {"File_GetLastWriteTimeInMinutes", s_fn_iFileGetLastWriteTimeInMinutes},
};
} // namespace

// Each native receives this object back as its owner, so it must stay alive and at the same
// address while scripts can call. The block has to outlive it too, because the destructor returns
// memory there. Without a parser nothing is linked.
VM_CStdio::VM_CStdio(VM_CParser *_poParser, Mem_CBlock *_poBlock) : m_poBlock(_poBlock)
{
    if (!_poParser)
        return;
    // The link result is not looked at: a name that fails to link does not keep the others from
    // being linked.
    for (const SNative &roNative : s_a_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, roNative.m_szName, roNative.m_pfnCallback);
}

// Destroys whatever scripts left open, closing files on the way.
VM_CStdio::~VM_CStdio()
{
    for (ui32x uiHandle : m_oHandles)
    {
        Handle_eKind eKind = Handle_fn_eGetKind(uiHandle);
        // Kind and object are read before the release, after which the handle can no longer be
        // asked for them.
        void *pObject = Handle_fn_pGet(uiHandle, eKind);
        // Released directly and not through m_fn_vForget, which would erase from the set this loop
        // is walking.
        Handle_fn_bRelease(uiHandle);
        if (eKind == Handle_eKind_File)
            m_fn_vDestroyFile(pObject);
        else if (eKind == Handle_eKind_Buffer)
            m_fn_vDestroyBuffer(pObject);
        else if (eKind == Handle_eKind_FileIterator)
            m_fn_vDestroyIterator(pObject);
    }
    m_oHandles.clear();
}

// The set limits lookups to handles this library adopted; Handle_fn_pGet then receives the
// expected kind.
void *VM_CStdio::m_fn_pGet(ui32x _uiHandle, Handle_eKind _eKind) const
{
    if (_uiHandle == 0 || m_oHandles.find(_uiHandle) == m_oHandles.end())
        return nullptr;
    return Handle_fn_pGet(_uiHandle, _eKind);
}

// Returns 0 when no handle can be made, and the object then stays with the caller, who must
// destroy it. Adopted objects must come from m_poBlock, since the destructor frees them there.
ui32x VM_CStdio::m_fn_uiAdopt(void *_pObject, Handle_eKind _eKind)
{
    ui32x uiHandle = Handle_fn_uiCreate(_pObject, _eKind);
    if (uiHandle)
        m_oHandles.insert(uiHandle);
    return uiHandle;
}

// Ends only the handle. The caller must already hold the object's pointer and destroy it
// afterwards, or it is lost.
void VM_CStdio::m_fn_vForget(ui32x _uiHandle)
{
    m_oHandles.erase(_uiHandle);
    Handle_fn_bRelease(_uiHandle);
}

// Counterpart of the placement new in fopen: the destructor is called by hand and the memory
// returned to the block it came from, which a plain delete would not do.
void VM_CStdio::m_fn_vDestroyFile(void *_pFile)
{
    C_File *poFile = static_cast<C_File *>(_pFile);
    if (!poFile)
        return;
    if (poFile->m_fn_bIsOpened())
        poFile->m_fn_iClose();
    poFile->~C_File();
    fn_vMemFree(poFile, m_poBlock);
}

void VM_CStdio::m_fn_vDestroyBuffer(void *_pBuffer)
{
    VM_SFileBuffer *poBuffer = static_cast<VM_SFileBuffer *>(_pBuffer);
    if (!poBuffer)
        return;
    // The bytes go first because their address is stored in the object freed below.
    if (poBuffer->m_p_ui8Data)
        fn_vMemFree(poBuffer->m_p_ui8Data, m_poBlock);
    poBuffer->~VM_SFileBuffer();
    fn_vMemFree(poBuffer, m_poBlock);
}

// Frees the iterator as m_fn_vDestroyFile frees a file; null is accepted.
void VM_CStdio::m_fn_vDestroyIterator(void *_pIterator)
{
    FileIterator *poIterator = static_cast<FileIterator *>(_pIterator);
    if (!poIterator)
        return;
    poIterator->~FileIterator();
    fn_vMemFree(poIterator, m_poBlock);
}

// Works from the handle alone, so it needs no VM_CStdio. An unknown handle or a buffer without
// data gives an empty string.
std::string VM_fn_oGetBufferText(ui32x _uiHandle)
{
    const VM_SFileBuffer *poBuffer = Handle_fn_poGet<VM_SFileBuffer>(_uiHandle, Handle_eKind_Buffer);
    if (!poBuffer || !poBuffer->m_p_ui8Data || poBuffer->m_iSize <= 0)
        return std::string();
    const char *pcData = reinterpret_cast<const char *>(poBuffer->m_p_ui8Data);
    // strnlen stops at the first zero byte or at the buffer's end: 4 bytes "abcd" without a zero
    // give all 4 characters, while a zero in the third byte gives "ab".
    return std::string(pcData, strnlen(pcData, (size_t)poBuffer->m_iSize));
}
