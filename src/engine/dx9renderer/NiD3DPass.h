// NiD3DPass: the texture-stage limits every rendering pass shares, set from the device's
// capabilities when the renderer creates its device.
#pragma once
#include "platform/Types.h"

class NiD3DPass
{
public:
    static void SetMaxTextureStages(ui32x _ui) { ms_uiMaxTextureStages = _ui; }
    static void SetMaxTextures(ui32x _ui) { ms_uiMaxTextures = _ui; }
    static void SetMaxStageArraySize(ui32x _ui) { ms_uiMaxStageArraySize = _ui; }
    static ui32x GetMaxTextureStages() { return ms_uiMaxTextureStages; }
    static ui32x GetMaxTextures() { return ms_uiMaxTextures; }
    static ui32x GetMaxStageArraySize() { return ms_uiMaxStageArraySize; }

private:
    inline static ui32x ms_uiMaxTextureStages = 8;
    inline static ui32x ms_uiMaxTextures = 8;
    inline static ui32x ms_uiMaxStageArraySize = 8;
};
