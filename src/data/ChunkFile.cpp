// Chunk-file writer and reader, with whole-file zlib compression through a temporary file.
#include "data/ChunkFile.h"
#include "data/File.h"
#include "data/Dat_Alloc.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Path.h"
#include <cstring>
#include <cstdint>
#include <zlib.h>

// zlib's pieces come from the caller's memory block: small enough to leave room in a 1 MiB
// block (pictures), large enough that compression keeps its speed.
static const ui32x s_uiZBufferSize = 0x40000;

// zlib hands back the opaque pointer set on the stream, which here is the memory block. Widening
// to size_t before the multiplication keeps the product from wrapping in 32 bits.
static voidpf s_fn_pZAlloc(voidpf _pOpaque, uInt _uiItems, uInt _uiSize)
{
    return Dat_fn_pAlloc((Mem_CBlock *)_pOpaque, (size_t)_uiItems * _uiSize);
}

// Must free into the same block that s_fn_pZAlloc took from, so opaque may not change while a
// stream is alive.
static void s_fn_vZFree(voidpf _pOpaque, voidpf _pAddress)
{
    Dat_fn_vFree((Mem_CBlock *)_pOpaque, _pAddress);
}

// Stores the lowest byte first whatever the machine's own order, so files are portable: 0x01020304
// becomes 04 03 02 01.
static void s_fn_vPutWord(ui8x *_p, ui32x _uiWord)
{
    _p[0] = (ui8x)_uiWord;
    _p[1] = (ui8x)(_uiWord >> 8);
    _p[2] = (ui8x)(_uiWord >> 16);
    _p[3] = (ui8x)(_uiWord >> 24);
}

// Each byte is widened before its shift; otherwise it would be promoted to a signed int, and a top
// byte of 0x80 or more would shift into the sign bit.
static ui32x s_fn_uiGetWord(const ui8x *_p)
{
    return (ui32x)_p[0] | ((ui32x)_p[1] << 8) | ((ui32x)_p[2] << 16) | ((ui32x)_p[3] << 24);
}

// ---------------------------------------------------------------------------------------
// Writer

Chk_CSave::Chk_CSave(Mem_CBlock *_poMemoryBlock)
    : m_poMemoryBlock(_poMemoryBlock), mpoFile(nullptr), mpoChunk(nullptr), m_bCompressed(false), m_bCompress(false),
      mpoTmpFile(nullptr), m_uiSize(0), m_bMemory(false), m_iErrorCount(0), m_uiPlainSize(0)
{
}

// An open file is a caller's mistake, but it is still closed here so that compression, the removal
// of the temporary file and the final flush take place.
Chk_CSave::~Chk_CSave()
{
    if (mpoFile)
    {
        ZV_ASSERT(false, "File not closed in ~Chk_CSave");
        vCloseFile();
    }
}

