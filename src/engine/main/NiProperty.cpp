// The six simple rendering properties: streaming with the old flags word, equality on the
// fields the renderer uses, viewer strings, and the default instances.
#include "engine/main/NiProperty.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include <atomic>
#include <cstdio>
#include <cstring>

// Implements the rendering properties: how each is cloned, loaded, saved, compared and listed for
// a viewer, plus the table of shared default instances. Loading runs from the base class outwards:
// NiProperty::LoadBinary consumes the flags word of older files into m_usOldFlags, and the class
// then either takes its flags from that word or reads its own. NiRegisterPropertyClasses fills
// s_apkDefaults, one slot per type code, and NiPropertyState copies those pointers into its own
// slots when it is built or reset. Registration therefore has to come before the first property
// state, or the state starts with null slots.
NiImplementRTTI(NiProperty, NiObjectNET);
NiImplementRTTI(NiAlphaProperty, NiProperty);
NiImplementRTTI(NiZBufferProperty, NiProperty);
NiImplementRTTI(NiVertexColorProperty, NiProperty);
NiImplementRTTI(NiWireframeProperty, NiProperty);
NiImplementRTTI(NiMaterialProperty, NiProperty);
NiImplementRTTI(NiStencilProperty, NiProperty);
NiImplementRTTI(NiDitherProperty, NiProperty);
NiImplementRTTI(NiShadeProperty, NiProperty);
NiImplementRTTI(NiSpecularProperty, NiProperty);
NiImplementRTTI(NiFogProperty, NiProperty);
NiImplementRTTI(NiRendererSpecificProperty, NiProperty);

