// Fuzz target: a sound events document (arbitrary XML through the data-document scanner) into
// the sound manager's configuration, one request per event played on a device that opens
// nothing, and the same bytes as a folder listing's file name and as a sentence part name.
#include "data/DataDocument.h"
#include "sound/SoundManager.h"
#include "sound/Sound_FilePath.h"
#include "sound/Sound_Multi_API.h"
#include "basic/Random.h"
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
class CFuzzDevice : public Sound_CMultiAPI
{
public:
    CFuzzDevice() : Sound_CMultiAPI(0) {}
    f32x m_fn_fGetTalkVolume() override { return 1.0f; }
};

class CFuzzManager : public SoundManager
{
public:
    CFuzzManager(Sound_CMultiAPI *_poDevice, CRandom *_poRandom) : m_poDevice(_poDevice), m_poRandom(_poRandom) {}
    ~CFuzzManager() override { m_fn_vClearSounds(); }
    bool m_fn_bResolveReference(const std::string &_roReference, const SoundManager_tdParameters &, std::string &_roFolderA, std::string &,
                                std::string &_roFolderB, std::string &) override
    {
        _roFolderA = _roFolderB = "crowd";
        return !_roReference.empty();
    }
    // Events read no real folder: the listing's names are fuzzed through slot 22 instead.
    std::string m_fn_szGetFolder(const std::string &) override { return "/nonexistent-zv-sound-fuzz"; }
    void *m_fn_poGetSource() override { return this; }
    Sound_CMultiAPI *m_fn_poGetDevice() override { return m_poDevice; }
    CRandom *m_fn_poGetRandom() override { return m_poRandom; }

    Sound_CMultiAPI *m_poDevice;
    CRandom *m_poRandom;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > (1u << 16))
        return 0;
    const char *pText = (const char *)_pData;
    std::string oText(pText, _uiSize);
    CFuzzDevice oDevice;
    CRandomUnique oRandom(1);
    CFuzzManager oManager(&oDevice, _uiSize && (_pData[0] & 1) ? &oRandom : nullptr);
    {
        CDataDocument oDocument;
        CDataElement *poRoot = oDocument.poParseBuffer(pText, (ui32x)_uiSize, CDataDocument_eKind_XML, true);
        if (poRoot)
        {
            const CDataElement *poConfig = poRoot->GetElement("Zelvane5/SoundEvents", 0);
            oManager.m_fn_bLoadConfig(poConfig->IsNull() ? poRoot : poConfig);
            delete poRoot;
        }
    }
    for (i32x i = 1; i <= (i32x)oManager.m_oEvents.size() && i <= 64; ++i)
        oManager.m_fn_bPlaySoundEx(i, i % 3 - 1, i % 2, {oText});
    for (i32x i = 0; i < 4; ++i)
        oManager.m_fn_vUpdateEvents(i * 1.0f, 1.0f);

    for (i32x bNumbering = 0; bNumbering < 2; ++bNumbering)
    {
        oManager.m_bVariantNumbering = bNumbering;
        i32x iSentence = 0, iVariant = 0;
        std::string oPart;
        oManager.m_fn_vParseFileName(oText, &iSentence, &iVariant, &oPart);
        std::string oFileA, oFolderA, oFileB, oFolderB;
        oManager.m_fn_bBuildFileNames(oText, "x", iSentence, iVariant, &oFileA, &oFolderA, &oFileB, &oFolderB, {});
    }
    CFilePath oPath(oText);
    std::vector<std::string> oNames;
    fn_vParseNameList(oText, oNames);
    return 0;
}