// Chunks are written to mpoTmpFile in all modes. Without compression it is the target itself; with
// compression it is a separate staging file that vCompress later deflates into mpoFile. The
// open-file members are set only after both opens, so a failed call leaves the object closed and
// ready for another try.
i32x Chk_CSave::vOpenFile(const char *_szFileName, bool _bCompress, bool _bInMemory)
{
    if (!_szFileName || !_szFileName[0])
    {
        ZV_ASSERT(false, "No filename in Chk_CSave::vOpenFile");
        return C_File_eError_OPEN;
    }
    if (mpoFile)
    {
        ZV_ASSERT(false, "File already opened in Chk_CSave::vOpenFile");
        return C_File_eError_OPEN;
    }
    C_File *poFile = new C_File(m_poMemoryBlock);
    i32x iResult = poFile->m_fn_iOpen(_szFileName, C_File_eMode_WRITE_TRUNC_BINARY,
                                      _bInMemory ? C_File_eLocation_MEMORY : C_File_eLocation_AS_GIVEN);
    if (iResult != C_File_eError_OK)
    {
        delete poFile;
        return iResult;
    }
    // Sharing one pointer marks the uncompressed case; vCompress and vCloseFile compare the two to
    // tell whether a staging file exists.
    C_File *poTmp = poFile;
    if (_bCompress && _bInMemory)
    {
        // A file made in memory is staged in memory too: no disk is involved at all.
        poTmp = new C_File(m_poMemoryBlock);
        poTmp->m_fn_iOpen("compress.tmp", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
    }
    else if (_bCompress)
    {
        // A private file in the temporary folder: two saves at once never share it.
        m_oTmpName = Plat_fn_oMakeTempFile("compress");
        poTmp = new C_File(m_poMemoryBlock);
        // vCompress later reads the staged bytes back through this same handle, so the mode has to
        // allow reading as well as writing.
        if (m_oTmpName.empty() ||
            poTmp->m_fn_iOpen(m_oTmpName.c_str(), C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_AS_GIVEN) !=
                C_File_eError_OK)
        {
            ZV_ASSERT(false, "could nod open temp file");
            delete poTmp;
            if (!m_oTmpName.empty())
                Plat_fn_bRemoveFile(m_oTmpName.c_str());
            // The name is cleared along with the file, since vCloseFile takes a name that is not
            // empty as a file to remove.
            m_oTmpName.clear();
            poFile->m_fn_iClose();
            delete poFile;
            return C_File_eError_OPEN;
        }
    }
    mpoFile = poFile;
    mpoTmpFile = poTmp;
    mpoChunk = nullptr;
    m_bCompress = _bCompress;
    m_bCompressed = false;
    m_bMemory = _bInMemory;
    m_uiSize = 0;
    m_uiPlainSize = 0;
    m_iErrorCount = 0;
    m_oFileName = _szFileName;
    return C_File_eError_OK;
}

void Chk_CSave::m_fn_vFail(const char *_szWhat)
{
    // The first failure is worth a line; the rest of a failed save only repeats it.
    if (m_iErrorCount++ == 0)
        Log::m_fn_poPrintLine("Chunk file %s : %s", m_oFileName.c_str(), _szWhat);
}

// Items of one byte make the returned count a byte count. A failure is recorded in m_iErrorCount
// and not returned, so the writer carries on and the caller has to look at the count at the end.
void Chk_CSave::m_fn_vWriteAt(C_File *_poFile, const void *_pData, ui32x _uiSize)
{
    if (_poFile->m_fn_iWrite(_pData, 1, (i32x)_uiSize) != (i32x)_uiSize)
        m_fn_vFail("short write");
}

void Chk_CSave::m_fn_vSeek(C_File *_poFile, ui32x _uiOffset)
{
    if (_poFile->m_fn_iSeek((i32x)_uiOffset, 0) != 0)
        m_fn_vFail("seek failed");
}

// Appends at the staging file's current position and counts the bytes for the open chunk, so there
// must be one. The size grows even after a short write, which keeps the later offsets consistent
// with the layout.
void Chk_CSave::m_fn_vWriteRaw(const void *_pData, ui32x _uiSize)
{
    if (_uiSize == 0)
        return;
    m_fn_vWriteAt(mpoTmpFile, _pData, _uiSize);
    mpoChunk->m_uiSize += _uiSize;
}

void Chk_CSave::m_fn_vWriteWord(ui32x _uiWord)
{
    ui8x a_ui8Word[4];
    s_fn_vPutWord(a_ui8Word, _uiWord);
    m_fn_vWriteRaw(a_ui8Word, 4);
}

// Header layout in bytes: begin marker at 0, total size at 4, id at 8, a zero word at 12,
// description flag at 16, then optionally length and text, padding, and the separator. Without a
// description that makes 24 bytes. Chk_CLoad::vOpenChunk reads the same sequence, so both must
// change together.
void Chk_CSave::vOpenChunk(ui32x _uiId, const char *_szDescription)
{
    if (!mpoTmpFile)
    {
        ZV_ASSERT(false, "No file open in Chk_CSave::vOpenChunk");
        return;
    }
    Chk_CSaveChunk *poChunk = new Chk_CSaveChunk();
    poChunk->m_uiId = _uiId;
    poChunk->m_poParent = mpoChunk;
    poChunk->m_iDepth = mpoChunk ? mpoChunk->m_iDepth + 1 : 0;
    // A parent counts a child's bytes only when the child closes, so its start plus its size so
    // far is where the child begins. A child opened right after a plain 24-byte header of a parent
    // at 0 starts at 24.
    poChunk->m_uiStart = mpoChunk ? mpoChunk->m_uiStart + mpoChunk->m_uiSize : m_uiPlainSize;
    poChunk->m_uiSize = 0;
    poChunk->m_poFile = mpoTmpFile;
    mpoChunk = poChunk;
    m_fn_vSeek(mpoTmpFile, poChunk->m_uiStart);

    m_fn_vWriteWord(Chk_Begin);
    m_fn_vWriteWord(0); // size, written at close
    m_fn_vWriteWord(_uiId);
    m_fn_vWriteWord(0);
    if (_szDescription)
    {
        // The stored length includes the final NUL, so "abcd" is stored as length 5.
        ui32x uiLength = (ui32x)strlen(_szDescription) + 1;
        m_fn_vWriteWord(1);
        m_fn_vWriteWord(uiLength);
        m_fn_vWriteRaw(_szDescription, uiLength);
    }
    else
        m_fn_vWriteWord(0);
    static const ui8x s_a_ui8Zero[4] = {0, 0, 0, 0};
    // Lengths are counted from the chunk's start. With "abcd" the header has reached 20 + 4 + 5 =
    // 29 bytes, so three zeros bring it to 32 before the separator.
    if (poChunk->m_uiSize % 4)
        m_fn_vWriteRaw(s_a_ui8Zero, 4 - poChunk->m_uiSize % 4);
    m_fn_vWriteWord(Chk_Separator);
}

// The bytes go in exactly as given, with no size or type beside them: the reader must ask for the
// same sizes in the same order. Odd sizes are allowed, as padding is added only when the chunk
// closes.
void Chk_CSave::vWrite(const void *_pData, ui32x _uiSize)
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk in Chk_CSave::vWrite");
        return;
    }
    if (!_pData || _uiSize == 0)
        return;
    m_fn_vWriteRaw(_pData, _uiSize);
}

// The count is stored as given and not compared with what is written afterwards. The elements
// follow through vWrite.
void Chk_CSave::vOpenArray(ui32x _uiCount)
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk in Chk_CSave::vOpenArray");
        return;
    }
    m_fn_vWriteWord(Chk_Array_Begin);
    m_fn_vWriteWord(_uiCount);
}

// No padding comes before this marker, so the reader finds it only if it has consumed exactly the
// bytes written since vOpenArray.
void Chk_CSave::vCloseArray()
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk in Chk_CSave::vCloseArray");
        return;
    }
    m_fn_vWriteWord(Chk_Array_End);
}

