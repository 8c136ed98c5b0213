// The compiled script image: a whole-file compressed chunk file holding the globals, the
// string table, the code, the interfaces with their messages and the external functions.
// Loading reads everything into a staging area first, so a damaged file changes nothing.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/ChunkFile.h"
#include "data/File.h"
#include "platform/Plat_Path.h"
#include "virtualmachine/VM_DebugCall.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_StringTable.h"
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Saves a VM_CMemory's program as nested chunks and loads such a file back. m_fn_iSaveImage walks
// the live tables and writes them in the layout the fn_bRead functions expect, so a change on one
// side needs the same change on the other. m_fn_iLoadImage first sets g_ullImageBytes, the limit
// fn_bFits checks counts against, then lets the readers fill a CStagedImage, and copies the staged
// parts into the memory only after the file has closed without errors. A reader that returns false
// may leave arrays open, because the whole load is given up then.
static_assert(std::endian::native == std::endian::little, "instructions and numbers are stored little-endian as is");

namespace
{
// These ids are stored in the file. Changing VM_CHUNK_Program would make saved images count as
// damaged; changing one of the section ids would have that section skipped as unknown.
enum : ui32x
{
    VM_CHUNK_Program = 2,
    VM_CHUNK_Globals = 3,
    VM_CHUNK_Strings = 4,
    VM_CHUNK_Interfaces = 5,
    VM_CHUNK_Code = 6,
    VM_CHUNK_Externals = 7,
    VM_CHUNK_StringStore = 0x11,
    VM_CHUNK_StringOffsets = 0x12,
    VM_CHUNK_Interface = 0x20,
    VM_CHUNK_Message = 0x30,
    VM_CHUNK_MessageTypes = 0x31,
    VM_CHUNK_MessageAddress = 0x32,
    VM_CHUNK_External = 0x40,
    VM_CHUNK_ExternalCount = 0x41
};

// Counts read from a file are bounded before anything is allocated for them: far above
// what the compiler produces, far below what would exhaust memory.
constexpr ui32x VM_C_uiMaxImageGlobals = 1u << 20;
constexpr ui32x VM_C_uiMaxImageStringBytes = 1u << 26;
constexpr ui32x VM_C_uiMaxImageStrings = 1u << 22;
constexpr ui32x VM_C_uiMaxImageCode = 1u << 23;
constexpr ui32x VM_C_uiMaxImageEntries = 1u << 16;
constexpr ui32x VM_C_uiMaxGlobalString = 1u << 20;

// Bytes of the plain chunk data an image file holds: the stated size of a compressed file
// (the reader has checked it against what inflated), else the file's length. No count read
// from the file can describe more elements than these bytes hold.
ui64x fn_ullImageBytes(const char *_szFileName)
{
    // A file that cannot be opened counts as 0 bytes, so fn_bFits then refuses any count above 0.
    FILE *pfFile = Plat_fn_pfOpen(_szFileName, "rb");
    if (!pfFile)
        return 0;
    ui32x a_uiHeader[2] = {0, 0};
    size_t uiRead = fread(a_uiHeader, 1, sizeof(a_uiHeader), pfFile);
    fseek(pfFile, 0, SEEK_END);
    long lLength = ftell(pfFile);
    fclose(pfFile);
    // A first word of 0xFFFFFFFF marks the compressed form, whose second word is the inflated
    // size: the words 0xFFFFFFFF and 4096 give 4096, however short the file is on disk. A file
    // under 8 bytes cannot hold both words and is measured by its length.
    if (uiRead == sizeof(a_uiHeader) && a_uiHeader[0] == 0xFFFFFFFFu)
        return a_uiHeader[1];
    return lLength > 0 ? (ui64x)lLength : 0;
}

// Limit for the image being loaded, set by m_fn_iLoadImage before the first array is read. It is
// shared by the whole file, so two loads must not run at the same time.
ui64x g_ullImageBytes = 0;

// True when count elements of at least that many bytes each fit in the image.
bool fn_bFits(ui32x _uiCount, ui32x _uiElementBytes)
{
    // The product is taken in 64 bits: 0x20000000 elements of 8 bytes would wrap to 0 in 32 bits
    // and pass the test.
    return (ui64x)_uiCount * _uiElementBytes <= g_ullImageBytes;
}

void fn_vWriteWord(Chk_CSave &_roSave, ui32x _uiWord)
{
    _roSave.vWrite(&_uiWord, 4);
}

// The word starts at 0, so a read that stores nothing yields 0 and not an indeterminate value.
ui32x fn_uiReadWord(Chk_CLoad &_roLoad)
{
    ui32x uiWord = 0;
    _roLoad.vRead(&uiWord, 4);
    return uiWord;
}

// One message as read from the file. m_bHasTypes tells an empty parameter list from one not read
// yet, and makes the first types chunk win over later ones.
struct CStagedMessage
{
    std::string m_oName;
    bool m_bHasTypes = false;
    std::vector<i32x> m_oTypes;
    ui32x m_uiAddress = 0;
};

struct CStagedInterface
{
    std::string m_oName;
    std::vector<CStagedMessage> m_oMessages;
};

struct CStagedExternal
{
    std::string m_oName;
    i32x m_iNumParameters = 0;
};

// Everything read from the file before the memory is touched. The flags tell a section that is
// absent, which leaves the memory's own part alone, from one that is present but empty, which
// replaces it.
struct CStagedImage
{
    bool m_bHasGlobals = false;
    std::vector<Net_CArgument> m_oGlobals;
    bool m_bHasStrings = false;
    std::vector<char> m_oStore;
    std::vector<i32x> m_oOffsets;
    bool m_bHasCode = false;
    std::vector<VM_CInstruction> m_oCode;
    bool m_bHasInterfaces = false;
    std::vector<CStagedInterface> m_oInterfaces;
    bool m_bHasExternals = false;
    std::vector<CStagedExternal> m_oExternals;
};

// The description carries the name of an interface, message or external. A null one becomes "",
// since a std::string must not be built from null.
const char *fn_szDesc(Chk_CLoad &_roLoad)
{
    const char *szDesc = _roLoad.szGetCurrentChunkDesc();
    return szDesc ? szDesc : "";
}

// Reads the array that follows, of elements of the given size, into a vector.
template <class T>
bool fn_bReadArray(Chk_CLoad &_roLoad, std::vector<T> &_roOut, ui32x _uiMax)
{
    ui32x uiCount = 0;
    _roLoad.vOpenArray(&uiCount);
    // Both limits are checked before the vector grows, so a damaged count cannot trigger a huge
    // allocation. The bytes are then read straight over the elements, which requires T to be a
    // plain type whose memory layout is the file layout.
    if (uiCount > _uiMax || !fn_bFits(uiCount, sizeof(T)))
        return false;
    _roOut.assign(uiCount, T{});
    if (uiCount)
        _roLoad.vRead(_roOut.data(), (ui32x)(sizeof(T) * uiCount));
    _roLoad.vCloseArray();
    return true;
}

bool fn_bReadGlobals(Chk_CLoad &_roLoad, CStagedImage &_roImage)
{
    ui32x uiCount = 0;
    _roLoad.vOpenArray(&uiCount);
    // A global takes at least 8 bytes: a tag word, then either the value or the length of its
    // text.
    if (uiCount > VM_C_uiMaxImageGlobals || !fn_bFits(uiCount, 8))
        return false;
    _roImage.m_oGlobals.assign(uiCount, Net_CArgument());
    std::vector<char> oBuffer(1024);
    for (ui32x i = 0; i < uiCount; i++)
    {
        Net_CArgument &roValue = _roImage.m_oGlobals[i];
        // Only the low byte of the tag word counts; it decides how the following word is
        // understood.
        ui8x ucTag = (ui8x)(fn_uiReadWord(_roLoad) & 0xFF);
        if (ucTag == szt)
        {
            ui32x uiLength = fn_uiReadWord(_roLoad);
            if (uiLength > VM_C_uiMaxGlobalString || !fn_bFits(uiLength, 1))
                return false;
            // The buffer is shared by the texts and only grows: a length of 1023 still fits the
            // first 1024 bytes, 1024 enlarges it to 1025. The length limit above keeps the + 1
            // from overflowing.
            if (uiLength + 1 > oBuffer.size())
                oBuffer.resize(uiLength + 1);
            if (uiLength)
                _roLoad.vRead(oBuffer.data(), uiLength);
            oBuffer[uiLength] = 0; // a stored text without its NUL still ends here
            roValue.Set_szValue(oBuffer.data());
        }
        else if (ucTag == 6 || ucTag == 7 || ucTag > 8)
        {
            // A tag no value may carry: read as empty, as a copy of it would be.
            fn_uiReadWord(_roLoad);
        }
        else
        {
            roValue.m_i32Value = (i32x)fn_uiReadWord(_roLoad);
            roValue.m_eType = ucTag;
        }
    }
    _roLoad.vCloseArray();
    _roImage.m_bHasGlobals = true;
    return true;
}

// The two arrays may come in either order, and a repeated one replaces the earlier. An array that
// is not in the chunk stays empty.
bool fn_bReadStrings(Chk_CLoad &_roLoad, CStagedImage &_roImage)
{
    while (!_roLoad.bNoMoreChunk())
    {
        // Id 0 opens whichever chunk comes next; its real id is asked for afterwards. Unknown ids
        // fall to the default case and are passed over by closing the chunk.
        _roLoad.vOpenChunk(0);
        bool bOk = true;
        switch (_roLoad.uiGetCurrentChunkID())
        {
        case VM_CHUNK_StringStore:
            bOk = fn_bReadArray(_roLoad, _roImage.m_oStore, VM_C_uiMaxImageStringBytes);
            break;
        case VM_CHUNK_StringOffsets:
            bOk = fn_bReadArray(_roLoad, _roImage.m_oOffsets, VM_C_uiMaxImageStrings);
            break;
        default:
            break;
        }
        _roLoad.vCloseChunk(0);
        if (!bOk)
            return false;
    }
    _roImage.m_bHasStrings = true;
    return true;
}

// Reads the chunks inside an open message chunk until none is left. A message without an address
// chunk keeps address 0; with several, the last one counts.
bool fn_bReadMessage(Chk_CLoad &_roLoad, CStagedMessage &_roMessage)
{
    while (!_roLoad.bNoMoreChunk())
    {
        _roLoad.vOpenChunk(0);
        bool bOk = true;
        switch (_roLoad.uiGetCurrentChunkID())
        {
        case VM_CHUNK_MessageTypes:
            if (!_roMessage.m_bHasTypes)
            {
                bOk = fn_bReadArray(_roLoad, _roMessage.m_oTypes, VM_C_uiMaxImageEntries);
                _roMessage.m_bHasTypes = bOk;
            }
            break;
        case VM_CHUNK_MessageAddress:
            _roMessage.m_uiAddress = fn_uiReadWord(_roLoad);
            break;
        default:
            break;
        }
        _roLoad.vCloseChunk(0);
        if (!bOk)
            return false;
    }
    return true;
}

// Opens an array of entries whose count the remaining bytes can hold; false otherwise.
bool fn_bOpenEntries(Chk_CLoad &_roLoad, ui32x &_ruiCount)
{
    _ruiCount = 0;
    _roLoad.vOpenArray(&_ruiCount);
    // Each entry is counted as 24 bytes, so an image of 2400 bytes admits at most 100 entries. The
    // limit bounds the loops of the callers before they start.
    return _ruiCount <= VM_C_uiMaxImageEntries && fn_bFits(_ruiCount, 24);
}

// Opens the next entry of an array, which must be a chunk of the given id.
bool fn_bOpenEntry(Chk_CLoad &_roLoad, ui32x _uiId)
{
    // Running out of chunks before the stated count is reached is damage, not a shorter list. The
    // chunk is opened on success, and the caller has to close it.
    if (_roLoad.bNoMoreChunk())
        return false;
    _roLoad.vOpenChunk(_uiId);
    return _roLoad.uiGetCurrentChunkID() == _uiId;
}

// Reads interfaces, each with a nested array of messages, in file order. That order matters:
// m_fn_iLoadImage pairs interfaces and messages with the memory's own by position, not by name.
bool fn_bReadInterfaces(Chk_CLoad &_roLoad, CStagedImage &_roImage)
{
    ui32x uiInterfaces = 0;
    if (!fn_bOpenEntries(_roLoad, uiInterfaces))
        return false;
    for (ui32x i = 0; i < uiInterfaces; i++)
    {
        if (!fn_bOpenEntry(_roLoad, VM_CHUNK_Interface))
            return false;
        CStagedInterface oInterface;
        oInterface.m_oName = fn_szDesc(_roLoad);
        ui32x uiMessages = 0;
        if (!fn_bOpenEntries(_roLoad, uiMessages))
            return false;
        for (ui32x j = 0; j < uiMessages; j++)
        {
            if (!fn_bOpenEntry(_roLoad, VM_CHUNK_Message))
                return false;
            CStagedMessage oMessage;
            oMessage.m_oName = fn_szDesc(_roLoad);
            bool bOk = fn_bReadMessage(_roLoad, oMessage);
            _roLoad.vCloseChunk(VM_CHUNK_Message);
            if (!bOk)
                return false;
            oInterface.m_oMessages.push_back(std::move(oMessage));
        }
        _roLoad.vCloseArray();
        _roLoad.vCloseChunk(VM_CHUNK_Interface);
        // An interface is staged only once its messages are read and its chunk is closed, so the
        // list holds no half-read entry.
        _roImage.m_oInterfaces.push_back(std::move(oInterface));
    }
    _roLoad.vCloseArray();
    _roImage.m_bHasInterfaces = true;
    return true;
}

// Reads the external functions by name and parameter count. An entry without a count chunk keeps 0
// parameters.
bool fn_bReadExternals(Chk_CLoad &_roLoad, CStagedImage &_roImage)
{
    ui32x uiCount = 0;
    if (!fn_bOpenEntries(_roLoad, uiCount))
        return false;
    for (ui32x i = 0; i < uiCount; i++)
    {
        if (!fn_bOpenEntry(_roLoad, VM_CHUNK_External))
            return false;
        CStagedExternal oExternal;
        oExternal.m_oName = fn_szDesc(_roLoad);
        while (!_roLoad.bNoMoreChunk())
        {
            _roLoad.vOpenChunk(0);
            if (_roLoad.uiGetCurrentChunkID() == VM_CHUNK_ExternalCount)
                oExternal.m_iNumParameters = (i32x)fn_uiReadWord(_roLoad);
            _roLoad.vCloseChunk(0);
        }
        _roLoad.vCloseChunk(VM_CHUNK_External);
        _roImage.m_oExternals.push_back(std::move(oExternal));
    }
    _roLoad.vCloseArray();
    _roImage.m_bHasExternals = true;
    return true;
}
} // namespace

