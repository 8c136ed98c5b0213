// Extra data: small named values carried by named objects. The base holds the name; the
// value classes hold a number, a text, a byte block, arrays, a colour, a vector or a truth
// value. NiVertWeightsExtraData exists only to be read from old files and dropped.
#pragma once
#include "engine/main/NiColor.h"
#include "engine/main/NiObject.h"
#include "platform/Types.h"

class NiExtraData : public NiObject
{
    NiDeclareRTTI;

public:
    NiExtraData();
    // A null or empty name gives none.
    explicit NiExtraData(const char *_pcName);
    ~NiExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // NiObjectNET saves and clones only extra data that answer true.
    virtual bool CanBeSaved() const;
    virtual bool CanBeCloned() const;

    const char *GetName() const { return m_pcName; }
    // A null or empty text leaves no name.
    void SetName(const char *_pcName);

    // Files before 5.0.0.11 chain a named object's extra data through these links; the
    // object takes them into its array after linking.
    NiExtraData *GetNextLink() const { return m_pkNextLink; }
    void ClearNextLink() { m_pkNextLink = nullptr; }

    static NiObject *CreateObject();

protected:
    void CopyMembers(NiExtraData *_pkClone, NiCloningProcess &_rkCloning);

    char *m_pcName;
    // Not counted: it only lives while a load links, when the stream holds every object.
    NiExtraData *m_pkNextLink;
};

typedef NiPointer<NiExtraData> NiExtraDataPtr;

class NiBinaryExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiBinaryExtraData() = default;
    // Takes ownership of the block (new[]).
    NiBinaryExtraData(ui32x _uiSize, char *_pcData);
    ~NiBinaryExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    ui32x GetSize() const { return m_uiSize; }
    const char *GetData() const { return m_pcData; }
    // Takes ownership of the block.
    void SetData(ui32x _uiSize, char *_pcData);

    static NiObject *CreateObject();

    char *m_pcData = nullptr;
    ui32x m_uiSize = 0;
};

class NiFloatExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiFloatExtraData() = default;
    explicit NiFloatExtraData(f32x _fValue) : m_fValue(_fValue) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    f32x m_fValue = 0.0f;
};

class NiIntegerExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiIntegerExtraData() = default;
    explicit NiIntegerExtraData(i32x _iValue) : m_iValue(_iValue) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    i32x m_iValue = 0;
};

class NiStringExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiStringExtraData() = default;
    // A copy of the text; null gives none.
    explicit NiStringExtraData(const char *_pcString);
    ~NiStringExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    const char *GetValue() const { return m_pString; }
    void SetValue(const char *_pcString);

    static NiObject *CreateObject();

    char *m_pString = nullptr;
};

class NiFloatsExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiFloatsExtraData() = default;
    // A copy of the values.
    NiFloatsExtraData(ui32x _uiSize, const f32x *_pfValue);
    ~NiFloatsExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // False beyond the size.
    bool SetValue(ui32x _uiIndex, f32x _fValue);
    // 0.0 beyond the size.
    f32x GetValue(ui32x _uiIndex) const;

    static NiObject *CreateObject();

    ui32x m_uiSize = 0;
    f32x *m_pfValue = nullptr;
};

class NiIntegersExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiIntegersExtraData() = default;
    NiIntegersExtraData(ui32x _uiSize, const i32x *_piValue);
    ~NiIntegersExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    ui32x m_uiSize = 0;
    i32x *m_piValue = nullptr;
};

class NiStringsExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiStringsExtraData() = default;
    // Copies of the texts (null entries stay null).
    NiStringsExtraData(ui32x _uiSize, const char *const *_ppcValue);
    ~NiStringsExtraData() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    ui32x m_uiSize = 0;
    char **m_ppcValue = nullptr;

protected:
    void CopyStrings(NiStringsExtraData *_pkClone) const;
};

class NiSwitchStringExtraData : public NiStringsExtraData
{
    NiDeclareRTTI;

public:
    NiSwitchStringExtraData() = default;
    NiSwitchStringExtraData(ui32x _uiSize, const char *const *_ppcValue, i32x _iIndex)
        : NiStringsExtraData(_uiSize, _ppcValue), m_iIndex(_iIndex)
    {
    }

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    i32x m_iIndex = -1;
};

class NiColorExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiColorExtraData() = default;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    void SetValue(f32x _fR, f32x _fG, f32x _fB, f32x _fA) { m_kColor = NiColorA(_fR, _fG, _fB, _fA); }

    static NiObject *CreateObject();

    NiColorA m_kColor;
};

class NiVectorExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiVectorExtraData() = default;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    f32x m_afVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class NiBooleanExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiBooleanExtraData() = default;
    explicit NiBooleanExtraData(bool _bValue) : m_bValue(_bValue) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();

    bool m_bValue = false;
};

// Read from files (its weights discarded) and then dropped by its object; saves nothing.
class NiVertWeightsExtraData : public NiExtraData
{
    NiDeclareRTTI;

public:
    NiVertWeightsExtraData() = default;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    static NiObject *CreateObject();
};

// The stream registrations of the extra-data classes (scene library start-up and shutdown).
void NiRegisterExtraDataClasses();
void NiUnregisterExtraDataClasses();
