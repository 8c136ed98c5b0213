// The game world's dictionaries: keys, the three creators and the signals they answer.
#include "app/GameWorldDictionary.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiStream.h"
#include <cstdio>
#include <cstring>

namespace
{
// Keeps scene objects, KFM actor managers and fonts in one dictionary each and serves them through
// signals. A signal reaches a slot bound in the constructor, the slot passes the text to its
// dictionary, and the dictionary calls a creator from here only when that text is not stored yet.
// Scene objects and actor managers are cloned for later requesters, while a font is shared. The
// replaceable creators and the signals are function statics, so they are common to all instances
// and exist from their first use.
CActorManagerDictionary::Creator &fn_roActorManagerCreator()
{
    static CActorManagerDictionary::Creator s_oCreator;
    return s_oCreator;
}

NiPointer<NiKFMActorManager> fn_spCreateActorManager(const char *_szName)
{
    // An installed creator has the last word: if it returns null, the engine's own creation is not
    // tried.
    if (fn_roActorManagerCreator())
        return fn_roActorManagerCreator()(_szName);
    return _szName ? NiKFMActorManager::Create(_szName, false) : nullptr;
}

NiPointer<NiKFMActorManager> fn_spCloneActorManager(NiKFMActorManager *_poManager) { return _poManager ? _poManager->Clone() : nullptr; }

std::function<NiObjectPtr(const GameWorld_SFontDescription &)> &fn_roFontCreator()
{
    static std::function<NiObjectPtr(const GameWorld_SFontDescription &)> s_oCreator;
    return s_oCreator;
}

NiObjectPtr fn_spLoadSceneObject(const char *_szName)
{
    NiStream kStream;
    if (!_szName || !kStream.Load(_szName) || kStream.GetRootObjectCount() == 0 || !kStream.GetRootObjectAt(0))
    {
        ZV_ASSERT(false, fn_szFormat("impossible de charger cet objet %s", _szName ? _szName : ""));
        return nullptr;
    }
    // The smart pointer for the result is built before the stream is destroyed, so the root
    // outlives it. Further roots of the file are ignored.
    return kStream.GetRootObjectAt(0);
}

// The pointer is followed unchecked, which holds because the dictionary never stores a null
// product. The default copy type is a shared setting, so the former value is put back after the
// exact copy.
NiObjectPtr fn_spClone(NiObject *_pkObject)
{
    const NiCloningProcess::CopyType eSaved = NiCloningProcess::GetDefaultCopyType();
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    NiObjectPtr spClone = _pkObject->Clone();
    NiCloningProcess::SetDefaultCopyType(eSaved);
    return spClone;
}
} // namespace

GameWorld_TNameSignal *GameWorldSignal_GetSceneObject()
{
    static GameWorld_TNameSignal s_oSignal;
    return &s_oSignal;
}

GameWorld_TActorSignal *GameWorldSignal_GetActorManager()
{
    static GameWorld_TActorSignal s_oSignal;
    return &s_oSignal;
}

GameWorld_TFontSignal *GameWorldSignal_GetFont()
{
    static GameWorld_TFontSignal s_oSignal;
    return &s_oSignal;
}

GameWorld_TClearSignal *GameWorldSignal_ClearDicos()
{
    static GameWorld_TClearSignal s_oSignal;
    return &s_oSignal;
}

// "AB" gives 65, then 66 XOR 130 = 192, and "BD" gives 192 too, which is why the dictionary also
// compares the texts. Null and empty text give 0.
ui32x GameWorld_fn_uiHashKey(const char *_szText)
{
    ui32x uiKey = 0;
    for (const char *p = _szText ? _szText : ""; *p; ++p)
        uiKey = ui32x(i32x(static_cast<signed char>(*p))) ^ (uiKey * 2u);
    return uiKey;
}

