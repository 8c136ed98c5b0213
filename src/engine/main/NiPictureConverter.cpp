// NiPictureConverter: the base converter, the current converter and platform file names.
#include "engine/main/NiPictureConverter.h"
#include "engine/system/NiFile.h"
#include "engine/system/NiFilename.h"
#include <cstring>

namespace
{
// This counted reference keeps the installed converter alive until another one, or null, replaces
// it.
NiPictureConverterPtr s_spConverter;
// Null means that no sub-directory is set, and file names then pass through unmapped. An empty
// string is not stored, so a non-null pointer always has text to insert.
char *s_pcPlatformSubDir;
constexpr ui32x FILE_BUFFER = 32768;
} // namespace

// The string belongs to the whole process, not to one instance, so destroying any converter clears
// it. Replacing the installed converter can drop its last reference and end up here, so set the
// sub-directory after the converter. The null afterwards keeps a later SetPlatformSubDir from
// freeing the string twice.
NiPictureConverter::~NiPictureConverter()
{
    delete[] s_pcPlatformSubDir;
    s_pcPlatformSubDir = nullptr;
}

// The pointer is borrowed and is null until SetPictureConverter installs a converter. A caller
// that keeps it across a replacement needs its own reference.
NiPictureConverter *NiPictureConverter::GetPictureConverter()
{
    return s_spConverter;
}

void NiPictureConverter::SetPictureConverter(NiPictureConverter *_pkConverter)
{
    s_spConverter = _pkConverter;
}

// Keeps a private copy, so the caller's string may go away afterwards. Null or "" only removes the
// current setting.
void NiPictureConverter::SetPlatformSubDir(const char *_pcSubDir)
{
    delete[] s_pcPlatformSubDir;
    s_pcPlatformSubDir = nullptr;
    if (_pcSubDir && *_pcSubDir)
    {
        size_t uiLength = std::strlen(_pcSubDir);
        s_pcPlatformSubDir = new char[uiLength + 1];
        std::memcpy(s_pcPlatformSubDir, _pcSubDir, uiLength + 1);
    }
}

const char *NiPictureConverter::GetPlatformSubDir()
{
    return s_pcPlatformSubDir;
}

char *NiPictureConverter::ToPlatformFileName(const char *_pcPath)
{
    if (!_pcPath)
        return nullptr;
    char acBuffer[NiFilename::MAX_PATH_SIZE];
    // Falls back to the path as given: if the name does not parse, refuses the sub-directory or
    // does not fit the buffer, the caller still gets a usable copy.
    const char *pcResult = _pcPath;
    if (s_pcPlatformSubDir)
    {
        NiFilename kName(_pcPath);
        if (kName.IsValid() && kName.SetPlatformSubDir(s_pcPlatformSubDir) && kName.GetFullPath(acBuffer, sizeof(acBuffer)))
            pcResult = acBuffer;
    }
    // The result may point into the local buffer, so it has to be copied to the heap before
    // returning.
    size_t uiLength = std::strlen(pcResult);
    char *pcCopy = new char[uiLength + 1];
    std::memcpy(pcCopy, pcResult, uiLength + 1);
    return pcCopy;
}

void NiPictureConverter::GetExtension(const char *_pcFileName, char *_pcExt, ui32x _uiSize)
{
    if (!_uiSize)
        return;
    // The output is made empty before anything can fail, so callers may read it after every early
    // return, provided the buffer has at least one byte.
    _pcExt[0] = 0;
    if (!_pcFileName)
        return;
    NiFilename kName(_pcFileName);
    if (!kName.IsValid())
        return;
    // An extension is copied whole or not at all, because a truncated one could match the wrong
    // reader. ".tga" has length 4 and needs a buffer of 5 with its terminator.
    size_t uiLength = std::strlen(kName.GetExt());
    if (uiLength < _uiSize)
        std::memcpy(_pcExt, kName.GetExt(), uiLength + 1);
}

