// NiDefaultTexturePalette: the table through which scene streams share source textures by
// file name: a 37-bucket map from name to texture and, when asked, a search of the global
// texture list. One palette may serve many streams, one load at a time.
#pragma once
#include "engine/main/NiRefObject.h"
#include "engine/main/NiTMap.h"
#include "engine/main/NiTexture.h"

class NiDefaultTexturePalette : public NiRefObject
{
public:
    explicit NiDefaultTexturePalette(bool _bSearchGlobalTextureList = false);
    ~NiDefaultTexturePalette() override;

    // The texture stored under the name (case-sensitive); otherwise, with the search flag,
    // the first live source texture other than the one to skip whose file name equals the
    // name ignoring case; else null.
    virtual NiTexturePtr GetTexture(const char *_pcName, NiTexture *_pkSkip);
    // Inserts or replaces the entry (the palette holds a reference); a null name is ignored.
    virtual void SetTexture(const char *_pcName, NiTexture *_pkTexture);
    virtual void SetSearchGlobalTextureList(bool _bSearch);
    virtual bool GetSearchGlobalTextureList() const;
    // Takes the entry out when it holds that texture.
    void RemoveTexture(const char *_pcName, NiTexture *_pkTexture);

    ui32x GetCount() const { return m_kHash.GetCount(); }

protected:
    NiTStringPointerMap<NiTexturePtr> m_kHash;
    bool m_bSearchGlobalTextureList;
};

typedef NiPointer<NiDefaultTexturePalette> NiDefaultTexturePalettePtr;