namespace
{
// Files older than this keep the flags in one word read by NiProperty; from this version on, each
// class that has flags stores its own word after the base data.
constexpr ui32x VERSION_OWN_FLAGS = NiStream::MakeVersion(10, 0, 1, 2);
// Older files hold no depth test function, so NiZBufferProperty keeps the value it already has.
constexpr ui32x VERSION_ZBUFFER_TEST = NiStream::MakeVersion(4, 1, 0, 5);
// Splits the files that still use the shared flags word in two, because fog packs its bits
// differently before and after this version.
constexpr ui32x VERSION_FOG_FLAGS = NiStream::MakeVersion(5, 0, 0, 22);

// Counts constructed materials. It is atomic so that materials built on different threads still
// get different indices; the first one gets 1, because the constructor adds 1 to the value
// fetched.
std::atomic<i32x> s_iMaterialIndex{0};

// Indexed by NiAlphaProperty::AlphaFunction, so the order must follow that enumeration. The flags
// field is four bits wide and can hold 11 to 15, which have no entry here; fn_pcEnumString turns
// those into an empty text.
const char *const s_apcBlend[] = {"ALPHA_ONE",          "ALPHA_ZERO",         "ALPHA_SRCCOLOR",   "ALPHA_INVSRCCOLOR",
                                  "ALPHA_DESTCOLOR",    "ALPHA_INVDESTCOLOR", "ALPHA_SRCALPHA",   "ALPHA_INVSRCALPHA",
                                  "ALPHA_DESTALPHA",    "ALPHA_INVDESTALPHA", "ALPHA_SRCALPHASAT"};
// Indexed by NiAlphaProperty::TestFunction and shared by the alpha and depth properties. Here 0 is
// TEST_ALWAYS and 7 is TEST_NEVER.
const char *const s_apcTest[] = {"TEST_ALWAYS",  "TEST_LESS",     "TEST_EQUAL",        "TEST_LESSEQUAL",
                                 "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_NEVER"};
// Kept apart from s_apcTest because the stencil enumeration swaps the two ends: 0 is TEST_NEVER
// and 7 is TEST_ALWAYS. The six entries between them have the same codes in both tables.
const char *const s_apcStencilTest[] = {"TEST_NEVER",   "TEST_LESS",     "TEST_EQUAL",        "TEST_LESSEQUAL",
                                        "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_ALWAYS"};
const char *const s_apcSource[] = {"SOURCE_IGNORE", "SOURCE_EMISSIVE", "SOURCE_AMB_DIFF"};
const char *const s_apcLighting[] = {"LIGHTING_E", "LIGHTING_E_A_D"};
const char *const s_apcAction[] = {"ACTION_KEEP",      "ACTION_ZERO",      "ACTION_REPLACE",
                                   "ACTION_INCREMENT", "ACTION_DECREMENT", "ACTION_INVERT"};
const char *const s_apcDraw[] = {"DRAW_CCW_OR_BOTH", "DRAW_CCW", "DRAW_CW", "DRAW_BOTH"};
// Three names for a two-bit field; NiFogProperty::GetViewerStrings prints the leftover code 3 as a
// number instead.
const char *const s_apcFog[] = {"FOG_Z_LINEAR", "FOG_RANGE_SQ", "FOG_VERTEX_ALPHA"};

// "label = TEXT", or an empty text for a value outside the enumeration.
template <size_t N>
char *fn_pcEnumString(const char *_pcLabel, i32x _iValue, const char *const (&_rapcNames)[N])
{
    // The negative test comes first because the cast to size_t would turn a negative value into a
    // huge one. N is deduced from the table passed in, so the limit follows its length: 10 is the
    // last valid code for s_apcBlend, 1 for s_apcLighting.
    if (_iValue < 0 || size_t(_iValue) >= N)
    {
        // The empty text is allocated too, so the caller gets an array from new[] here and not a
        // pointer to a literal.
        char *pc = new char[1];
        pc[0] = 0;
        return pc;
    }
    return NiGetViewerString(_pcLabel, _rapcNames[_iValue]);
}

// Formats into a local buffer first, then copies the text into an array of exactly its length plus
// the terminator, which passes to the caller. Black labelled m_spec gives "m_spec = (0, 0, 0)".
char *fn_pcColorString(const char *_pcLabel, const NiColor &_rkColor)
{
    char ac[256];
    // The size limit cuts an overlong label short and still leaves a terminator, so the strlen
    // calls below stay inside the buffer. The casts to double match what %g takes.
    std::snprintf(ac, sizeof(ac), "%s = (%g, %g, %g)", _pcLabel, double(_rkColor.r), double(_rkColor.g),
                  double(_rkColor.b));
    char *pc = new char[std::strlen(ac) + 1];
    std::memcpy(pc, ac, std::strlen(ac) + 1);
    return pc;
}

// Reads an enumeration through a 32-bit integer, the same width SaveBinary writes with WriteInt32.
// The number is stored as read, which is why fn_pcEnumString has to cope with codes outside the
// enumeration.
template <class T>
void fn_ReadEnum(NiStream &_rkStream, T &_reValue)
{
    // Starting from the present value means that a read which leaves iValue alone also leaves the
    // enumeration alone.
    i32x iValue = i32x(_reValue);
    _rkStream.ReadInt32(iValue);
    _reValue = T(iValue);
}

// Red, green, blue, in the same order as fn_WriteColor; the two must change together or saved
// colours come back with their channels mixed.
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
    // Bits outside the mask do not belong to the class in the old layout and are cut off. For
    // example, with a mask of 3 an old word of 0x000D becomes 0x0001. Nothing is read from the
    // stream here, since the base has already consumed that word.
    if (_rkStream.GetFileVersion() < VERSION_OWN_FLAGS)
        return ui16x(_usOld & _usMask);
    // A word in the class's own layout is kept whole, without the mask, so the comparisons below
    // mask out the bits they do not care about.
    ui16x usFlags = 0;
    _rkStream.ReadUInt16(usFlags);
    return usFlags;
}

// One slot per type code, null until NiRegisterPropertyClasses runs. Each filled slot stands for
// one reference, taken and dropped by hand because these are plain pointers.
NiProperty *s_apkDefaults[NiProperty::MAX_TYPES];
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
    // Cleared first so that an object loaded from a newer file does not keep an old word from an
    // earlier load.
    m_usOldFlags = 0;
    if (_rkStream.GetFileVersion() < VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usOldFlags);
}

// Each class calls its base first and then adds a header with its own class name, so the lines
// come out grouped from the base class down to the most derived one.
void NiProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObjectNET::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiProperty::ms_RTTI.GetName()));
}

void NiProperty::Update(f32x _fTime)
{
    // The next controller is looked up after the update, so a controller has to stay alive and
    // linked while its own Update runs. A property without controllers does nothing.
    for (NiTimeController *pk = GetControllerHead(); pk; pk = pk->GetNext())
        pk->Update(_fTime);
}

// ---------------------------------------------------------------------------------------
// NiAlphaProperty

