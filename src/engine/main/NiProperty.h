// Rendering properties: the base with its type code and controller update, and the alpha,
// depth-buffer, vertex-colour, wireframe, material and stencil properties, each with a
// process-wide default instance made at start-up.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiObjectNET.h"

// Declares the rendering properties, each a set of fields or packed flag bits behind small getters
// and setters, together with the per-type slot table that holds the current ones. The code
// returned by Type() ties them together: it selects the slot in NiPropertyState and in the table
// of default instances. Objects come from CreateObject with their defaults set by the member
// initialisers, and LoadBinary then overwrites the streamed fields. The setters store the value
// and do nothing else, so no renderer or property state is told of a change.
class NiProperty : public NiObjectNET
{
    NiDeclareRTTI;

public:
    // The codes are used as array indices, so they have to stay gapless from 0, with MAX_TYPES one
    // above the last. A new type also needs an entry in the class table of the source file, or its
    // default slot stays null.
    enum
    {
        ALPHA = 0,
        DITHER = 1,
        FOG = 2,
        MATERIAL = 3,
        RENDERER_SPECIFIC = 4,
        SHADE = 5,
        SPECULAR = 6,
        STENCIL = 7,
        TEXTURING = 8,
        VERTEX_COLOR = 9,
        WIREFRAME = 10,
        ZBUFFER = 11,
        MAX_TYPES = 12
    };

    // Must run before a derived class reads its own fields, because in older files the shared
    // flags word lies between the two.
    void LoadBinary(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // Has to return the same value for all objects of a class, below MAX_TYPES, since registration
    // uses it as an index without checking it.
    virtual i32x Type() const = 0;
    // Updates every controller of the property, in list order.
    virtual void Update(f32x _fTime);

protected:
    // The flags word of files before 10.0.1.2, read by the base for the class.
    ui16x m_usOldFlags = 0;
};

typedef NiPointer<NiProperty> NiPropertyPtr;

// The text of a fog-function line: a new string, empty for an unknown code.
char *NiGetFogFunctionViewerString(const char *_pcLabel, i32x _iFunction);

class NiAlphaProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    // The values are stored in four-bit fields of the flags word and in files, so their order is
    // fixed. They also index the name table used for viewer strings.
    enum AlphaFunction : i32x
    {
        ALPHA_ONE, ALPHA_ZERO, ALPHA_SRCCOLOR, ALPHA_INVSRCCOLOR, ALPHA_DESTCOLOR, ALPHA_INVDESTCOLOR,
        ALPHA_SRCALPHA, ALPHA_INVSRCALPHA, ALPHA_DESTALPHA, ALPHA_INVDESTALPHA, ALPHA_SRCALPHASAT, ALPHA_MAX_MODES
    };
    // Eight functions, 0 to 7, which exactly fill the three-bit field in the flags word.
    // NiZBufferProperty uses the same enumeration but keeps it in a full integer.
    enum TestFunction : i32x
    {
        TEST_ALWAYS, TEST_LESS, TEST_EQUAL, TEST_LESSEQUAL, TEST_GREATER, TEST_NOTEQUAL, TEST_GREATEREQUAL,
        TEST_NEVER, TEST_MAX_MODES
    };

