// The menu script library. Every native checks what it needs (the library's engine, or an
// initialised engine), reads its arguments in order, resolves object arguments through the
// handle table by the kind it expects, and calls the engine or the object. A failed check is
// reported with "MenuEngine : Bad parameters" and leaves the result unwritten; a missing
// object is reported with its name and gives 0, 0.0 or null.
#include "Draw_Menu/MenuVMLib.h"
#include "Draw_3DGeom/3DDraw.h"
#include "Draw_3DGeom/3DMaterialKit.h"
#include "Draw_Menu/Menu_Engine.h"
#include "Draw_Menu/Menu_Kit.h"
#include "Draw_Menu/Menu_Sprite.h"
#include "Draw_Menu/Menu_SpriteMap.h"
#include "basic/Assert.h"
#include "basic/Handle.h"
#include "basic/Log.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_NativeArgs.h"
#include "virtualmachine/VM_Parser.h"
#include <cstring>
#include <deque>
#include <map>
#include <string>

// An assertion whose condition text is given as the system writes it.
#define MENU_ASSERT_TEXT(bCondition, szCondition, szMessage)                                           \
    do                                                                                               \
    {                                                                                                \
        if (g_a2_iAssertMode[ASSERT_C_iKindAssert] != 0 && !(bCondition))                            \
            if (fn_bAssertGeneral(ASSERT_C_iKindAssert, __LINE__, __FILE__, (szCondition), (szMessage))) \
                fn_vAssertBreak();                                                                   \
    } while (0)

namespace
{
// Shared by the engine check, the null check and most argument checks, so a script error reads the
// same whichever native finds it.
const char *const s_szBad = "MenuEngine : Bad parameters";

typedef VM_SNativeArgs Args;

// The engine the native needs, or null after the report: a library without engine, or (for
// device functions) an engine not initialised yet.
Menu_CEngine *s_fn_poEngine(void *_pOwner, bool _bDevice)
{
    // The cast holds because the constructor links every native with the library itself as owner,
    // and m_fn_bCall passes the same pointer.
    Menu_CEngine *po = _pOwner ? static_cast<MenuVMLib *>(_pOwner)->m_fn_poGetEngine() : nullptr;
    if (!po || (_bDevice && !po->m_poDevice))
    {
        // The macro reports only when assertions are switched on. The null return does not depend
        // on that, so the native stops either way.
        MENU_ASSERT_TEXT(false, "0", s_szBad);
        return nullptr;
    }
    return po;
}

// A null object or name: reported under its name; false.
bool s_fn_bCheck(const void *_p, const char *_szCondition)
{
    // As above, the report depends on the assertion mode while the returned value does not;
    // callers must act on the value.
    MENU_ASSERT_TEXT(_p != nullptr, _szCondition, s_szBad);
    return _p != nullptr;
}

// A string argument; null when the call did not pass it.
const char *s_fn_szArg(const Args &_ro, ui32x _uiIndex)
{
    // The index is tested against the count first, so a script passing too few arguments gets null
    // and not a read past the array.
    return _uiIndex < _ro.m_uiCount ? _ro.m_poArgs[_uiIndex].Get_szValue() : nullptr;
}

// T must be the very type under which the object was registered for this kind. The handle table
// works with untyped pointers, so the compiler cannot notice a mismatch here.
template <class T> T *s_fn_poObj(const Args &_ro, ui32x _uiIndex, Handle_eKind _eKind)
{
    return Handle_fn_poGet<T>(_ro.H(_uiIndex), _eKind);
}

Menu_CSpriteMap *s_fn_poMap(const Args &_ro, ui32x _uiIndex)
{
    return s_fn_poObj<Menu_CSpriteMap>(_ro, _uiIndex, Handle_eKind_MenuMap);
}

Menu_CMaterialKit *s_fn_poMaterialKit(const Args &_ro, ui32x _uiIndex)
{
    return s_fn_poObj<Menu_CMaterialKit>(_ro, _uiIndex, Handle_eKind_MenuMaterialKit);
}

Menu_CMeshKit *s_fn_poMeshKit(const Args &_ro, ui32x _uiIndex)
{
    return s_fn_poObj<Menu_CMeshKit>(_ro, _uiIndex, Handle_eKind_MenuMeshKit);
}

// Accepts either kind of kit by trying the material kind first and the mesh kind second. Callers
// receive the common base and use only what both kits share.
Menu_CKit *s_fn_poKit(const Args &_ro, ui32x _uiIndex)
{
    if (Menu_CMaterialKit *po = s_fn_poMaterialKit(_ro, _uiIndex))
        return po;
    return s_fn_poMeshKit(_ro, _uiIndex);
}

Menu_CSpriteMesh *s_fn_poMesh(const Args &_ro, ui32x _uiIndex)
{
    return s_fn_poObj<Menu_CSpriteMesh>(_ro, _uiIndex, Handle_eKind_MenuMesh);
}

Menu_CSprite *s_fn_poSprite(const Args &_ro, ui32x _uiIndex)
{
    return s_fn_poObj<Menu_CSprite>(_ro, _uiIndex, Handle_eKind_MenuSprite);
}

// Sprites of all classes share one handle kind, so the class is tested here with dynamic_cast. A
// missing sprite and one of the wrong class both give null, and callers report them alike.
template <class T> T *s_fn_poSpriteOf(const Args &_ro, ui32x _uiIndex)
{
    return dynamic_cast<T *>(s_fn_poSprite(_ro, _uiIndex));
}

// A caller may pass no result slot. The four result writers test for that, so the natives can
// report a value without asking first.
void s_fn_vInt(Net_CArgument *_poResult, i32x _i)
{
    if (_poResult)
        _poResult->Set_i32Value(_i);
}

void s_fn_vFloat(Net_CArgument *_poResult, f32x _f)
{
    if (_poResult)
        _poResult->Set_f32Value(_f);
}

// Null text becomes an empty string, so a script is given a string in both cases.
void s_fn_vString(Net_CArgument *_poResult, const char *_sz)
{
    if (_poResult)
        _poResult->Set_szValue(_sz ? _sz : "");
}

// Takes an untyped pointer, so the caller must pass exactly the type that later lookups of this
// kind cast back to. That is why the sprite natives convert to Menu_CSprite first.
void s_fn_vObject(Net_CArgument *_poResult, void *_p, Handle_eKind _eKind)
{
    if (_poResult)
        _poResult->Set_dynamicValue(Menu_fn_uiGetHandle(_p, _eKind));
}

// A script float truncated to an integer; beyond the integers it stops at their ends (NaN: 0).
i32x s_fn_iTruncate(f32x _f)
{
    // NaN is the one value that differs from itself.
    if (!(_f == _f))
        return 0;
    // 2147483520 is the largest float below 2^31, and 0x7FFFFF80 is the same number. Converting a
    // larger float to a 32-bit integer is undefined in C++, so 3000000000.0 stops here and gives
    // 2147483520.
    if (_f >= 2147483520.0f)
        return 0x7FFFFF80;
    if (_f <= -2147483648.0f)
        return (i32x)0x80000000;
    // In range by now, so the cast just drops the fraction: 12.9 gives 12 and -12.9 gives -12.
    return (i32x)_f;
}

// One of the two flags is enough to pass. An invalid mode is reported, but the caller goes on with
// it unchanged.
void s_fn_vCheckLoadMode(i32x iLoadTexMode)
{
    MENU_ASSERT_TEXT(iLoadTexMode & (DLC_Tex_Load_InTexture | DLC_Tex_Load_InImage),
                     "iLoadTexMode&(DLC_Tex_Load_InTexture|DLC_Tex_Load_InImage)", "Invalid loading texture mode.");
}

// The area record of a map for a script area (its low 8 bits), or null after the report.
const Menu_CSpriteArea *s_fn_poArea(Menu_CSpriteMap *_poMap, i32x _iArea)
{
    // Reducing to 8 bits makes area 257 mean area 1, and -1 mean 255, before the range is checked.
    ui32x uiArea = (ui32x)(ui8x)_iArea;
    MENU_ASSERT_TEXT(uiArea < _poMap->m_ui8NbSpriteArea, "uiArea<poMap->m_ui8NbSpriteArea", s_szBad);
    // Tested again because the assertion above merely reports.
    if (uiArea >= _poMap->m_ui8NbSpriteArea)
        return nullptr;
    return _poMap->m_fn_poGetArea((ui8x)uiArea);
}

// Level names of textures, kept for the program's life: the descriptor holds their numbers.
std::deque<std::string> &s_fn_roLevelNames()
{
    // A deque keeps existing elements in place when one is appended, so a name pointer handed out
    // earlier stays valid. A vector could move the strings.
    static std::deque<std::string> s_o;
    return s_o;
}

// Gives equal names the same number, starting at 1 so that 0 can stand for no name. Names "a",
// "b", "a" on an empty table give 1, 2, 1. A null name is treated as an empty one and gets a
// number as well.
i32x s_fn_iInternLevelName(const char *_sz)
{
    static std::map<std::string, i32x> s_oIndex;
    std::string o = _sz ? _sz : "";
    auto oIt = s_oIndex.find(o);
    if (oIt != s_oIndex.end())
        return oIt->second;
    s_fn_roLevelNames().push_back(o);
    // Taken after the append, so the size is the 1-based position of the new name; the reader
    // subtracts 1 again.
    i32x i = (i32x)s_fn_roLevelNames().size();
    s_oIndex[o] = i;
    return i;
}

// Switches one flag bit on all texture descriptors of the kit and remembers the state. The other
// bits of each descriptor are left as they are.
void s_fn_vSetDithering(Menu_CMaterialKit *_poKit, bool _bOn)
{
    // Nothing to do when the state is already as asked.
    if ((_poKit->m_bDithering != 0) == _bOn)
        return;
    // Without an animation buffer there are no descriptors to visit, and just the kit's own state
    // changes.
    Draw3D_CMaterialKit *poKit = _poKit->m_poAnimBuffer ? _poKit->m_poAnimBuffer->m_poMaterialKit : nullptr;
    for (i32x i = 0; poKit && i < poKit->m_iNbTextures; ++i)
    {
        if (_bOn)
            poKit->m_dpoTextures[i]->m_uiFlags |= 0x2000000u;
        else
            poKit->m_dpoTextures[i]->m_uiFlags &= ~0x2000000u;
    }
    _poKit->m_bDithering = _bOn ? 1 : 0;
}
} // namespace

