// Sprite maps: a texture cut into areas (glyphs, icons, frames), the material states it is
// drawn with, the table from character codes to areas and the ".def" index files that fill
// it; and the texture commands a map sends about its own texture.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"
#include <cstddef>

class Menu_CEngine;
class Menu_CMaterialKit;
class Menu_CSingleMaterial;
class Draw3D_CAnim;

class Menu_CSpriteArea
{
public:
    Menu_CSpriteArea(f32x _fLeft, f32x _fTop, f32x _fRight, f32x _fBottom);
    // Pixels per reference unit on each axis; the pixel size follows.
    void m_fn_vSetScale(f32x _fScaleX, f32x _fScaleY);

    f32x m_fLeft, m_fTop, m_fRight, m_fBottom;
    f32x m_fDu, m_fDv;
    f32x m_fScaleX, m_fScaleY;
    f32x m_fWidth, m_fHeight;
};

class Menu_CSpriteMap
{
public:
    // Exactly one of the kit and the single material holds the map.
    Menu_CSpriteMap(Menu_CEngine *_poEngine, Menu_CMaterialKit *_poKit, Menu_CSingleMaterial *_poSingle);
    ~Menu_CSpriteMap();
    Menu_CSpriteMap(const Menu_CSpriteMap &) = delete;
    Menu_CSpriteMap &operator=(const Menu_CSpriteMap &) = delete;

    void m_fn_vBuildFromAnim(Draw3D_CAnim *_poAnim, const char *_szName);
    // Replaces the areas by the rectangles (left, top, right, bottom each); area i gets character i.
    void m_fn_vSetAreas(const f32x *_pfRects, i32x _iCount);
    void m_fn_vSetName(const char *_szName);
    const char *m_fn_szGetName() const { return m_szName ? m_szName : ""; }

    void m_fn_vSetMapSize(f32x _fWidth, f32x _fHeight);
    // Pixel sizes of every area from the map size and the engine's viewport.
    void m_fn_vRefreshAreas();

    void m_fn_vReadIndex(const char *_szFile);
    // The index from bytes already read: ".def" lines, or raw bytes one per area.
    void m_fn_vReadIndexFromMemory(const ui8x *_pData, size_t _uiSize, bool _bDefFile);

    // The area a character (or area number) selects; null when the table points past the areas.
    Menu_CSpriteArea *m_fn_poGetArea(ui8x _ucCharacter) const
    {
        ui8x ucArea = m_a256_ucCharTable[_ucCharacter];
        return ucArea < m_ui8NbSpriteArea ? m_a_p_oSpritesAreas[ucArea] : nullptr;
    }
    i32x m_fn_iGetNumAreas() const { return m_ui8NbSpriteArea; }

    void m_fn_vUse();
    void m_fn_vUnuse();
    i32x m_fn_iGetUseCount() const { return m_iUseCount; }

    DLC_STextureDesc *m_fn_poGetTextureDesc();
    void m_fn_vLoadTexture(const char *_szTgaName);
    void m_fn_vLoadTextureTemp(const char *_szTgaName);
    void m_fn_vLoadImage(const char *_szTgaName);
    void m_fn_vDeleteImage();
    ui32x m_fn_uiGetTexturePixel(i32x _iX, i32x _iY);
    ui32x m_fn_uiGetImagePixel(i32x _iX, i32x _iY);
    ui32x m_fn_uiGetAreaPixel(ui32x _uiArea, f32x _fU, f32x _fV);
    void m_fn_vInitVideo(const char *_szVideoFile);

    Menu_CEngine *m_poEngine;
    Menu_CMaterialKit *m_poKit;
    Menu_CSingleMaterial *m_poSingle;
    char *m_szName;
    i32x m_bUsed;
    DLC_SMaterialStates m_oMaterial;
    f32x m_fMapWidth, m_fMapHeight;
    ui8x m_a256_ucCharTable[256];
    ui8x m_a3x256_ucIndexValues[3][256];
    Menu_CSpriteArea **m_a_p_oSpritesAreas;
    ui8x m_ui8NbSpriteArea;
    i32x m_iUseCount;

private:
    void m_fn_vFreeAreas();
    void m_fn_vLoadIntoDescriptor(i32x _iCommand, const char *_szTgaName);
    ui32x m_fn_uiReadPixel(i32x _iCommand, i32x _iX, i32x _iY);
};
