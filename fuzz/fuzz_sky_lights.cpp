// Fuzz target: the bytes read as lights.xml, then entries picked by index and by weather word.
#include "engine/main/NiInit.h"
#include "stagebuilder/SkyLights.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    NiInit();
    CSkyLights oLights;
    oLights.fnLoadText((const char *)_pData, _uiSize);
    for (ui32x ui = 0; ui < 4; ++ui)
        if (CSkyLight *poLight = oLights.fnGetAt(ui * 0x9E3779B9u))
            (void)oLights.fnGetByName(poLight->m_szWeather.c_str());
    (void)oLights.fnGetByName("good");
    (void)oLights.fnGetByName("");
    return 0;
}
