// Fuzz target: the "UserPropBuffer" text a scene file gives a geometry's parent, read when the
// geometry's shader context is built (an XML document after the first '<', and plain words).
#include "engine/main/NiExtraData.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "gfshader/GFShaderContext.h"
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    static const bool s_bReady = (NiInit(), true);
    (void)s_bReady;
    const std::string sText(reinterpret_cast<const char *>(_pData), _uiSize);
    NiNodePtr spParent = new NiNode;
    NiTriShape *pkShape = new NiTriShape;
    pkShape->SetShader(new NiShader("AnyLibraryShader"));
    spParent->AttachChild(pkShape);
    spParent->AddExtraDataByKey("UserPropBuffer", new NiStringExtraData(sText.c_str()));
    if (_uiSize && _pData[0] & 1)
        pkShape->AddExtraDataByKey("FresnelFactor", new NiFloatExtraData(1.0f));
    GFGeometryContext kContext;
    kContext.m_uiFlags = _uiSize ? _pData[_uiSize - 1] : 0;
    GFGeometryContext::Build(pkShape, kContext);
    return 0;
}