// Closes the innermost chunk: pads it, adds the end marker, then goes back to fill in the size. An
// id of 0 skips the check, and a different id is only reported, as the innermost chunk is closed
// either way.
void Chk_CSave::vCloseChunk(ui32x _uiId)
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk to close in Chk_CSave::vCloseChunk");
        return;
    }
    Chk_CSaveChunk *poChunk = mpoChunk;
    ZV_ASSERT(_uiId == 0 || _uiId == poChunk->m_uiId,
              fn_szFormat("incoherent open %d/close %d chunk", (i32x)poChunk->m_uiId, (i32x)_uiId));
    static const ui8x s_a_ui8Zero[4] = {0, 0, 0, 0};
    if (poChunk->m_uiSize % 4)
        m_fn_vWriteRaw(s_a_ui8Zero, 4 - poChunk->m_uiSize % 4);
    // The size counts both markers: an empty chunk without a description is 24 + 4 = 28 bytes.
    m_fn_vWriteWord(Chk_End);
    // The finished child becomes part of its parent's content, so the parent's next byte falls
    // right after it.
    if (poChunk->m_poParent)
        poChunk->m_poParent->m_uiSize += poChunk->m_uiSize;
    else
    {
        // Top-level chunks follow one another: the file ends after the last one.
        m_uiPlainSize = poChunk->m_uiStart + poChunk->m_uiSize;
        m_uiSize = m_uiPlainSize;
    }
    ui8x a_ui8Word[4];
    s_fn_vPutWord(a_ui8Word, poChunk->m_uiSize);
    // The size word is the second one in the header, hence + 4. It is overwritten through
    // m_fn_vWriteAt because m_fn_vWriteRaw would count these four bytes again.
    m_fn_vSeek(mpoTmpFile, poChunk->m_uiStart + 4);
    m_fn_vWriteAt(mpoTmpFile, a_ui8Word, 4);
    // Returns to the chunk's end; without this, the parent's next write would land inside the
    // child's header.
    m_fn_vSeek(mpoTmpFile, poChunk->m_uiStart + poChunk->m_uiSize);
    mpoChunk = poChunk->m_poParent;
    delete poChunk;
}

// Deflates the staged chunks into the target, once per file. It may be called before vCloseFile,
// for instance to fetch the packed data from memory, but only after the last chunk is closed,
// since m_uiPlainSize covers closed top-level chunks alone.
void Chk_CSave::vCompress()
{
    if (!mpoFile || !m_bCompress || m_bCompressed || !mpoTmpFile || mpoTmpFile == mpoFile)
        return;
    // Set before anything can fail, so that vCloseFile does not start a second attempt over a
    // failed one.
    m_bCompressed = true;
    z_stream oStream;
    memset(&oStream, 0, sizeof(oStream));
    oStream.zalloc = s_fn_pZAlloc;
    oStream.zfree = s_fn_vZFree;
    oStream.opaque = m_poMemoryBlock;
    if (deflateInit(&oStream, Z_DEFAULT_COMPRESSION) != Z_OK)
    {
        ZV_ASSERT(false, "Compression init error");
        m_fn_vFail("compression cannot start");
        return;
    }
    ui8x *p_ui8In = (ui8x *)Dat_fn_pAlloc(m_poMemoryBlock, s_uiZBufferSize);
    ui8x *p_ui8Out = (ui8x *)Dat_fn_pAlloc(m_poMemoryBlock, s_uiZBufferSize);

    // The packed file starts with twelve bytes: marker, plain size and stream size. Both sizes
    // stay zero until the loop has ended and they are known.
    ui8x a_ui8Header[12];
    s_fn_vPutWord(a_ui8Header, Chk_Compressed);
    s_fn_vPutWord(a_ui8Header + 4, 0);
    s_fn_vPutWord(a_ui8Header + 8, 0);
    m_fn_vSeek(mpoFile, 0);
    m_fn_vWriteAt(mpoFile, a_ui8Header, 12);
    // From here on m_uiSize means the size of the packed file, header included.
    m_uiSize = 12;

    ui32x uiRead = 0, uiWritten = 0;
    bool bOk = p_ui8In && p_ui8Out;
    if (!bOk)
        m_fn_vFail("no memory for compression");
    // Only what the chunks wrote is deflated, and all of it: a staging file that reads back
    // more or less than that is a failed save, never a shorter file.
    m_fn_vSeek(mpoTmpFile, 0);
    bool bEnded = false;
    while (bOk && !bEnded)
    {
        // Takes a full buffer or whatever is left. For 600000 plain bytes the pieces are 262144,
        // 262144 and 75712.
        ui32x uiWanted = m_uiPlainSize - uiRead < s_uiZBufferSize ? m_uiPlainSize - uiRead : s_uiZBufferSize;
        // With no chunks at all nothing is read, yet deflate still runs once with Z_FINISH and
        // produces a valid empty stream.
        i32x iN = uiWanted ? mpoTmpFile->m_fn_iRead(p_ui8In, 1, (i32x)uiWanted) : 0;
        if (iN != (i32x)uiWanted)
        {
            m_fn_vFail("short read of the staged chunks");
            bOk = false;
            break;
        }
        uiRead += uiWanted;
        // The finish flag has to go with the last piece, as it tells zlib to write out what it
        // holds and end the stream.
        i32x iFlush = uiRead == m_uiPlainSize ? Z_FINISH : Z_NO_FLUSH;
        oStream.next_in = p_ui8In;
        oStream.avail_in = (uInt)uiWanted;
        // A completely filled output buffer may mean that more output is waiting, so deflate is
        // called again until it leaves room.
        do
        {
            oStream.next_out = p_ui8Out;
            oStream.avail_out = s_uiZBufferSize;
            i32x iRet = deflate(&oStream, iFlush);
            if (iRet == Z_STREAM_ERROR)
            {
                ZV_ASSERT(false, "Compression error");
                m_fn_vFail("compression error");
                bOk = false;
                break;
            }
            ui32x uiHave = s_uiZBufferSize - oStream.avail_out;
            if (uiHave)
            {
                m_fn_vWriteAt(mpoFile, p_ui8Out, uiHave);
                uiWritten += uiHave;
                m_uiSize += uiHave;
            }
            if (iRet == Z_STREAM_END)
                bEnded = true;
        } while (oStream.avail_out == 0);
        // Room was left in the output although the end was requested, so another call is not
        // expected to complete the stream.
        if (iFlush == Z_FINISH && !bEnded && bOk)
        {
            m_fn_vFail("compression did not end");
            bOk = false;
        }
    }
    // The first eight bytes of the header array are reused for the two sizes, which go to offset
    // 4, behind the marker already written.
    s_fn_vPutWord(a_ui8Header, uiRead);
    s_fn_vPutWord(a_ui8Header + 4, uiWritten);
    m_fn_vSeek(mpoFile, 4);
    m_fn_vWriteAt(mpoFile, a_ui8Header, 8);
    if (mpoFile->m_fn_iSeek(0, 2) != 0)
        m_fn_vFail("seek failed");
    // Ending a stream early makes zlib return an error as well, so the result only matters when
    // the loop succeeded.
    if (deflateEnd(&oStream) != Z_OK && bOk)
        ZV_ASSERT(false, "Compression end error");
    Dat_fn_vFree(m_poMemoryBlock, p_ui8In);
    Dat_fn_vFree(m_poMemoryBlock, p_ui8Out);
}