// Gives the native its argument view under the name a. The casts to void keep natives that read no
// arguments or memory free of unused warnings.
#define ML_ARGS                                                                                    \
    Args a = {_uiNumArgs, _poArgs};                                                                \
    (void)a;                                                                                       \
    (void)_poMemory
// Declares poEngine for the rest of the native, or returns with the result unwritten. It contains
// several statements and a return, so it must stand at the top level of a function and not as the
// body of an if.
#define ML_ENGINE                                                                                  \
    Menu_CEngine *poEngine = s_fn_poEngine(_pOwner, false);                                        \
    if (!poEngine)                                                                                 \
    return 0
// As ML_ENGINE, but an engine without a device is refused too. Natives that use
// poEngine->m_poDevice depend on this form.
#define ML_DEVICE                                                                                  \
    Menu_CEngine *poEngine = s_fn_poEngine(_pOwner, true);                                         \
    if (!poEngine)                                                                                 \
    return 0
// An object argument; a missing one is reported under its name and gives the result.
#define ML_OBJ(Type, var, expr, cond, failResult)                                                 \
    Type *var = (expr);                                                                            \
    if (!s_fn_bCheck(var, cond))                                                                   \
    {                                                                                              \
        failResult;                                                                                \
        return 0;                                                                                  \
    }