NiObject *NiAlphaProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    // The clone starts with the class defaults, and each field declared by this class is then
    // copied by hand after CopyMembers. A new field has to be added here as well as to loading,
    // saving and comparing, or clones silently keep its default.
    NiAlphaProperty *pkClone = new NiAlphaProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    pkClone->m_ucTestRef = m_ucTestRef;
    return pkClone;
}

void NiAlphaProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    // The mask keeps bits 0 to 13: blending, both blend modes, alpha test, test mode and the
    // no-sorting bit. The reference value that follows has its own byte in old and new files
    // alike.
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
    // The downcast depends on the base comparison having already turned down an object of another
    // class, so that test must stay in front of it. The other IsEqual methods here rely on the
    // same order.
    NiAlphaProperty *pk = static_cast<NiAlphaProperty *>(_pkObject);
    // The no-sorting bit and the top two bits do not change what is drawn.
    return (m_usFlags & 0x1FFF) == (pk->m_usFlags & 0x1FFF) && m_ucTestRef == pk->m_ucTestRef;
}

void NiAlphaProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiAlphaProperty::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("m_bAlpha", GetAlphaBlending()));
    // The modes are unpacked from the flags word by the getters. With the default flags 0x00EC
    // this line names ALPHA_SRCALPHA and the next ALPHA_INVSRCALPHA.
    _pkStrings->Add(fn_pcEnumString("m_eSrcBlend", GetSrcBlendMode(), s_apcBlend));
    _pkStrings->Add(fn_pcEnumString("m_eDestBlend", GetDestBlendMode(), s_apcBlend));
    _pkStrings->Add(NiGetViewerString("m_bAlphaTest", GetAlphaTesting()));
    _pkStrings->Add(fn_pcEnumString("m_eTestMode", GetTestMode(), s_apcTest));
    // Widened from a byte so that it is passed as an unsigned number, like the stencil reference
    // further down.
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
    // The test function sits after the flags and is read only when the file has it; reading it
    // from an older file would consume the bytes of whatever comes next.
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
    // Only the test and write bits count. Flags read from a newer file are not masked on loading,
    // so other bits may be set and must not make two equal properties differ.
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
    // Takes bits 0 to 2 of an old word. The two modes are not unpacked from them: they follow as
    // full integers in every file version.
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
    // The flags word is left out, so two properties that differ only in m_usFlags count as equal.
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
    // Bit 0 is the one bit GetWireframe looks at, so an old word of 0x0005 loads as 1, wireframe
    // on.
    m_usFlags = fn_usFlags(_rkStream, m_usOldFlags, 1);
}

void NiWireframeProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
}

bool NiWireframeProperty::IsEqual(NiObject *_pkObject)
{
    // Compares the wireframe bit and not the whole word, since a word read from a newer file may
    // carry further bits. The && keeps the cast from running when the base comparison fails.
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
    // Runs while the object is still whole: the members and the base are destroyed after this
    // body, so the renderer can still read the material's data pointer and index.
    NiRenderer::RemoveMaterial(this);
}

NiObject *NiMaterialProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    // The constructor gives the clone an index of its own. The index, the revision number and the
    // renderer data are deliberately not among the fields copied below, so the clone starts at
    // revision 1 with no renderer data.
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
    // Also consumes the flags word of older files. The material has no flags and ignores the
    // value, but without this step the colours would be read two bytes too early.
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
    // Index, revision and renderer data belong to the single object and are left out, so a
    // material and its fresh clone match on the fields compared here. The floats are compared
    // exactly, without a tolerance.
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
    // No flags word here: the enable state is a byte of its own, followed by seven 32-bit values.
    // This sequence must stay the same as in SaveBinary, because the fields carry no tags; the
    // order in GetViewerStrings is a different one and does not matter for files.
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
    // The test, masks, actions and draw mode are compared even when stencilling is off, so two
    // disabled properties with different settings are not equal.
    return m_bEnable == pk->m_bEnable && m_eTest == pk->m_eTest && m_uiRef == pk->m_uiRef &&
           m_uiMask == pk->m_uiMask && m_eFailAct == pk->m_eFailAct && m_eZFailAct == pk->m_eZFailAct &&
           m_ePassAct == pk->m_ePassAct && m_eDrawMode == pk->m_eDrawMode;
}

void NiStencilProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiStencilProperty::ms_RTTI.GetName()));
    // Turned into a bool because the field is a byte, where any value but zero means on.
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
// One-bit properties