// Writes globals, strings, code, interfaces and externals inside one Program chunk. Only the
// opening error is returned at once; later write failures are gathered by oSave and asked for
// after the file is closed.
i32x VM_CMemory::m_fn_iSaveImage(const char *_szFileName)
{
    Chk_CSave oSave(m_poBlock);
    i32x iError = oSave.vOpenFile(_szFileName, true, false);
    if (iError != 0)
        return iError;

    oSave.vOpenChunk(VM_CHUNK_Program);

    // Saves the used part of the globals, held within the allocated size so that the loop stays
    // inside m_poHeap.
    const ui32x uiGlobals = m_uiHeapPointer < m_uiHeapSize ? m_uiHeapPointer : m_uiHeapSize;
    oSave.vOpenChunk(VM_CHUNK_Globals);
    oSave.vOpenArray(uiGlobals);
    for (ui32x i = 0; i < uiGlobals; i++)
    {
        const Net_CArgument &roValue = m_poHeap[i];
        fn_vWriteWord(oSave, roValue.m_eType);
        if (roValue.m_eType == szt)
        {
            const char *szText = roValue.m_fn_szPeekText();
            // The length includes the closing NUL: "abc" is written as 4 and four bytes, and an
            // empty text as 1 and one byte.
            ui32x uiLength = (ui32x)strlen(szText) + 1;
            fn_vWriteWord(oSave, uiLength);
            oSave.vWrite(szText, uiLength);
        }
        else
            fn_vWriteWord(oSave, (ui32x)roValue.m_i32Value);
    }
    oSave.vCloseArray();
    oSave.vCloseChunk(VM_CHUNK_Globals);

    oSave.vOpenChunk(VM_CHUNK_Strings);
    oSave.vOpenChunk(VM_CHUNK_StringStore);
    oSave.vOpenArray(m_poStringTable->m_fn_uiGetBytesUsed());
    oSave.vWrite(m_poStringTable->m_fn_pcGetStore(), m_poStringTable->m_fn_uiGetBytesUsed());
    oSave.vCloseArray();
    oSave.vCloseChunk(VM_CHUNK_StringStore);
    oSave.vOpenChunk(VM_CHUNK_StringOffsets);
    // The array count is in strings while the write below is in bytes, 4 for each offset: 10
    // strings give a count of 10 and 40 bytes.
    oSave.vOpenArray((ui32x)m_poStringTable->m_fn_iGetNumStrings());
    oSave.vWrite(m_poStringTable->m_fn_piGetOffsets(), 4u * (ui32x)m_poStringTable->m_fn_iGetNumStrings());
    oSave.vCloseArray();
    oSave.vCloseChunk(VM_CHUNK_StringOffsets);
    oSave.vCloseChunk(VM_CHUNK_Strings);

    // A compile memory's image holds what was emitted (instruction 0 included).
    ui32x uiCode = m_bCompileRole ? m_uiCodePointer : m_uiCodeSize;
    // Keeps the write below from reading past the end of m_poCode.
    if (uiCode > m_uiCodeSize)
        uiCode = m_uiCodeSize;
    oSave.vOpenChunk(VM_CHUNK_Code);
    oSave.vOpenArray(uiCode);
    // Instructions are written as they lie in memory, so the size and field layout of
    // VM_CInstruction are part of the file format.
    oSave.vWrite(m_poCode, (ui32x)sizeof(VM_CInstruction) * uiCode);
    oSave.vCloseArray();
    oSave.vCloseChunk(VM_CHUNK_Code);

    oSave.vOpenChunk(VM_CHUNK_Interfaces);
    // The count goes out before the entries. It must equal the number of interfaces the loop
    // writes, because the loader demands exactly that many chunks.
    oSave.vOpenArray((ui32x)m_iNumInterfaces);
    for (VM_CInterface *poInterface : m_oInterfaces)
    {
        oSave.vOpenChunk(VM_CHUNK_Interface, poInterface->GetName());
        oSave.vOpenArray((ui32x)poInterface->m_fn_iGetNumMessages());
        for (i32x j = 0; j < poInterface->m_fn_iGetNumMessages(); j++)
        {
            const VM_CMessage *poMessage = poInterface->m_fn_poGetMessage(j);
            oSave.vOpenChunk(VM_CHUNK_Message, poMessage->GetName());
            oSave.vOpenChunk(VM_CHUNK_MessageTypes);
            // Each parameter type takes one 4-byte word, which fn_bReadMessage reads back as an
            // array of i32x.
            ui32x uiParameters = (ui32x)poMessage->m_fn_iGetFunctionNumParameters();
            oSave.vOpenArray(uiParameters);
            for (ui32x k = 0; k < uiParameters; k++)
                fn_vWriteWord(oSave, (ui32x)poMessage->GetParameterType(k));
            oSave.vCloseArray();
            oSave.vCloseChunk(VM_CHUNK_MessageTypes);
            oSave.vOpenChunk(VM_CHUNK_MessageAddress);
            fn_vWriteWord(oSave, poMessage->m_fn_uiGetFunctionPointer());
            oSave.vCloseChunk(VM_CHUNK_MessageAddress);
            oSave.vCloseChunk(VM_CHUNK_Message);
        }
        oSave.vCloseArray();
        oSave.vCloseChunk(VM_CHUNK_Interface);
    }
    oSave.vCloseArray();
    oSave.vCloseChunk(VM_CHUNK_Interfaces);

    oSave.vOpenChunk(VM_CHUNK_Externals);
    // As with the interfaces, this count has to match the number of entries in
    // m_dpoExternalFunctions.
    oSave.vOpenArray((ui32x)m_iNumExternalFunctions);
    for (VM_CExternalFunction *poFunction : m_dpoExternalFunctions)
    {
        oSave.vOpenChunk(VM_CHUNK_External, poFunction->GetName());
        oSave.vOpenChunk(VM_CHUNK_ExternalCount);
        fn_vWriteWord(oSave, (ui32x)poFunction->m_fn_iGetNumParameters());
        oSave.vCloseChunk(VM_CHUNK_ExternalCount);
        oSave.vCloseChunk(VM_CHUNK_External);
    }
    oSave.vCloseArray();
    oSave.vCloseChunk(VM_CHUNK_Externals);

    oSave.vCloseChunk(VM_CHUNK_Program);
    oSave.vCloseFile();
    // An image that could not be written whole is no image: the caller keeps the program.
    return oSave.bSucceeded() ? 0 : C_File_eError_NOT_OPENED;
}