namespace
{
// ---------------------------------------------------------------------------------------
// Engine, viewport, video, defaults and colours

VM_NATIVE(GetViewportWidth)
{
    ML_ARGS;
    ML_ENGINE;
    s_fn_vInt(_poResult, poEngine->m_fn_iGetViewportWidth());
    return 0;
}

VM_NATIVE(GetViewportHeight)
{
    ML_ARGS;
    ML_ENGINE;
    s_fn_vInt(_poResult, poEngine->m_fn_iGetViewportHeight());
    return 0;
}

VM_NATIVE(GetMenuEngineSpeedFactor)
{
    ML_ARGS;
    ML_ENGINE;
    s_fn_vFloat(_poResult, poEngine->m_fSpeedFactor);
    return 0;
}

// Stores the argument as it comes, without a range check, and writes no result.
VM_NATIVE(SetMenuEngineSpeedFactor)
{
    ML_ARGS;
    ML_ENGINE;
    poEngine->m_fSpeedFactor = a.F(0);
    return 0;
}

// The video is started on a sprite map, so the map has to be found before the name is looked at.
VM_NATIVE(InitVideo)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    const char *szName = s_fn_szArg(a, 1);
    // A missing name is reported and the video call skipped, yet the result is still 0: a script
    // cannot tell this case from success.
    MENU_ASSERT_TEXT(szName, "_szVideoFile", s_szBad);
    if (szName)
        poMap->m_fn_vInitVideo(szName);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// This native and the three video natives after it ask for an engine but not for a device, unlike
// InitVideo.
VM_NATIVE(UninitVideo)
{
    ML_ARGS;
    ML_ENGINE;
    poEngine->m_fn_vUninitVideo();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(PlayVideo)
{
    ML_ARGS;
    ML_ENGINE;
    poEngine->m_fn_vPlayVideo();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(StopVideo)
{
    ML_ARGS;
    ML_ENGINE;
    poEngine->m_fn_vStopVideo();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(IsVideoEnded)
{
    ML_ARGS;
    ML_ENGINE;
    s_fn_vInt(_poResult, poEngine->m_fn_bIsVideoEnded());
    return 0;
}

// Takes the colour mode and the alpha mode in one call, while two separate natives read them back.
VM_NATIVE(SetDefaultShadingMode)
{
    ML_ARGS;
    ML_DEVICE;
    poEngine->m_fn_vSetDefaultShadingMode(a.I(0), a.I(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetDefaultColorShadingMode)
{
    ML_ARGS;
    ML_DEVICE;
    s_fn_vInt(_poResult, poEngine->m_iDefaultColorShadingMode);
    return 0;
}

VM_NATIVE(GetDefaultAlphaShadingMode)
{
    ML_ARGS;
    ML_DEVICE;
    s_fn_vInt(_poResult, poEngine->m_iDefaultAlphaShadingMode);
    return 0;
}

// Writes the engine's field directly, and its getter reads the same field.
VM_NATIVE(SetDefaultBlendingMode)
{
    ML_ARGS;
    ML_DEVICE;
    poEngine->m_iDefaultBlendingMode = a.I(0);
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetDefaultBlendingMode)
{
    ML_ARGS;
    ML_DEVICE;
    s_fn_vInt(_poResult, poEngine->m_iDefaultBlendingMode);
    return 0;
}

// The game's device has no HLS conversion: it reports so and answers -1.
VM_NATIVE(HLSToRGB)
{
    ML_ARGS;
    ML_ENGINE;
    (void)poEngine;
    MENU_ASSERT_TEXT(false, "falsex", "not implemented");
    s_fn_vInt(_poResult, -1);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Kits and single materials

VM_NATIVE(LoadMaterialKit)
{
    ML_ARGS;
    ML_ENGINE;
    const char *szName = s_fn_szArg(a, 0);
    // The short form fixes two choices that LoadMaterialKitEx leaves to the script: load mode
    // DLC_Tex_Load_InTexture and no loading on demand.
    Menu_CMaterialKit *po = szName ? poEngine->m_fn_poLoadMaterialKit(szName, DLC_Tex_Load_InTexture, 0) : nullptr;
    // The load was already skipped for a null name, so this adds just the report; the script
    // receives a null object.
    MENU_ASSERT_TEXT(szName, "szName", s_szBad);
    s_fn_vObject(_poResult, po, Handle_eKind_MenuMaterialKit);
    return 0;
}

// The script gives the name, the on-demand switch and the load mode.
VM_NATIVE(LoadMaterialKitEx)
{
    ML_ARGS;
    ML_ENGINE;
    const char *szName = s_fn_szArg(a, 0);
    i32x bOnDemand = a.I(1), iLoadTexMode = a.I(2);
    // Checked before the load so that a wrong mode is reported ahead of whatever the load itself
    // reports. The mode is passed on even then.
    s_fn_vCheckLoadMode(iLoadTexMode);
    MENU_ASSERT_TEXT(szName, "szName", s_szBad);
    // The engine takes the load mode before the on-demand switch, the reverse of the script's
    // order. Both are integers, so a swap would compile without complaint.
    Menu_CMaterialKit *po = szName ? poEngine->m_fn_poLoadMaterialKit(szName, iLoadTexMode, bOnDemand) : nullptr;
    s_fn_vObject(_poResult, po, Handle_eKind_MenuMaterialKit);
    return 0;
}

// The function table binds this native under a second name, LoadMeshWorldKit, so a change here
// affects both.
VM_NATIVE(LoadMeshKit)
{
    ML_ARGS;
    ML_ENGINE;
    const char *szName = s_fn_szArg(a, 0);
    MENU_ASSERT_TEXT(szName, "szName", s_szBad);
    Menu_CMeshKit *po = szName ? poEngine->m_fn_poLoadMeshKit(szName) : nullptr;
    s_fn_vObject(_poResult, po, Handle_eKind_MenuMeshKit);
    return 0;
}

// Works on a kit that one of the loading natives has already returned. It marks the kit as used
// and ReleaseKit undoes that; both accept material and mesh kits.
VM_NATIVE(LoadKit)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CKit, poKit, s_fn_poKit(a, 0), "poKit", s_fn_vInt(_poResult, 0));
    poKit->m_fn_vUse();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(ReleaseKit)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CKit, poKit, s_fn_poKit(a, 0), "poKit", s_fn_vInt(_poResult, 0));
    poKit->m_fn_vUnuse();
    s_fn_vInt(_poResult, 0);
    return 0;
}

// A missing kit is passed over without a report, unlike in LoadKit and ReleaseKit.
VM_NATIVE(DeleteKit)
{
    ML_ARGS;
    ML_DEVICE;
    if (Menu_CKit *poKit = s_fn_poKit(a, 0))
        poEngine->m_fn_vDeleteKit(poKit);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// What comes back is a sprite map, registered under the map kind. The script can hand it to every
// native that expects a map.
VM_NATIVE(FindMaterial)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMaterialKit, poKit, s_fn_poMaterialKit(a, 0), "poKit", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMap));
    // The object macro serves for strings as well, since the check merely compares a pointer with
    // null.
    ML_OBJ(const char, szName, s_fn_szArg(a, 1), "szName", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMap));
    s_fn_vObject(_poResult, poKit->m_fn_poFindMap(szName), Handle_eKind_MenuMap);
    return 0;
}

VM_NATIVE(FindMesh)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMeshKit, poKit, s_fn_poMeshKit(a, 0), "poKit", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMesh));
    ML_OBJ(const char, szName, s_fn_szArg(a, 1), "szName", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMesh));
    s_fn_vObject(_poResult, poKit->m_fn_poFindMesh(szName), Handle_eKind_MenuMesh);
    return 0;
}

// The number of arguments selects the form. Three give name and size with the whole texture from 0
// to 1, seven add the rectangle, and eight add the load mode.
VM_NATIVE(CreateSingle)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(const char, szName, s_fn_szArg(a, 0), "szName", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuSingle));
    // The sizes arrive as floats and are cut to integers, so 64.7 gives 64.
    i32x iWidth = s_fn_iTruncate(a.F(1)), iHeight = s_fn_iTruncate(a.F(2));
    f32x fLeft = 0.0f, fTop = 0.0f, fRight = 1.0f, fBottom = 1.0f;
    i32x iLoadTexMode = DLC_Tex_Load_InTexture;
    // The rectangle is taken whole or not at all: with four to six arguments the extra ones are
    // ignored and the full range stays.
    if (_uiNumArgs >= 7)
    {
        fLeft = a.F(3), fTop = a.F(4), fRight = a.F(5), fBottom = a.F(6);
        if (_uiNumArgs >= 8)
        {
            iLoadTexMode = s_fn_iTruncate(a.F(7));
            s_fn_vCheckLoadMode(iLoadTexMode);
        }
    }
    Menu_CSingleMaterial *po =
        poEngine->m_fn_poCreateSingle(szName, iWidth, iHeight, fLeft, fTop, fRight, fBottom, iLoadTexMode);
    // A single that the engine could not make is not created further, and the script gets a null
    // object.
    if (po)
        po->m_fn_vCreate();
    s_fn_vObject(_poResult, po, Handle_eKind_MenuSingle);
    return 0;
}

// Returns the single's map under the map kind, so a single can be used wherever a map from a kit
// can.
VM_NATIVE(GetMaterialFromSingle)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSingleMaterial, po, s_fn_poObj<Menu_CSingleMaterial>(a, 0, Handle_eKind_MenuSingle), "poSingle",
           s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMap));
    s_fn_vObject(_poResult, po->m_fn_poGetMap(), Handle_eKind_MenuMap);
    return 0;
}

VM_NATIVE(ReleaseSingle)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSingleMaterial, po, s_fn_poObj<Menu_CSingleMaterial>(a, 0, Handle_eKind_MenuSingle), "poSingle",
           s_fn_vInt(_poResult, 0));
    // The material's own release must come before the engine takes it back; po is not touched
    // after that call.
    po->m_fn_vRelease();
    poEngine->m_fn_vReleaseSingle(po);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Neither dithering native writes a result, not even when the kit is missing.
VM_NATIVE(ActiveDithering)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMaterialKit, poKit, s_fn_poMaterialKit(a, 0), "poKit", (void)0);
    s_fn_vSetDithering(poKit, true);
    return 0;
}

VM_NATIVE(RemoveDithering)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMaterialKit, poKit, s_fn_poMaterialKit(a, 0), "poKit", (void)0);
    s_fn_vSetDithering(poKit, false);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Textures, images and meshes