// Call this before vCloseFile, which gives up mpoFile. For a compressed save, call vCompress
// first, because until then the chunks are only in the staging file.
void *Chk_CSave::pGetMemoryBuffer()
{
    if (!m_bMemory || !mpoFile)
    {
        ZV_ASSERT(false, fn_szFormat("file %s should be in memory", m_oFileName.c_str()));
        return nullptr;
    }
    return mpoFile->m_fn_poGetData();
}

// Nothing is returned here, so a caller learns about failures from m_iErrorCount. The order
// matters: compression needs the staging file open, and the target is closed last because
// compression writes to it.
void Chk_CSave::vCloseFile()
{
    if (!mpoFile)
    {
        ZV_ASSERT(false, "No file open in Chk_CSave::vCloseFile");
        return;
    }
    ZV_ASSERT(mpoChunk == nullptr, "Chunk not closed in Chk_CSave::vCloseFile");
    // A chunk left open still has zero in its size field, so the file cannot be read back properly
    // and the save counts as failed.
    if (mpoChunk)
        m_fn_vFail("a chunk was left open");
    while (mpoChunk)
    {
        Chk_CSaveChunk *poParent = mpoChunk->m_poParent;
        delete mpoChunk;
        mpoChunk = poParent;
    }
    if (m_bCompress && !m_bCompressed)
        vCompress();
    // Without compression both pointers name the same object, which must be closed and deleted
    // only once, below.
    if (mpoTmpFile && mpoTmpFile != mpoFile)
    {
        mpoTmpFile->m_fn_iClose();
        delete mpoTmpFile;
        if (!m_oTmpName.empty())
            Plat_fn_bRemoveFile(m_oTmpName.c_str());
    }
    mpoTmpFile = nullptr;
    m_oTmpName.clear();
    // Closing flushes what stdio still holds: a full disk often shows only here.
    if (mpoFile->m_fn_iClose() != C_File_eError_OK)
        m_fn_vFail("close failed");
    delete mpoFile;
    mpoFile = nullptr;
}

// ---------------------------------------------------------------------------------------
// Reader

Chk_CLoad::Chk_CLoad(Mem_CBlock *_poMemoryBlock)
    : m_p_ui8Decompression(nullptr), m_poMemoryBlock(_poMemoryBlock), m_iErrorCount(0), mpoFile(nullptr),
      m_szFileName(nullptr), mpoChunk(nullptr), m_bCompressed(false), mpoTempFile(nullptr), m_llLength(0)
{
}

// The name is released here and not in vCloseFile, so it outlives the file until the next open
// replaces it.
Chk_CLoad::~Chk_CLoad()
{
    if (mpoFile)
    {
        ZV_ASSERT(false, fn_szFormat("File %s not closed in ~Chk_CLoad", m_szFileName ? m_szFileName : ""));
        vCloseFile();
    }
    delete[] m_szFileName;
}