    NiAlphaProperty() = default;
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return ALPHA; }
    static NiObject *CreateObject() { return new NiAlphaProperty; }

    ui16x GetFlags() const { return m_usFlags; }
    void SetFlags(ui16x _usFlags) { m_usFlags = _usFlags; }
    bool GetAlphaBlending() const { return (m_usFlags & 0x0001) != 0; }
    void SetAlphaBlending(bool _b) { SetField(0x0001, 0, _b ? 1 : 0); }
    // Bits 1 to 4. With the default 0x00EC, shifting right by 1 gives 0x76 and the low four bits
    // are 6, ALPHA_SRCALPHA.
    AlphaFunction GetSrcBlendMode() const { return AlphaFunction((m_usFlags >> 1) & 0xF); }
    void SetSrcBlendMode(AlphaFunction _e) { SetField(0x001E, 1, _e); }
    // Bits 5 to 8. The default 0x00EC shifted right by 5 is 7, ALPHA_INVSRCALPHA.
    AlphaFunction GetDestBlendMode() const { return AlphaFunction((m_usFlags >> 5) & 0xF); }
    void SetDestBlendMode(AlphaFunction _e) { SetField(0x01E0, 5, _e); }
    bool GetAlphaTesting() const { return (m_usFlags & 0x0200) != 0; }
    void SetAlphaTesting(bool _b) { SetField(0x0200, 9, _b ? 1 : 0); }
    // Bits 10 to 12, which hold 0 (TEST_ALWAYS) by default.
    TestFunction GetTestMode() const { return TestFunction((m_usFlags >> 10) & 0x7); }
    void SetTestMode(TestFunction _e) { SetField(0x1C00, 10, _e); }
    // Bit 13, which IsEqual leaves out: two properties that differ only here count as equal.
    bool GetNoSorter() const { return (m_usFlags & 0x2000) != 0; }
    void SetNoSorter(bool _b) { SetField(0x2000, 13, _b ? 1 : 0); }
    ui8x GetTestRef() const { return m_ucTestRef; }
    void SetTestRef(ui8x _uc) { m_ucTestRef = _uc; }

private:
    // Clears the field given by the mask, then puts the shifted value in. The mask is applied to
    // the value as well, so one that is too large cannot spill into neighbouring fields. For
    // example, SetTestMode(TEST_GREATER) on 0x00EC shifts 4 to 0x1000 and gives 0x10EC. Mask and
    // position must describe the same bits.
    void SetField(ui16x _usMask, ui16x _usPos, ui32x _uiValue)
    {
        m_usFlags = ui16x((m_usFlags & ~_usMask) | ((_uiValue << _usPos) & _usMask));
    }
    // Blending and testing are off, but the modes are already set to source alpha and inverse
    // source alpha, so turning blending on is enough for ordinary transparency.
    ui16x m_usFlags = 0x00EC;
    ui8x m_ucTestRef = 0;
};

class NiZBufferProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return ZBUFFER; }
    static NiObject *CreateObject() { return new NiZBufferProperty; }

    ui16x GetFlags() const { return m_usFlags; }
    bool GetZBufferTest() const { return (m_usFlags & 1) != 0; }
    // Changes bit 0 and leaves the write bit alone: from the default 3, switching the test off
    // gives 2.
    void SetZBufferTest(bool _b) { m_usFlags = ui16x(_b ? (m_usFlags | 1) : (m_usFlags & ~1)); }
    bool GetZBufferWrite() const { return (m_usFlags & 2) != 0; }
    void SetZBufferWrite(bool _b) { m_usFlags = ui16x(_b ? (m_usFlags | 2) : (m_usFlags & ~2)); }
    NiAlphaProperty::TestFunction GetTestFunction() const { return m_eTest; }
    void SetTestFunction(NiAlphaProperty::TestFunction _e) { m_eTest = _e; }

private:
    // Both bits set: depth test and depth write are on by default.
    ui16x m_usFlags = 3;
    NiAlphaProperty::TestFunction m_eTest = NiAlphaProperty::TEST_LESSEQUAL;
};

class NiVertexColorProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    // Stored as a 32-bit number in files and used as an index for the viewer names, so existing
    // values must keep their order.
    enum SourceVertexMode : i32x
    {
        SOURCE_IGNORE, SOURCE_EMISSIVE, SOURCE_AMB_DIFF, SOURCE_NUM_MODES
    };
    enum LightingMode : i32x
    {
        LIGHTING_E, LIGHTING_E_A_D, LIGHTING_NUM_MODES
    };

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return VERTEX_COLOR; }
    static NiObject *CreateObject() { return new NiVertexColorProperty; }

    ui16x GetFlags() const { return m_usFlags; }
    // Independent of the two modes: changing the flags does not alter m_eSource or m_eLighting,
    // nor the result of IsEqual.
    void SetFlags(ui16x _us) { m_usFlags = _us; }
    SourceVertexMode GetSourceMode() const { return m_eSource; }
    void SetSourceMode(SourceVertexMode _e) { m_eSource = _e; }
    LightingMode GetLightingMode() const { return m_eLighting; }
    void SetLightingMode(LightingMode _e) { m_eLighting = _e; }

