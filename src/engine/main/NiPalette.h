// NiPalette: the colour table of palettised pixel data. Every live palette sits in one
// global list (for the renderer's device-loss pass), guarded by the list's own lock.
#pragma once
#include "engine/main/NiCriticalSection.h"
#include "engine/main/NiObject.h"
#include "platform/Types.h"

class NiPalette : public NiObject
{
    NiDeclareRTTI;

public:
    struct PaletteEntry
    {
        ui8x m_ucRed;
        ui8x m_ucGreen;
        ui8x m_ucBlue;
        ui8x m_ucAlpha;
        bool operator==(const PaletteEntry &) const = default;
    };
    // The renderer's object for a palette, owned by the palette.
    class RendererData
    {
    public:
        virtual ~RendererData() = default;
    };

    NiPalette();
    // Copies the entries; tells the current renderer about the new palette.
    NiPalette(bool _bHasAlpha, ui32x _uiEntries, const PaletteEntry *_pkEntries);
    NiPalette(const NiPalette &_rkOther);
    NiPalette &operator=(const NiPalette &_rkOther);
    ~NiPalette() override;

    static NiObject *CreateObject();

    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    bool GetHasAlpha() const { return m_ucHasAlpha != 0; }
    void SetHasAlpha(bool _bHasAlpha) { m_ucHasAlpha = _bHasAlpha ? 1 : 0; }
    ui32x GetNumEntries() const { return m_uiEntries; }
    PaletteEntry *GetEntries() { return m_pkEntries; }
    const PaletteEntry *GetEntries() const { return m_pkEntries; }
    ui32x GetRevisionID() const { return m_uiRevisionID; }
    // Code that changes the entries calls this so that the renderer copies them again.
    void MarkAsChanged() { m_uiRevisionID++; }

    RendererData *GetRendererData() const { return m_pkRendererData; }
    void SetRendererData(RendererData *_pkData);

    // The global list, oldest first; walk it under GetListLock.
    static NiPalette *GetListHead() { return ms_pkHead; }
    NiPalette *GetListNext() const { return m_pkNext; }
    static NiCriticalSection &GetListLock() { return ms_kListLock; }

private:
    void AddToList();
    void RemoveFromList();
    void SetEntries(ui32x _uiEntries, const PaletteEntry *_pkEntries);

    ui8x m_ucHasAlpha;
    ui32x m_uiEntries;
    ui32x m_uiRevisionID;
    PaletteEntry *m_pkEntries;
    RendererData *m_pkRendererData;
    NiPalette *m_pkPrev;
    NiPalette *m_pkNext;

    static NiPalette *ms_pkHead;
    static NiPalette *ms_pkTail;
    static NiCriticalSection ms_kListLock;
};

typedef NiPointer<NiPalette> NiPalettePtr;