// Arial, height -12, weight 700 and italic give "Arial-12_BI.NFF". Width, character set and the
// other fields left out of the text do not separate fonts: descriptions differing only there share
// one product.
std::string GameWorld_fn_oFontKeyText(const GameWorld_SFontDescription &_roDescription)
{
    // The extra zero byte ends a face name that fills all 32 characters.
    char a32_cFace[sizeof(_roDescription.lfFaceName) + 1] = {};
    std::memcpy(a32_cFace, _roDescription.lfFaceName, sizeof(_roDescription.lfFaceName));
    char a64_cText[64];
    std::snprintf(a64_cText, sizeof(a64_cText), "%s%i", a32_cFace, _roDescription.lfHeight);
    std::string oText = a64_cText;
    std::string oStyle;
    if (_roDescription.lfWeight > 699)
        oStyle += 'B';
    if (_roDescription.lfItalic)
        oStyle += 'I';
    if (_roDescription.lfUnderline)
        oStyle += 'U';
    if (_roDescription.lfStrikeOut)
        oStyle += 'S';
    if (_roDescription.lfQuality == 4)
        oStyle += 'A';
    if (!oStyle.empty())
        oText += "_" + oStyle;
    return oText + ".NFF";
}

void CGameWorldDictionaries::s_fn_vSetActorManagerCreator(CActorManagerDictionary::Creator _oCreator)
{
    fn_roActorManagerCreator() = std::move(_oCreator);
}

void CGameWorldDictionaries::s_fn_vSetFontCreator(std::function<NiObjectPtr(const GameWorld_SFontDescription &)> _oCreator)
{
    fn_roFontCreator() = std::move(_oCreator);
}

CGameWorldDictionaries::CGameWorldDictionaries()
    : m_oSceneObjects(CGameDictionary::ANSWER_Clone, &fn_spLoadSceneObject, &fn_spClone),
      m_oActorManagers(CActorManagerDictionary::ANSWER_Clone, &fn_spCreateActorManager, &fn_spCloneActorManager),
      m_oFonts(CGameDictionary::ANSWER_Stored, [this](const char *) {
          return m_poPendingFont && fn_roFontCreator() ? fn_roFontCreator()(*m_poPendingFont) : nullptr;
      })
{
    m_oSlotSceneObjects.Bind2(this, &CGameWorldDictionaries::m_fn_iGetSceneObject, "GetSceneObject");
    GameWorldSignal_GetSceneObject()->Connect(&m_oSlotSceneObjects, true);
    m_oSlotActorManagers.Bind2(this, &CGameWorldDictionaries::m_fn_iGetActorManager, "GetActorManager");
    GameWorldSignal_GetActorManager()->Connect(&m_oSlotActorManagers, true);
    m_oSlotFonts.Bind2(this, &CGameWorldDictionaries::m_fn_iGetFont, "GetFont");
    GameWorldSignal_GetFont()->Connect(&m_oSlotFonts, true);
    m_oSlotClear.Bind0(this, &CGameWorldDictionaries::m_fn_iClear, "ClearDicos");
    GameWorldSignal_ClearDicos()->Connect(&m_oSlotClear, true);
}

// Each request slot is disconnected before its dictionary is emptied, so no signal can refill it
// in between.
CGameWorldDictionaries::~CGameWorldDictionaries()
{
    m_oSlotFonts.DisconnectAll();
    m_oFonts.m_fn_vClear();
    m_oSlotActorManagers.DisconnectAll();
    m_oActorManagers.m_fn_vClear();
    m_oSlotSceneObjects.DisconnectAll();
    m_oSceneObjects.m_fn_vClear();
    m_oSlotClear.DisconnectAll();
}

// Only the dictionaries' references go; products still held by requesters live on.
i32x CGameWorldDictionaries::m_fn_iClear()
{
    m_oSceneObjects.m_fn_vClear();
    m_oActorManagers.m_fn_vClear();
    m_oFonts.m_fn_vClear();
    return 0;
}

i32x CGameWorldDictionaries::m_fn_iGetFont(NiObjectPtr *_pspOut, const GameWorld_SFontDescription *_poDescription)
{
    if (!_poDescription)
        return 0;
    // The creator receives only the key text, so the full description reaches it through this
    // member. It is valid for this one request and is reset afterwards, as the caller owns the
    // record.
    m_poPendingFont = _poDescription;
    const i32x iResult = m_oFonts.m_fn_iRequest(_pspOut, GameWorld_fn_oFontKeyText(*_poDescription).c_str());
    m_poPendingFont = nullptr;
    return iResult;
}
