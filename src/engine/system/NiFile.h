// Buffered stdio files of the engine. Files open through the platform's path layer; the
// creation and existence functions are replaceable (tests and archives put their own in).
#pragma once
#include "engine/system/NiBinaryStream.h"
#include "platform/Types.h"
#include <cstdio>

class NiFile : public NiBinaryStream
{
public:
    enum OpenMode
    {
        READ_ONLY = 0,
        WRITE_ONLY = 1,
        APPEND_ONLY = 2,
    };
    enum SeekOrigin
    {
        ms_iSeekSet = SEEK_SET,
        ms_iSeekCur = SEEK_CUR,
        ms_iSeekEnd = SEEK_END,
    };

    typedef NiFile *(*CreateFunction)(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize);
    typedef bool (*AccessFunction)(const char *_pcPath, OpenMode _eMode);

    // "rb", "wb" or "ab"; a buffer of the given size when the file opened and the size is
    // not 0. The caller deletes the object (null only when a replacement creator says so).
    NiFile(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize = 32768);
    // Flushes when good; always closes an open file and frees the buffer.
    ~NiFile() override;
    NiFile(const NiFile &) = delete;
    NiFile &operator=(const NiFile &) = delete;

    static NiFile *GetFile(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize = 32768);
    // Whether the file can be opened in the mode.
    static bool Access(const char *_pcPath, OpenMode _eMode);
    // Null restores the default.
    static void SetCreateFunction(CreateFunction _pfnCreate);
    static void SetAccessFunction(AccessFunction _pfnAccess);
    static NiFile *DefaultCreate(const char *_pcPath, OpenMode _eMode, ui32x _uiBufferSize);
    static bool DefaultAccess(const char *_pcPath, OpenMode _eMode);

    bool IsGood() const override { return m_bGood; }
    ui32x Read(void *_pvBuffer, ui32x _uiBytes) override;
    ui32x Write(const void *_pvBuffer, ui32x _uiBytes) override;
    // A seek relative to the current position that stays inside the buffered read data only
    // moves the position; any other flushes and seeks the file. The result is also the good
    // flag.
    virtual bool Seek(i64x _llOffset, i32x _iOrigin);

    // Writes the buffered bytes (write and append modes; a short write clears the good flag)
    // or drops the buffered data (read mode).
    bool Flush();
    // Length in bytes (0 when a position cannot be read).
    ui32x GetFileSize();
    ui32x GetBufferSize() const { return m_uiBufferAllocSize; }
    OpenMode GetMode() const { return m_eMode; }

protected:
    ui32x m_uiBufferAllocSize;
    ui32x m_uiBufferReadSize;
    ui32x m_uiPos;
    ui8x *m_pucBuffer;
    FILE *m_pkFile;
    OpenMode m_eMode;
    bool m_bGood;
};