template <i32x TYPE>
void NiBitFlagProperty<TYPE>::LoadFlags(NiStream &_rkStream)
{
    // Needs NiProperty::LoadBinary to have run for this object first, since m_usOldFlags is filled
    // there. The macro below keeps that order.
    m_usFlags = fn_usFlags(_rkStream, m_usOldFlags, 1);
}

// This body and that of LoadFlags live here and not in the header, so the classes that use them
// have to be implemented in this file, where the macro below instantiates them.
template <i32x TYPE>
void NiBitFlagProperty<TYPE>::SaveFlags(NiStream &_rkStream)
{
    _rkStream.WriteUInt16(m_usFlags);
}

// Writes out the five virtual methods of a class derived from NiBitFlagProperty; label is the text
// shown in front of the bit. A macro is used because each method needs the concrete class, for
// new, for the cast and for ms_RTTI. Cloning copies the whole flags word, while comparing looks at
// bit 0 alone.
#define NI_BIT_PROPERTY(classname, label)                                                      \
    NiObject *classname::CreateClone(NiCloningProcess &_rkCloning)                             \
    {                                                                                          \
        classname *pkClone = new classname;                                                    \
        CopyMembers(pkClone, _rkCloning);                                                      \
        pkClone->m_usFlags = m_usFlags;                                                        \
        return pkClone;                                                                        \
    }                                                                                          \
    void classname::LoadBinary(NiStream &_rkStream)                                            \
    {                                                                                          \
        NiProperty::LoadBinary(_rkStream);                                                     \
        LoadFlags(_rkStream);                                                                  \
    }                                                                                          \
    void classname::SaveBinary(NiStream &_rkStream)                                            \
    {                                                                                          \
        NiProperty::SaveBinary(_rkStream);                                                     \
        SaveFlags(_rkStream);                                                                  \
    }                                                                                          \
    bool classname::IsEqual(NiObject *_pkObject)                                               \
    {                                                                                          \
        return NiProperty::IsEqual(_pkObject) && GetBit() == static_cast<classname *>(_pkObject)->GetBit(); \
    }                                                                                          \
    void classname::GetViewerStrings(NiViewerStringsArray *_pkStrings)                         \
    {                                                                                          \
        NiProperty::GetViewerStrings(_pkStrings);                                              \
        _pkStrings->Add(NiGetViewerStringHeader(classname::ms_RTTI.GetName()));                \
        _pkStrings->Add(NiGetViewerString(label, GetBit()));                                   \
    }

NI_BIT_PROPERTY(NiDitherProperty, "m_bDither")
NI_BIT_PROPERTY(NiShadeProperty, "m_bSmooth")
NI_BIT_PROPERTY(NiSpecularProperty, "m_bSpec")

// ---------------------------------------------------------------------------------------
// NiFogProperty

NiObject *NiFogProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiFogProperty *pkClone = new NiFogProperty;
    CopyMembers(pkClone, _rkCloning);
    pkClone->m_usFlags = m_usFlags;
    pkClone->m_fDepth = m_fDepth;
    pkClone->m_kColor = m_kColor;
    return pkClone;
}

void NiFogProperty::LoadBinary(NiStream &_rkStream)
{
    NiProperty::LoadBinary(_rkStream);
    ui32x uiVersion = _rkStream.GetFileVersion();
    if (uiVersion >= VERSION_OWN_FLAGS)
        _rkStream.ReadUInt16(m_usFlags);
    else if (uiVersion >= VERSION_FOG_FLAGS)
        m_usFlags = ui16x(m_usOldFlags & 7);
    else
        m_usFlags = ui16x(((m_usOldFlags >> 1) & 1) | (((m_usOldFlags >> 3) & 3) << 1));
    _rkStream.ReadFloat(m_fDepth);
    fn_ReadColor(_rkStream, m_kColor);
}

void NiFogProperty::SaveBinary(NiStream &_rkStream)
{
    NiProperty::SaveBinary(_rkStream);
    _rkStream.WriteUInt16(m_usFlags);
    _rkStream.WriteFloat(m_fDepth);
    fn_WriteColor(_rkStream, m_kColor);
}