// With a buffer, the name is only a label and the folder is not used. Damaged compressed data
// still returns C_File_eError_OK: the failure goes into m_iErrorCount, and bNoMoreChunk then
// reports no chunks. Callers should look at both.
i32x Chk_CLoad::vOpenFile(const char *_szFileName, const char *_szFolder, const void *_pBuffer, ui32x _uiBufferSize)
{
    if (mpoFile)
    {
        ZV_ASSERT(false, fn_szFormat("File %s already opened in Chk_CLoad::vOpenFile", m_szFileName ? m_szFileName : ""));
        return C_File_eError_OPEN;
    }
    m_iErrorCount = 0;
    const char *szName = (_szFileName && _szFileName[0]) ? _szFileName : "memory";
    delete[] m_szFileName;
    m_szFileName = new char[strlen(szName) + 1];
    strcpy(m_szFileName, szName);

    C_File *poFile = new C_File(m_poMemoryBlock);
    if (_pBuffer)
    {
        // A label the file layer refuses (too long) must not pass for an open, empty input.
        i32x iResult = poFile->m_fn_iOpen(szName, C_File_eMode_READ_BINARY, C_File_eLocation_MEMORY);
        if (iResult != C_File_eError_OK)
        {
            delete poFile;
            return iResult;
        }
        // The file layer takes a signed size, so a larger buffer is cut to INT32_MAX instead of
        // turning negative.
        poFile->m_fn_poSetMemory(const_cast<void *>(_pBuffer), (i32x)(_uiBufferSize > INT32_MAX ? INT32_MAX : _uiBufferSize));
    }
    else
    {
        i32x iResult = poFile->m_fn_iOpen(szName, C_File_eMode_READ_BINARY, C_File_eLocation_AS_GIVEN, _szFolder);
        if (iResult != C_File_eError_OK)
        {
            delete poFile;
            return iResult;
        }
    }
    mpoFile = poFile;
    // Must be set before the first word is read, because m_fn_bReadWord reads through mpoTempFile.
    // For a plain file the two pointers stay equal.
    mpoTempFile = poFile;
    mpoChunk = nullptr;
    m_bCompressed = false;
    m_llLength = poFile->m_fn_iGetSize();
    poFile->m_fn_iSeek(0, 0);

    ui32x uiFirst = 0;
    if (m_fn_bReadWord(uiFirst) && uiFirst == Chk_Compressed)
    {
        m_bCompressed = true;
        if (!m_fn_bDecompress())
            ++m_iErrorCount;
    }
    else
        poFile->m_fn_iSeek(0, 0);
    return C_File_eError_OK;
}

// Inflates the rest of the input into a second file and makes that the one all later reads use.
// Returns true only if the stream ended properly with exactly the size its header states.
bool Chk_CLoad::m_fn_bDecompress()
{
    // Both words must be read while mpoTempFile still points at the input; after the switch below
    // they would come from the empty output file.
    ui32x uiDestinationSize = 0, uiStreamSize = 0;
    m_fn_bReadWord(uiDestinationSize);
    m_fn_bReadWord(uiStreamSize);

    C_File *poTemp = new C_File(m_poMemoryBlock);
    // An input held in memory is inflated in memory: no disk is involved.
    m_oTempName = mpoFile->m_fn_bIsMemory() ? std::string() : Plat_fn_oMakeTempFile("decompress");
    // An empty name stands for two cases, input in memory or no temporary file available. Both
    // lead to the memory file below, as does a temporary file that cannot be opened.
    if (m_oTempName.empty() ||
        poTemp->m_fn_iOpen(m_oTempName.c_str(), C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_AS_GIVEN) !=
            C_File_eError_OK)
    {
        if (!m_oTempName.empty())
            Plat_fn_bRemoveFile(m_oTempName.c_str());
        m_oTempName.clear();
        poTemp->m_fn_iOpen("decompress.tmp", C_File_eMode_WRITE_TRUNC_BINARY, C_File_eLocation_MEMORY);
    }
    mpoTempFile = poTemp;

    ui8x *p_ui8In = (ui8x *)Dat_fn_pAlloc(m_poMemoryBlock, s_uiZBufferSize);
    m_p_ui8Decompression = (ui8x *)Dat_fn_pAlloc(m_poMemoryBlock, s_uiZBufferSize);
    z_stream oStream;
    memset(&oStream, 0, sizeof(oStream));
    oStream.zalloc = s_fn_pZAlloc;
    oStream.zfree = s_fn_vZFree;
    oStream.opaque = m_poMemoryBlock;
    bool bOk = p_ui8In && m_p_ui8Decompression;
    if (bOk && inflateInit(&oStream) != Z_OK)
    {
        ZV_ASSERT(false, "Decompression int error");
        bOk = false;
    }
    // Remembered separately because bOk can turn false later, while inflateEnd is still due for
    // any stream that was set up.
    bool bInitialised = bOk;
    bool bEnded = false;
    // Kept in 64 bits so that adding a piece to a total near the 32-bit limit cannot wrap and slip
    // past the size check.
    ui64x ullTotal = 0;
    while (bOk && !bEnded)
    {
        i32x iN = mpoFile->m_fn_iRead(p_ui8In, 1, (i32x)s_uiZBufferSize);
        // No more input before the stream has ended means it is cut short. One last call collects
        // what zlib can still give, then the outer loop stops.
        i32x iFlush = iN > 0 ? Z_NO_FLUSH : Z_FINISH;
        oStream.next_in = p_ui8In;
        oStream.avail_in = iN > 0 ? (uInt)iN : 0;
        do
        {
            oStream.next_out = m_p_ui8Decompression;
            oStream.avail_out = s_uiZBufferSize;
            i32x iRet = inflate(&oStream, iFlush);
            ui32x uiHave = s_uiZBufferSize - oStream.avail_out;
            // The header states the plain size: more output than that is damage, and
            // stopping there keeps a forged stream from filling the disk.
            if (ullTotal + uiHave > uiDestinationSize)
            {
                ZV_ASSERT(false, "Decompression error");
                bOk = false;
                break;
            }
            if (uiHave && poTemp->m_fn_iWrite(m_p_ui8Decompression, 1, (i32x)uiHave) != (i32x)uiHave)
            {
                bOk = false;
                break;
            }
            ullTotal += uiHave;
            if (iRet == Z_STREAM_END)
            {
                bEnded = true;
                break;
            }
            if (iRet == Z_BUF_ERROR && iFlush == Z_NO_FLUSH)
                break; // this piece is used up: the next one is needed
            // Here Z_OK is the only result that allows going on; damaged data or a request for a
            // dictionary ends the load.
            if (iRet != Z_OK)
            {
                ZV_ASSERT(false, "Decompression error");
                bOk = false;
                break;
            }
        } while (oStream.avail_out == 0 || oStream.avail_in > 0);
        if (iFlush == Z_FINISH)
            break;
    }
    // The first vOpenChunk must find its begin marker at byte 0 of the inflated data.
    poTemp->m_fn_iSeek(0, 0);
    if (bInitialised)
        inflateEnd(&oStream);
    Dat_fn_vFree(m_poMemoryBlock, p_ui8In);
    // The size really produced is kept, not the one from the header, so that m_fn_llRemaining
    // stays right for a damaged stream.
    m_llLength = (i64x)ullTotal;
    bool bComplete = bOk && bEnded && ullTotal == uiDestinationSize;
    ZV_ASSERT(bComplete, "Decompression error");
    return bComplete;
}