// The extension is tested before the file is opened, so unsupported names cost no file access.
// False covers an unaccepted extension, a file that did not open and a header the reader rejects.
bool NiPictureConverter::ReadPictureInfo(const char *_pcFileName, NiPixelLayout &_rkFormat, bool &_rbMipmap, ui32x &_ruiWidth, ui32x &_ruiHeight)
{
    char acExt[NiFilename::PART_SIZE];
    GetExtension(_pcFileName, acExt, sizeof(acExt));
    if (!m_kNifReader.AcceptsFile(acExt))
        return false;
    NiFile *pkFile = NiFile::GetFile(_pcFileName, NiFile::READ_ONLY, FILE_BUFFER);
    bool bResult = false;
    if (pkFile && pkFile->IsGood())
    {
        // The reader's interface demands a face count, which this call does not pass on.
        ui32x uiFaces = 1;
        bResult = m_kNifReader.ReadPictureHeader(*pkFile, _ruiWidth, _ruiHeight, _rkFormat, _rbMipmap, uiFaces);
    }
    delete pkFile;
    return bResult;
}

NiPixelDataPtr NiPictureConverter::ReadPicture(const char *_pcFileName, NiPixelData *_pkOptDest)
{
    char acExt[NiFilename::PART_SIZE];
    GetExtension(_pcFileName, acExt, sizeof(acExt));
    if (!m_kNifReader.AcceptsFile(acExt))
        return nullptr;
    NiFile *pkFile = NiFile::GetFile(_pcFileName, NiFile::READ_ONLY, FILE_BUFFER);
    NiPixelDataPtr spResult;
    if (pkFile && pkFile->IsGood())
        spResult = m_kNifReader.ReadPictureFile(*pkFile, _pkOptDest);
    delete pkFile;
    return spResult;
}

bool NiPictureConverter::CanConvertPixels(const NiPixelLayout &_rkSource, const NiPixelLayout &_rkDest) const
{
    return _rkSource == _rkDest;
}

// No conversion takes place here: the source must already have the wanted format, else the result
// is null. The result is the source itself when it is also the destination, the refilled
// destination when that fits, or a new deep copy. The mipmap flag is ignored.
NiPixelDataPtr NiPictureConverter::ConvertPixels(NiPixelData *_pkSource, const NiPixelLayout &_rkDestFormat, NiPixelData *_pkOptDest, bool)
{
    if (!_pkSource || _pkSource->GetPixelFormat() != _rkDestFormat)
        return nullptr;
    if (_pkOptDest == _pkSource)
        return _pkOptDest;
    // The destination may have fewer levels than the source, since the loop copies only as many as
    // it has: one with 1 level can take the top of a chain of 9. One with more levels is not
    // reused, as its extra levels would have no source.
    if (_pkOptDest && _pkOptDest->GetWidth() == _pkSource->GetWidth() && _pkOptDest->GetHeight() == _pkSource->GetHeight() &&
        _pkOptDest->GetPixelFormat() == _rkDestFormat && _pkOptDest->GetNumMipmapLevels() <= _pkSource->GetNumMipmapLevels())
    {
        for (ui32x i = 0; i < _pkOptDest->GetNumMipmapLevels(); i++)
        {
            ui32x uiBytes = _pkOptDest->GetSizeInBytes(i);
            if (uiBytes == _pkSource->GetSizeInBytes(i))
                std::memcpy(_pkOptDest->GetPixels(i), _pkSource->GetPixels(i), uiBytes);
        }
        // An existing destination palette is overwritten in place, so other holders of that
        // palette see the new colours; otherwise the destination gets its own copy.
        NiPalette *pkPalette = _pkSource->GetPalette();
        if (pkPalette && _pkOptDest->GetPalette())
            *_pkOptDest->GetPalette() = *pkPalette;
        else if (pkPalette)
            _pkOptDest->SetPalette(new NiPalette(*pkPalette));
        _pkOptDest->MarkAsChanged();
        return _pkOptDest;
    }
    return new NiPixelData(*_pkSource);
}
