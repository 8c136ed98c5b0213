// The in-game advertising client library stand-in (m4d.dll's MMT_ functions). There is no
// advertising service here: the library initialises, but it is offline, so MMT_NetUpdate and
// every request fail and nothing else is reached. Tests and fuzz targets install a library of their own
// (MMT_Test.h). Every function but MMT_GetName and MMT_GetType answers 0 on success.
#pragma once
#include "platform/Types.h"

typedef ui32x MMT_HANDLE;

// What MMT_UpdateTarget receives for one poster (20 bytes).
struct MMT_STarget
{
    i32x m_iVisible;
    i32x m_iScreenWidth;
    i32x m_iScreenHeight;
    i32x m_iSize;   // on-screen size in pixels
    f32x m_fFacing; // 1 when the poster faces the camera squarely
};
static_assert(sizeof(MMT_STarget) == 20, "the library reads 20-byte target records");

// Statuses of MMT_GetStatus and MMT_UpdateTarget.
enum
{
    MMT_STATUS_READY = 1,
    MMT_STATUS_PENDING = 2,
    MMT_STATUS_ROTATE = 6
};

i32x MMT_Initialize(const char *_szSku, i32x _iFlags);
i32x MMT_GetZoneHeaders(const char *_szZone, MMT_HANDLE *_phZone);
i32x MMT_NetUpdate(ui32x _uiElapsedMilliseconds);
i32x MMT_GetStatus(MMT_HANDLE _hHandle, i32x *_piStatus);
i32x MMT_GetTargetHandle(const char *_szElement, MMT_HANDLE *_phElement);
i32x MMT_GetCurrentTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative);
i32x MMT_GetNextTargetMedia(MMT_HANDLE _hElement, MMT_HANDLE *_phCreative);
i32x MMT_RequestMediaData(MMT_HANDLE _hCreative);
// The data stays owned by the library.
i32x MMT_GetAdvertData(MMT_HANDLE _hCreative, const void **_ppData, i32x *_piLength);
const char *MMT_GetName(MMT_HANDLE _hCreative);
i32x MMT_GetType(MMT_HANDLE _hCreative);
i32x MMT_UpdateTarget(MMT_HANDLE _hElement, MMT_HANDLE _hCreative, MMT_STarget *_poTarget, i32x *_piStatus);