// Reads from the file without moving the chunk's own position, which the callers add themselves. A
// short read gives 0, so even callers that ignore the result have a defined value.
bool Chk_CLoad::m_fn_bReadWord(ui32x &_ruiWord)
{
    ui8x a_ui8Word[4];
    i32x iN = mpoTempFile->m_fn_iRead(a_ui8Word, 1, 4);
    if (iN != 4)
    {
        _ruiWord = 0;
        return false;
    }
    _ruiWord = s_fn_uiGetWord(a_ui8Word);
    return true;
}

// The seek takes a signed 32-bit step, so 3000000000 bytes are passed as 2147483647 and then
// 852516353. Zero or a negative count does nothing.
void Chk_CLoad::m_fn_vSkip(i64x _llBytes)
{
    while (_llBytes > 0)
    {
        i32x iStep = _llBytes > INT32_MAX ? INT32_MAX : (i32x)_llBytes;
        if (mpoTempFile->m_fn_iSeek(iStep, 1) != 0)
            return;
        _llBytes -= iStep;
    }
}

// A null destination skips the bytes instead. Reads go in pieces of at most 1 GiB, because the
// file layer takes and returns signed 32-bit counts.
void Chk_CLoad::m_fn_vReadRaw(void *_pDestination, ui32x _uiSize)
{
    if (!_pDestination)
    {
        m_fn_vSkip(_uiSize);
        return;
    }
    ui8x *p_ui8Out = (ui8x *)_pDestination;
    ui32x uiDone = 0;
    while (uiDone < _uiSize)
    {
        ui32x uiStep = _uiSize - uiDone > 0x40000000u ? 0x40000000u : _uiSize - uiDone;
        i32x iN = mpoTempFile->m_fn_iRead(p_ui8Out + uiDone, 1, (i32x)uiStep);
        if (iN <= 0)
            break;
        uiDone += (ui32x)iN;
    }
    // A truncated file leaves no uninitialised bytes behind in the caller's buffer.
    if (uiDone < _uiSize)
        memset(p_ui8Out + uiDone, 0, _uiSize - uiDone);
}

i64x Chk_CLoad::m_fn_llRemaining() const
{
    return m_llLength - mpoTempFile->m_fn_iTell();
}

// Frees from the innermost chunk outwards. The file position stays as it is, so this is for giving
// up on a file or closing it, not for leaving chunks normally.
void Chk_CLoad::m_fn_vDropChunks()
{
    while (mpoChunk)
    {
        Chk_CLoadChunk *poParent = mpoChunk->m_poParent;
        Dat_fn_vFree(m_poMemoryBlock, mpoChunk->m_szDescription);
        delete mpoChunk;
        mpoChunk = poParent;
    }
}

bool Chk_CLoad::bNoMoreChunk()
{
    // After damage the position may not move any more: ending every loop over chunks here
    // keeps a reader from going round the same bytes for ever.
    if (!mpoTempFile || m_iErrorCount > 0)
        return true;
    // The peek goes straight to the file, so once the position is restored neither the file nor
    // the open chunk has moved.
    i32x iPosition = mpoTempFile->m_fn_iTell();
    ui32x uiWord = 0;
    bool bRead = m_fn_bReadWord(uiWord);
    // Back to where the peek started, whatever part of the word could be read.
    mpoTempFile->m_fn_iSeek(iPosition, 0);
    return !bRead || uiWord != Chk_Begin;
}

