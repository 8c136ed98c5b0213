// NiGeometryDataPacker: the engine's interface to a renderer's geometry-data packer, which hands
// out the buffer records of geometry and screen objects; the base only gives neutral answers.
#pragma once
#include "platform/Types.h"

class NiGeometryData;
class NiScreenPolygon;
class NiScreenTexture;
class NiSkinInstance;
class NiDX9PackingContext;

class NiGeometryDataPacker
{
public:
    virtual ~NiGeometryDataPacker() = default;
    virtual NiDX9PackingContext *CreateContext(ui32x, ui32x) { return nullptr; }
    virtual bool DestroyContext(NiDX9PackingContext *) { return false; }
    virtual bool IsContextEmpty(NiDX9PackingContext *) { return true; }
    virtual bool AddScreenTexture(NiDX9PackingContext *, NiScreenTexture *, ui32x) { return false; }
    virtual bool AddScreenPolygon(NiDX9PackingContext *, NiScreenPolygon *, ui32x) { return false; }
    virtual bool AddGeometry(NiDX9PackingContext *, NiGeometryData *, NiSkinInstance *, ui32x) { return false; }
    virtual bool RemoveScreenTexture(NiScreenTexture *) { return false; }
    virtual bool RemoveScreenPolygon(NiScreenPolygon *) { return false; }
    virtual bool RemoveGeometry(NiGeometryData *, NiSkinInstance *) { return false; }
};
