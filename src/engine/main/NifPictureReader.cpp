// NifPictureReader: one scene stream reused for every file, under the reader's lock.
#include "engine/main/NifPictureReader.h"
#include "engine/main/NiStream.h"

// Loads a whole scene file into one reused stream and returns its root object if that is a lone
// NiPixelData; a header query does the same full load and reads the sizes from the result.
NifPictureReader::NifPictureReader() : m_pkStream(new NiStream), m_bLoading(false)
{
}

NifPictureReader::~NifPictureReader()
{
    delete m_pkStream;
}

bool NifPictureReader::AcceptsFile(const char *_pcExtension)
{
    return ExtensionIs(_pcExtension, ".nif");
}

NiPixelDataPtr NifPictureReader::ReadPictureFile(NiBinaryStream &_rkStream, NiPixelData *)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    // The lock does not stop the same thread coming back in here, and a nested load would clear
    // the stream in use.
    if (m_bLoading)
        return nullptr;
    m_bLoading = true;
    m_pkStream->RemoveAllObjects();
    NiPixelDataPtr spResult;
    if (m_pkStream->Load(&_rkStream) && m_pkStream->GetRootObjectCount() == 1)
        spResult = NiDynamicCast<NiPixelData>(m_pkStream->GetRootObjectAt(0));
    // spResult holds its own reference, so the picture outlives this clearing.
    m_pkStream->RemoveAllObjects();
    m_bLoading = false;
    return spResult;
}

bool NifPictureReader::ReadPictureHeader(NiBinaryStream &_rkStream, ui32x &_ruiWidth, ui32x &_ruiHeight, NiPixelLayout &_rkFormat, bool &_rbMipmap,
                                         ui32x &_ruiFaces)
{
    NiCriticalSectionLock kLock(m_kReadLock);
    NiPixelDataPtr spData = ReadPictureFile(_rkStream, nullptr);
    if (!spData)
        return false;
    _ruiWidth = spData->GetWidth(0);
    _ruiHeight = spData->GetHeight(0);
    _rkFormat = spData->GetPixelFormat();
    _rbMipmap = spData->GetNumMipmapLevels() > 1;
    _ruiFaces = 1;
    return true;
}
