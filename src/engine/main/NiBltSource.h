// NiBltSource: an image the renderer copies straight into the current render target, given
// as pixel data in the scene file or as an image file's name. Every live one sits in a global
// list (for the renderer's device-loss pass) guarded by the list's own lock.
#pragma once
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiPixelData.h"

class NiBltSource : public NiObject
{
    NiDeclareRTTI;

public:
    // The renderer's object for a blt source, owned by the blt source.
    class RendererData
    {
    public:
        RendererData(ui32x _uiWidth, ui32x _uiHeight) : m_uiWidth(_uiWidth), m_uiHeight(_uiHeight) {}
        virtual ~RendererData() = default;
        ui32x GetWidth() const { return m_uiWidth; }
        ui32x GetHeight() const { return m_uiHeight; }

    protected:
        ui32x m_uiWidth;
        ui32x m_uiHeight;
    };

    NiBltSource();
    explicit NiBltSource(const char *_pcFileName);
    explicit NiBltSource(NiPixelData *_pkPixelData);
    ~NiBltSource() override;

    static NiObject *CreateObject();

    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // The renderer data's size when it exists, else the pixel data's, else 0.
    virtual ui32x GetWidth() const;
    virtual ui32x GetHeight() const;

    const char *GetFilename() const { return m_pcFileName; }
    const char *GetPlatformFilename() const { return m_pcPlatformFileName; }
    NiPixelData *GetPixelData() const { return m_spPixelData; }
    void SetPixelData(NiPixelData *_pkData) { m_spPixelData = _pkData; }
    RendererData *GetRendererData() const { return m_pkRendererData; }
    void SetRendererData(RendererData *_pkData);

    static NiBltSource *GetListHead() { return ms_pkHead; }
    NiBltSource *GetListNext() const { return m_pkNext; }
    static NiCriticalSection &GetListLock() { return ms_kListLock; }

private:
    void AddToList();
    void RemoveFromList();
    void SetFileName(const char *_pcFileName);

    char *m_pcFileName;
    char *m_pcPlatformFileName;
    NiPixelDataPtr m_spPixelData;
    RendererData *m_pkRendererData;
    NiBltSource *m_pkPrev;
    NiBltSource *m_pkNext;
    bool m_bLinkPending;

    static NiBltSource *ms_pkHead;
    static NiBltSource *ms_pkTail;
    static NiCriticalSection ms_kListLock;
};

typedef NiPointer<NiBltSource> NiBltSourcePtr;
