// The file system of the data loaders: whole-file buffers behind CFileBase (disk files:
// CFileDisk), the data folder path, file existence and size, folder listings and text helpers.
#pragma once
#include "platform/Types.h"
#include <cstdio>
#include <string>
#include <vector>

enum
{
    FILE_READ = 1,
    FILE_WRITE = 2,
    FILE_APPEND = 4,
    FILE_TEXT = 8 // otherwise binary
};

class CFileBase
{
public:
    enum
    {
        ms_iSeekSet = 0,
        ms_iSeekCur = 1,
        ms_iSeekEnd = 2
    };

    virtual ~CFileBase() {}
    virtual bool Flush() = 0;
    virtual operator bool() const = 0; // true while no error occurred
    virtual bool Seek(i32x _iOffset, i32x _iWhence) = 0;
    virtual ui32x Tell() = 0;
    virtual bool IsEmpty() const = 0;
    virtual const void *GetConstBuffer() const = 0;
    virtual void *GetBuffer() = 0;
    virtual ui32x GetSize() const = 0;
    virtual ui32x GetBufferSize() const = 0;
    virtual bool IsEOF() const = 0;
    virtual ui32x ReadBuffer(void *_pBuffer, ui32x _uiSize) = 0;
    virtual ui32x WriteBuffer(const void *_pBuffer, ui32x _uiSize) = 0;
};

class CFileDisk : public CFileBase
{
public:
    CFileDisk();
    ~CFileDisk() override;
    CFileDisk(const CFileDisk &) = delete;
    CFileDisk &operator=(const CFileDisk &) = delete;

    bool Load(const char *_szName, ui32x _uiMode, ui32x _uiBufferSize);
    bool LoadEx(const char *_szName, ui32x _uiMode, const char *_szCMode, ui32x _uiBufferSize);
    bool Close();

    bool Flush() override;
    operator bool() const override { return m_bGood; }
    bool Seek(i32x _iOffset, i32x _iWhence) override;
    ui32x Tell() override;
    bool IsEmpty() const override { return m_p_ui8Buffer == nullptr; }
    const void *GetConstBuffer() const override { return m_p_ui8Buffer; }
    void *GetBuffer() override { return m_p_ui8Buffer; }
    ui32x GetSize() const override { return m_uiDataSize; }
    ui32x GetBufferSize() const override { return m_uiCapacity; }
    bool IsEOF() const override { return m_uiPosition >= m_uiCapacity; }
    ui32x ReadBuffer(void *_pBuffer, ui32x _uiSize) override;
    ui32x WriteBuffer(const void *_pBuffer, ui32x _uiSize) override;

private:
    void m_fn_vReleaseBuffer();

    ui8x *m_p_ui8Buffer;
    ui32x m_uiCapacity;
    ui32x m_uiDataSize; // bytes read into the buffer at load
    ui32x m_uiFill;     // valid bytes in the buffer (reading) or bytes collected (writing)
    ui32x m_uiPosition; // position inside the buffer
    ui32x m_eMode;
    bool m_bGood;
    FILE *m_pFile;
};

// Opens a file as a whole-file buffer of at most _uiBufferSize bytes; null when it cannot
// be opened. The caller deletes the object.
CFileBase *OpenDataFile(const char *_szPath, ui32x _uiMode, ui32x _uiBufferSize);

// "./data/" and the data path of a name.
const std::string &fn_oGetDataFolderPath();
std::string fn_oGetDataPath(const char *_szName);

bool FileExists(const char *_szPath);
ui32x fn_uiGetFileSize(const char *_szPath);
// Entries of the search "<folder>*" (so a folder text ends with a separator), names
// beginning with '.' left out. Either list may be null.
bool ListFolder(const char *_szFolder, std::vector<std::string> *_poFolders, std::vector<std::string> *_poFiles);
bool ListFolderEx(const char *_szFolder, std::vector<std::string> *_poFolders, std::vector<std::string> *_poFiles,
                  bool _bWithPath);

// Replaces until no occurrence is left (the replacement must not contain the text replaced).
void fn_vReplaceAll(std::string &_roText, const char *_szWhat, const char *_szBy);
void fn_vReplaceChar(std::string &_roText, char _cWhat, char _cBy);
void fn_vToUpper(std::string &_roText);
// Position of _szWhat in _szText ignoring case, -1 when absent.
i32x fn_iFindNoCase(const char *_szText, const char *_szWhat);