#define ML_MAP_AND_NAME                                                                            \
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));           \
    ML_OBJ(const char, szName, s_fn_szArg(a, 1), "szName", s_fn_vInt(_poResult, 0))

// Replaces the picture of an existing map; no new object is returned, so the script keeps using
// the same handle.
VM_NATIVE(LoadTexture)
{
    ML_ARGS;
    ML_DEVICE;
    ML_MAP_AND_NAME;
    poMap->m_fn_vLoadTexture(szName);
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(LoadTextureTemp)
{
    ML_ARGS;
    ML_DEVICE;
    ML_MAP_AND_NAME;
    poMap->m_fn_vLoadTextureTemp(szName);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// The pixel is handed over as a signed number. A value with its top bit set reads as negative in
// the script: 0xFF000000 becomes -16777216.
VM_NATIVE(GetTexturePixel)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, (i32x)poMap->m_fn_uiGetTexturePixel(a.I(1), a.I(2)));
    return 0;
}

// Only material kits have textures for the scripts: the handle's kind tells the kits apart.
VM_NATIVE(GetTexture)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMaterialKit, poKit, s_fn_poMaterialKit(a, 0), "poKit",
           s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuTexture));
    // A kit without an animation buffer has no material kit to ask. That is reported below and the
    // script gets a null object.
    Draw3D_CMaterialKit *pMatKit = poKit->m_poAnimBuffer ? poKit->m_poAnimBuffer->m_poMaterialKit : nullptr;
    MENU_ASSERT_TEXT(pMatKit, "pMatKit", "PAs de mkit??");
    // The index is not checked here, because m_fn_poGetTexture answers null for one outside the
    // kit's textures.
    DLC_STextureDesc *po = pMatKit ? pMatKit->m_fn_poGetTexture(a.I(1)) : nullptr;
    s_fn_vObject(_poResult, po, Handle_eKind_MenuTexture);
    return 0;
}

// The array holds the file name, the six level names and three floats per level.
VM_NATIVE(UpdateTexture)
{
    ML_ARGS;
    ML_DEVICE;
    // Looked up without the object macro, because texture, array and array length are judged
    // together below with a single report.
    DLC_STextureDesc *poTexture = s_fn_poObj<DLC_STextureDesc>(a, 0, Handle_eKind_MenuTexture);
    ui32x uiCount = 0;
    Net_CArgument *poValues = nullptr;
    // The array lives in the script's memory, so without that memory, or without a second
    // argument, there is nothing to read.
    if (_poMemory && a.m_uiCount > 1)
        poValues = _poMemory->m_fn_poGetObject(a.H(1), &uiCount);
    // 25 values are one file name, six level names and 6 * 3 floats. With fewer, nothing in the
    // descriptor has been touched yet.
    if (!poTexture || !poValues || uiCount < 25)
    {
        MENU_ASSERT_TEXT(false, "0", s_szBad);
        return 0;
    }
    const char *szFile = poValues[0].Get_szValue();
    for (i32x i = 0; i < 6; ++i)
    {
        // The descriptor field holds integers, so it stores the name's number; s_fn_szGetLevelName
        // turns it back into text.
        poTexture->m_a6_iUnused[i] = s_fn_iInternLevelName(poValues[1 + i].Get_szValue());
        // The script groups the floats by component, six at a time, while the descriptor groups
        // them by level. Level 2, component 1 moves from value 7 + 6 + 2 = 15 to slot 3 * 2 + 1 =
        // 7, and the last value read is 7 + 12 + 5 = 24.
        for (i32x k = 0; k < 3; ++k)
            poTexture->m_a18_fUnused[3 * i + k] = poValues[7 + 6 * k + i].Get_f32Value();
    }
    // The descriptor names the script's string only while the load runs.
    const char *const *p_szSaved = poTexture->m_p_szName;
    poTexture->m_p_szName = &szFile;
    poEngine->m_poDevice->m_fn_vExecuteCommand(DLC_Cmd_LoadTexture, poTexture, nullptr);
    // Must be restored before returning, because the descriptor now holds the address of the local
    // variable szFile, which ends with this function.
    poTexture->m_p_szName = p_szSaved;
    return 0;
}

// Works on the map's image, which is separate from its texture: GetImagePixel reads the one and
// GetTexturePixel the other.
VM_NATIVE(LoadImage)
{
    ML_ARGS;
    ML_DEVICE;
    ML_MAP_AND_NAME;
    poMap->m_fn_vLoadImage(szName);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Drops the image alone; the handle of the map stays in use.
VM_NATIVE(DeleteImage)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    poMap->m_fn_vDeleteImage();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetImagePixel)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, (i32x)poMap->m_fn_uiGetImagePixel(a.I(1), a.I(2)));
    return 0;
}

VM_NATIVE(GetNumMeshes)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMeshKit, poKit, s_fn_poMeshKit(a, 0), "poKit", s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, poKit->m_iNumSpriteMeshes);
    return 0;
}

// Takes an index and returns the mesh at that place, not the other way round.
VM_NATIVE(GetMeshIndex)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMeshKit, poKit, s_fn_poMeshKit(a, 0), "poKit", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMesh));
    i32x iIndex = a.I(1);
    // A negative index is reported here, and the lookup that follows still decides the result.
    MENU_ASSERT_TEXT(iIndex >= 0, "iIndex>=0", s_szBad);
    s_fn_vObject(_poResult, poKit->m_fn_poGetMesh(iIndex), Handle_eKind_MenuMesh);
    return 0;
}

VM_NATIVE(GetMeshName)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 0), "poMesh", s_fn_vString(_poResult, ""));
    s_fn_vString(_poResult, poMesh->m_fn_szGetName());
    return 0;
}

// The extent of the mesh's box along x, scaled by the viewport. A box from -2 to 6 with a factor
// of 0.5 gives 4.
VM_NATIVE(GetMeshWidth)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 0), "poMesh", s_fn_vFloat(_poResult, 0.0f));
    s_fn_vFloat(_poResult, (poMesh->m_a3_fMax[0] - poMesh->m_a3_fMin[0]) * poEngine->m_fn_fGetViewportFactorX());
    return 0;
}

// As the width, but along y and with the vertical factor, which may differ from the horizontal
// one.
VM_NATIVE(GetMeshHeight)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 0), "poMesh", s_fn_vFloat(_poResult, 0.0f));
    s_fn_vFloat(_poResult, (poMesh->m_a3_fMax[1] - poMesh->m_a3_fMin[1]) * poEngine->m_fn_fGetViewportFactorY());
    return 0;
}

// Depth has no viewport factor, so this is the plain extent along z.
VM_NATIVE(GetMeshDepth)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 0), "poMesh", s_fn_vFloat(_poResult, 0.0f));
    s_fn_vFloat(_poResult, poMesh->m_a3_fMax[2] - poMesh->m_a3_fMin[2]);
    return 0;
}

VM_NATIVE(GetMeshNumLod)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 0), "poMesh", s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, poMesh->m_iNumLod);
    return 0;
}

// A negative level is reported and still passed to the mesh.
VM_NATIVE(SetMeshLod)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 0), "poMesh", s_fn_vInt(_poResult, 0));
    i32x iLod = a.I(1);
    MENU_ASSERT_TEXT(iLod >= 0, "iLod>=0", s_szBad);
    poMesh->m_fn_vSetLod(iLod);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Acts on the whole material kit. SetZBufferMode is the native that changes a single sprite.
