// Palettes: an object palette finds the object of a scene by name and remembers the
// answers; a string palette keeps many zero-terminated strings in one growing buffer
// addressed by byte offset.
#pragma once
#include "engine/main/NiAVObject.h"
#include <map>
#include <string>

class NiAVObjectPalette : public NiObject
{
    NiDeclareRTTI;

public:
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    virtual NiAVObject *GetAVObject(const char *_pcName) = 0;
    virtual void SetAVObject(const char *_pcName, NiAVObject *_pkObject) = 0;
};

typedef NiPointer<NiAVObjectPalette> NiAVObjectPalettePtr;

class NiDefaultAVObjectPalette : public NiAVObjectPalette
{
    NiDeclareRTTI;

public:
    // The scene and the objects are not counted: the palette lives inside its scene's owner.
    explicit NiDefaultAVObjectPalette(NiAVObject *_pkScene = nullptr) : m_pkScene(_pkScene) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;

    // From the entries, else found in the scene (and entered); none otherwise.
    NiAVObject *GetAVObject(const char *_pcName) override;
    // None removes the name.
    void SetAVObject(const char *_pcName, NiAVObject *_pkObject) override;
    void SetScene(NiAVObject *_pkScene) { m_pkScene = _pkScene; }
    NiAVObject *GetScene() const { return m_pkScene; }
    ui32x GetCount() const { return ui32x(m_kEntries.size()); }

    static NiObject *CreateObject() { return new NiDefaultAVObjectPalette; }

private:
    std::map<std::string, NiAVObject *> m_kEntries;
    NiAVObject *m_pkScene;
};

class NiStringPalette : public NiObject
{
    NiDeclareRTTI;

public:
    // A zero-filled buffer of that many bytes (none for 0).
    explicit NiStringPalette(ui32x _uiSize = 0);
    ~NiStringPalette() override;

    // Clones share their string palette.
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    // The used bytes only: a loaded palette has no spare room.
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;

    // The offset the string was stored at; the same string added twice is stored twice.
    ui32x AddString(const char *_pcString);
    // Null for an offset outside the used bytes.
    const char *GetString(ui32x _uiOffset) const;
    ui32x GetSize() const { return m_uiSize; }
    ui32x GetUsed() const { return m_uiUsed; }

    static NiObject *CreateObject() { return new NiStringPalette; }

private:
    char *m_pcBuffer = nullptr;
    ui32x m_uiSize = 0;
    ui32x m_uiUsed = 0;
};

typedef NiPointer<NiStringPalette> NiStringPalettePtr;
