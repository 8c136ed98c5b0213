// Chunk files, the system's binary container: Chk_CSave writes them, Chk_CLoad reads them,
// on disk or in memory, plain or whole-file zlib-compressed.
//
// Layout (all words 32-bit little-endian, offsets from the chunk's own first byte):
//   0  Chk_Begin            4  chunk size (offset 0 through the final Chk_End)
//   8  id                  12  reserved (0)
//  16  description flag    20  [length L incl. NUL]  24 [text + NUL]
//   .. zero padding to a multiple of 4, Chk_Separator
//   .. content: raw bytes, arrays (Chk_Array_Begin, count, elements, Chk_Array_End), nested chunks
//   .. zero padding to a multiple of 4, Chk_End
// Compressed file: 0xFFFFFFFF, uncompressed size, zlib stream size, one zlib stream of the plain file.
#pragma once
#include "platform/Types.h"
#include <string>

class Mem_CBlock;
class C_File;

enum : ui32x
{
    Chk_Begin = 0xAAAAAAAAu,
    Chk_Separator = 0xBBBBBBBBu,
    Chk_End = 0xCCCCCCCCu,
    Chk_Array_Begin = 0xDDDDDDDDu,
    Chk_Array_End = 0xEEEEEEEEu,
    Chk_Compressed = 0xFFFFFFFFu
};

// One chunk being written.
struct Chk_CSaveChunk
{
    ui32x m_uiId;
    ui32x m_uiStart;    // offset of the chunk in the file written to
    ui32x m_uiSize;     // bytes from the chunk's start so far
    i32x m_iDepth;
    Chk_CSaveChunk *m_poParent;
    C_File *m_poFile;
};

class Chk_CSave
{
public:
    explicit Chk_CSave(Mem_CBlock *_poMemoryBlock = nullptr);
    ~Chk_CSave();
    Chk_CSave(const Chk_CSave &) = delete;
    Chk_CSave &operator=(const Chk_CSave &) = delete;

    // 0 (C_File_eError_OK) on success. With _bCompress the chunks are staged (in a private
    // temporary file, or in memory for a memory file) and deflated into the output when the
    // file is closed.
    i32x vOpenFile(const char *_szFileName, bool _bCompress, bool _bInMemory);
    void vOpenChunk(ui32x _uiId, const char *_szDescription = nullptr);
    void vWrite(const void *_pData, ui32x _uiSize);
    void vOpenArray(ui32x _uiCount);
    void vCloseArray();
    void vCloseChunk(ui32x _uiId);
    void vCompress();
    ui32x uiGetSize() const { return m_uiSize; }
    void *pGetMemoryBuffer();
    void vCloseFile();
    // Writes, seeks, read-backs and the close that failed since the file was opened: a file
    // with any is incomplete and must not replace a good one.
    i32x iGetErrorCount() const { return m_iErrorCount; }
    bool bSucceeded() const { return m_iErrorCount == 0; }

private:
    void m_fn_vWriteWord(ui32x _uiWord);
    void m_fn_vWriteRaw(const void *_pData, ui32x _uiSize);
    void m_fn_vWriteAt(C_File *_poFile, const void *_pData, ui32x _uiSize);
    void m_fn_vSeek(C_File *_poFile, ui32x _uiOffset);
    void m_fn_vFail(const char *_szWhat);

    Mem_CBlock *m_poMemoryBlock;
    C_File *mpoFile;
    Chk_CSaveChunk *mpoChunk;
    bool m_bCompressed;
    bool m_bCompress;
    C_File *mpoTmpFile;
    ui32x m_uiSize;
    bool m_bMemory;
    i32x m_iErrorCount;
    ui32x m_uiPlainSize; // bytes of chunks written, before compression
    std::string m_oTmpName;
    std::string m_oFileName;
};

// One chunk being read.
struct Chk_CLoadChunk
{
    ui32x muiChunkSize;
    ui32x muiDataId;
    ui32x m_uiReserved;
    char *m_szDescription;
    bool m_bPeek;
    bool m_bBeginFound;
    bool m_bOpened;
    ui32x muiPosition;
    i32x m_iDepth;
    Chk_CLoadChunk *m_poParent;
    C_File *m_poFile;
};

class Chk_CLoad
{
public:
    explicit Chk_CLoad(Mem_CBlock *_poMemoryBlock = nullptr);
    ~Chk_CLoad();
    Chk_CLoad(const Chk_CLoad &) = delete;
    Chk_CLoad &operator=(const Chk_CLoad &) = delete;

    // With a buffer the chunks are read from it (not copied; the name only labels it).
    i32x vOpenFile(const char *_szFileName, const char *_szFolder = nullptr, const void *_pBuffer = nullptr,
                   ui32x _uiBufferSize = 0);
    bool bNoMoreChunk();
    void vOpenChunk(ui32x _uiId);
    void vRead(void *_pDestination, ui32x _uiSize);
    void vOpenArray(ui32x *_puiCount);
    void vCloseArray();
    ui32x uiGetCurrentChunkID() const;
    const char *szGetCurrentChunkDesc() const;
    // Bytes of the innermost chunk not read yet, up to its end marker (padding included):
    // the most that a length read from the chunk can honestly claim.
    ui32x uiGetChunkRemaining() const;
    // True when the chunk's end marker was wrong (the error count grows).
    bool vCloseChunk(ui32x _uiId);
    void vCloseFile();
    i32x iGetErrorCount() const { return m_iErrorCount; }
    bool bIsOpened() const { return mpoFile != nullptr; }

private:
    bool m_fn_bReadWord(ui32x &_ruiWord);
    void m_fn_vReadRaw(void *_pDestination, ui32x _uiSize);
    void m_fn_vSkip(i64x _llBytes);
    i64x m_fn_llRemaining() const;
    bool m_fn_bDecompress();
    void m_fn_vDropChunks();
    void m_fn_vAdvance(ui32x _uiBytes);

    ui8x *m_p_ui8Decompression;
    Mem_CBlock *m_poMemoryBlock;
    i32x m_iErrorCount;
    C_File *mpoFile;
    char *m_szFileName;
    Chk_CLoadChunk *mpoChunk;
    bool m_bCompressed;
    C_File *mpoTempFile;
    std::string m_oTempName;
    i64x m_llLength; // bytes of the plain chunk data being read
};
