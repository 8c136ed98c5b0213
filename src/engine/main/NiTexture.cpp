// NiTexture: the global texture list, renderer data, the fallback images, and the texture
// classes' registration with the scene stream.
#include "engine/main/NiTexture.h"
#include "engine/main/NiSourceCubeMap.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include <mutex>

// Keeps each NiTexture on one doubly linked global list from its base constructor to
// RemoveFromList, with the links changed under ms_kListLock. Separately, GetFallbackImage passes a
// marked code to an installable function; the built-in one draws a small two-colour image on first
// request and keeps it in a cache. The function pointer, the format and that cache share
// s_kFallbackMutex, which is independent of the list lock. The registration pair at the end ties
// the stream loaders and the release of cached images to start-up and shutdown.
NiImplementRTTI(NiTexture, NiObjectNET);

NiTexture *NiTexture::ms_pkHead = nullptr;
NiTexture *NiTexture::ms_pkTail = nullptr;
NiCriticalSection NiTexture::ms_kListLock;

namespace
{
constexpr ui32x FALLBACK_CODES = 7;
constexpr ui32x FALLBACK_SIZE = 8;
constexpr ui32x FALLBACK_CELL = 4;

// Each component is 0 or 1, meaning channel off or full. Codes 0, 5 and 6 use the same colour
// twice, so their images come out solid.
struct FallbackColors
{
    ui8x m_aucFirst[3];
    ui8x m_aucSecond[3];
};

// Per code, the (r, g, b) of the top-left and bottom-right cells, then of the other two.
const FallbackColors s_akFallbackColors[FALLBACK_CODES] = {
    {{1, 0, 1}, {1, 0, 1}}, {{0, 0, 1}, {1, 1, 0}}, {{0, 1, 0}, {1, 0, 0}}, {{0, 1, 1}, {1, 1, 0}},
    {{1, 0, 0}, {1, 1, 0}}, {{1, 0, 1}, {1, 0, 1}}, {{0, 1, 1}, {0, 1, 1}},
};

// Renderers may ask for a fallback image from the loader's thread as well as the main one.
std::mutex s_kFallbackMutex;
NiTexture::FallbackImageFunction s_pfnFallback = nullptr;
NiPixelLayout s_kFallbackFormat = NiPixelLayout::RGBA32;
NiPixelDataPtr s_aspFallbackImages[FALLBACK_CODES];

// A channel at full value (or none) placed under its mask.
ui32x fn_uiChannelBits(const NiPixelLayout &_rkFormat, ui32x _uiChannel, ui32x _uiValue)
{
    // The shift moves 255 to the channel's lowest bit and the mask trims the overflow of narrower
    // channels: with shift 11 and mask 0xF800, 255 becomes 0x7F800, then 0xF800.
    ui32x uiMask = _rkFormat.GetMask(_uiChannel);
    return ((_uiValue * 255u) << _rkFormat.GetShift(_uiChannel)) & uiMask;
}

// The caller holds s_kFallbackMutex and has checked that the code is below FALLBACK_CODES.
NiPixelData *fn_pkDrawFallback(ui32x _uiCode)
{
    const NiPixelLayout &rkFormat = s_kFallbackFormat;
    // Only direct-colour formats of whole bytes can hold a drawn pixel.
    if (rkFormat.IsPalettized() || rkFormat.IsCompressed() || rkFormat.IsBump())
        return nullptr;
    ui32x uiBytes = rkFormat.GetBitsPerPixel() / 8;
    // A pixel is assembled in one 32-bit value, so four bytes is the limit; 16 bits pass as two
    // bytes, while 15 bits fail on the remainder.
    if (uiBytes < 1 || uiBytes > 4 || rkFormat.GetBitsPerPixel() % 8)
        return nullptr;
    NiPixelData *pkImage = new NiPixelData(FALLBACK_SIZE, FALLBACK_SIZE, rkFormat);
    const FallbackColors &rkColors = s_akFallbackColors[_uiCode];
    ui32x auiPixel[2];
    for (ui32x uiColor = 0; uiColor < 2; uiColor++)
    {
        const ui8x *puc = uiColor ? rkColors.m_aucSecond : rkColors.m_aucFirst;
        auiPixel[uiColor] = fn_uiChannelBits(rkFormat, NiPixelLayout::CHANNEL_RED, puc[0]) |
                            fn_uiChannelBits(rkFormat, NiPixelLayout::CHANNEL_GREEN, puc[1]) |
                            fn_uiChannelBits(rkFormat, NiPixelLayout::CHANNEL_BLUE, puc[2]) |
                            fn_uiChannelBits(rkFormat, NiPixelLayout::CHANNEL_ALPHA, 1);
    }
    for (ui32x uiY = 0; uiY < FALLBACK_SIZE; uiY++)
    {
        for (ui32x uiX = 0; uiX < FALLBACK_SIZE; uiX++)
        {
            ui8x *puc = pkImage->GetPixel(uiX, uiY);
            if (!puc)
                continue;
            // Equal cell indices pick the first colour: (5, 6) gives 1 and 1, while (5, 2) gives 1
            // and 0 and takes the second.
            bool bFirst = (uiX / FALLBACK_CELL) == (uiY / FALLBACK_CELL);
            ui32x uiPixel = auiPixel[bFirst ? 0 : 1];
            // Writes the lowest byte first, whatever the byte order of the host.
            for (ui32x ui = 0; ui < uiBytes; ui++)
                puc[ui] = ui8x(uiPixel >> (8 * ui));
        }
    }
    return pkImage;
}
} // namespace