VM_NATIVE(DisableZBuffer)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMaterialKit, poKit, s_fn_poMaterialKit(a, 0), "poKit", s_fn_vInt(_poResult, 0));
    poKit->m_fn_vDisableZBuffer();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(EnableZBuffer)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CMaterialKit, poKit, s_fn_poMaterialKit(a, 0), "poKit", s_fn_vInt(_poResult, 0));
    poKit->m_fn_vEnableZBuffer();
    s_fn_vInt(_poResult, 0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Sprite maps, areas and cursor

VM_NATIVE(GetNumArea)
{
    // Needs just the map, so it answers even when the library has no engine.
    ML_ARGS;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, poMap->m_ui8NbSpriteArea);
    return 0;
}

// Sizes of zero or less are reported for each direction on its own, and the call goes on with the
// given values.
VM_NATIVE(SetMapSize)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    f32x sx = a.F(1), sy = a.F(2);
    MENU_ASSERT_TEXT(sx > 0.0f, "sx>0.0f", s_szBad);
    MENU_ASSERT_TEXT(sy > 0.0f, "sy>0.0f", s_szBad);
    poMap->m_fn_vSetMapSize(sx, sy);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// The area's size in pixels, or on the 1024 x 768 reference screen.
i32x s_fn_iAreaSize(void *_pOwner, const Args &a, Net_CArgument *_poResult, bool _bHeight, bool _bPixels)
{
    Menu_CEngine *poEngine = s_fn_poEngine(_pOwner, true);
    if (!poEngine)
        return 0;
    // The macro's return 0 fits here because this helper returns what its four natives return.
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vFloat(_poResult, 0.0f));
    const Menu_CSpriteArea *poArea = s_fn_poArea(poMap, a.I(1));
    // s_fn_poArea has already reported the bad area, so nothing more is said here.
    if (!poArea)
    {
        s_fn_vFloat(_poResult, 0.0f);
        return 0;
    }
    f32x f = _bHeight ? poArea->m_fHeight : poArea->m_fWidth;
    // The stored size is in pixels, so the reference size is found by dividing by the viewport
    // factor. A width of 64 pixels at a factor of 0.5 gives 128.
    if (!_bPixels)
    {
        f32x fFactor = _bHeight ? poEngine->m_fn_fGetViewportFactorY() : poEngine->m_fn_fGetViewportFactorX();
        // A factor of zero gives 0 and avoids dividing by it.
        f = fFactor != 0.0f ? f / fFactor : 0.0f;
    }
    s_fn_vFloat(_poResult, f);
    return 0;
}

// The four size natives differ just in the last two switches: height instead of width, and pixels
// instead of the reference screen.
VM_NATIVE(GetAreaWidth)
{
    (void)_poMemory;
    return s_fn_iAreaSize(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, false, false);
}

VM_NATIVE(GetAreaHeight)
{
    (void)_poMemory;
    return s_fn_iAreaSize(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, true, false);
}

VM_NATIVE(GetAreaWidthPix)
{
    (void)_poMemory;
    return s_fn_iAreaSize(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, false, true);
}

VM_NATIVE(GetAreaHeightPix)
{
    (void)_poMemory;
    return s_fn_iAreaSize(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, true, true);
}

VM_NATIVE(GetAreaPixel)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    // Called for its range check and report; the record itself is not needed here.
    if (!s_fn_poArea(poMap, a.I(1)))
    {
        s_fn_vInt(_poResult, 0);
        return 0;
    }
    f32x fU = a.F(2), fV = a.F(3);
    // The coordinates run from 0 to 1 with both ends allowed. Values outside are reported but not
    // clamped before the pixel is read.
    MENU_ASSERT_TEXT(fU >= 0.0f && fU <= 1.0f, "fU>=0.0f&&fU<=1.0f", "MenuEngine : Bad texture coordinate");
    MENU_ASSERT_TEXT(fV >= 0.0f && fV <= 1.0f, "fV>=0.0f&&fV<=1.0f", "MenuEngine : Bad texture coordinate");
    // The area is cut to 8 bits in the same way as in s_fn_poArea, so the area read is the one
    // that was checked.
    s_fn_vInt(_poResult, (i32x)poMap->m_fn_uiGetAreaPixel((ui32x)(ui8x)a.I(1), fU, fV));
    return 0;
}

