// NiSourceTexture: creation, file and pixel-data loading, renderer data, and the stream form
// with its search for the image file and its sharing through the stream's texture palette.
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include "engine/system/NiFile.h"
#include <cstring>

// Holds a texture's image source, either a file name or pixel data, and has the renderer build its
// data from it. SetFileName keeps the name, its platform form and the name seen by the texture
// list in step under the list lock. In a stream load, LoadBinary reads the name and perhaps a
// link, then ShareThroughPalette looks for a texture already loaded from the same image.
// LinkObject fetches the pixel data, and PostLinkObject builds the renderer data unless another
// texture took this one's place. The flags for a pending link and for replacement carry the state
// between these steps.
NiImplementRTTI(NiSourceTexture, NiTexture);

namespace
{
// From this version on, a name and a link are both stored, whatever the external flag says.
constexpr ui32x VERSION_ALWAYS_LINKED = NiStream::MakeVersion(10, 0, 1, 4);
// From this version on, the load-directly byte follows the static flag.
constexpr ui32x VERSION_LOAD_DIRECTLY = NiStream::MakeVersion(10, 1, 0, 103);
constexpr ui32x VERSION_LAST_LAYOUT4_BUMP = NiStream::MakeVersion(3, 3, 0, 11);
constexpr ui32x VERSION_FIRST_LAYOUT5_DEFAULT = NiStream::MakeVersion(3, 3, 0, 12);
constexpr ui32x VERSION_LAST_LAYOUT5_DEFAULT = NiStream::MakeVersion(5, 0, 0, 0);

// The copy includes the terminator and belongs to the caller, who frees it with delete[]. Null
// stays null.
char *fn_pcCopy(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText);
    char *pcCopy = new char[uiLength + 1];
    std::memcpy(pcCopy, _pcText, uiLength + 1);
    return pcCopy;
}

bool fn_bTextsEqual(const char *_pcA, const char *_pcB)
{
    if (!_pcA || !_pcB)
        return !_pcA && !_pcB;
    return std::strcmp(_pcA, _pcB) == 0;
}
} // namespace

NiSourceTexture::NiSourceTexture()
    : m_pcFileName(nullptr), m_pcPlatformFileName(nullptr), m_bStatic(1), m_bLoadDirectly(0), m_bLinkPending(false),
      m_bReplaced(false)
{
}

NiSourceTexture::~NiSourceTexture()
{
    // Out of the list before the names go: palettes read the names of listed textures.
    RemoveFromList();
    delete[] m_pcFileName;
    delete[] m_pcPlatformFileName;
}

NiObject *NiSourceTexture::CreateObject()
{
    return new NiSourceTexture;
}

NiSourceTexture *NiSourceTexture::Create(const char *_pcFileName, const FormatPrefs &_rkPrefs, bool _bLoadDirectly)
{
    NiSourceTexture *pkTexture = new NiSourceTexture;
    pkTexture->m_kFormatPrefs = _rkPrefs;
    pkTexture->m_bLoadDirectly = _bLoadDirectly ? 1 : 0;
    pkTexture->SetFileName(_pcFileName);
    // The image is not read here; that is left to LoadFromFile. Without a renderer this step
    // succeeds, so the texture is returned with its name alone.
    if (!pkTexture->BuildRendererData())
    {
        delete pkTexture;
        return nullptr;
    }
    return pkTexture;
}

NiSourceTexture *NiSourceTexture::Create(NiPixelData *_pkPixelData, const FormatPrefs &_rkPrefs)
{
    NiSourceTexture *pkTexture = new NiSourceTexture;
    pkTexture->m_kFormatPrefs = _rkPrefs;
    pkTexture->m_spPixelData = _pkPixelData;
    if (!pkTexture->BuildRendererData())
    {
        delete pkTexture;
        return nullptr;
    }
    return pkTexture;
}

// Both copies are made before the lock is taken and the old texts are freed after it is released,
// which keeps the locked part down to pointer swaps. Copying first also lets the argument be the
// texture's own name. A platform name set earlier is lost, so SetPlatformFileName has to be called
// afterwards.
void NiSourceTexture::SetFileName(const char *_pcFileName)
{
    char *pcName = fn_pcCopy(_pcFileName);
    char *pcPlatform = NiPictureConverter::ToPlatformFileName(_pcFileName);
    char *pcOldName;
    char *pcOldPlatform;
    {
        NiCriticalSectionLock kLock(ms_kListLock);
        pcOldName = m_pcFileName;
        pcOldPlatform = m_pcPlatformFileName;
        m_pcFileName = pcName;
        m_pcPlatformFileName = pcPlatform;
        // The list name points at the same text as the file name, so it must change under the same
        // lock; otherwise a reader of the list could follow a freed pointer.
        m_pcListName = pcName;
    }
    delete[] pcOldName;
    delete[] pcOldPlatform;
}

