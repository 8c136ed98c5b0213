// The game world's resource dictionaries: scene objects by file name, KFM actor managers by
// animation-set file name and fonts by font description, each loaded once and handed out on
// request through a signal, and all emptied by "ClearDicos" when a race view ends.
#pragma once
#include "basic/Assert.h"
#include "basic/Signal.h"
#include "engine/animation/NiKFMActorManager.h"
#include "engine/main/NiObject.h"
#include "engine/main/NiPointer.h"
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The Win32 font record that a font request describes.
struct GameWorld_SFontDescription
{
    i32x lfHeight = 0;
    i32x lfWidth = 0;
    i32x lfEscapement = 0;
    i32x lfOrientation = 0;
    i32x lfWeight = 0;
    ui8x lfItalic = 0;
    ui8x lfUnderline = 0;
    ui8x lfStrikeOut = 0;
    ui8x lfCharSet = 0;
    ui8x lfOutPrecision = 0;
    ui8x lfClipPrecision = 0;
    ui8x lfQuality = 0;
    ui8x lfPitchAndFamily = 0;
    char lfFaceName[32] = "";
};

// The key of a name: h = c XOR (2 x h) over its characters as signed bytes.
ui32x GameWorld_fn_uiHashKey(const char *_szText);
// "%s%i" of face and height, then "_" and B, I, U, S, A for what holds, then ".NFF".
std::string GameWorld_fn_oFontKeyText(const GameWorld_SFontDescription &_roDescription);

// The framework's dictionary signals; each answers 1 when it filled the out pointer.
using GameWorld_TNameSignal = Signal<i32x, NiObjectPtr *, const char *>;
using GameWorld_TActorSignal = Signal<i32x, NiPointer<NiKFMActorManager> *, const char *>;
using GameWorld_TFontSignal = Signal<i32x, NiObjectPtr *, const GameWorld_SFontDescription *>;
using GameWorld_TClearSignal = Signal<i32x>;
GameWorld_TNameSignal *GameWorldSignal_GetSceneObject();
GameWorld_TActorSignal *GameWorldSignal_GetActorManager();
GameWorld_TFontSignal *GameWorldSignal_GetFont();
GameWorld_TClearSignal *GameWorldSignal_ClearDicos();

// One dictionary: products under the key of their text. Two texts of the same key keep their
// own products (the text is kept beside the product), instead of one answering for the other.
// Scene objects and fonts are engine objects; actor managers are reference-counted only.
template <class TProduct> class CGameDictionaryOf
{
public:
    enum EAnswer
    {
        ANSWER_Clone,  // the first requester gets the stored product, the next ones a clone
        ANSWER_Stored  // every requester gets the stored product
    };
    using Pointer = NiPointer<TProduct>;
    using Creator = std::function<Pointer(const char *_szText)>;
    using Cloner = std::function<Pointer(TProduct *)>;

    CGameDictionaryOf(EAnswer _eAnswer, Creator _oCreator, Cloner _oCloner = nullptr)
        : m_eAnswer(_eAnswer), m_oCreator(std::move(_oCreator)), m_oCloner(std::move(_oCloner))
    {
    }

    i32x m_fn_iRequest(Pointer *_pspOut, const char *_szText)
    {
        const std::string oText = _szText ? _szText : "";
        const ui32x uiKey = GameWorld_fn_uiHashKey(oText.c_str());
        std::vector<std::pair<std::string, Pointer>> &roEntries = m_oEntries[uiKey];
        for (auto &roEntry : roEntries)
            if (roEntry.first == oText)
            {
                Pointer spAnswer = m_eAnswer == ANSWER_Clone && m_oCloner ? m_oCloner(roEntry.second) : roEntry.second;
                if (_pspOut)
                    *_pspOut = spAnswer;
                return 1;
            }
        Pointer spProduct = m_oCreator ? m_oCreator(oText.c_str()) : nullptr;
        if (!spProduct)
        {
            ZV_ASSERT(spProduct, "L'objet n'a pas \xe9t\xe9 cr\xe9" "e dans le dictionnaire !");
            if (roEntries.empty())
                m_oEntries.erase(uiKey);
            return 0;
        }
        m_iNumCreated++;
        roEntries.emplace_back(oText, spProduct);
        if (_pspOut)
            *_pspOut = spProduct;
        return 1;
    }
    void m_fn_vClear() { m_oEntries.clear(); }
    i32x m_fn_iGetNumEntries() const
    {
        i32x iCount = 0;
        for (const auto &roBucket : m_oEntries)
            iCount += i32x(roBucket.second.size());
        return iCount;
    }
    i32x m_fn_iGetNumCreated() const { return m_iNumCreated; }

private:
    EAnswer m_eAnswer;
    Creator m_oCreator;
    Cloner m_oCloner;
    std::map<ui32x, std::vector<std::pair<std::string, Pointer>>> m_oEntries;
    i32x m_iNumCreated = 0;
};
using CGameDictionary = CGameDictionaryOf<NiObject>;
using CActorManagerDictionary = CGameDictionaryOf<NiKFMActorManager>;

// The world's set: the "ClearDicos" slot, then the scene objects, actor managers and fonts.
class CGameWorldDictionaries
{
public:
    CGameWorldDictionaries();
    ~CGameWorldDictionaries();
    CGameWorldDictionaries(const CGameWorldDictionaries &) = delete;
    CGameWorldDictionaries &operator=(const CGameWorldDictionaries &) = delete;

    CGameDictionary &m_fn_roSceneObjects() { return m_oSceneObjects; }
    CActorManagerDictionary &m_fn_roActorManagers() { return m_oActorManagers; }
    CGameDictionary &m_fn_roFonts() { return m_oFonts; }

    // The actor managers are the engine's, made from their KFM file; a test may make its own
    // (null: the engine's again). Font creation plugs in here when the engine has fonts; until
    // then font requests find nothing and say so.
    static void s_fn_vSetActorManagerCreator(CActorManagerDictionary::Creator _oCreator);
    static void s_fn_vSetFontCreator(std::function<NiObjectPtr(const GameWorld_SFontDescription &)> _oCreator);

private:
    i32x m_fn_iClear();
    i32x m_fn_iGetSceneObject(NiObjectPtr *_pspOut, const char *_szName) { return m_oSceneObjects.m_fn_iRequest(_pspOut, _szName); }
    i32x m_fn_iGetActorManager(NiPointer<NiKFMActorManager> *_pspOut, const char *_szName)
    {
        return m_oActorManagers.m_fn_iRequest(_pspOut, _szName);
    }
    i32x m_fn_iGetFont(NiObjectPtr *_pspOut, const GameWorld_SFontDescription *_poDescription);

    Slot<i32x> m_oSlotClear;
    CGameDictionary m_oSceneObjects;
    CActorManagerDictionary m_oActorManagers;
    CGameDictionary m_oFonts;
    Slot<i32x, NiObjectPtr *, const char *> m_oSlotSceneObjects;
    Slot<i32x, NiPointer<NiKFMActorManager> *, const char *> m_oSlotActorManagers;
    Slot<i32x, NiObjectPtr *, const GameWorld_SFontDescription *> m_oSlotFonts;
    const GameWorld_SFontDescription *m_poPendingFont = nullptr;
};