// Returns 0 when the program was replaced, the opening error, or one of the codes for busy,
// damaged and empty images. Any result other than 0 leaves the memory's program as it was, since
// the members are changed only after the last check.
i32x VM_CMemory::m_fn_iLoadImage(const char *_szFileName)
{
    if (m_iExecuteDepth > 0)
    {
        // The running loop holds the code and the globals: they cannot change under it.
        ZV_ASSERT(m_iExecuteDepth == 0, "image loaded while a script runs");
        return VM_C_iImageBusy;
    }
    Chk_CLoad oLoad(m_poBlock);
    i32x iError = oLoad.vOpenFile(_szFileName);
    if (iError != 0)
        return iError;
    if (oLoad.iGetErrorCount() > 0)
    {
        // The compressed file did not inflate whole.
        oLoad.vCloseFile();
        Log::m_fn_poPrintLine("VM_CMemory: damaged script image %s", _szFileName ? _szFileName : "");
        return VM_C_iImageDamaged;
    }
    // Must come before the first array is read, or counts would be measured against the previous
    // image. It follows the error check because a compressed file's stated size is relied on here.
    g_ullImageBytes = fn_ullImageBytes(_szFileName);

    CStagedImage oImage;
    bool bOk = true;
    bool bEmpty = false;
    // A file with no chunk is damaged, whereas a Program chunk with nothing in it is reported as
    // empty.
    if (oLoad.bNoMoreChunk())
        bOk = false;
    else
    {
        oLoad.vOpenChunk(VM_CHUNK_Program);
        if (oLoad.uiGetCurrentChunkID() != VM_CHUNK_Program)
            bOk = false;
        else if (oLoad.bNoMoreChunk())
            bEmpty = true;
        while (bOk && !bEmpty && !oLoad.bNoMoreChunk())
        {
            oLoad.vOpenChunk(0);
            switch (oLoad.uiGetCurrentChunkID())
            {
            case VM_CHUNK_Globals:
                // Globals are taken only by a memory that has none yet; otherwise the chunk is
                // passed over and the current values survive the loading of new code.
                if (!m_poHeap && !oImage.m_bHasGlobals)
                    bOk = fn_bReadGlobals(oLoad, oImage);
                break;
            case VM_CHUNK_Strings:
                oImage.m_oStore.clear();
                oImage.m_oOffsets.clear();
                bOk = fn_bReadStrings(oLoad, oImage);
                break;
            case VM_CHUNK_Code:
                // A repeated code chunk replaces the one before, as fn_bReadArray assigns the
                // whole vector.
                bOk = fn_bReadArray(oLoad, oImage.m_oCode, VM_C_uiMaxImageCode);
                oImage.m_bHasCode = bOk;
                break;
            case VM_CHUNK_Interfaces:
                // fn_bReadInterfaces appends, so without this a second chunk would add to the
                // first and shift the positions used for pairing.
                oImage.m_oInterfaces.clear();
                bOk = fn_bReadInterfaces(oLoad, oImage);
                break;
            case VM_CHUNK_Externals:
                // Externals are taken only when the memory has none, because the loop at the end
                // adds every staged one and would register them twice.
                if (m_iNumExternalFunctions == 0 && !oImage.m_bHasExternals)
                    bOk = fn_bReadExternals(oLoad, oImage);
                break;
            default:
                break;
            }
            oLoad.vCloseChunk(0);
        }
        oLoad.vCloseChunk(VM_CHUNK_Program);
    }
    oLoad.vCloseFile();
    // Empty is reported only when reading went without errors; an empty-looking file with errors
    // falls through to the damaged case.
    if (bEmpty && oLoad.iGetErrorCount() == 0)
        return VM_C_iImageEmpty;
    if (!bOk || bEmpty || oLoad.iGetErrorCount() > 0)
    {
        Log::m_fn_poPrintLine("VM_CMemory: damaged script image %s", _szFileName ? _szFileName : "");
        return VM_C_iImageDamaged;
    }

    // The image is whole: it becomes this memory's program.
    if (m_poDebugCall)
        m_poDebugCall->m_fn_vUnwindTo(0);
    // From here on each section found replaces or completes its part of the memory, and a section
    // that was absent changes nothing.
    if (oImage.m_bHasGlobals)
    {
        Mem_fn_vDeleteArray(m_poHeap);
        m_uiHeapSize = (ui32x)oImage.m_oGlobals.size();
        m_poHeap = m_fn_poNewValues(m_uiHeapSize, "globals");
        // All loaded values count as used, so saving again writes the same number of globals.
        m_uiHeapPointer = m_uiHeapSize;
        for (ui32x i = 0; i < m_uiHeapSize; i++)
            m_poHeap[i] = oImage.m_oGlobals[i];
    }
    if (oImage.m_bHasStrings)
    {
        // The new table is filled before the old one is deleted, so m_poStringTable is not
        // switched to a table without contents.
        VM_CStringTable *poTable = new VM_CStringTable(m_poBlock);
        poTable->m_fn_vSetContents(oImage.m_oStore.data(), (ui32x)oImage.m_oStore.size(), oImage.m_oOffsets.data(),
                                   (i32x)oImage.m_oOffsets.size());
        delete m_poStringTable;
        m_poStringTable = poTable;
    }
    if (oImage.m_bHasCode)
    {
        Mem_fn_vDeleteArray(m_poCode);
        m_uiCodeSize = (ui32x)oImage.m_oCode.size();
        m_poCode = m_fn_poNewCode(m_uiCodeSize);
        // An empty vector may give a null data pointer, which memcpy does not accept even for 0
        // bytes.
        if (m_uiCodeSize)
            memcpy(m_poCode, oImage.m_oCode.data(), sizeof(VM_CInstruction) * m_uiCodeSize);
        // Has to follow the copy, since it works on the code now held by the memory.
        m_fn_vSanitizeCode();
        m_bExecDirty = true;
    }
    if (oImage.m_bHasInterfaces)
    {
        // Image and memory are paired by index: with two interfaces here and three in the image,
        // the first two are kept and updated and only the third is created. Names are not
        // compared, so both sides must declare them in the same order.
        for (size_t i = 0; i < oImage.m_oInterfaces.size(); i++)
        {
            CStagedInterface &roStaged = oImage.m_oInterfaces[i];
            if (i >= m_oInterfaces.size())
                m_fn_iAddInterface(new VM_CInterface(roStaged.m_oName.c_str()));
            // Relies on m_fn_iAddInterface having appended the new interface at index i.
            VM_CInterface *poInterface = m_oInterfaces[i];
            for (size_t j = 0; j < roStaged.m_oMessages.size(); j++)
            {
                CStagedMessage &roMessage = roStaged.m_oMessages[j];
                VM_CMessage *poMessage = poInterface->m_fn_poGetMessage((i32x)j);
                if (!poMessage)
                {
                    poMessage = new VM_CMessage(poInterface, roMessage.m_oName.c_str());
                    poInterface->m_fn_iAppendMessage(poMessage);
                }
                // Parameter types already known are kept; the image fills in only those that are
                // missing.
                if (!poMessage->m_fn_bHasParameterTypes())
                    poMessage->m_fn_vSetParameters((ui32x)roMessage.m_oTypes.size(), roMessage.m_oTypes.data());
                // The address is set for existing messages too, since the addresses belong to the
                // image's code.
                poMessage->m_fn_vSetFunctionPointer(roMessage.m_uiAddress);
            }
        }
    }
    if (oImage.m_bHasExternals)
        for (const CStagedExternal &roExternal : oImage.m_oExternals)
            m_fn_iAddExternalFunction(new VM_CExternalFunction(this, roExternal.m_oName.c_str(), roExternal.m_iNumParameters));
    return 0;
}
