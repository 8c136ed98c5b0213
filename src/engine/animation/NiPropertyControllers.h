// Controllers that animate one value of a property, a light or an extra-data object through
// one interpolator: material and light colours, texture flipping, and float, float-array
// element and colour extra data.
#pragma once
#include "engine/animation/NiInterpController.h"
#include "engine/main/NiTexture.h"
#include <string>
#include <vector>

// Declares controllers that read an interpolator at the time given to Update and put the result
// into one place on their target: a colour, a texture slot or an extra-data value. Where a target
// offers several such places, the class keeps a small selector of its own, such as a field number,
// a flag bit or an array index. Loading takes two steps: LoadBinary reads plain values and link
// IDs, and LinkObject then turns the IDs into objects. Classes with further state also override
// SaveBinary and IsEqual, so that the state is written and compared.
class NiMaterialColorController : public NiPoint3InterpController
{
    NiDeclareRTTI;

public:
    // The numbers equal the codes in the low 3 bits of the selector, so renumbering them would
    // make an existing selector pick another colour. A selector of 10 (binary 1010) has low bits
    // 010 and means specular.
    enum Field : ui16x
    {
        AMB = 0,
        DIFF = 1,
        SPEC = 2,
        SELF_ILLUM = 3,
    };

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    const char *GetCtlrID() override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    // The selected colour; black for a selector that selects none.
    void GetTargetPoint3Value(NiPoint3 &_rkValue) override;

    // Low 3 bits: 0 ambient, 1 diffuse, 2 specular, 3 self-illumination, 4 to 7 none.
    ui16x GetSelector() const { return m_usSelector; }
    // Keeps all 16 bits, so GetSelector can return more than the 3-bit code; mask the result
    // before comparing it with a Field value.
    void SetSelector(ui16x _usSelector) { m_usSelector = _usSelector; }

    static NiObject *CreateObject() { return new NiMaterialColorController; }

private:
    // Zero is AMB, so a controller that was given no selector drives the ambient colour.
    ui16x m_usSelector = 0;
};

// Chooses between a light's colours with one flag bit instead of a field number, and keeps the
// whole flag word so that the remaining bits are not lost.
class NiLightColorController : public NiPoint3InterpController
{
    NiDeclareRTTI;

public:
    static constexpr ui16x AMBIENT_MASK = 0x0001;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    const char *GetCtlrID() override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    void GetTargetPoint3Value(NiPoint3 &_rkValue) override;
    // Without a light the pose is left invalid, so that the interpolator yields nothing.
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;

    bool GetAmbient() const { return (m_usLightFlags & AMBIENT_MASK) != 0; }
    void SetAmbient(bool _bAmbient)
    {
        // Only bit 0 changes: 0x0006 becomes 0x0007 for true, and 0x0007 goes back to 0x0006 for
        // false. The cast is there because the bit operations work on int.
        m_usLightFlags = ui16x(_bAmbient ? (m_usLightFlags | AMBIENT_MASK) : (m_usLightFlags & ~AMBIENT_MASK));
    }
    ui16x GetLightFlags() const { return m_usLightFlags; }

    static NiObject *CreateObject() { return new NiLightColorController; }

private:
    ui16x m_usLightFlags = 0;
};

// Sits on the float controller, so its interpolator yields a number while the things being
// switched are textures; the list and the current index bridge the two.
class NiFlipController : public NiFloatInterpController
{
    NiDeclareRTTI;

public:
    ~NiFlipController() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    const char *GetCtlrID() override;
    bool InterpTargetIsCorrectType(NiObjectNET *_pkTarget) const override;
    void GetTargetFloatValue(f32x &_rfValue) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;

    // Grows the list to the index when needed.
    void SetTexture(NiTexture *_pkTexture, ui32x _uiIndex);
    // An index past the end gives null instead of reading outside the vector. A slot inside the
    // list can be null too, because growing the list to a high index leaves the slots in between
    // empty.
    NiTexture *GetTextureAt(ui32x _uiIndex) const { return _uiIndex < m_kTextures.size() ? m_kTextures[_uiIndex] : nullptr; }
    ui32x GetTextureCount() const { return ui32x(m_kTextures.size()); }
    // Starts at 0 even while the list is empty, so pass it through GetTextureAt or compare it with
    // GetTextureCount before relying on it.
    ui32x GetCurrentIndex() const { return m_uiIndex; }
    // Map numbers from 1024 on name shader maps.
    ui32x GetAffectedMap() const { return m_uiAffectedMap; }
    void SetAffectedMap(ui32x _uiMap) { m_uiAffectedMap = _uiMap; }

    static NiObject *CreateObject() { return new NiFlipController; }

private:
    // The smart pointers hold a reference to each listed texture, which stays alive as long as its
    // slot does.
    std::vector<NiTexturePtr> m_kTextures;
    ui32x m_uiIndex = 0;
    ui32x m_uiAffectedMap = 0;
    ui32x m_uiLinkedTextures = 0;
    // Room for 15 characters and the terminator. The buffer is part of the object, so a pointer
    // into it ends with the controller.
    char m_acCtlrID[16] = {};
};

// Has no fields of its own, which is why SaveBinary and IsEqual are not overridden; a new field
// would need both.
class NiFloatExtraDataController : public NiExtraDataController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    static NiObject *CreateObject() { return new NiFloatExtraDataController; }
};

// Drives a single element of a float array. The element index is state that the single-float
// controller lacks, hence the extra SaveBinary, IsEqual and GetCtlrID.
class NiFloatsExtraDataController : public NiExtraDataController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    // "<name>[<index>]", made once; none without a name.
    const char *GetCtlrID() override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    i32x GetFloatsExtraDataIndex() const { return m_iFloatsExtraDataIndex; }
    void SetFloatsExtraDataIndex(i32x _iIndex)
    {
        m_iFloatsExtraDataIndex = _iIndex;
        // The cached ID contains the old index, so it is emptied and made again on demand. Going
        // from 2 to 3 for the name "Glow" must give "Glow[3]", not the earlier "Glow[2]". Pointers
        // obtained from GetCtlrID before this call must not be used afterwards.
        m_kCtlrID.clear();
    }

    static NiObject *CreateObject() { return new NiFloatsExtraDataController; }

private:
    // -1 names no element until an index is loaded or set.
    i32x m_iFloatsExtraDataIndex = -1;
    // Empty means not made yet.
    std::string m_kCtlrID;
};

// Like the single-float controller, it adds no state, so saving and comparing are left to the
// base.
class NiColorExtraDataController : public NiExtraDataController
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    void Update(f32x _fTime) override;
    NiInterpolator *CreatePoseInterpolator(ui16x _usIndex) override;
    void SynchronizePoseInterpolator(NiInterpolator *_pkInterpolator, ui16x _usIndex) override;
    NiBlendInterpolator *CreateBlendInterpolator(ui16x _usIndex, bool _bManagerControlled, bool _bAccumulate,
                                                 f32x _fWeightThreshold, ui8x _ucArraySize) override;
    bool InterpolatorIsCorrectType(NiInterpolator *_pkInterpolator, ui16x _usIndex) const override;

    static NiObject *CreateObject() { return new NiColorExtraDataController; }
};