bool NiFogProperty::IsEqual(NiObject *_pkObject)
{
    if (!NiProperty::IsEqual(_pkObject))
        return false;
    NiFogProperty *pk = static_cast<NiFogProperty *>(_pkObject);
    // The mask 7 covers the on bit and the two function bits; higher bits from a file do not
    // affect equality.
    return (m_usFlags & 7) == (pk->m_usFlags & 7) && m_fDepth == pk->m_fDepth && m_kColor == pk->m_kColor;
}

void NiFogProperty::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiProperty::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiFogProperty::ms_RTTI.GetName()));
    _pkStrings->Add(NiGetViewerString("Enable", GetFog()));
    _pkStrings->Add(NiGetViewerString("Depth", m_fDepth));
    i32x iFunction = GetFogFunction();
    // The field is two bits wide, so the value runs from 0 to 3 and no check for negatives is
    // needed. Code 3 has no name and is printed as a number, where the lookup would give an empty
    // text.
    if (iFunction < 3)
    {
        _pkStrings->Add(NiGetFogFunctionViewerString("Function", iFunction));
    }
    else
    {
        char ac[64];
        std::snprintf(ac, sizeof(ac), "%d", iFunction);
        _pkStrings->Add(NiGetViewerString("Function", ac));
    }
    _pkStrings->Add(fn_pcColorString("Color", m_kColor));
}

// ---------------------------------------------------------------------------------------
// NiRendererSpecificProperty

NiRendererSpecificProperty::~NiRendererSpecificProperty()
{
    // The property is the sole owner of its data; deleting null is harmless, so a property without
    // data needs no test.
    delete m_pkData;
}

void NiRendererSpecificProperty::SetRendererData(NiRendererSpecificData *_pkData)
{
    // Setting the same pointer again must do nothing: going on would delete the data and then
    // store the dangling pointer. Passing null afterwards is the way to delete the data and leave
    // the property empty.
    if (_pkData == m_pkData)
        return;
    delete m_pkData;
    m_pkData = _pkData;
}

NiObject *NiRendererSpecificProperty::CreateClone(NiCloningProcess &_rkCloning)
{
    NiRendererSpecificProperty *pkClone = new NiRendererSpecificProperty;
    CopyMembers(pkClone, _rkCloning);
    // The data is duplicated through its own Copy, because both properties delete what they hold
    // and would otherwise delete the same object twice. The new property holds null at this point,
    // so a direct assignment loses nothing.
    pkClone->m_pkData = m_pkData ? m_pkData->Copy(_rkCloning) : nullptr;
    return pkClone;
}

// ---------------------------------------------------------------------------------------
// NiPropertyState

NiPropertyState::NiPropertyState()
{
    // The slots have been constructed as null pointers by now, so Reset only has to fill in the
    // defaults.
    Reset();
}

// The base is built fresh and not copied, so the new state has its own reference count. The
// properties themselves are shared: each slot takes another reference to the same object.
NiPropertyState::NiPropertyState(const NiPropertyState &_rkOther) : NiRefObject()
{
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
        m_aspProps[i] = _rkOther.m_aspProps[i];
}

NiPropertyState::~NiPropertyState()
{
    // Releases the properties from the highest type code down to 0. The slots are null afterwards,
    // so their own destructors have nothing left to drop.
    for (i32x i = NiProperty::MAX_TYPES; i > 0; i--)
        m_aspProps[i - 1] = nullptr;
}

void NiPropertyState::Reset()
{
    for (i32x i = 0; i < NiProperty::MAX_TYPES; i++)
    {
        // A slot that already holds its default is skipped. Otherwise the assignment takes a
        // reference on the default and drops the one on the property it replaces, which may
        // destroy that property.
        if (m_aspProps[i] != s_apkDefaults[i])
            m_aspProps[i] = s_apkDefaults[i];
    }
}

void NiPropertyState::SetProperty(NiProperty *_pkProperty)
{
    // Null leaves the state as it is; it does not put a default back. Reset does that, for all
    // slots at once.
    if (!_pkProperty)
        return;
    i32x iType = _pkProperty->Type();
    if (iType >= 0 && iType < NiProperty::MAX_TYPES)
        m_aspProps[iType] = _pkProperty;
}

