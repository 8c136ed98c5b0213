/*
 * Renders a bust model once for each usable source and destination pair in a text list, dressed in
 * the source TGA, and writes the pictures out as TGA files. RenderJerseyBatch sets up the target,
 * the bust and its camera, reads the list and hands the pairs one by one to RenderPair. Each
 * picture passes through a scratch file so that its key-coloured background can be replaced by
 * zero before the final save. The target, bust and camera are members shared by the whole batch,
 * so they must exist before the first pair and are released in Shutdown. When the batch is done, a
 * posted message asks the window to close.
 */
#include "tools/kitsnap/KitSnap.h"
#include "engine/dx9renderer/NiDX9TextureData.h"
#include "engine/main/NiImageReaders.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/system/NiFile.h"
#include "platform/Plat_Debug.h"
#include "platform/d3d9/D3DX9.h"
#include <cstdio>
#include <cstring>

namespace
{
const char *const s_pcList = "kit_snap_input.txt";
const char *const s_pcBust = "./ZV_Meshes/Cycliste/Buste.nif";
const char *const s_pcScratch = "~temp.tga";
// Compared as a whole 32-bit word, so the top byte must be 0xFF as well. The low three bytes are
// full red, no green and full blue, the same colour the batch clears the target to.
const ui32x s_uiKey = 0xFFFF00FF;

// The format must take exactly one string. Text beyond 511 characters is cut off.
void s_fn_vLog(const char *_pcFormat, const char *_pcText)
{
    char acLine[512];
    std::snprintf(acLine, sizeof(acLine), _pcFormat, _pcText);
    Plat_fn_vOutputDebugString(acLine);
}

// A TGA file through the engine's file layer; null when it cannot be opened or read.
NiPixelDataPtr s_fn_spReadTga(const char *_pcPath, NiTgaPictureReader &_rkReader, bool &_rbOpened)
{
    // This flag lets the caller tell a file that cannot be opened from one that opens but holds no
    // usable image; both return null.
    _rbOpened = false;
    NiFile *pkFile = NiFile::GetFile(_pcPath, NiFile::READ_ONLY, 32768);
    if (!pkFile || !pkFile->IsGood())
    {
        delete pkFile;
        return nullptr;
    }
    _rbOpened = true;
    NiPixelDataPtr spImage = _rkReader.ReadPictureFile(*pkFile, nullptr);
    delete pkFile;
    if (spImage && (spImage->GetWidth() == 0 || spImage->GetHeight() == 0 || !spImage->GetPixels()))
        spImage = nullptr;
    return spImage;
}

// An image already in RGBA32 is returned itself, not copied, so a later in-place edit changes the
// image passed in.
NiPixelDataPtr s_fn_spToRGBA32(NiPixelData *_pkImage, NiPictureConverter &_rkConverter)
{
    if (_pkImage->GetPixelFormat() == NiPixelLayout::RGBA32)
        return _pkImage;
    return _rkConverter.ConvertPixels(_pkImage, NiPixelLayout::RGBA32, nullptr, false);
}

IDirect3DBaseTexture9 *s_fn_pkD3DTexture(NiTexture *_pkTexture)
{
    // The cast relies on the texture's renderer data coming from the DX9 renderer. Without such
    // data the result is null, which is why a new texture is precached before it is saved.
    NiDX9TextureData *pkData = _pkTexture ? static_cast<NiDX9TextureData *>(_pkTexture->GetRendererData()) : nullptr;
    return pkData ? pkData->GetD3DTexture() : nullptr;
}
} // namespace

// False means the list is full, and Parse stops reading at that point.
bool JerseyPairList::AddJerseyPair(const char *_pcSource, const char *_pcDestination)
{
    if (m_iCount >= MAX_PAIRS)
    {
        s_fn_vLog("KitSnap: more than 100 jerseys, \"%s\" and the rest are left out\n", _pcSource);
        return false;
    }
    m_aszSource[m_iCount] = _pcSource;
    m_aszDestination[m_iCount] = _pcDestination;
    m_iCount++;
    return true;
}

