// NiTexture: the base of every texture: format preferences, the renderer's data for it, the
// global list of live textures (changed and walked under the list's own lock, because the
// background loader creates and drops textures on its thread), and the fallback images a
// renderer draws when a texture's own image cannot be used.
#pragma once
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiPictureConverter.h"
#include "engine/main/NiPixelData.h"

class NiTexture : public NiObjectNET
{
    NiDeclareRTTI;

public:
    typedef NiTextureFormatPrefs FormatPrefs;

    // The renderer's object for one texture, owned by the texture.
    class RendererData
    {
    public:
        RendererData(NiTexture *_pkTexture, ui32x _uiWidth, ui32x _uiHeight)
            : m_pkTexture(_pkTexture), m_uiWidth(_uiWidth), m_uiHeight(_uiHeight)
        {
        }
        virtual ~RendererData() = default;
        NiTexture *GetTexture() const { return m_pkTexture; }
        ui32x GetWidth() const { return m_uiWidth; }
        ui32x GetHeight() const { return m_uiHeight; }

    protected:
        NiTexture *m_pkTexture;
        ui32x m_uiWidth;
        ui32x m_uiHeight;
    };

    // Unlinks the texture from the global list and deletes its renderer data.
    ~NiTexture() override;

    virtual ui32x GetWidth() const = 0;
    virtual ui32x GetHeight() const = 0;

    const FormatPrefs &GetFormatPreferences() const { return m_kFormatPrefs; }
    void SetFormatPreferences(const FormatPrefs &_rkPrefs) { m_kFormatPrefs = _rkPrefs; }
    RendererData *GetRendererData() const { return m_pkRendererData; }
    // The texture owns the data; the previous data is deleted.
    void SetRendererData(RendererData *_pkData);

    // The global list: walk it only while holding GetListLock().
    static NiTexture *GetListHead() { return ms_pkHead; }
    static NiTexture *GetListTail() { return ms_pkTail; }
    NiTexture *GetListNext() const { return m_pkNext; }
    NiTexture *GetListPrev() const { return m_pkPrev; }
    static NiCriticalSection &GetListLock() { return ms_kListLock; }
    // Under the list lock: a reference to a listed texture unless its last reference is gone
    // already (it is being destroyed and must not be handed out).
    bool TryAddReference();
    // Under the list lock: a source texture's file name, null for other textures. It is set
    // under the lock once the texture is fully made, so a walker on another thread that
    // sees it may also use the texture.
    const char *GetListName() const { return m_pcListName; }

    // Fallback images: null for a code with bit 31 clear; otherwise the installed function's
    // image (the built-in one draws the codes whose low 31 bits are 0-6 and caches them).
    typedef NiPixelData *(*FallbackImageFunction)(NiTexture *_pkTexture, ui32x _uiCode);
    static NiPixelData *GetFallbackImage(NiTexture *_pkTexture, ui32x _uiCode);
    // Null reinstalls the built-in function.
    static void SetFallbackImageFunction(FallbackImageFunction _pfnFunction);
    // Replaces the format the built-in images are drawn in and releases the cached ones.
    static void SetFallbackImageFormat(const NiPixelLayout &_rkFormat);
    static NiPixelLayout GetFallbackImageFormat();
    static void ReleaseFallbackImages();
    // The built-in function: an 8x8 checker of 4x4 cells in two colours per code.
    static NiPixelData *DefaultFallbackImage(NiTexture *_pkTexture, ui32x _uiCode);

protected:
    // Appends the new texture to the global list; preferences (6, 2, 3).
    NiTexture();
    // Takes the texture out of the global list; a second call does nothing. Derived classes
    // whose members a list walker may read call it first in their own destructors.
    void RemoveFromList();

    FormatPrefs m_kFormatPrefs;
    RendererData *m_pkRendererData;
    const char *m_pcListName;
    NiTexture *m_pkPrev;
    NiTexture *m_pkNext;
    bool m_bListed;

    static NiTexture *ms_pkHead;
    static NiTexture *ms_pkTail;
    static NiCriticalSection ms_kListLock;
};

typedef NiPointer<NiTexture> NiTexturePtr;

// The stream classes of textures, and the fallback images' release, for the scene library's
// start-up and shutdown.
void NiRegisterTextureClasses();
void NiUnregisterTextureClasses();