NiProperty *NiPropertyState::GetProperty(i32x _iType) const
{
    // Returns a borrowed pointer without adding a reference, valid while the slot or someone else
    // holds the property. The cast takes the plain pointer out of the slot, so the conditional
    // does not build a temporary smart pointer.
    return _iType >= 0 && _iType < NiProperty::MAX_TYPES ? static_cast<NiProperty *>(m_aspProps[_iType]) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Registration and defaults

namespace
{
// Pairs the class name used as the loader key with the function that makes a default-constructed
// object; the same function serves the stream and the default instance.
struct PropertyClass
{
    const char *m_pcName;
    NiStream::CreateFunction m_pfnCreate;
};

// In type order, so the defaults are made in type order.
const PropertyClass s_akClasses[] = {
    {"NiAlphaProperty", &NiAlphaProperty::CreateObject},
    {"NiDitherProperty", &NiDitherProperty::CreateObject},
    {"NiFogProperty", &NiFogProperty::CreateObject},
    {"NiMaterialProperty", &NiMaterialProperty::CreateObject},
    {"NiRendererSpecificProperty", &NiRendererSpecificProperty::CreateObject},
    {"NiShadeProperty", &NiShadeProperty::CreateObject},
    {"NiSpecularProperty", &NiSpecularProperty::CreateObject},
    {"NiStencilProperty", &NiStencilProperty::CreateObject},
    {"NiTexturingProperty", &NiTexturingProperty::CreateObject},
    {"NiVertexColorProperty", &NiVertexColorProperty::CreateObject},
    {"NiWireframeProperty", &NiWireframeProperty::CreateObject},
    {"NiZBufferProperty", &NiZBufferProperty::CreateObject},
};
} // namespace

// Call this once before each NiUnregisterPropertyClasses: the slots are overwritten without
// dropping what they held.
void NiRegisterPropertyClasses()
{
    for (const PropertyClass &rk : s_akClasses)
    {
        NiStream::RegisterLoader(rk.m_pcName, rk.m_pfnCreate);
        NiProperty *pkDefault = static_cast<NiProperty *>(rk.m_pfnCreate());
        pkDefault->AddReference();
        // The slot comes from the object's own Type(), not from its place in the table, so the
        // code must lie below MAX_TYPES and be different for each class.
        s_apkDefaults[pkDefault->Type()] = pkDefault;
    }
}

void NiUnregisterPropertyClasses()
{
    // Drops the defaults in the opposite order to their creation. A property state that still
    // holds a default keeps it alive through its own reference; the getters below return null from
    // here on.
    for (i32x i = NiProperty::MAX_TYPES; i > 0; i--)
    {
        // A slot may be empty if registration never ran or the defaults were already released.
        if (s_apkDefaults[i - 1])
            s_apkDefaults[i - 1]->DropReference();
        s_apkDefaults[i - 1] = nullptr;
    }
    for (const PropertyClass &rk : s_akClasses)
        NiStream::UnregisterLoader(rk.m_pcName);
}

NiProperty *NiGetDefaultProperty(i32x _iType)
{
    // Range-checked, because the code comes from the caller; the typed getters below use fixed
    // codes and need no check.
    return _iType >= 0 && _iType < NiProperty::MAX_TYPES ? s_apkDefaults[_iType] : nullptr;
}

// The cast relies on the slot having been filled by Type(), so that slot ALPHA holds a
// NiAlphaProperty. Like the getters after it, it adds no reference and returns null while the
// defaults are not registered.
NiAlphaProperty *NiGetDefaultAlphaProperty() { return static_cast<NiAlphaProperty *>(s_apkDefaults[NiProperty::ALPHA]); }
NiZBufferProperty *NiGetDefaultZBufferProperty() { return static_cast<NiZBufferProperty *>(s_apkDefaults[NiProperty::ZBUFFER]); }
NiVertexColorProperty *NiGetDefaultVertexColorProperty() { return static_cast<NiVertexColorProperty *>(s_apkDefaults[NiProperty::VERTEX_COLOR]); }
NiWireframeProperty *NiGetDefaultWireframeProperty() { return static_cast<NiWireframeProperty *>(s_apkDefaults[NiProperty::WIREFRAME]); }
NiMaterialProperty *NiGetDefaultMaterialProperty() { return static_cast<NiMaterialProperty *>(s_apkDefaults[NiProperty::MATERIAL]); }
NiStencilProperty *NiGetDefaultStencilProperty() { return static_cast<NiStencilProperty *>(s_apkDefaults[NiProperty::STENCIL]); }
NiTexturingProperty *NiGetDefaultTexturingProperty() { return static_cast<NiTexturingProperty *>(s_apkDefaults[NiProperty::TEXTURING]); }