// Entries are separated by blanks or zero bytes and have the form source:destination. The size
// bounds every read, so the text needs no terminator.
void JerseyPairList::Parse(const char *_pcText, size_t _uiSize)
{
    size_t ui = 0;
    auto bBlank = [](char _c) { return _c == ' ' || _c == '\t' || _c == '\n' || _c == '\r' || _c == '\v' || _c == '\f'; };
    while (ui < _uiSize)
    {
        while (ui < _uiSize && bBlank(_pcText[ui]))
            ui++;
        size_t uiStart = ui;
        while (ui < _uiSize && !bBlank(_pcText[ui]) && _pcText[ui] != '\0')
            ui++;
        std::string szToken(_pcText + uiStart, ui - uiStart);
        // A zero byte ends a token but is no blank, so it has to be stepped over here; otherwise
        // the loop would find the same empty token for ever.
        if (ui < _uiSize && _pcText[ui] == '\0')
            ui++;
        if (szToken.empty())
            continue;
        if (szToken.size() > MAX_TOKEN)
        {
            s_fn_vLog("KitSnap: a list entry longer than 2047 characters is left out: %.64s...\n", szToken.c_str());
            continue;
        }
        std::string aszPieces[2];
        ui32x uiPieces = 0;
        size_t uiAt = 0;
        // Splits at colons and skips empty pieces, so "a.tga::b.tga" still gives two. Pieces after
        // the second are ignored: "a:b:c" pairs a with b. A path therefore cannot contain a colon
        // itself.
        while (uiAt < szToken.size() && uiPieces < 2)
        {
            size_t uiEnd = szToken.find(':', uiAt);
            if (uiEnd == std::string::npos)
                uiEnd = szToken.size();
            if (uiEnd > uiAt)
                aszPieces[uiPieces++] = szToken.substr(uiAt, uiEnd - uiAt);
            uiAt = uiEnd + 1;
        }
        // An entry with fewer than two pieces is dropped without a message.
        if (uiPieces == 2 && !AddJerseyPair(aszPieces[0].c_str(), aszPieces[1].c_str()))
            return;
    }
}

// Walks the whole subtree; empty child slots arrive as null and end at the first check. A
// texturing property left on a child would take the place of the one it should inherit from the
// root.
void StripTexturingProperties(NiAVObject *_pkObject)
{
    if (!_pkObject)
        return;
    _pkObject->RemoveProperty(NiProperty::TEXTURING);
    if (NiNode *pkNode = NiDynamicCast<NiNode>(_pkObject))
        for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
            StripTexturingProperties(pkNode->GetAt(ui));
}

void SetupBustCamera(NiCamera *_pkCamera, NiRenderer *_pkRenderer, ui32x _uiWidth, ui32x _uiHeight)
{
    // Widens the view to match the target: 256 x 256 gives 1 and a horizontal range of -0.5 to
    // 0.5, while 512 x 256 would give 2 and -1 to 1. A zero height falls back to 1 instead of
    // dividing by zero.
    f32x fAspect = _uiHeight ? f32x(_uiWidth) / f32x(_uiHeight) : 1.0f;
    _pkCamera->SetViewVolume(NiFrustum(-0.5f * fAspect, 0.5f * fAspect, 0.5f, -0.6f, 0.3f, 1000.0f, false));
    _pkCamera->SetViewPort(NiRendererRect{0.0f, 1.0f, 1.0f, 0.0f});
    _pkCamera->SetRenderer(_pkRenderer);
    _pkCamera->SetTranslate(NiPoint3(0.0f, -0.72f, 0.0f));
    _pkCamera->Update(0.0f, true);
    // Looking at the origin with +Z up: direction, up and right are the rotation's columns.
    NiPoint3 kDir(0.0f, 1.0f, 0.0f), kUp(0.0f, 0.0f, 1.0f);
    // Direction cross up: (0, 1, 0) x (0, 0, 1) gives (1, 0, 0), so +X is to the right.
    NiPoint3 kRight(kDir.y * kUp.z - kDir.z * kUp.y, kDir.z * kUp.x - kDir.x * kUp.z, kDir.x * kUp.y - kDir.y * kUp.x);
    _pkCamera->SetRotate(NiMatrix3(kDir, kUp, kRight));
    // Needed again because the rotation was set after the first update.
    _pkCamera->Update(0.0f, true);
}