// Without a begin marker all open chunks are dropped, and a following vRead yields zeros. With a
// marker but a damaged header the chunk still becomes current, so the caller's vCloseChunk has
// something to close, and the damage is counted in m_iErrorCount.
void Chk_CLoad::vOpenChunk(ui32x _uiId)
{
    if (!mpoTempFile)
    {
        ZV_ASSERT(false, "No file open in Chk_CLoad::vOpenChunk");
        return;
    }
    ui32x uiWord = 0;
    if (!m_fn_bReadWord(uiWord) || uiWord != Chk_Begin)
    {
        ZV_ASSERT(false, "Read error in Chk_CLoadChunk::Chk_CLoadChunk");
        ++m_iErrorCount;
        m_fn_vDropChunks();
        return;
    }
    Chk_CLoadChunk *poChunk = new Chk_CLoadChunk();
    poChunk->m_szDescription = nullptr;
    poChunk->m_bPeek = false;
    poChunk->m_bBeginFound = true;
    poChunk->m_bOpened = true;
    // Positions count from the chunk's begin marker, as the stored size does, so the two can be
    // compared directly.
    poChunk->muiPosition = 4;
    poChunk->m_poFile = mpoTempFile;
    bool bComplete = m_fn_bReadWord(poChunk->muiChunkSize);
    // The read stands to the left of && so that it runs even after an earlier failure; the other
    // way round, one failure would skip the remaining fields.
    bComplete = m_fn_bReadWord(poChunk->muiDataId) && bComplete;
    bComplete = m_fn_bReadWord(poChunk->m_uiReserved) && bComplete;
    ui32x uiFlag = 0;
    bComplete = m_fn_bReadWord(uiFlag) && bComplete;
    poChunk->muiPosition = 20;
    if (uiFlag != 0)
    {
        ui32x uiLength = 0;
        bComplete = m_fn_bReadWord(uiLength) && bComplete;
        poChunk->muiPosition += 4;
        if (uiLength > 0)
        {
            // Compared in 64 bits, since the remaining length can be negative once a skip has
            // passed the end of the data.
            if ((i64x)uiLength > m_fn_llRemaining())
            {
                // A length beyond the data can only be damage: nothing is allocated for it.
                bComplete = false;
                m_fn_vSkip(uiLength);
            }
            else
            {
                // One byte more than stored, so that a text without its NUL still ends.
                poChunk->m_szDescription = (char *)Dat_fn_pAlloc(m_poMemoryBlock, (size_t)uiLength + 1);
                m_fn_vReadRaw(poChunk->m_szDescription, uiLength);
                poChunk->m_szDescription[uiLength] = 0;
            }
            poChunk->muiPosition += uiLength;
        }
    }
    // Repeats the writer's padding: after a description of length 5 the position is 29, so three
    // bytes are skipped to reach 32.
    if (poChunk->muiPosition % 4)
    {
        ui32x uiPad = 4 - poChunk->muiPosition % 4;
        m_fn_vSkip(uiPad);
        poChunk->muiPosition += uiPad;
    }
    bComplete = m_fn_bReadWord(uiWord) && bComplete;
    poChunk->muiPosition += 4;
    if (uiWord != Chk_Separator)
    {
        ZV_ASSERT(false, "Incorrect header in Chk_CLoadChunk::Chk_CLoadChunk");
        bComplete = false;
    }
    if (!bComplete)
        ++m_iErrorCount;
    poChunk->m_poParent = mpoChunk;
    poChunk->m_iDepth = mpoChunk ? mpoChunk->m_iDepth + 1 : 0;
    mpoChunk = poChunk;
    ZV_ASSERT(_uiId == 0 || _uiId == poChunk->muiDataId,
              fn_szFormat("Could not open file chunk %i, found %i", (i32x)_uiId, (i32x)poChunk->muiDataId));
}

// The chunk limit is tested only by the assertion. The position advances by the full size even if
// the data ended early, in which case the rest of the buffer is zero.
void Chk_CLoad::vRead(void *_pDestination, ui32x _uiSize)
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk in Chk_CLoad::vRead");
        if (_pDestination && _uiSize)
            memset(_pDestination, 0, _uiSize);
        return;
    }
    ZV_ASSERT((ui64x)mpoChunk->muiPosition + _uiSize <= mpoChunk->muiChunkSize,
              fn_szFormat("Read out of chunk %X in Chk_CLoadChunk::vRead", mpoChunk->muiDataId));
    m_fn_vReadRaw(_pDestination, _uiSize);
    mpoChunk->muiPosition += _uiSize;
}

// Gives the caller a count of 0 on failure, so a loop over the elements simply does not run.
void Chk_CLoad::vOpenArray(ui32x *_puiCount)
{
    ui32x uiCount = 0;
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk in Chk_CLoad::vOpenArray");
        if (_puiCount)
            *_puiCount = 0;
        return;
    }
    // Eight bytes are needed, for the marker and the count.
    ZV_ASSERT((ui64x)mpoChunk->muiPosition + 8 <= mpoChunk->muiChunkSize,
              fn_szFormat("Read out of chunk %X in Chk_CLoadChunk::vOpenArray", mpoChunk->muiDataId));
    ui32x uiMarker = 0;
    bool bRead = m_fn_bReadWord(uiMarker);
    bRead = m_fn_bReadWord(uiCount) && bRead;
    mpoChunk->muiPosition += 8;
    if (!bRead || uiMarker != Chk_Array_Begin)
    {
        ZV_ASSERT(false, fn_szFormat("Not an array in Chk_CLoadChunk::vOpenArray (%s)", mpoTempFile->m_fn_szGetFullPath()));
        // A count read from damaged data would only drive the caller through garbage.
        ++m_iErrorCount;
        uiCount = 0;
    }
    if (_puiCount)
        *_puiCount = uiCount;
}

