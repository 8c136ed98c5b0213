// The Windows Firewall stand-in: the COM start-up, strings and the firewall manager's
// interfaces that an authorisation tool calls. Linux has no Windows firewall, so by default
// the manager's class is not registered; tests install a recording firewall (NetFw_Test.h).
// Reference counts are real: AddRef and Release return the new count.
#pragma once
#include "platform/Types.h"

#include "platform/Win32Types.h"

typedef const GUID &REFCLSID;
typedef wchar_t OLECHAR;
typedef OLECHAR *BSTR;
typedef i16x VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057)
#endif
#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002)
#endif
#ifndef FAILED
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#endif
#define S_FALSE ((HRESULT)1)
#define E_POINTER ((HRESULT)0x80004003)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define HRESULT_FROM_WIN32_FILE_NOT_FOUND ((HRESULT)0x80070002)

#define CLSCTX_INPROC_SERVER 0x1
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define CP_ACP 0

struct NetFw_IObject
{
    virtual ui32x AddRef() = 0;
    virtual ui32x Release() = 0;

protected:
    virtual ~NetFw_IObject() = default;
};

struct INetFwAuthorizedApplication : NetFw_IObject
{
    virtual HRESULT get_Enabled(VARIANT_BOOL *_pbEnabled) = 0;
    virtual HRESULT put_ProcessImageFileName(BSTR _sPath) = 0;
    virtual HRESULT put_Name(BSTR _sName) = 0;
};

struct INetFwAuthorizedApplications : NetFw_IObject
{
    // The entry of this image path (paths compare without case), or a failure.
    virtual HRESULT Item(BSTR _sPath, INetFwAuthorizedApplication **_ppoApplication) = 0;
    virtual HRESULT Add(INetFwAuthorizedApplication *_poApplication) = 0;
};

struct INetFwProfile : NetFw_IObject
{
    virtual HRESULT get_AuthorizedApplications(INetFwAuthorizedApplications **_ppoApplications) = 0;
};

struct INetFwPolicy : NetFw_IObject
{
    virtual HRESULT get_CurrentProfile(INetFwProfile **_ppoProfile) = 0;
};

struct INetFwMgr : NetFw_IObject
{
    virtual HRESULT get_LocalPolicy(INetFwPolicy **_ppoPolicy) = 0;
};

// The manager {304CE942-6E39-40D8-943A-B913C40C9CD4} and the authorised application
// {EC9846B3-2762-4A6B-A214-6ACB603462D2}; the interface ids are the stand-in's own.
extern const GUID CLSID_NetFwMgr;
extern const GUID CLSID_NetFwAuthorizedApplication;
extern const GUID IID_INetFwMgr;
extern const GUID IID_INetFwAuthorizedApplication;

HRESULT CoInitializeEx(void *_pReserved, DWORD _uiModel);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID _roClass, void *_pOuter, DWORD _uiContext, REFIID _roInterface, void **_ppvObject);

// System strings: a length-prefixed copy that SysFreeString releases (null frees nothing).
BSTR SysAllocString(const OLECHAR *_szText);
void SysFreeString(BSTR _sText);

// The current code page (Windows-1252 text, each byte its own character here). A source
// length of -1 converts the terminator too; a null or zero-sized destination answers the
// characters needed; 0 on failure.
i32x MultiByteToWideChar(UINT _uiCodePage, DWORD _uiFlags, const char *_szSource, i32x _iSourceLength, OLECHAR *_szDest,
                         i32x _iDestLength);