bool ScaleImageNearest(const NiPixelData *_pkSource, NiPixelData *_pkDestination)
{
    if (!_pkSource || !_pkDestination || _pkSource->GetPixelStride() != 4 || _pkDestination->GetPixelStride() != 4)
        return false;
    ui32x uiSrcW = _pkSource->GetWidth(), uiSrcH = _pkSource->GetHeight();
    ui32x uiDstW = _pkDestination->GetWidth(), uiDstH = _pkDestination->GetHeight();
    // The destination needs at least two columns and rows because the steps below divide by width
    // - 1 and height - 1.
    if (uiSrcW == 0 || uiSrcH == 0 || uiDstW < 2 || uiDstH < 2)
        return false;
    const ui32x *puiSource = reinterpret_cast<const ui32x *>(_pkSource->GetPixels());
    ui32x *puiDest = reinterpret_cast<ui32x *>(_pkDestination->GetPixels());
    // Column step in 1/256 pixels, rounded down. From 512 to 1024 columns it is 130816 / 1023 =
    // 127, so x = 3 reads column 381 >> 8 = 1. Rounding down keeps the last read within the source
    // row.
    ui64x ulStep = (ui64x(uiSrcW - 1) * 256) / (uiDstW - 1);
    ui64x ulRowSum = 0;
    for (ui32x uiY = 0; uiY < uiDstH; uiY++, ulRowSum += uiSrcH - 1)
    {
        // The running sum equals y * (source height - 1), so the first row maps to the first and
        // the last to the last: from 256 to 512 rows, y = 511 gives 255 * 511 / 511 = 255.
        ui64x ulRow = ulRowSum / (uiDstH - 1);
        for (ui32x uiX = 0; uiX < uiDstW; uiX++)
            *puiDest++ = puiSource[(ulRow * uiSrcW * 256 + uiX * ulStep) >> 8];
    }
    _pkDestination->MarkAsChanged();
    return true;
}

// Returns the number of pixels looked at, not the number replaced, and 0 when the image is null or
// not four bytes per pixel.
ui32x ReplaceColorKey(NiPixelData *_pkImage, ui32x _uiKey, ui32x _uiValue)
{
    if (!_pkImage || _pkImage->GetPixelStride() != 4)
        return 0;
    ui32x uiCount = _pkImage->GetWidth() * _pkImage->GetHeight();
    ui32x *pui = reinterpret_cast<ui32x *>(_pkImage->GetPixels());
    for (ui32x ui = 0; pui && ui < uiCount; ui++)
        if (pui[ui] == _uiKey)
            pui[ui] = _uiValue;
    _pkImage->MarkAsChanged();
    return uiCount;
}

KitSnapApplication::KitSnapApplication() : AppFrame("KitSnap", 640, 480, 0, 0, 0) {}

KitSnapApplication::~KitSnapApplication() = default;

// The batch's objects go first, while the renderer that the target and camera were set up with is
// still held by the frame.
void KitSnapApplication::Shutdown()
{
    m_spBustCamera = nullptr;
    m_spTarget = nullptr;
    m_spBustRoot = nullptr;
    AppFrame::Shutdown();
}

