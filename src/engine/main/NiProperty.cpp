// The six simple rendering properties: streaming with the old flags word, equality on the
// fields the renderer uses, viewer strings, and the default instances.
#include "engine/main/NiProperty.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include <atomic>
#include <cstdio>
#include <cstring>

NiImplementRTTI(NiProperty, NiObjectNET);
NiImplementRTTI(NiAlphaProperty, NiProperty);
NiImplementRTTI(NiZBufferProperty, NiProperty);
NiImplementRTTI(NiVertexColorProperty, NiProperty);
NiImplementRTTI(NiWireframeProperty, NiProperty);
NiImplementRTTI(NiMaterialProperty, NiProperty);
NiImplementRTTI(NiStencilProperty, NiProperty);

namespace
{
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
constexpr ui32x VERSION_ZBUFFER_TEST = NiStream::MakeVersion(4, 1, 0, 5);

std::atomic<i32x> s_iMaterialIndex{0};

const char *const s_apcBlend[] = {"ALPHA_ONE",          "ALPHA_ZERO",         "ALPHA_SRCCOLOR",   "ALPHA_INVSRCCOLOR",
                                  "ALPHA_DESTCOLOR",    "ALPHA_INVDESTCOLOR", "ALPHA_SRCALPHA",   "ALPHA_INVSRCALPHA",
                                  "ALPHA_DESTALPHA",    "ALPHA_INVDESTALPHA", "ALPHA_SRCALPHASAT"};
const char *const s_apcTest[] = {"TEST_ALWAYS",  "TEST_LESS",     "TEST_EQUAL",        "TEST_LESSEQUAL",
                                 "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_NEVER"};
const char *const s_apcStencilTest[] = {"TEST_NEVER",   "TEST_LESS",     "TEST_EQUAL",        "TEST_LESSEQUAL",
                                        "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_ALWAYS"};
const char *const s_apcSource[] = {"SOURCE_IGNORE", "SOURCE_EMISSIVE", "SOURCE_AMB_DIFF"};
const char *const s_apcLighting[] = {"LIGHTING_E", "LIGHTING_E_A_D"};
const char *const s_apcAction[] = {"ACTION_KEEP",      "ACTION_ZERO",      "ACTION_REPLACE",
                                   "ACTION_INCREMENT", "ACTION_DECREMENT", "ACTION_INVERT"};
const char *const s_apcDraw[] = {"DRAW_CCW_OR_BOTH", "DRAW_CCW", "DRAW_CW", "DRAW_BOTH"};
const char *const s_apcFog[] = {"FOG_Z_LINEAR", "FOG_RANGE_SQ", "FOG_VERTEX_ALPHA"};

// "label = TEXT", or an empty text for a value outside the enumeration.
template <size_t N>
char *fn_pcEnumString(const char *_pcLabel, i32x _iValue, const char *const (&_rapcNames)[N])
{
    if (_iValue < 0 || size_t(_iValue) >= N)
    {
        char *pc = new char[1];
        pc[0] = 0;
        return pc;
    }
    return NiGetViewerString(_pcLabel, _rapcNames[_iValue]);
}

char *fn_pcColorString(const char *_pcLabel, const NiColor &_rkColor)
{
    char ac[256];
    std::snprintf(ac, sizeof(ac), "%s = (%g, %g, %g)", _pcLabel, double(_rkColor.r), double(_rkColor.g),
                  double(_rkColor.b));
    char *pc = new char[std::strlen(ac) + 1];
    std::memcpy(pc, ac, std::strlen(ac) + 1);
    return pc;
}

template <class T>
void fn_ReadEnum(NiStream &_rkStream, T &_reValue)
{
    i32x iValue = i32x(_reValue);
    _rkStream.ReadInt32(iValue);
    _reValue = T(iValue);
}

void fn_ReadColor(NiStream &_rkStream, NiColor &_rkColor)
{
    _rkStream.ReadFloat(_rkColor.r);
    _rkStream.ReadFloat(_rkColor.g);
    _rkStream.ReadFloat(_rkColor.b);
}

void fn_WriteColor(NiStream &_rkStream, const NiColor &_rkColor)
{
    _rkStream.WriteFloat(_rkColor.r);
    _rkStream.WriteFloat(_rkColor.g);
    _rkStream.WriteFloat(_rkColor.b);
}

// Reads the class's own flags word, or takes the old one masked.
ui16x fn_usFlags(NiStream &_rkStream, ui16x _usOld, ui16x _usMask)
{
    if (_rkStream.GetFileVersion() < VERSION_OWN_FLAGS)
        return ui16x(_usOld & _usMask);
    ui16x usFlags = 0;
    _rkStream.ReadUInt16(usFlags);
    return usFlags;
}

NiAlphaProperty *s_pkDefaultAlpha;
NiZBufferProperty *s_pkDefaultZBuffer;
NiVertexColorProperty *s_pkDefaultVertexColor;
NiWireframeProperty *s_pkDefaultWireframe;
NiMaterialProperty *s_pkDefaultMaterial;
NiStencilProperty *s_pkDefaultStencil;

template <class T>
void fn_MakeDefault(T *&_rpk)
{
    _rpk = new T;
    _rpk->AddReference();
}

template <class T>
void fn_DropDefault(T *&_rpk)
{
    if (_rpk)
        _rpk->DropReference();
    _rpk = nullptr;
}
} // namespace

