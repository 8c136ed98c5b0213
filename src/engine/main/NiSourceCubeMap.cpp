// NiSourceCubeMap: faces, the current face, renderer data and the stream form (external faces
// found through the search path and read from their files while loading).
#include "engine/main/NiSourceCubeMap.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include "engine/system/NiFile.h"
#include <cstring>

// Keeps six face images, with their file names and platform names, and presents one of them as the
// current face through the fields inherited from NiSourceTexture. Code that knows just the base
// class therefore sees a plain texture, and changes to the current face have to reach both places.
// Loading reads the names and six links, looks for image files when the stream is marked external,
// and takes the links later in LinkObject. The stream methods call NiTexture directly, because the
// fields laid down here differ from those of NiSourceTexture. The inherited PostLinkObject then
// asks for the renderer data through BuildRendererData.
NiImplementRTTI(NiSourceCubeMap, NiSourceTexture);

namespace
{
char *fn_pcCopy(const char *_pcText)
{
    if (!_pcText)
        return nullptr;
    size_t uiLength = std::strlen(_pcText);
    char *pcCopy = new char[uiLength + 1];
    std::memcpy(pcCopy, _pcText, uiLength + 1);
    return pcCopy;
}

// A null text equals just another null, so a face without a name differs from one whose name is
// empty.
bool fn_bTextsEqual(const char *_pcA, const char *_pcB)
{
    if (!_pcA || !_pcB)
        return !_pcA && !_pcB;
    return std::strcmp(_pcA, _pcB) == 0;
}
} // namespace

NiSourceCubeMap::NiSourceCubeMap() : m_uiCurrentFace(0), m_apcFaceNames{}, m_apcFacePlatformNames{}
{
}

NiSourceCubeMap::~NiSourceCubeMap()
{
    // Taken out while the cube map is still whole. The base destructor makes the same call again,
    // so RemoveFromList has to bear a texture that has already left.
    RemoveFromList();
    for (ui32x ui = 0; ui < FACE_COUNT; ui++)
    {
        delete[] m_apcFaceNames[ui];
        delete[] m_apcFacePlatformNames[ui];
    }
}

NiObject *NiSourceCubeMap::CreateObject()
{
    return new NiSourceCubeMap;
}

// A null name array gives six nameless faces. The data is requested from the renderer passed in,
// unlike BuildRendererData, which asks the current one; with a null renderer the cube map is
// returned without renderer data.
NiSourceCubeMap *NiSourceCubeMap::Create(const char *const _apcFileNames[FACE_COUNT], NiRenderer *_pkRenderer, const FormatPrefs &_rkPrefs)
{
    NiSourceCubeMap *pkCube = new NiSourceCubeMap;
    pkCube->m_kFormatPrefs = _rkPrefs;
    for (ui32x ui = 0; ui < FACE_COUNT; ui++)
        pkCube->SetFaceName(ui, _apcFileNames ? _apcFileNames[ui] : nullptr);
    pkCube->MirrorCurrentFace();
    if (_pkRenderer && !_pkRenderer->CreateSourceCubeMapRendererData(pkCube))
    {
        delete pkCube;
        return nullptr;
    }
    return pkCube;
}

// The index is not checked: callers stay below FACE_COUNT. The old names are freed before the copy
// is made, so the argument must not be the face's own stored name. The mirror is left alone, and a
// caller that renames the current face has to refresh it.
void NiSourceCubeMap::SetFaceName(ui32x _uiFace, const char *_pcFileName)
{
    delete[] m_apcFaceNames[_uiFace];
    delete[] m_apcFacePlatformNames[_uiFace];
    m_apcFaceNames[_uiFace] = fn_pcCopy(_pcFileName);
    m_apcFacePlatformNames[_uiFace] = NiPictureConverter::ToPlatformFileName(_pcFileName);
}

void NiSourceCubeMap::MirrorCurrentFace()
{
    // The order matters: SetFileName also replaces the platform name with a fresh conversion,
    // which would wipe out a path found by the search if it ran second.
    SetFileName(m_apcFaceNames[m_uiCurrentFace]);
    SetPlatformFileName(m_apcFacePlatformNames[m_uiCurrentFace]);
    m_spPixelData = m_aspFacePixels[m_uiCurrentFace];
}