NiTexture::NiTexture() : m_pkRendererData(nullptr), m_pcListName(nullptr), m_pkPrev(nullptr), m_pkNext(nullptr), m_bListed(true)
{
    // Walkers can reach the object from here on, before any derived constructor has run;
    // m_pcListName is still null at that point.
    NiCriticalSectionLock kLock(ms_kListLock);
    m_pkPrev = ms_pkTail;
    if (ms_pkTail)
        ms_pkTail->m_pkNext = this;
    else
        ms_pkHead = this;
    ms_pkTail = this;
}

NiTexture::~NiTexture()
{
    // Unlinking comes first so that a walker holding the lock can't find a texture whose renderer
    // data is already deleted.
    RemoveFromList();
    delete m_pkRendererData;
}

void NiTexture::RemoveFromList()
{
    NiCriticalSectionLock kLock(ms_kListLock);
    // Tested under the lock, so the base destructor's call is harmless after a derived destructor
    // has already unlinked the texture.
    if (!m_bListed)
        return;
    m_bListed = false;
    if (m_pkPrev)
        m_pkPrev->m_pkNext = m_pkNext;
    else
        ms_pkHead = m_pkNext;
    if (m_pkNext)
        m_pkNext->m_pkPrev = m_pkPrev;
    else
        ms_pkTail = m_pkPrev;
    m_pkPrev = m_pkNext = nullptr;
}

bool NiTexture::TryAddReference()
{
    ui32x uiCount = m_uiRefCount.load(std::memory_order_relaxed);
    while (uiCount)
    {
        // A failed exchange reloads uiCount, so the loop retries with the current count and stops
        // once it is zero; a count of zero is never raised again.
        if (m_uiRefCount.compare_exchange_weak(uiCount, uiCount + 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void NiTexture::SetRendererData(RendererData *_pkData)
{
    // Setting the same pointer again must not delete it; passing null deletes the current data and
    // leaves none.
    if (_pkData != m_pkRendererData)
        delete m_pkRendererData;
    m_pkRendererData = _pkData;
}

// ---------------------------------------------------------------------------------------
// Fallback images

NiPixelData *NiTexture::GetFallbackImage(NiTexture *_pkTexture, ui32x _uiCode)
{
    if (!(_uiCode & 0x80000000u))
        return nullptr;
    FallbackImageFunction pfnFallback;
    {
        std::lock_guard<std::mutex> kLock(s_kFallbackMutex);
        if (!s_pfnFallback)
            s_pfnFallback = &DefaultFallbackImage;
        // Copied so the call runs outside the lock: DefaultFallbackImage takes the same
        // non-recursive mutex and would deadlock.
        pfnFallback = s_pfnFallback;
    }
    return pfnFallback(_pkTexture, _uiCode);
}

void NiTexture::SetFallbackImageFunction(FallbackImageFunction _pfnFunction)
{
    std::lock_guard<std::mutex> kLock(s_kFallbackMutex);
    s_pfnFallback = _pfnFunction ? _pfnFunction : &DefaultFallbackImage;
}

NiPixelData *NiTexture::DefaultFallbackImage(NiTexture *, ui32x _uiCode)
{
    ui32x uiCode = _uiCode & 0x7FFFFFFFu;
    if (uiCode >= FALLBACK_CODES)
        return nullptr;
    std::lock_guard<std::mutex> kLock(s_kFallbackMutex);
    // A format that can't be drawn yields null, which leaves the slot empty, so the next request
    // tries again.
    if (!s_aspFallbackImages[uiCode])
        s_aspFallbackImages[uiCode] = fn_pkDrawFallback(uiCode);
    return s_aspFallbackImages[uiCode];
}

void NiTexture::SetFallbackImageFormat(const NiPixelLayout &_rkFormat)
{
    // Called before the lock is taken, because it locks the same mutex itself.
    ReleaseFallbackImages();
    std::lock_guard<std::mutex> kLock(s_kFallbackMutex);
    s_kFallbackFormat = _rkFormat;
}

NiPixelLayout NiTexture::GetFallbackImageFormat()
{
    std::lock_guard<std::mutex> kLock(s_kFallbackMutex);
    return s_kFallbackFormat;
}

void NiTexture::ReleaseFallbackImages()
{
    std::lock_guard<std::mutex> kLock(s_kFallbackMutex);
    for (NiPixelDataPtr &rsp : s_aspFallbackImages)
        rsp = nullptr;
}

// ---------------------------------------------------------------------------------------
// Registration

void NiRegisterTextureClasses()
{
    NiStream::RegisterLoader("NiSourceTexture", &NiSourceTexture::CreateObject);
    NiStream::RegisterLoader("NiSourceCubeMap", &NiSourceCubeMap::CreateObject);
}

void NiUnregisterTextureClasses()
{
    NiStream::UnregisterLoader("NiSourceTexture");
    NiStream::UnregisterLoader("NiSourceCubeMap");
    NiTexture::ReleaseFallbackImages();
}