char *NiGetFogFunctionViewerString(const char *_pcLabel, i32x _iFunction)
{
    return fn_pcEnumString(_pcLabel, _iFunction, s_apcFog);
}

// ---------------------------------------------------------------------------------------
// NiProperty

void NiProperty::LoadBinary(NiStream &_rkStream)
{
    NiObjectNET::LoadBinary(_rkStream);
    m_usOldFlags = 0;
    if (_rkStream.GetFileVersion() < VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usOldFlags);
}

void NiProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObjectNET::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiProperty::ms_RTTI.GetName()));
}

void NiProperty::Update(f32x _fTime)
{
    for (NiTimeController *pk = GetControllerHead(); pk; pk = pk->GetNext())
        pk->Update(_fTime);
}

// ---------------------------------------------------------------------------------------
// NiAlphaProperty

NiObject *NiAlphaProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiAlphaProperty *pkClone = new NiAlphaProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    pkClone->m_ucTestRef = m_ucTestRef;
    return pkClone;
}

void NiAlphaProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    m_usFlags = fn_usFlags(_rkStream, m_usOldFlags, 0x3FFF);
    _rkStream.ReadUInt8(m_ucTestRef);
}

void NiAlphaProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.WriteUInt8(m_ucTestRef);
}

bool NiAlphaProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    NiAlphaProperty *pk = static_cast<NiAlphaProperty *>(_pkObject);
    // The no-sorting bit and the top two bits do not change what is drawn.
    return (m_usFlags & 0x1FFF) == (pk->m_usFlags & 0x1FFF) && m_ucTestRef == pk->m_ucTestRef;
}

void NiAlphaProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiAlphaProperty::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bAlpha", GetAlphaBlending()));
    _pkStrings->Add(fn_pcEnumString("m_eSrcBlend", GetSrcBlendMode(), s_apcBlend));
    _pkStrings->Add(fn_pcEnumString("m_eDestBlend", GetDestBlendMode(), s_apcBlend));
    _pkStrings->Add(NiGetViewerString("m_bAlphaTest", GetAlphaTesting()));
    _pkStrings->Add(fn_pcEnumString("m_eTestMode", GetTestMode(), s_apcTest));
    _pkStrings->Add(NiGetViewerString("m_ucTestRef", ui32x(m_ucTestRef)));
    _pkStrings->Add(NiGetViewerString("m_bNoSorter", GetNoSorter()));
}

// ---------------------------------------------------------------------------------------
// NiZBufferProperty

NiObject *NiZBufferProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiZBufferProperty *pkClone = new NiZBufferProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    pkClone->m_eTest = m_eTest;
    return pkClone;
}

void NiZBufferProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    m_usFlags = fn_usFlags(_rkStream, m_usOldFlags, 3);
    if (_rkStream.GetFileVersion() >= VERSION_ZBUFFER_TEST)
        fn_ReadEnum(_rkStream, m_eTest);
}

void NiZBufferProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.WriteInt32(m_eTest);
}

bool NiZBufferProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    NiZBufferProperty *pk = static_cast<NiZBufferProperty *>(_pkObject);
    return (m_usFlags & 3) == (pk->m_usFlags & 3) && m_eTest == pk->m_eTest;
}

void NiZBufferProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiZBufferProperty::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bZTest", GetZBufferTest()));
    _pkStrings->Add(NiGetViewerString("m_bZWrite", GetZBufferWrite()));
    _pkStrings->Add(fn_pcEnumString("m_eTest", m_eTest, s_apcTest));
}

// ---------------------------------------------------------------------------------------
// NiVertexColorProperty

NiObject *NiVertexColorProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiVertexColorProperty *pkClone = new NiVertexColorProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    pkClone->m_eSource = m_eSource;
    pkClone->m_eLighting = m_eLighting;
    return pkClone;
}

void NiVertexColorProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    m_usFlags = fn_usFlags(_rkStream, m_usOldFlags, 7);
    fn_ReadEnum(_rkStream, m_eSource);
    fn_ReadEnum(_rkStream, m_eLighting);
}

void NiVertexColorProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.WriteInt32(m_eSource);
    _rkStream.WriteInt32(m_eLighting);
}

bool NiVertexColorProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    NiVertexColorProperty *pk = static_cast<NiVertexColorProperty *>(_pkObject);
    return m_eSource == pk->m_eSource && m_eLighting == pk->m_eLighting;
}

void NiVertexColorProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiVertexColorProperty::ms_RTTI.GetName()));
    _pkStrings->Add(fn_pcEnumString("m_eSource", m_eSource, s_apcSource));
    _pkStrings->Add(fn_pcEnumString("m_eLighting", m_eLighting, s_apcLighting));
}

// ---------------------------------------------------------------------------------------
// NiWireframeProperty

NiObject *NiWireframeProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiWireframeProperty *pkClone = new NiWireframeProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    return pkClone;
}

void NiWireframeProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    m_usFlags = fn_usFlags(_rkStream, m_usOldFlags, 1);
}

void NiWireframeProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
}

bool NiWireframeProperty::IsEqual(NiObject *_pkObject)
{
    return NiProperty::IsEqual(_pkObject) &&
           GetWireframe() == static_cast<NiWireframeProperty *>(_pkObject)->GetWireframe();
}

void NiWireframeProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiWireframeProperty::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bWireframe", GetWireframe()));
}

// ---------------------------------------------------------------------------------------
// NiMaterialProperty

NiMaterialProperty::NiMaterialProperty()
    : m_iIndex(s_iMaterialIndex.fetch_add(1) + 1), m_amb(0.5f, 0.5f, 0.5f), m_diff(0.5f, 0.5f, 0.5f),
      m_spec(0.0f, 0.0f, 0.0f), m_emit(0.0f, 0.0f, 0.0f)
{
}

NiMaterialProperty::~NiMaterialProperty()
{
    NiRenderer::RemoveMaterial(this);
}

NiObject *NiMaterialProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiMaterialProperty *pkClone = new NiMaterialProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_amb = m_amb;
    pkClone->m_diff = m_diff;
    pkClone->m_spec = m_spec;
    pkClone->m_emit = m_emit;
    pkClone->m_fShine = m_fShine;
    pkClone->m_fAlpha = m_fAlpha;
    return pkClone;
}

void NiMaterialProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    fn_ReadColor(_rkStream, m_amb);
    fn_ReadColor(_rkStream, m_diff);
    fn_ReadColor(_rkStream, m_spec);
    fn_ReadColor(_rkStream, m_emit);
    _rkStream.ReadFloat(m_fShine);
    _rkStream.ReadFloat(m_fAlpha);
}

void NiMaterialProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    fn_WriteColor(_rkStream, m_amb);
    fn_WriteColor(_rkStream, m_diff);
    fn_WriteColor(_rkStream, m_spec);
    fn_WriteColor(_rkStream, m_emit);
    _rkStream.WriteFloat(m_fShine);
    _rkStream.WriteFloat(m_fAlpha);
}

bool NiMaterialProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    NiMaterialProperty *pk = static_cast<NiMaterialProperty *>(_pkObject);
    return m_amb == pk->m_amb && m_diff == pk->m_diff && m_spec == pk->m_spec && m_emit == pk->m_emit &&
           m_fShine == pk->m_fShine && m_fAlpha == pk->m_fAlpha;
}

void NiMaterialProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiMaterialProperty::ms_RTTI.GetName()));
    _pkStrings->Add(fn_pcColorString("m_amb", m_amb));
    _pkStrings->Add(fn_pcColorString("m_diff", m_diff));
    _pkStrings->Add(fn_pcColorString("m_spec", m_spec));
    _pkStrings->Add(fn_pcColorString("m_emit", m_emit));
    _pkStrings->Add(NiGetViewerString("m_fShine", m_fShine));
    _pkStrings->Add(NiGetViewerString("m_fAlpha", m_fAlpha));
}

// ---------------------------------------------------------------------------------------
// NiStencilProperty

NiObject *NiStencilProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiStencilProperty *pkClone = new NiStencilProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_bEnable = m_bEnable;
    pkClone->m_eTest = m_eTest;
    pkClone->m_uiRef = m_uiRef;
    pkClone->m_uiMask = m_uiMask;
    pkClone->m_eFailAct = m_eFailAct;
    pkClone->m_eZFailAct = m_eZFailAct;
    pkClone->m_ePassAct = m_ePassAct;
    pkClone->m_eDrawMode = m_eDrawMode;
    return pkClone;
}

void NiStencilProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    _rkStream.ReadUInt8(m_bEnable);
    fn_ReadEnum(_rkStream, m_eTest);
    _rkStream.ReadUInt32(m_uiRef);
    _rkStream.ReadUInt32(m_uiMask);
    fn_ReadEnum(_rkStream, m_eFailAct);
    fn_ReadEnum(_rkStream, m_eZFailAct);
    fn_ReadEnum(_rkStream, m_ePassAct);
    fn_ReadEnum(_rkStream, m_eDrawMode);
}

void NiStencilProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt8(m_bEnable);
    _rkStream.WriteInt32(m_eTest);
    _rkStream.WriteUInt32(m_uiRef);
    _rkStream.WriteUInt32(m_uiMask);
    _rkStream.WriteInt32(m_eFailAct);
    _rkStream.WriteInt32(m_eZFailAct);
    _rkStream.WriteInt32(m_ePassAct);
    _rkStream.WriteInt32(m_eDrawMode);
}

bool NiStencilProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    NiStencilProperty *pk = static_cast<NiStencilProperty *>(_pkObject);
    return m_bEnable == pk->m_bEnable && m_eTest == pk->m_eTest && m_uiRef == pk->m_uiRef &&
           m_uiMask == pk->m_uiMask && m_eFailAct == pk->m_eFailAct && m_eZFailAct == pk->m_eZFailAct &&
           m_ePassAct == pk->m_ePassAct && m_eDrawMode == pk->m_eDrawMode;
}

void NiStencilProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiStencilProperty::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bEnable", m_bEnable != 0));
    _pkStrings->Add(NiGetViewerString("m_uiRef", m_uiRef));
    _pkStrings->Add(NiGetViewerString("m_uiMask", m_uiMask));
    _pkStrings->Add(fn_pcEnumString("m_eTest", m_eTest, s_apcStencilTest));
    _pkStrings->Add(fn_pcEnumString("m_eFailAct", m_eFailAct, s_apcAction));
    _pkStrings->Add(fn_pcEnumString("m_eZFailAct", m_eZFailAct, s_apcAction));
    _pkStrings->Add(fn_pcEnumString("m_ePassAct", m_ePassAct, s_apcAction));
    _pkStrings->Add(fn_pcEnumString("m_eDrawMode", m_eDrawMode, s_apcDraw));
}

// ---------------------------------------------------------------------------------------
// Registration and defaults

void NiRegisterPropertyClasses()
{
    NiStream::RegisterLoader("NiAlphaProperty", &NiAlphaProperty::CreateObject);
    NiStream::RegisterLoader("NiZBufferProperty", &NiZBufferProperty::CreateObject);
    NiStream::RegisterLoader("NiVertexColorProperty", &NiVertexColorProperty::CreateObject);
    NiStream::RegisterLoader("NiWireframeProperty", &NiWireframeProperty::CreateObject);
    NiStream::RegisterLoader("NiMaterialProperty", &NiMaterialProperty::CreateObject);
    NiStream::RegisterLoader("NiStencilProperty", &NiStencilProperty::CreateObject);
    fn_MakeDefault(s_pkDefaultAlpha);
    fn_MakeDefault(s_pkDefaultMaterial);
    fn_MakeDefault(s_pkDefaultStencil);
    fn_MakeDefault(s_pkDefaultVertexColor);
    fn_MakeDefault(s_pkDefaultWireframe);
    fn_MakeDefault(s_pkDefaultZBuffer);
}

void NiUnregisterPropertyClasses()
{
    fn_DropDefault(s_pkDefaultZBuffer);
    fn_DropDefault(s_pkDefaultWireframe);
    fn_DropDefault(s_pkDefaultVertexColor);
    fn_DropDefault(s_pkDefaultStencil);
    fn_DropDefault(s_pkDefaultMaterial);
    fn_DropDefault(s_pkDefaultAlpha);
    for (const char *pc : {"NiAlphaProperty", "NiZBufferProperty", "NiVertexColorProperty", "NiWireframeProperty",
                           "NiMaterialProperty", "NiStencilProperty"})
        NiStream::UnregisterLoader(pc);
}

NiAlphaProperty *NiGetDefaultAlphaProperty() { return s_pkDefaultAlpha; }
NiZBufferProperty *NiGetDefaultZBufferProperty() { return s_pkDefaultZBuffer; }
NiVertexColorProperty *NiGetDefaultVertexColorProperty() { return s_pkDefaultVertexColor; }
NiWireframeProperty *NiGetDefaultWireframeProperty() { return s_pkDefaultWireframe; }
NiMaterialProperty *NiGetDefaultMaterialProperty() { return s_pkDefaultMaterial; }
NiStencilProperty *NiGetDefaultStencilProperty() { return s_pkDefaultStencil; }