void NiSourceCubeMap::SelectFace(ui32x _uiFace)
{
    // Choosing the current face again does nothing, so this is no way to refresh the mirror after
    // a change to that face.
    if (_uiFace >= FACE_COUNT || _uiFace == m_uiCurrentFace)
        return;
    m_uiCurrentFace = _uiFace;
    MirrorCurrentFace();
}

void NiSourceCubeMap::SetFacePixelData(ui32x _uiFace, NiPixelData *_pkPixelData)
{
    if (_uiFace >= FACE_COUNT)
        return;
    m_aspFacePixels[_uiFace] = _pkPixelData;
    if (_uiFace == m_uiCurrentFace)
        m_spPixelData = _pkPixelData;
}

void NiSourceCubeMap::LoadFromFile()
{
    const char *pcPlatform = m_apcFacePlatformNames[m_uiCurrentFace];
    // An image already present is kept; ReleasePixelData must come first to read the file anew.
    if (!pcPlatform || m_aspFacePixels[m_uiCurrentFace])
        return;
    if (NiPictureConverter *pkConverter = NiPictureConverter::GetPictureConverter())
        m_aspFacePixels[m_uiCurrentFace] = pkConverter->ReadPicture(pcPlatform, nullptr);
    MirrorCurrentFace();
}

void NiSourceCubeMap::ReleasePixelData()
{
    // Both pointers hold a reference to the image, so clearing one alone would keep it in memory.
    // The other five faces keep theirs.
    m_aspFacePixels[m_uiCurrentFace] = nullptr;
    m_spPixelData = nullptr;
}

// Having no renderer counts as success; the texture simply stays without renderer data.
bool NiSourceCubeMap::BuildRendererData()
{
    NiRenderer *pkRenderer = NiRenderer::GetRenderer();
    return !pkRenderer || pkRenderer->CreateSourceCubeMapRendererData(this);
}

// ---------------------------------------------------------------------------------------
// Stream form

void NiSourceCubeMap::LoadBinary(NiStream &_rkStream)
{
    NiTexture::LoadBinary(_rkStream);
    // The inherited PostLinkObject skips the renderer data when this flag is set, and a cube map
    // is not shared through the palette.
    m_bReplaced = false;
    ui8x ucExternal = 0;
    _rkStream.ReadUInt8(ucExternal);
    for (ui32x ui = 0; ui < FACE_COUNT && !_rkStream.HasFailed(); ui++)
    {
        char *pcName = _rkStream.LoadCString();
        SetFaceName(ui, pcName);
        delete[] pcName;
    }
    // The names went to the faces alone, so the inherited pair is filled from face 0 here,
    // platform name second for the same reason as in MirrorCurrentFace.
    if (m_apcFaceNames[0] && !m_pcFileName)
    {
        SetFileName(m_apcFaceNames[0]);
        SetPlatformFileName(m_apcFacePlatformNames[0]);
    }
    // Six links are read whether or not the faces have pixel data; LinkObject takes the same
    // number in the same order.
    for (ui32x ui = 0; ui < FACE_COUNT; ui++)
        _rkStream.ReadLinkID();
    if (_rkStream.HasFailed())
        return;

    if (ucExternal)
    {
        FileSearchPath &rkPath = _rkStream.GetSearchPath();
        char acCandidate[FileSearchPath::PATH_SIZE];
        // For each named face, the first readable candidate becomes its platform name. If none is
        // readable, the converted name stays and is still tried. Selecting the face first is
        // needed because LoadFromFile works on the current one, so the last named face is current
        // afterwards.
        for (ui32x ui = 0; ui < FACE_COUNT; ui++)
        {
            if (!m_apcFacePlatformNames[ui])
                continue;
            rkPath.SetSoughtName(m_apcFacePlatformNames[ui]);
            rkPath.Reset();
            while (rkPath.NextCandidatePath(acCandidate, sizeof(acCandidate)))
            {
                if (NiFile::Access(acCandidate, NiFile::READ_ONLY))
                {
                    delete[] m_apcFacePlatformNames[ui];
                    m_apcFacePlatformNames[ui] = fn_pcCopy(acCandidate);
                    break;
                }
            }
            SelectFace(ui);
            LoadFromFile();
        }
    }

    // These fields follow the links in the stream, so they are read even when no image file was
    // found.
    _rkStream.ReadUInt32(m_kFormatPrefs.m_ePixelLayout);
    _rkStream.ReadUInt32(m_kFormatPrefs.m_eMipMapped);
    _rkStream.ReadUInt32(m_kFormatPrefs.m_eAlphaFmt);
    ui8x ucStatic = 1;
    _rkStream.ReadUInt8(ucStatic);
    m_bStatic = ucStatic ? 1 : 0;
}

