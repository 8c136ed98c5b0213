// NiShader: the name-and-implementation handle a geometry holds (and the placeholder a scene
// file restores); NiShaderFactory: the one process-wide factory through which geometry reaches
// the renderer's shader system. The renderer makes the concrete factory; without one every
// static entry answers neutrally.
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRTTI.h"
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"

class NiGeometry;
class NiRenderer;

class NiShader : public NiRefObject
{
public:
    static const NiRTTI ms_RTTI;
    virtual const NiRTTI *GetRTTI() const { return &ms_RTTI; }

    explicit NiShader(const char *_pcName = nullptr, ui32x _uiImplementation = 0);
    ~NiShader() override;
    NiShader(const NiShader &) = delete;
    NiShader &operator=(const NiShader &) = delete;

    // The base is always ready; renderer shaders answer for themselves.
    virtual bool IsInitialized();
    // Called when the shader is attached to a geometry; the base needs nothing from it.
    virtual bool SetupGeometry(NiGeometry *_pkGeometry);

    const char *GetName() const { return m_pcName; }
    // A null or empty text leaves no name.
    void SetName(const char *_pcName);
    ui32x GetImplementation() const { return m_uiImplementation; }
    void SetImplementation(ui32x _uiImplementation) { m_uiImplementation = _uiImplementation; }
    // A placeholder is a plain NiShader, not one of the renderer's.
    bool IsPlaceholder() const { return GetRTTI() == &ms_RTTI; }

private:
    char *m_pcName;
    ui32x m_uiImplementation;
};

typedef NiPointer<NiShader> NiShaderPtr;

class NiShaderLibrary;

class NiShaderFactory : public NiRefObject
{
public:
    typedef bool (*ClassCreationCallback)(const char *_pcLibraryName, NiRenderer *_pkRenderer, i32x _iDirectoryCount,
                                          const char *const *_ppcDirectories, bool _bFlag, NiShaderLibrary *&_rpkLibrary);
    typedef void (*ErrorCallback)(const char *_pcMessage, ui32x _uiErrorCode, bool _bRecoverable);

    // The derived factory becomes the singleton; its destruction clears it after emptying the
    // singleton of its shaders and libraries.
    NiShaderFactory();
    ~NiShaderFactory() override;

    // The factory's own operations, in the renderer's slot order; the base answers neutrally.
    virtual bool ApplyShaderObject(NiGeometry *_pkGeometry, NiShader *_pkShader);
    virtual bool ApplyShader(NiGeometry *_pkGeometry, const char *_pcName, ui32x _uiImplementation);
    virtual bool RemoveShader(NiGeometry *_pkGeometry);
    virtual NiShader *RetrieveShader(const char *_pcName, ui32x _uiImplementation, bool _bReport);
    virtual void InsertShader(NiShader *_pkShader, ui32x _uiImplementation);
    virtual NiShader *FindShader(const char *_pcName, ui32x _uiImplementation);
    virtual void RemoveShaderByName(const char *_pcName, ui32x _uiImplementation);
    virtual void RemoveAllShaders();
    virtual void InsertLibrary(NiShaderLibrary *_pkLibrary);
    virtual NiShaderLibrary *FindLibrary(const char *_pcName);
    virtual void RemoveLibrary(const char *_pcName);
    virtual void RemoveAllLibraries();
    virtual NiShaderLibrary *GetFirstLibrary();

    static NiShaderFactory *GetInstance() { return ms_pkFactory; }

    // The engine's entries: each tolerates a missing factory (nothing happens, false).
    static bool StaticApplyShader(NiGeometry *_pkGeometry, const char *_pcName, ui32x _uiImplementation);
    static bool StaticApplyShaderObject(NiGeometry *_pkGeometry, NiShader *_pkShader);
    static void StaticRemoveShader(NiGeometry *_pkGeometry);
    static void StaticRemoveAllShaders();
    static bool RegisterClassCreationCallback(ClassCreationCallback _pfnCallback);
    static void RegisterErrorCallback(ErrorCallback _pfnCallback);
    // Formats into a bounded buffer and hands the text to the error callback.
    static ui32x ReportError(ui32x _uiErrorCode, bool _bRecoverable, const char *_pcFormat, ...);
    static bool LoadAndRegisterShaderLibrary(const char *_pcLibraryName, i32x _iDirectoryCount, const char *const *_ppcDirectories,
                                             bool _bFlag);

    // The attribute type of a shader constant-map entry: the low byte of its flags, one of the
    // ATTRIBUTE_TYPE_COUNT codes; a code beyond them answers 0 (undefined).
    static constexpr ui32x ATTRIBUTE_TYPE_COUNT = 14;
    static ui32x GetAttributeType(ui32x _uiFlags);

protected:
    ClassCreationCallback m_pfnClassCreate;
    ui32x m_uiReserved;
    ErrorCallback m_pfnErrorCallback;

private:
    static NiShaderFactory *ms_pkFactory;
};

typedef NiPointer<NiShaderFactory> NiShaderFactoryPtr;
