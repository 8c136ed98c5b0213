// Fuzz target: the stage builder's switch file, and every element of the same bytes read
// as an isolated building and written back.
#include "stagebuilder/IsolatedBuilding.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <cstddef>
#include <cstdint>
#include <tinyxml2.h>

namespace
{
// Siblings are handled by the loop and children by recursion, which stops below depth 8, so at
// most nine levels of nesting are read.
void fn_vReadBuildings(const tinyxml2::XMLElement *_poElement, tinyxml2::XMLDocument &_roOut, int _iDepth)
{
    for (; _poElement; _poElement = _poElement->NextSiblingElement())
    {
        CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
        spBuilding->fnRead(_poElement);
        NiMatrix3 kRotation;
        NiPoint3 kTranslation;
        spBuilding->fnGetPlacement(kRotation, kTranslation);
        tinyxml2::XMLElement *poCopy = _roOut.NewElement("isolated");
        // The copies all go directly under the output document, whatever their depth in the
        // source; the document owns them and frees them.
        _roOut.InsertEndChild(poCopy);
        spBuilding->fnWrite(poCopy);
        if (_iDepth < 8)
            fn_vReadBuildings(_poElement->FirstChildElement(), _roOut, _iDepth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 20))
        return 0;
    // The switches are read first, so that the queries after it work on what the text has set.
    fn_vReadStageBuilderConfigText((const char *)_pData, _uiSize);
    for (i32x iIndex = 0; iIndex < StageBuilder_C_iGenerateCount; ++iIndex)
        (void)fn_iGetStageBuilderGenerate(iIndex);
    fn_GetCacheSignature();

    tinyxml2::XMLDocument oDocument, oOut;
    // The same bytes must also parse as XML for the buildings to be read; otherwise only the
    // switch file is exercised.
    if (oDocument.Parse((const char *)_pData, _uiSize) == tinyxml2::XML_SUCCESS)
        fn_vReadBuildings(oDocument.RootElement(), oOut, 0);
    // This map is static, so entries left in it would carry over into the next run.
    CIsolatedBuilding::m_oIDManager.fnGetMap().clear();
    return 0;
}