// The marker is expected exactly where the last read stopped, so elements left unread count as an
// error as much as damaged data does.
void Chk_CLoad::vCloseArray()
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk in Chk_CLoad::vCloseArray");
        return;
    }
    ZV_ASSERT((ui64x)mpoChunk->muiPosition + 4 <= mpoChunk->muiChunkSize, "Read out of chunk in Chk_CLoadChunk::vCloseArray");
    ui32x uiMarker = 0;
    bool bRead = m_fn_bReadWord(uiMarker);
    mpoChunk->muiPosition += 4;
    if (!bRead || uiMarker != Chk_Array_End)
    {
        ZV_ASSERT(false, fn_szFormat("Not an array in Chk_CLoadChunk::vOpenArray (%s)", mpoTempFile->m_fn_szGetFullPath()));
        ++m_iErrorCount;
    }
}

ui32x Chk_CLoad::uiGetCurrentChunkID() const
{
    return mpoChunk ? mpoChunk->muiDataId : 0;
}

// The text belongs to the chunk and is freed when the chunk closes; copy it to keep it longer. It
// is null without a chunk or a description.
const char *Chk_CLoad::szGetCurrentChunkDesc() const
{
    return mpoChunk ? mpoChunk->m_szDescription : nullptr;
}

// The result includes padding: a chunk with 10 data bytes is 24 + 10 + 2 + 4 = 40 bytes long, so
// 12 are reported right after its header. The end marker is left out, and the file's own remainder
// caps the value.
ui32x Chk_CLoad::uiGetChunkRemaining() const
{
    if (!mpoChunk)
        return 0;
    // Signed 64-bit arithmetic lets a damaged size below the position come out negative, and so as
    // 0, instead of wrapping to a huge number.
    i64x llLeft = (i64x)mpoChunk->muiChunkSize - 4 - mpoChunk->muiPosition;
    i64x llInFile = m_fn_llRemaining();
    if (llLeft > llInFile)
        llLeft = llInFile;
    return llLeft > 0 ? (ui32x)llLeft : 0;
}

// Returns true when something is wrong, including when no chunk is open, and false for a proper
// close.
bool Chk_CLoad::vCloseChunk(ui32x _uiId)
{
    if (!mpoChunk)
    {
        ZV_ASSERT(false, "No Chunk to close in Chk_CLoad::vCloseChunk");
        return true;
    }
    Chk_CLoadChunk *poChunk = mpoChunk;
    ZV_ASSERT(_uiId == 0 || _uiId == poChunk->muiDataId,
              fn_szFormat("Could not close file chunk %i, found %i", (i32x)_uiId, (i32x)poChunk->muiDataId));
    bool bWrong = false;
    // The end marker should start four bytes before the stated end. In a 40-byte chunk with 10
    // bytes read the position is 34, so two bytes are skipped to reach 36. Data the caller left
    // unread is passed over the same way.
    i64x llTarget = (i64x)poChunk->muiChunkSize - 4;
    if (llTarget >= (i64x)poChunk->muiPosition)
    {
        m_fn_vSkip(llTarget - poChunk->muiPosition);
        poChunk->muiPosition = (ui32x)llTarget;
    }
    else
    {
        // The content already ran past the stated size: the size is damaged. Going back
        // would let a damaged file be read round in circles, so reading goes on from here.
        bWrong = true;
        // The outer remainder turns 4 into 0 for an aligned position: 34 gives 2, while 36 gives
        // 0.
        ui32x uiPad = (4 - poChunk->muiPosition % 4) % 4;
        m_fn_vSkip(uiPad);
        poChunk->muiPosition += uiPad;
    }
    ui32x uiWord = 0;
    if (!m_fn_bReadWord(uiWord) || uiWord != Chk_End)
        bWrong = true;
    poChunk->muiPosition += 4;
    if (bWrong)
        ++m_iErrorCount;
    // The parent advances by what was really consumed, end marker included, and not by the stated
    // size, so its position keeps in step with the file.
    if (poChunk->m_poParent)
        poChunk->m_poParent->muiPosition += poChunk->muiPosition;
    mpoChunk = poChunk->m_poParent;
    Dat_fn_vFree(m_poMemoryBlock, poChunk->m_szDescription);
    delete poChunk;
    return bWrong;
}

void Chk_CLoad::vCloseFile()
{
    if (!mpoFile)
    {
        ZV_ASSERT(false, "No file open in Chk_CLoad::vCloseFile");
        return;
    }
    // Chunks may still be open, for example after a read was given up; they are dropped without
    // counting an error.
    m_fn_vDropChunks();
    // Only inflated input has a second file. For plain input the pointers are equal, and the
    // single object is closed below.
    if (mpoTempFile && mpoTempFile != mpoFile)
    {
        mpoTempFile->m_fn_iClose();
        delete mpoTempFile;
        if (!m_oTempName.empty())
            Plat_fn_bRemoveFile(m_oTempName.c_str());
    }
    m_oTempName.clear();
    mpoTempFile = nullptr;
    // This buffer lives from the decompression until here, unlike the input buffer, which is freed
    // as soon as inflating ends.
    Dat_fn_vFree(m_poMemoryBlock, m_p_ui8Decompression);
    m_p_ui8Decompression = nullptr;
    mpoFile->m_fn_iClose();
    delete mpoFile;
    mpoFile = nullptr;
}