void NiSourceTexture::SetPlatformFileName(const char *_pcPlatformFileName)
{
    char *pcPlatform = fn_pcCopy(_pcPlatformFileName);
    char *pcOld;
    {
        NiCriticalSectionLock kLock(ms_kListLock);
        pcOld = m_pcPlatformFileName;
        m_pcPlatformFileName = pcPlatform;
    }
    delete[] pcOld;
}

ui32x NiSourceTexture::GetWidth() const
{
    // Renderer data answers first, so the size remains known after ReleasePixelData. Without it,
    // level 0 of the pixel data counts, and with neither the size is 0.
    if (m_pkRendererData)
        return m_pkRendererData->GetWidth();
    return m_spPixelData ? m_spPixelData->GetWidth(0) : 0;
}

ui32x NiSourceTexture::GetHeight() const
{
    if (m_pkRendererData)
        return m_pkRendererData->GetHeight();
    return m_spPixelData ? m_spPixelData->GetHeight(0) : 0;
}

void NiSourceTexture::LoadFromFile()
{
    // Pixel data already present wins over the file, including data that came through a stream
    // link.
    if (!m_pcFileName || m_spPixelData)
        return;
    if (NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter())
        m_spPixelData = pkConverter->ReadPicture(m_pcPlatformFileName, nullptr);
}

void NiSourceTexture::ReleasePixelData()
{
    m_spPixelData = nullptr;
}

bool NiSourceTexture::BuildRendererData()
{
    NiRenderer *pkRenderer = NiRenderer::GetRenderer();
    return !pkRenderer || pkRenderer->CreateSourceTextureRendererData(this);
}

// ---------------------------------------------------------------------------------------
// Stream form

void NiSourceTexture::LoadBinary(NiStream &_rkStream)
{
    // The palette's texture may take this one's place in the stream while it still loads.
    NiSourceTexturePtr spHold = this;
    NiTexture::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    m_bLinkPending = false;
    m_bReplaced = false;

    ui8x ucExternal = 0;
    _rkStream.ReadUInt8(ucExternal);
    if (uiVersion >= VERSION_ALWAYS_LINKED || ucExternal)
    {
        char *pcName = _rkStream.LoadCString();
        SetFileName(pcName);
        delete[] pcName;
        if (uiVersion >= VERSION_ALWAYS_LINKED)
        {
            _rkStream.ReadLinkID();
            // Remembers that a link was read, so that LinkObject takes exactly one. Taking one too
            // many or too few would shift the links of whatever is linked after it.
            m_bLinkPending = true;
        }
        else
        {
            m_spPixelData = nullptr;
        }
    }
    else
    {
        SetFileName(nullptr);
        ui8x ucHasPixels = 0;
        _rkStream.ReadUInt8(ucHasPixels);
        if (ucHasPixels)
        {
            _rkStream.ReadLinkID();
            m_bLinkPending = true;
        }
    }
    if (_rkStream.HasFailed())
        return;

    // Even if another texture takes over here, the fields below are still read, since the stream
    // must end up past this object's data.
    ShareThroughPalette(_rkStream, ucExternal != 0);

    _rkStream.ReadUInt32(m_kFormatPrefs.m_ePixelLayout);
    _rkStream.ReadUInt32(m_kFormatPrefs.m_eMipMapped);
    _rkStream.ReadUInt32(m_kFormatPrefs.m_eAlphaFmt);
    ui32x &ruiLayout = m_kFormatPrefs.m_ePixelLayout;
    if ((uiVersion <= VERSION_LAST_LAYOUT4_BUMP && ruiLayout == FormatPrefs::BUMPMAP) ||
        (uiVersion >= VERSION_FIRST_LAYOUT5_DEFAULT && uiVersion <= VERSION_LAST_LAYOUT5_DEFAULT && ruiLayout == FormatPrefs::PALETTIZED_4))
        ruiLayout = FormatPrefs::PIX_DEFAULT;
    ui8x ucStatic = 1;
    _rkStream.ReadUInt8(ucStatic);
    m_bStatic = ucStatic ? 1 : 0;
    // Older files lack this byte, and the flag keeps the value it had, 0 from the constructor.
    if (uiVersion >= VERSION_LOAD_DIRECTLY)
        _rkStream.ReadUInt8(m_bLoadDirectly);
}