// Applies the named index to an existing map and returns 0, whatever the reading gave.
VM_NATIVE(ReadMapIndex)
{
    ML_ARGS;
    ML_DEVICE;
    ML_MAP_AND_NAME;
    poMap->m_fn_vReadIndex(szName);
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(SetMouseMaterial)
{
    ML_ARGS;
    ML_DEVICE;
    // The map is passed on unchecked, so a missing one reaches the engine as null without a
    // report.
    poEngine->m_fn_vSetMouseMaterial(s_fn_poMap(a, 0));
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Unlike SetMouseMaterial, this requires a map, because the area number has a meaning only
// together with it.
VM_NATIVE(SetMouseArea)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteMap, poMap, s_fn_poMap(a, 0), "poMap", s_fn_vInt(_poResult, 0));
    poEngine->m_fn_vSetMouseArea(poMap, a.I(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(HideMouse)
{
    ML_ARGS;
    ML_DEVICE;
    poEngine->m_fn_vHideMouse();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(ShowMouse)
{
    ML_ARGS;
    ML_DEVICE;
    poEngine->m_fn_vShowMouse();
    s_fn_vInt(_poResult, 0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Sprite creation

// A new sprite, or null after "MenuEngine : can't add sprite".
Menu_CSprite *s_fn_poAdded(Menu_CSprite *_poSprite)
{
    MENU_ASSERT_TEXT(_poSprite, "poSprite", "MenuEngine : can't add sprite");
    return _poSprite;
}

// Common end of the natives that create 2D sprites. The sprite already exists when the map is
// checked, so a missing map is reported and the sprite is still returned, just without one.
i32x s_fn_iNew2D(Menu_CSprite2DAbstract *_poSprite, Menu_CSpriteMap *_poMap, Net_CArgument *_poResult)
{
    if (!s_fn_poAdded(_poSprite))
    {
        s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuSprite);
        return 0;
    }
    if (s_fn_bCheck(_poMap, "poMap"))
        _poSprite->m_fn_vSetSpriteMap(_poMap);
    // The conversion to Menu_CSprite must happen before the pointer becomes untyped, since
    // s_fn_poSprite reads it back as that type. For a derived class the two addresses need not be
    // equal.
    s_fn_vObject(_poResult, (Menu_CSprite *)_poSprite, Handle_eKind_MenuSprite);
    return 0;
}

VM_NATIVE(NewSprite2D)
{
    ML_ARGS;
    ML_DEVICE;
    return s_fn_iNew2D(poEngine->m_fn_poNewSprite2D(), s_fn_poMap(a, 0), _poResult);
}

VM_NATIVE(NewSprite2DUT)
{
    ML_ARGS;
    ML_DEVICE;
    return s_fn_iNew2D(poEngine->m_fn_poNewSprite2DUT(), s_fn_poMap(a, 0), _poResult);
}

VM_NATIVE(NewSpriteGraph)
{
    ML_ARGS;
    ML_DEVICE;
    return s_fn_iNew2D(poEngine->m_fn_poNewSpriteGraph(), s_fn_poMap(a, 0), _poResult);
}

// Follows the same rule as the 2D sprites: a missing mesh is reported, but the script still
// receives its sprite and can set a mesh later.
VM_NATIVE(NewSprite3D)
{
    ML_ARGS;
    ML_DEVICE;
    Menu_CSpriteMesh *poMesh = s_fn_poMesh(a, 0);
    Menu_CSprite3D *po = poEngine->m_fn_poNewSprite3D();
    if (!s_fn_poAdded(po))
    {
        s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuSprite);
        return 0;
    }
    if (s_fn_bCheck(poMesh, "poMesh"))
        po->m_fn_vSetMesh(poMesh);
    s_fn_vObject(_poResult, (Menu_CSprite *)po, Handle_eKind_MenuSprite);
    return 0;
}

// The scene comes as a display list handle, and a missing list again leaves a valid sprite without
// one.
VM_NATIVE(NewSpriteViewport)
{
    ML_ARGS;
    ML_DEVICE;
    DLC_SDisplayCommand *poDL = s_fn_poObj<DLC_SDisplayCommand>(a, 0, Handle_eKind_MenuDisplayList);
    Menu_CSpriteViewport *po = poEngine->m_fn_poNewSpriteViewport();
    if (!s_fn_poAdded(po))
    {
        s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuSprite);
        return 0;
    }
    if (s_fn_bCheck(poDL, "poDL"))
        po->m_fn_vSetSceneDL(poDL);
    s_fn_vObject(_poResult, (Menu_CSprite *)po, Handle_eKind_MenuSprite);
    return 0;
}

// Checks the sprite and does nothing else; a missing one is reported, and the result is 0 in both
// cases.
VM_NATIVE(BuildSprite)
{
    ML_ARGS;
    ML_DEVICE;
    s_fn_bCheck(s_fn_poSprite(a, 0), "poSprite");
    s_fn_vInt(_poResult, 0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Graph sprites

#define ML_GRAPH ML_OBJ(Menu_CSpriteGraph, poGraph, s_fn_poSpriteOf<Menu_CSpriteGraph>(a, 0), "poSprite", s_fn_vInt(_poResult, 0))

// Most graph natives need no engine, as the sprite holds all they use. GraphSetWidth is the
// exception.
VM_NATIVE(GraphClearData)
{
    ML_ARGS;
    ML_GRAPH;
    poGraph->m_fn_vClear();
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GraphAddData)
{
    ML_ARGS;
    ML_GRAPH;
    poGraph->m_fn_vAddData(a.F(1), a.F(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Checks that the sprite is a graph and changes nothing in it.
VM_NATIVE(GraphRefresh)
{
    ML_ARGS;
    ML_GRAPH;
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GraphSetRange)
{
    ML_ARGS;
    ML_GRAPH;
    poGraph->m_fn_vSetRange(a.F(1), a.F(2), a.F(3), a.F(4));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GraphSetWidth)
{
    ML_ARGS;
    ML_ENGINE;
    ML_GRAPH;
    // The script gives the width for the reference screen, so it is scaled to the viewport: 4 with
    // a factor of 0.5 is stored as 2.
    poGraph->m_fn_vSetWidth(a.F(1) * poEngine->m_fn_fGetViewportFactorX());
    s_fn_vInt(_poResult, 0);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Render modes and 2D content

#define ML_SPRITE2D(failResult)                                                                    \
    ML_OBJ(Menu_CSprite2DAbstract, poSprite, s_fn_poSpriteOf<Menu_CSprite2DAbstract>(a, 0), "poSprite", failResult)

VM_NATIVE(SetShadingMode)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    // The script chooses the two modes; the third argument is fixed at 0 for every call from here.
    poSprite->m_fn_vSetShadingMode(a.I(1), a.I(2), 0);
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(SetBlendingMode)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetBlendingMode(a.I(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(SetFillMode)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetFillMode(a.I(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Asks for Menu_CSprite2D itself, not the abstract 2D class as the neighbouring natives do,
// because the z value belongs to that class. Other sprites are reported as missing.
VM_NATIVE(SetZBufferValue)
{
    ML_ARGS;
    ML_OBJ(Menu_CSprite2D, poSprite, s_fn_poSpriteOf<Menu_CSprite2D>(a, 0), "poSprite", s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetZValue(a.F(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetZBufferValue)
{
    ML_ARGS;
    ML_OBJ(Menu_CSprite2D, poSprite, s_fn_poSpriteOf<Menu_CSprite2D>(a, 0), "poSprite", s_fn_vFloat(_poResult, 0.0f));
    s_fn_vFloat(_poResult, poSprite->m_fZValue);
    return 0;
}

VM_NATIVE(SetZBufferMode)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetZBufferMode(a.I(1), a.I(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Reads the depth state in the sprite's own material. GetZBufferRWMode reads the mode from the
// same record.
VM_NATIVE(GetZBufferCompare)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, poSprite->m_oMaterial.m_oDepth.m_iCompare);
    return 0;
}

VM_NATIVE(GetZBufferRWMode)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, poSprite->m_oMaterial.m_oDepth.m_iMode);
    return 0;
}

// The text is checked after the sprite, and a missing one leaves the sprite's present text alone.
VM_NATIVE(SetText)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    ML_OBJ(const char, szTxt, s_fn_szArg(a, 1), "szTxt", s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetText(szTxt);
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetText)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vString(_poResult, ""));
    s_fn_vString(_poResult, poSprite->m_fn_szGetText());
    return 0;
}

// Measures a text without setting it. _iWhich is 0 for the width, 1 for the maximum width and 2
// for the height.
i32x s_fn_iPrecalc(void *_pOwner, const Args &a, Net_CArgument *_poResult, i32x _iWhich)
{
    Menu_CEngine *poEngine = s_fn_poEngine(_pOwner, false);
    if (!poEngine)
        return 0;
    ML_SPRITE2D(s_fn_vFloat(_poResult, 0.0f));
    ML_OBJ(const char, szTxt, s_fn_szArg(a, 1), "szTxt", s_fn_vFloat(_poResult, 0.0f));
    f32x f = _iWhich == 0 ? poSprite->m_fn_fPrecalcTextWidth(szTxt)
                          : (_iWhich == 1 ? poSprite->m_fn_fPrecalcMaxTextWidth(szTxt) : poSprite->m_fn_fPrecalcTextHeight(szTxt));
    // The sprite measures in viewport units, so the result is brought back to the reference
    // screen, vertically for the height and horizontally otherwise. A measure of 30 at a factor of
    // 0.5 gives 60, and a factor of zero gives 0.
    f32x fFactor = _iWhich == 2 ? poEngine->m_fn_fGetViewportFactorY() : poEngine->m_fn_fGetViewportFactorX();
    s_fn_vFloat(_poResult, fFactor != 0.0f ? f / fFactor : 0.0f);
    return 0;
}

VM_NATIVE(PrecalcTextWidth)
{
    (void)_poMemory;
    return s_fn_iPrecalc(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, 0);
}

VM_NATIVE(PrecalcMaxTextWidth)
{
    (void)_poMemory;
    return s_fn_iPrecalc(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, 1);
}

VM_NATIVE(PrecalcTextHeight)
{
    (void)_poMemory;
    return s_fn_iPrecalc(_pOwner, Args{_uiNumArgs, _poArgs}, _poResult, 2);
}

VM_NATIVE(SetArea)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    // The unsigned cast makes one comparison cover both ends: -1 becomes 4294967295 and fails the
    // range check. No 8-bit cut is made here, so 257 is refused on a map with fewer areas.
    ui32x uiArea = (ui32x)a.I(1);
    Menu_CSpriteMap *poMap = poSprite->m_fn_poGetSpriteMap();
    if (poMap && uiArea >= poMap->m_ui8NbSpriteArea)
    {
        // The report names the map, and the sprite keeps the area it had.
        MENU_ASSERT_TEXT(false, "uiArea<poSprite->m_fn_poGetSpriteMap()->m_ui8NbSpriteArea",
                         fn_szFormat("MenuEngine : Invalid area with map:%s", poMap->m_fn_szGetName()));
        s_fn_vInt(_poResult, 0);
        return 0;
    }
    if (poMap)
        poSprite->m_fn_vSetArea((i32x)uiArea);
    else
    {
        // Without a map the area is taken as it is.
        poSprite->m_bTextMode = 0;
        // Only the low 8 bits are kept, as the sprite's content is a string of bytes with one byte
        // per area.
        ui8x uc = (ui8x)uiArea;
        poSprite->m_fn_vSetBytes(&uc, 1);
    }
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Masked to 8 bits, the range in which a single area is stored.
VM_NATIVE(GetArea)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    s_fn_vInt(_poResult, (i32x)(poSprite->m_fn_uiGetArea() & 0xFF));
    return 0;
}

// The map is not checked, so a missing one is passed to the sprite as null with no report.
VM_NATIVE(SetMaterial)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetSpriteMap(s_fn_poMap(a, 1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetMaterial)
{
    ML_ARGS;
    ML_SPRITE2D(s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMap));
    s_fn_vObject(_poResult, poSprite->m_fn_poGetMaterial(), Handle_eKind_MenuMap);
    return 0;
}

// ---------------------------------------------------------------------------------------
// 3D and viewport sprites

#define ML_SPRITE3D(failResult)                                                                    \
    ML_OBJ(Menu_CSprite3D, poSprite, s_fn_poSpriteOf<Menu_CSprite3D>(a, 0), "poSprite", failResult)

VM_NATIVE(SetMesh)
{
    ML_ARGS;
    ML_DEVICE;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    ML_OBJ(Menu_CSpriteMesh, poMesh, s_fn_poMesh(a, 1), "poMesh", s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetMesh(poMesh);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// A sprite that has no mesh is reported in the same way as a missing sprite, and both give a null
// object.
VM_NATIVE(GetMesh)
{
    ML_ARGS;
    ML_DEVICE;
    ML_SPRITE3D(s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMesh));
    ML_OBJ(Menu_CSpriteMesh, poMesh, poSprite->m_fn_poGetMesh(), "poMesh", s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuMesh));
    s_fn_vObject(_poResult, poMesh, Handle_eKind_MenuMesh);
    return 0;
}

// The natives from here on use the 3D sprite class, so a 2D sprite handle is reported as a missing
// sprite. Rotate is the exception.
VM_NATIVE(MoveZ)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vMoveZ(a.F(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(MoveXY)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vMoveXY(a.F(1), a.F(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(ScaleZ)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vScaleZ(a.F(1));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(GetZScale)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vFloat(_poResult, 0.0f));
    s_fn_vFloat(_poResult, poSprite->m_fn_fGetZScale());
    return 0;
}

VM_NATIVE(GetZ)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vFloat(_poResult, 0.0f));
    s_fn_vFloat(_poResult, poSprite->m_fn_fGetZ());
    return 0;
}

// Accepts a sprite of whatever class, since the method called belongs to the base class.
VM_NATIVE(Rotate)
{
    ML_ARGS;
    ML_OBJ(Menu_CSprite, poSprite, s_fn_poSprite(a, 0), "poSprite", s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vRotate(a.F(1), a.F(2), a.F(3));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(MoveWorld)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vMoveWorld(a.F(1), a.F(2), a.F(3));
    s_fn_vInt(_poResult, 0);
    return 0;
}

// RotateWorld, PreRotateWorld, RelativeRotate and RelativePreRotate take the same arguments and
// differ just in the sprite method they call. The copies are easy to confuse when one is edited.
VM_NATIVE(RotateWorld)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vRotateWorld(a.I(1), a.F(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(PreRotateWorld)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vPreRotateWorld(a.I(1), a.F(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(RelativeRotate)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vRelativeRotate(a.I(1), a.F(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

VM_NATIVE(RelativePreRotate)
{
    ML_ARGS;
    ML_SPRITE3D(s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vRelativePreRotate(a.I(1), a.F(2));
    s_fn_vInt(_poResult, 0);
    return 0;
}

// Sprite and list are both required. A missing list leaves the sprite's present scene in place,
// whereas NewSpriteViewport goes on without one.
VM_NATIVE(SetSceneDL)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteViewport, poSprite, s_fn_poSpriteOf<Menu_CSpriteViewport>(a, 0), "poSprite", s_fn_vInt(_poResult, 0));
    ML_OBJ(DLC_SDisplayCommand, poDL, s_fn_poObj<DLC_SDisplayCommand>(a, 1, Handle_eKind_MenuDisplayList), "poDL",
           s_fn_vInt(_poResult, 0));
    poSprite->m_fn_vSetSceneDL(poDL);
    s_fn_vInt(_poResult, 0);
    return 0;
}

// A list reaches the scripts only under the handle its owner registered.
VM_NATIVE(GetSceneDL)
{
    ML_ARGS;
    ML_DEVICE;
    ML_OBJ(Menu_CSpriteViewport, poSprite, s_fn_poSpriteOf<Menu_CSpriteViewport>(a, 0), "poSprite",
           s_fn_vObject(_poResult, nullptr, Handle_eKind_MenuDisplayList));
    // Looks the handle up instead of making one through s_fn_vObject, as the other object getters
    // do. A list that nobody registered therefore gains no handle by being asked for.
    if (_poResult)
        _poResult->Set_dynamicValue(Handle_fn_uiFind(poSprite->m_fn_poGetSceneDL(), Handle_eKind_MenuDisplayList));
    return 0;
}

// One row of the binding table: the name scripts use, and the function that answers to it.
struct SNative
{
    const char *m_szName;
    VM_CExternalCallback m_pfnCallback;
};

// Builds the script name from the function's own name, so renaming a native also renames it for
// the scripts.
#define ML_ENTRY(Native) {#Native, &Native}
// The one list behind linking, counting, naming and calling by name. The position of a row is its
// index for s_fn_szGetFunctionName, so moving rows changes those indices.
const SNative s_a102_oNatives[] = {
    ML_ENTRY(GetViewportWidth),
    ML_ENTRY(GetViewportHeight),
    ML_ENTRY(GetMenuEngineSpeedFactor),
    ML_ENTRY(SetMenuEngineSpeedFactor),
    ML_ENTRY(InitVideo),
    ML_ENTRY(UninitVideo),
    ML_ENTRY(PlayVideo),
    ML_ENTRY(StopVideo),
    ML_ENTRY(IsVideoEnded),
    ML_ENTRY(LoadMaterialKit),
    ML_ENTRY(LoadMaterialKitEx),
    ML_ENTRY(LoadMeshKit),
    {"LoadMeshWorldKit", &LoadMeshKit},
    ML_ENTRY(LoadKit),
    ML_ENTRY(ReleaseKit),
    ML_ENTRY(DeleteKit),
    ML_ENTRY(FindMaterial),
    ML_ENTRY(FindMesh),
    ML_ENTRY(CreateSingle),
    ML_ENTRY(GetMaterialFromSingle),
    ML_ENTRY(ReleaseSingle),
    ML_ENTRY(ActiveDithering),
    ML_ENTRY(RemoveDithering),
    ML_ENTRY(LoadTexture),
    ML_ENTRY(LoadTextureTemp),
    ML_ENTRY(GetTexturePixel),
    ML_ENTRY(GetTexture),
    ML_ENTRY(UpdateTexture),
    ML_ENTRY(LoadImage),
    ML_ENTRY(DeleteImage),
    ML_ENTRY(GetImagePixel),
    ML_ENTRY(GetNumMeshes),
    ML_ENTRY(GetMeshIndex),
    ML_ENTRY(GetMeshName),
    ML_ENTRY(GetNumArea),
    ML_ENTRY(SetMapSize),
    ML_ENTRY(GetAreaWidth),
    ML_ENTRY(GetAreaHeight),
    ML_ENTRY(GetAreaWidthPix),
    ML_ENTRY(GetAreaHeightPix),
    ML_ENTRY(GetAreaPixel),
    ML_ENTRY(BuildSprite),
    ML_ENTRY(GetMeshWidth),
    ML_ENTRY(GetMeshHeight),
    ML_ENTRY(GetMeshDepth),
    ML_ENTRY(GetMeshNumLod),
    ML_ENTRY(SetMeshLod),
    ML_ENTRY(ReadMapIndex),
    ML_ENTRY(DisableZBuffer),
    ML_ENTRY(EnableZBuffer),
    ML_ENTRY(SetMouseMaterial),
    ML_ENTRY(SetMouseArea),
    ML_ENTRY(HideMouse),
    ML_ENTRY(ShowMouse),
    ML_ENTRY(NewSprite2D),
    ML_ENTRY(NewSprite2DUT),
    ML_ENTRY(NewSprite3D),
    ML_ENTRY(NewSpriteGraph),
    ML_ENTRY(NewSpriteViewport),
    ML_ENTRY(GraphClearData),
    ML_ENTRY(GraphAddData),
    ML_ENTRY(GraphRefresh),
    ML_ENTRY(GraphSetRange),
    ML_ENTRY(GraphSetWidth),
    ML_ENTRY(SetShadingMode),
    ML_ENTRY(SetDefaultShadingMode),
    ML_ENTRY(GetDefaultColorShadingMode),
    ML_ENTRY(GetDefaultAlphaShadingMode),
    ML_ENTRY(SetBlendingMode),
    ML_ENTRY(SetDefaultBlendingMode),
    ML_ENTRY(GetDefaultBlendingMode),
    ML_ENTRY(SetZBufferValue),
    ML_ENTRY(GetZBufferValue),
    ML_ENTRY(SetZBufferMode),
    ML_ENTRY(GetZBufferCompare),
    ML_ENTRY(GetZBufferRWMode),
    ML_ENTRY(SetFillMode),
    ML_ENTRY(SetText),
    ML_ENTRY(GetText),
    ML_ENTRY(PrecalcTextWidth),
    ML_ENTRY(PrecalcMaxTextWidth),
    ML_ENTRY(PrecalcTextHeight),
    ML_ENTRY(SetArea),
    ML_ENTRY(GetArea),
    ML_ENTRY(SetMaterial),
    ML_ENTRY(GetMaterial),
    ML_ENTRY(SetMesh),
    ML_ENTRY(GetMesh),
    ML_ENTRY(MoveZ),
    ML_ENTRY(MoveXY),
    ML_ENTRY(ScaleZ),
    ML_ENTRY(Rotate),
    ML_ENTRY(MoveWorld),
    ML_ENTRY(RotateWorld),
    ML_ENTRY(PreRotateWorld),
    ML_ENTRY(RelativeRotate),
    ML_ENTRY(RelativePreRotate),
    ML_ENTRY(GetZ),
    ML_ENTRY(GetZScale),
    ML_ENTRY(SetSceneDL),
    ML_ENTRY(GetSceneDL),
    ML_ENTRY(HLSToRGB),
};
// Adding or removing a row stops the build until this number is changed too, which makes a
// forgotten or doubled entry visible.
static_assert(sizeof(s_a102_oNatives) / sizeof(s_a102_oNatives[0]) == 102, "the library binds 102 functions");
} // namespace

// Links every native with this object as its owner, so the library must stay alive at the same
// address while scripts can call it. The engine starts as null, and natives that need one report
// an error until it is set. Without a parser nothing is linked and m_fn_bCall remains usable.
MenuVMLib::MenuVMLib(VM_CParser *_poParser) : m_poEngine(nullptr)
{
    if (!_poParser)
        return;
    for (const SNative &ro : s_a102_oNatives)
        _poParser->m_fn_bLinkExternalFunction(this, ro.m_szName, ro.m_pfnCallback);
}

i32x MenuVMLib::s_fn_iGetNumFunctions()
{
    return (i32x)(sizeof(s_a102_oNatives) / sizeof(s_a102_oNatives[0]));
}

// An index outside the table gives null, so a caller can walk the names from 0 until null appears.
const char *MenuVMLib::s_fn_szGetFunctionName(i32x _iIndex)
{
    return _iIndex >= 0 && _iIndex < s_fn_iGetNumFunctions() ? s_a102_oNatives[_iIndex].m_szName : nullptr;
}

// Runs a native by name without a script. The search is linear and exact in case. True means that
// the name was found, not that the native succeeded; a null or unknown name gives false.
bool MenuVMLib::m_fn_bCall(const char *_szName, ui32x _uiNumArgs, Net_CArgument *_poArgs, Net_CArgument *_poResult,
                           VM_CMemory *_poMemory)
{
    for (const SNative &ro : s_a102_oNatives)
        if (_szName && strcmp(ro.m_szName, _szName) == 0)
        {
            // Without an argument array the count is forced to 0, so a string read finds no
            // argument instead of following a null pointer.
            ro.m_pfnCallback(this, _poMemory, _poArgs ? _uiNumArgs : 0, _poArgs, _poResult);
            return true;
        }
    return false;
}

// The reverse of the interning done by UpdateTexture. A missing texture, a level outside 0 to 5 or
// an unknown number gives an empty string, never null.
const char *MenuVMLib::s_fn_szGetLevelName(const DLC_STextureDesc *_poTexture, i32x _iLevel)
{
    if (!_poTexture || _iLevel < 0 || _iLevel >= 6)
        return "";
    i32x i = _poTexture->m_a6_iUnused[_iLevel];
    // Numbers start at 1, so number 3 is element 2, and 0 falls through to the empty string. The
    // returned pointer stays good because interned names are not removed or changed.
    return i > 0 && (size_t)i <= s_fn_roLevelNames().size() ? s_fn_roLevelNames()[(size_t)i - 1].c_str() : "";
}

// The caller owns the library and has to give it an engine through Menu_fn_vSetScriptLibraryEngine
// before natives that need one can work.
std::unique_ptr<MenuVMLib> Menu_fn_poCreateScriptLibrary(VM_CParser *_poParser)
{
    return std::make_unique<MenuVMLib>(_poParser);
}

// A null library is ignored. A null engine is passed on, after which natives that need an engine
// report and stop.
void Menu_fn_vSetScriptLibraryEngine(MenuVMLib *_poLibrary, Menu_CEngine *_poEngine)
{
    if (_poLibrary)
        _poLibrary->m_fn_vSetEngine(_poEngine);
}