// The first call builds the texturing and material properties on the bust's root; later calls find
// them and only swap the texture. The root must already exist.
void KitSnapApplication::ApplyJerseyTexture(NiTexture *_pkTexture)
{
    NiTexturingProperty *pkTexturing = static_cast<NiTexturingProperty *>(m_spBustRoot->GetProperty(NiProperty::TEXTURING));
    if (!pkTexturing)
    {
        pkTexturing = new NiTexturingProperty;
        pkTexturing->SetBaseMap(new NiTexturingProperty::Map(_pkTexture, 0));
        pkTexturing->SetGlowMap(new NiTexturingProperty::Map(_pkTexture, 0));
        pkTexturing->SetMultiTextureFlag(true);
        m_spBustRoot->AttachProperty(pkTexturing);
    }
    for (ui32x uiSlot : {0u, 4u})
        if (NiTexturingProperty::Map *pkMap = pkTexturing->GetMaps().GetAt(uiSlot))
            pkMap->SetTexture(_pkTexture);
    if (!m_spBustRoot->GetProperty(NiProperty::MATERIAL))
    {
        NiMaterialProperty *pkMaterial = new NiMaterialProperty;
        // Full white emittance gives the surface its brightness without depending on lights.
        pkMaterial->SetEmittance(NiColor(1.0f, 1.0f, 1.0f));
        pkMaterial->SetRevisionID(pkMaterial->GetRevisionID() + 1);
        m_spBustRoot->AttachProperty(pkMaterial);
    }
    pkTexturing->AssignBaseTexture(_pkTexture);
    // Passes the root's properties down to the geometry below it, which is what draws with them.
    m_spBustRoot->RefreshProperties();
    m_spBustRoot->Update(0.0f, true);
}

// Returns false with exit code 1 when the target or the model fails. A missing list is no error:
// it gives no pairs, and the batch still ends normally.
bool KitSnapApplication::RenderJerseyBatch()
{
    AppFrame::BuildScene();
    m_spTarget = NiRenderedTexture::Create(256, 256, m_spRenderer);
    if (!m_spTarget || !m_spRenderer->SetRenderTarget(m_spTarget))
    {
        // The batch has nowhere to draw: the program says so and fails.
        Message("The render target cannot be created", "KitSnap");
        m_spTarget = nullptr;
        m_iExitCode = 1;
        return false;
    }
    m_spRenderer->SetBackgroundColor(NiColorA(1.0f, 0.0f, 1.0f, 0.0f));
    m_spBustRoot = new NiNode(0);

    NiStream *pkStream = new NiStream;
    if (!pkStream->Load(s_pcBust))
    {
        Message(pkStream->GetLastErrorMessage(), "NIF Error");
        delete pkStream;
        m_spRenderer->SetRenderTarget(nullptr);
        m_iExitCode = 1;
        return false;
    }
    if (NiNode *pkBust = NiDynamicCast<NiNode>(pkStream->GetRootObjectAt(0)))
        m_spBustRoot->AttachChild(pkBust);
    m_spBustRoot->RefreshEffects();
    m_spBustRoot->RefreshProperties();
    m_spBustRoot->Update(0.0f, true);

    m_spBustCamera = new NiCamera;
    SetupBustCamera(m_spBustCamera, m_spRenderer, m_spTarget->GetWidth(), m_spTarget->GetHeight());
    m_spBustCamera->SetScene(m_spBustRoot);
    // Done before the first pair, so that the jersey's property attached at the root is the one in
    // effect.
    StripTexturingProperties(m_spBustRoot);

    m_kPairs = JerseyPairList();
    if (NiFile *pkList = NiFile::GetFile(s_pcList, NiFile::READ_ONLY, 32768))
    {
        std::string szText;
        char acBuffer[4096];
        ui32x uiRead;
        while (pkList->IsGood() && (uiRead = pkList->Read(acBuffer, sizeof(acBuffer))) > 0)
            szText.append(acBuffer, uiRead);
        delete pkList;
        m_kPairs.Parse(szText.data(), szText.size());
    }

    // Kept across the loop so that pairs can reuse one scaled image.
    NiPixelDataPtr spScaled;
    for (i32x i = 0; i < m_kPairs.m_iCount; i++)
        RenderPair(i, spScaled);

    m_spRenderer->SetRenderTarget(nullptr);
    // Posted rather than sent, so it is handled by the message loop once this method has returned.
    PostMessage(m_pkAppWindow->GetWindow(), WM_DESTROY, 0, 0);
    delete pkStream;
    return true;
}