private:
    ui16x m_usFlags = 0;
    SourceVertexMode m_eSource = SOURCE_IGNORE;
    // The lighting mode defaults to the second value, not to 0, so a property that is never loaded
    // uses LIGHTING_E_A_D.
    LightingMode m_eLighting = LIGHTING_E_A_D;
};

class NiWireframeProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return WIREFRAME; }
    static NiObject *CreateObject() { return new NiWireframeProperty; }

    ui16x GetFlags() const { return m_usFlags; }
    bool GetWireframe() const { return (m_usFlags & 1) != 0; }
    // Sets or clears bit 0 and keeps the other bits, which may have come from a file and are
    // written back by SaveBinary.
    void SetWireframe(bool _b) { m_usFlags = ui16x(_b ? (m_usFlags | 1) : (m_usFlags & ~1)); }

private:
    ui16x m_usFlags = 0;
};

class NiMaterialProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    NiMaterialProperty();
    // Hands the material to the renderer's purge first.
    ~NiMaterialProperty() override;
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return MATERIAL; }
    static NiObject *CreateObject() { return new NiMaterialProperty; }

    // Given out by the constructor and not changed, streamed or cloned afterwards, so it
    // identifies the object within one run and not across files.
    i32x GetIndex() const { return m_iIndex; }
    // The colour getters return references into the property, which are valid only as long as it
    // lives and show later changes; copy the colour to keep it.
    const NiColor &GetAmbientColor() const { return m_amb; }
    void SetAmbientColor(const NiColor &_k) { m_amb = _k; }
    const NiColor &GetDiffuseColor() const { return m_diff; }
    void SetDiffuseColor(const NiColor &_k) { m_diff = _k; }
    const NiColor &GetSpecularColor() const { return m_spec; }
    void SetSpecularColor(const NiColor &_k) { m_spec = _k; }
    const NiColor &GetEmittance() const { return m_emit; }
    void SetEmittance(const NiColor &_k) { m_emit = _k; }
    f32x GetShineness() const { return m_fShine; }
    void SetShineness(f32x _f) { m_fShine = _f; }
    f32x GetAlpha() const { return m_fAlpha; }
    void SetAlpha(f32x _f) { m_fAlpha = _f; }
    // The colour, shine and alpha setters do not touch this number, nor does loading; it changes
    // only through SetRevisionID, so whoever relies on it has to raise it after a change.
    ui32x GetRevisionID() const { return m_uiRevID; }
    void SetRevisionID(ui32x _ui) { m_uiRevID = _ui; }
    // An untyped pointer kept for the renderer. The property does not delete it; its destructor
    // calls NiRenderer::RemoveMaterial instead.
    void *GetRendererData() const { return m_pvRendererData; }
    void SetRendererData(void *_pv) { m_pvRendererData = _pv; }

private:
    // Declared first, so it is initialised before the colours, in the order the constructor lists
    // them.
    i32x m_iIndex;
    NiColor m_amb;
    NiColor m_diff;
    NiColor m_spec;
    NiColor m_emit;
    f32x m_fShine = 4.0f;
    f32x m_fAlpha = 1.0f;
    ui32x m_uiRevID = 1;
    void *m_pvRendererData = nullptr;
};

class NiStencilProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    // Not interchangeable with NiAlphaProperty::TestFunction: the values 0 and 7 mean never and
    // always here, and the reverse there.
    enum TestFunc : i32x
    {
        TEST_NEVER, TEST_LESS, TEST_EQUAL, TEST_LESSEQUAL, TEST_GREATER, TEST_NOTEQUAL, TEST_GREATEREQUAL,
        TEST_ALWAYS, TEST_MAX
    };
    // Shared by the three outcomes a property stores: stencil test failed, depth test failed, and
    // both passed.
    enum Action : i32x
    {
        ACTION_KEEP, ACTION_ZERO, ACTION_REPLACE, ACTION_INCREMENT, ACTION_DECREMENT, ACTION_INVERT, ACTION_MAX
    };
    enum DrawMode : i32x
    {
        DRAW_CCW_OR_BOTH, DRAW_CCW, DRAW_CW, DRAW_BOTH, DRAW_MAX
    };

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return STENCIL; }
    static NiObject *CreateObject() { return new NiStencilProperty; }

    // Any value but 0 counts as on, because the byte may come straight from a file; SetStencilOn
    // writes just 0 or 1.
    bool GetStencilOn() const { return m_bEnable != 0; }
    void SetStencilOn(bool _b) { m_bEnable = _b ? 1 : 0; }
    TestFunc GetStencilFunction() const { return m_eTest; }
    void SetStencilFunction(TestFunc _e) { m_eTest = _e; }
    ui32x GetStencilReference() const { return m_uiRef; }
    void SetStencilReference(ui32x _ui) { m_uiRef = _ui; }
    ui32x GetStencilMask() const { return m_uiMask; }
    void SetStencilMask(ui32x _ui) { m_uiMask = _ui; }
    Action GetStencilFailAction() const { return m_eFailAct; }
    void SetStencilFailAction(Action _e) { m_eFailAct = _e; }
    Action GetStencilPassZFailAction() const { return m_eZFailAct; }
    void SetStencilPassZFailAction(Action _e) { m_eZFailAct = _e; }
    Action GetStencilPassAction() const { return m_ePassAct; }
    void SetStencilPassAction(Action _e) { m_ePassAct = _e; }
    DrawMode GetDrawMode() const { return m_eDrawMode; }
    void SetDrawMode(DrawMode _e) { m_eDrawMode = _e; }

private:
    ui8x m_bEnable = 0;
    TestFunc m_eTest = TEST_GREATER;
    ui32x m_uiRef = 0;
    // All bits set, so by default the mask leaves the whole stencil value in play.
    ui32x m_uiMask = 0xFFFFFFFFu;
    Action m_eFailAct = ACTION_KEEP;
    Action m_eZFailAct = ACTION_KEEP;
    // The one action that is not ACTION_KEEP by default: enabling a fresh property counts up where
    // the tests pass.
    Action m_ePassAct = ACTION_INCREMENT;
    DrawMode m_eDrawMode = DRAW_CCW_OR_BOTH;
};


// A property with one flags bit of its own (bit 0) and nothing else.
template <i32x TYPE>
class NiBitFlagProperty : public NiProperty
{
public:
    // The code comes from the template argument, so each derived class gets its slot from its
    // base-class declaration and does not override Type itself.
    i32x Type() const override { return TYPE; }
    ui16x GetFlags() const { return m_usFlags; }
    void SetFlags(ui16x _us) { m_usFlags = _us; }
    bool GetBit() const { return (m_usFlags & 1) != 0; }
    // Touches bit 0 alone, while SetFlags replaces the whole word, including bits that GetBit and
    // IsEqual ignore.
    void SetBit(bool _b) { m_usFlags = ui16x(_b ? (m_usFlags | 1) : (m_usFlags & ~1)); }

protected:
    // Called from the derived LoadBinary after NiProperty::LoadBinary, which supplies the old
    // flags word this may use.
    void LoadFlags(NiStream &_rkStream);
    void SaveFlags(NiStream &_rkStream);
    ui16x m_usFlags = 0;
};

class NiDitherProperty : public NiBitFlagProperty<NiProperty::DITHER>
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiDitherProperty; }
    bool GetDithering() const { return GetBit(); }
    void SetDithering(bool _b) { SetBit(_b); }
};

class NiShadeProperty : public NiBitFlagProperty<NiProperty::SHADE>
{
    NiDeclareRTTI;

public:
    // Smooth shading is on by default, unlike dithering and specular, whose bit starts at 0. It is
    // set in the body because the field belongs to the base class and cannot be initialised from
    // here.
    NiShadeProperty() { m_usFlags = 1; }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiShadeProperty; }
    bool GetSmooth() const { return GetBit(); }
    void SetSmooth(bool _b) { SetBit(_b); }
};

class NiSpecularProperty : public NiBitFlagProperty<NiProperty::SPECULAR>
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    static NiObject *CreateObject() { return new NiSpecularProperty; }
    bool GetSpecular() const { return GetBit(); }
    void SetSpecular(bool _b) { SetBit(_b); }
};

class NiFogProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    // Three values in a two-bit field, so a loaded flags word can also yield 3, which has no name
    // here.
    enum FogFunction : i32x
    {
        FOG_Z_LINEAR, FOG_RANGE_SQ, FOG_VERTEX_ALPHA
    };

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return FOG; }
    static NiObject *CreateObject() { return new NiFogProperty; }

    ui16x GetFlags() const { return m_usFlags; }
    bool GetFog() const { return (m_usFlags & 1) != 0; }
    void SetFog(bool _b) { m_usFlags = ui16x(_b ? (m_usFlags | 1) : (m_usFlags & ~1)); }
    FogFunction GetFogFunction() const { return FogFunction((m_usFlags >> 1) & 3); }
    // Clears bits 1 and 2, then inserts the function there. With flags 3 (on, FOG_RANGE_SQ),
    // setting FOG_VERTEX_ALPHA keeps 1, adds 2 shifted to 4 and gives 5, so the on bit survives.
    void SetFogFunction(FogFunction _e) { m_usFlags = ui16x((m_usFlags & ~6) | ((ui16x(_e) << 1) & 6)); }
    f32x GetDepth() const { return m_fDepth; }
    void SetDepth(f32x _f) { m_fDepth = _f; }
    const NiColor &GetFogColor() const { return m_kColor; }
    void SetFogColor(const NiColor &_k) { m_kColor = _k; }

private:
    ui16x m_usFlags = 0;
    f32x m_fDepth = 1.0f;
    NiColor m_kColor = NiColor(0.0f, 0.0f, 0.0f);
};

// The renderer's own data for a renderer-specific property: copied only by cloning.
class NiRendererSpecificData
{
public:
    // Virtual because the property deletes its data through this base type.
    virtual ~NiRendererSpecificData() = default;
    // Has to return a separate object made with new, since the cloned property takes ownership and
    // deletes it.
    virtual NiRendererSpecificData *Copy(NiCloningProcess &_rkCloning) const = 0;
};

class NiRendererSpecificProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    NiRendererSpecificProperty() = default;
    ~NiRendererSpecificProperty() override;
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    i32x Type() const override { return RENDERER_SPECIFIC; }
    static NiObject *CreateObject() { return new NiRendererSpecificProperty; }
    // The pointer stays owned by the property and becomes invalid once other data is set or the
    // property is destroyed.
    NiRendererSpecificData *GetRendererData() const { return m_pkData; }
    // The property owns the data.
    void SetRendererData(NiRendererSpecificData *_pkData);

private:
    NiRendererSpecificData *m_pkData = nullptr;
};

// One current property per type; starts with the defaults.
class NiPropertyState : public NiRefObject
{
public:
    NiPropertyState();
    NiPropertyState(const NiPropertyState &_rkOther);
    // A state can be copied into a new one but not assigned over an existing one; use SetProperty
    // or Reset to change it.
    NiPropertyState &operator=(const NiPropertyState &) = delete;
    ~NiPropertyState() override;

    // Takes the defaults as they are at the time of the call, so after NiUnregisterPropertyClasses
    // it empties the slots.
    void Reset();
    // Stores the property in the slot of its type; one of an unknown type is ignored.
    void SetProperty(NiProperty *_pkProperty);
    NiProperty *GetProperty(i32x _iType) const;

private:
    // Each slot holds a reference, so a property stays alive while it is current here, even when
    // nothing else refers to it.
    NiPropertyPtr m_aspProps[NiProperty::MAX_TYPES];
};

typedef NiPointer<NiPropertyState> NiPropertyStatePtr;

// The create functions and the default instances.
void NiRegisterPropertyClasses();
// Releases the references held by the default table; pointers obtained from the getters below may
// dangle afterwards unless the caller holds a reference.
void NiUnregisterPropertyClasses();
NiAlphaProperty *NiGetDefaultAlphaProperty();
NiZBufferProperty *NiGetDefaultZBufferProperty();
NiVertexColorProperty *NiGetDefaultVertexColorProperty();
NiWireframeProperty *NiGetDefaultWireframeProperty();
NiMaterialProperty *NiGetDefaultMaterialProperty();
NiStencilProperty *NiGetDefaultStencilProperty();
// The default of one type, null for an unknown type.
NiProperty *NiGetDefaultProperty(i32x _iType);