// An internal texture is looked up by its platform name alone, with no file search. An external
// one runs through the search path twice, first against the palette and then against the disk. A
// palette match on the third candidate therefore beats a readable file on the first. Without a
// platform name there is nothing to share by.
void NiSourceTexture::ShareThroughPalette(NiStream &_rkStream, bool _bExternal)
{
    if (!m_pcPlatformFileName)
        return;
    NiDefaultTexturePalette *pkPalette = _rkStream.GetTextureTable();
    if (!_bExternal)
    {
        if (!pkPalette)
            return;
        NiTexturePtr spShared = pkPalette->GetTexture(m_pcPlatformFileName, this);
        // The lookup is handed this texture and may return it, which is no replacement. In that
        // case, or when nothing is found, this texture is offered for sharing itself.
        if (spShared && spShared != this)
        {
            m_bReplaced = true;
            _rkStream.ShareLoadedObject(spShared);
        }
        else
        {
            _rkStream.ShareTexture(m_pcPlatformFileName, this);
        }
        return;
    }

    // A name too long for the search path gives no candidate: the platform name stays.
    FileSearchPath &rkPath = _rkStream.GetSearchPath();
    rkPath.SetSoughtName(m_pcPlatformFileName);
    char acCandidate[FileSearchPath::PATH_SIZE];
    if (pkPalette)
    {
        rkPath.Reset();
        while (rkPath.NextCandidatePath(acCandidate, sizeof(acCandidate)))
        {
            NiTexturePtr spShared = pkPalette->GetTexture(acCandidate, this);
            if (spShared && spShared != this)
            {
                // The name is set before the stream swaps the textures, so the replaced one also
                // carries the path that matched.
                SetPlatformFileName(acCandidate);
                m_bReplaced = true;
                _rkStream.ShareLoadedObject(spShared);
                return;
            }
        }
    }
    // The palette pass has used up the candidates, so the search starts over.
    rkPath.Reset();
    while (rkPath.NextCandidatePath(acCandidate, sizeof(acCandidate)))
    {
        if (NiFile::Access(acCandidate, NiFile::READ_ONLY))
        {
            // The path found becomes the platform name before sharing, so the texture is shared
            // under the full path, the form in which the palette pass looks names up. If no file
            // is readable, nothing is shared.
            SetPlatformFileName(acCandidate);
            _rkStream.ShareTexture(m_pcPlatformFileName, this);
            return;
        }
    }
}

void NiSourceTexture::LinkObject(NiStream &_rkStream)
{
    NiTexture::LinkObject(_rkStream);
    // Links are taken in the order they were read: only a texture that read one takes one.
    if (m_bLinkPending)
    {
        m_spPixelData = _rkStream.GetObjectFromLinkIDAs<NiPixelData>();
    }
    // Cleared so that a second call would not take another link.
    m_bLinkPending = false;
}

void NiSourceTexture::PostLinkObject(NiStream &_rkStream)
{
    NiTexture::PostLinkObject(_rkStream);
    // A texture that the palette's one replaced dies with the load: it needs no renderer data.
    if (m_bReplaced)
        return;
    // The lock is static, so textures from loads on several threads build their renderer data here
    // one at a time. The result is ignored: a texture the renderer refuses stays in the scene
    // without renderer data.
    NiCriticalSectionLock kLock(NiStream::GetStreamLock());
    BuildRendererData();
}

bool NiSourceTexture::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTexture::RegisterStreamables(_rkStream))
        return false;
    // SaveBinary stores a link to the pixel data, so it is registered with the texture.
    if (m_spPixelData)
        m_spPixelData->RegisterStreamables(_rkStream);
    return true;
}

// Writes the newest form LoadBinary knows: flag, name and link without condition, and the
// load-directly byte at the end. A texture with pixel data gets flag 0, so a later load shares it
// by name and does not search for a file. The name given is stored, not the path found on this
// machine.
void NiSourceTexture::SaveBinary(NiStream &_rkStream)
{
    NiTexture::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_spPixelData ? 0 : 1);
    _rkStream.SaveCString(m_pcFileName);
    _rkStream.SaveLinkID(m_spPixelData);
    _rkStream.WriteUInt32(m_kFormatPrefs.m_ePixelLayout);
    _rkStream.WriteUInt32(m_kFormatPrefs.m_eMipMapped);
    _rkStream.WriteUInt32(m_kFormatPrefs.m_eAlphaFmt);
    _rkStream.WriteUInt8(m_bStatic);
    _rkStream.WriteUInt8(m_bLoadDirectly);
}

// Pixel data is compared by content, not by pointer. The platform names are left out, so the same
// file name found in two directories can still be equal.
bool NiSourceTexture::IsEqual(NiObject *_pkObject)
{
    if (!NiTexture::IsEqual(_pkObject))
        return false;
    NiSourceTexture *pkOther = static_cast<NiSourceTexture *>(_pkObject);
    if (!fn_bTextsEqual(m_pcFileName, pkOther->m_pcFileName))
        return false;
    if (!m_spPixelData != !pkOther->m_spPixelData || (m_spPixelData && !m_spPixelData->IsEqual(pkOther->m_spPixelData)))
        return false;
    return m_kFormatPrefs.m_ePixelLayout == pkOther->m_kFormatPrefs.m_ePixelLayout &&
           m_kFormatPrefs.m_eMipMapped == pkOther->m_kFormatPrefs.m_eMipMapped &&
           m_kFormatPrefs.m_eAlphaFmt == pkOther->m_kFormatPrefs.m_eAlphaFmt && m_bStatic == pkOther->m_bStatic &&
           m_bLoadDirectly == pkOther->m_bLoadDirectly;
}