// Allocates only for the first jersey or when the pixel format changes. The formats must match
// because ScaleImageNearest copies raw 32-bit pixels without converting them.
void PrepareScaledImage(const NiPixelData *_pkJersey, NiPixelDataPtr &_rspScaled)
{
    if (!_rspScaled || !(_rspScaled->GetPixelFormat() == _pkJersey->GetPixelFormat()))
        _rspScaled = new NiPixelData(1024, 512, _pkJersey->GetPixelFormat(), 1);
}

void KitSnapApplication::RenderPair(i32x _iPair, NiPixelDataPtr &_rspScaled)
{
    const char *pcSource = m_kPairs.m_aszSource[_iPair].c_str();
    const char *pcDestination = m_kPairs.m_aszDestination[_iPair].c_str();
    NiTgaPictureReader kReader;
    NiStandardPictureConverter kConverter;
    bool bOpened = false;
    NiPixelDataPtr spJersey = s_fn_spReadTga(pcSource, kReader, bOpened);
    if (!bOpened)
        return;
    // Covers files without four bytes per pixel, such as 24-bit TGA, since the scaler accepts
    // nothing else.
    if (spJersey && spJersey->GetPixelStride() != 4)
        spJersey = kConverter.ConvertPixels(spJersey, NiPixelLayout::RGBA32, nullptr, false);
    if (!spJersey || spJersey->GetPixelStride() != 4)
    {
        s_fn_vLog("KitSnap: \"%s\" is no readable TGA image, skipped\n", pcSource);
        return;
    }
    PrepareScaledImage(spJersey, _rspScaled);
    ScaleImageNearest(spJersey, _rspScaled);
    {
        NiPointer<NiSourceTexture> spTexture = NiSourceTexture::Create(_rspScaled);
        ApplyJerseyTexture(spTexture);
    }

    m_spRenderer->ClearBuffer(&m_spBustCamera->GetPortRect(), 5);
    m_spBustCamera->Click();
    m_spRenderer->DisplayFrame();
    // The trip through the scratch file brings the rendered picture back as pixel data that can be
    // edited.
    if (IDirect3DBaseTexture9 *pkTarget = s_fn_pkD3DTexture(m_spTarget))
        D3DXSaveTextureToFileA(s_pcScratch, D3DXIFF_TGA, pkTarget, nullptr);

    NiPixelDataPtr spRendered = s_fn_spReadTga(s_pcScratch, kReader, bOpened);
    if (!spRendered)
        return;
    NiPixelDataPtr spConverted = s_fn_spToRGBA32(spRendered, kConverter);
    if (!spConverted)
        return;
    // Background pixels become zero in all four channels, alpha included.
    ReplaceColorKey(spConverted, s_uiKey, 0);
    NiPointer<NiSourceTexture> spOut = NiSourceTexture::Create(spConverted);
    // Precaching has the renderer create the Direct3D texture that the save call needs.
    if (spOut && m_spRenderer->PrecacheTexture(spOut))
        if (IDirect3DBaseTexture9 *pkOut = s_fn_pkD3DTexture(spOut))
            D3DXSaveTextureToFileA(pcDestination, D3DXIFF_TGA, pkOut, nullptr);
}

// Matches the factory signature AppFrame_fn_iMain expects.
AppFrame *KitSnap_fn_pkCreate() { return new KitSnapApplication; }