void NiSourceCubeMap::LinkObject(NiStream &_rkStream)
{
    NiTexture::LinkObject(_rkStream);
    for (ui32x ui = 0; ui < FACE_COUNT && !_rkStream.HasFailed(); ui++)
    {
        // A face read from its file keeps that image when the file names no pixel data.
        if (NiPixelData *pkPixels = _rkStream.GetObjectFromLinkIDAs<NiPixelData>())
            m_aspFacePixels[ui] = pkPixels;
    }
    // Face pointers were set directly above, past SetFacePixelData, so the mirror is renewed once
    // at the end.
    m_spPixelData = m_aspFacePixels[m_uiCurrentFace];
}

bool NiSourceCubeMap::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiTexture::RegisterStreamables(_rkStream))
        return false;
    for (const NiPixelDataPtr &rsp : m_aspFacePixels)
    {
        // SaveBinary writes links to these images, so they are registered along with the cube map.
        // Their own results are not passed on.
        if (rsp)
            rsp->RegisterStreamables(_rkStream);
    }
    return true;
}

void NiSourceCubeMap::SaveBinary(NiStream &_rkStream)
{
    NiTexture::SaveBinary(_rkStream);
    // Face 0 decides for the whole cube map: with pixels there, 0 is written and a later load does
    // no file search; without them, 1 is written and it searches for the named faces.
    _rkStream.WriteUInt8(m_aspFacePixels[0] ? 0 : 1);
    for (const char *pcName : m_apcFaceNames)
        _rkStream.SaveCString(pcName);
    for (const NiPixelDataPtr &rsp : m_aspFacePixels)
        _rkStream.SaveLinkID(rsp);
    _rkStream.WriteUInt32(m_kFormatPrefs.m_ePixelLayout);
    _rkStream.WriteUInt32(m_kFormatPrefs.m_eMipMapped);
    _rkStream.WriteUInt32(m_kFormatPrefs.m_eAlphaFmt);
    _rkStream.WriteUInt8(m_bStatic);
}

// Compares names and image contents face by face. The platform names, the current face and the
// load-directly flag do not count.
bool NiSourceCubeMap::IsEqual(NiObject *_pkObject)
{
    if (!NiTexture::IsEqual(_pkObject))
        return false;
    NiSourceCubeMap *pkOther = static_cast<NiSourceCubeMap *>(_pkObject);
    for (ui32x ui = 0; ui < FACE_COUNT; ui++)
    {
        if (!fn_bTextsEqual(m_apcFaceNames[ui], pkOther->m_apcFaceNames[ui]))
            return false;
        NiPixelData *pkMine = m_aspFacePixels[ui];
        NiPixelData *pkTheirs = pkOther->m_aspFacePixels[ui];
        if (!pkMine != !pkTheirs || (pkMine && !pkMine->IsEqual(pkTheirs)))
            return false;
    }
    return m_kFormatPrefs.m_ePixelLayout == pkOther->m_kFormatPrefs.m_ePixelLayout &&
           m_kFormatPrefs.m_eMipMapped == pkOther->m_kFormatPrefs.m_eMipMapped &&
           m_kFormatPrefs.m_eAlphaFmt == pkOther->m_kFormatPrefs.m_eAlphaFmt && m_bStatic == pkOther->m_bStatic;
}
