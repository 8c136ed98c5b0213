// The border blocks file into a container, the binding of its templates to bank nodes, the
// priority walk, the group rule, and the per-road selection with its rows.
#include "stagebuilder/RoadBorderObjContainer.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic/Random.h"
#include "engine/main/NiNode.h"
#include "platform/Plat_Path.h"
#include "stagebuilder/RoadBorderData.h"
#include <cstdio>
#include <cstring>
#include <tinyxml2.h>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

// Turns an XML list of roadside objects into templates filtered by weather, ties scene nodes to
// them as skins, and draws a smaller set from the result. Loading has to come before fnBindSkins,
// which matches nodes against the loaded templates, and binding before fnSelect, which passes over
// templates without a skin. A selection holds pointers to the same template and skin objects as
// its source, so a change to one of them shows in both. Row draws and group draws take their
// numbers from one shared generator, which must exist first; because its seed is fixed, the order
// and number of draws decide the outcome.
CRandomUnique *RoadBorderObjContainer::m_poRandom = nullptr;

f32x RoadBorderObjContainer_fn_fDraw01()
{
    CRandomUnique *poRandom = RoadBorderObjContainer::m_poRandom;
    ZV_ASSERT(poRandom != nullptr, "Border object error: random generator not created");
    return poRandom ? poRandom->m_fn_fRand01() : 0.0f;
}

ui32x RoadBorderObjContainer_fn_uiDrawRaw()
{
    CRandomUnique *poRandom = RoadBorderObjContainer::m_poRandom;
    ZV_ASSERT(poRandom != nullptr, "Border object error: random generator not created");
    // Without a generator the draw is 0, so fnKeepOnePerGroup would remove the first member it
    // lists each time and keep the last by name.
    return poRandom ? poRandom->m_fn_uiRandRaw() : 0u;
}

// ---- maps ----

void RoadBorderObjMaps::fnClear()
{
    // Only these two maps are emptied: a container's generic templates and a selection's drawn
    // rows outlive this call.
    m_oTemplateMap.clear();
    m_oSkinMap.clear();
}

void RoadBorderObjMaps::fnAddTemplate(RoadBorderObject *_poTemplate)
{
    if (_poTemplate)
        m_oTemplateMap.emplace(_poTemplate->m_szName, _poTemplate);
}

void RoadBorderObjMaps::fnAddSkin(RoadBorderObjectSkin *_poSkin)
{
    if (_poSkin)
        m_oSkinMap.emplace(_poSkin->m_szName, _poSkin);
}

ui32x RoadBorderObjMaps::fnCountSkins(const std::string &_roName) const
{
    return ui32x(m_oSkinMap.count(_roName));
}

tdBorderTemplateMap::iterator RoadBorderObjMaps::fnFirstByPriority()
{
    tdBorderTemplateMap::iterator oBest = m_oTemplateMap.end();
    for (auto oIter = m_oTemplateMap.begin(); oIter != m_oTemplateMap.end(); ++oIter)
    {
        const ui32x uiPriority = ui32x(oIter->second->m_iPriority);
        // No later entry can come before this one, since the map runs in name order and the first
        // template with priority 1 starts the walk.
        if (uiPriority == 1)
            return oIter;
        // The strict comparison keeps the first name among equal priorities, which
        // fnNextByPriority relies on to reach the others by looking forward only. A negative
        // priority turns into a very large unsigned number and sorts last.
        if (oBest == m_oTemplateMap.end() || uiPriority < ui32x(oBest->second->m_iPriority))
            oBest = oIter;
    }
    return oBest;
}

// Finishes the current priority in name order, then jumps to the first name of the next higher
// one. With a=2, b=1, c=2, d=1 the walk is b, d, a, c, then end(). It keeps no state besides the
// iterator, so templates may be added between steps, but the current one must not be erased before
// the step.
tdBorderTemplateMap::iterator RoadBorderObjMaps::fnNextByPriority(tdBorderTemplateMap::iterator oIterTemplate)
{
    ZV_ASSERT(oIterTemplate != m_oTemplateMap.end(), "Border object error: Unvalid Iterator.");
    if (oIterTemplate == m_oTemplateMap.end())
        return oIterTemplate;
    const ui32x uiPriority = ui32x(oIterTemplate->second->m_iPriority);
    for (auto oIter = std::next(oIterTemplate); oIter != m_oTemplateMap.end(); ++oIter)
        if (ui32x(oIter->second->m_iPriority) == uiPriority)
            return oIter;
    tdBorderTemplateMap::iterator oBest = m_oTemplateMap.end();
    for (auto oIter = m_oTemplateMap.begin(); oIter != m_oTemplateMap.end(); ++oIter)
    {
        const ui32x uiOther = ui32x(oIter->second->m_iPriority);
        if (uiOther > uiPriority && (oBest == m_oTemplateMap.end() || uiOther < ui32x(oBest->second->m_iPriority)))
            oBest = oIter;
    }
    return oBest;
}

bool RoadBorderObjMaps::fnKeepOnePerGroup()
{
    // Names are copied because the loop below erases entries, possibly the current one, which
    // would invalidate a live map iterator.
    std::vector<std::string> vecNames;
    for (const auto &roEntry : m_oTemplateMap)
        vecNames.push_back(roEntry.first);
    for (const std::string &roName : vecNames)
    {
        auto oCurrent = m_oTemplateMap.find(roName);
        if (oCurrent == m_oTemplateMap.end() || oCurrent->second->m_szGroup.empty())
            continue;
        // Copied, not referenced, since the template that owns the string may be erased in the
        // first round.
        const std::string oGroup = oCurrent->second->m_szGroup;
        for (;;)
        {
            // Counted from the current name on, whether or not the current one is still there.
            std::vector<tdBorderTemplateMap::iterator> vecMembers;
            for (auto oIter = m_oTemplateMap.lower_bound(roName); oIter != m_oTemplateMap.end(); ++oIter)
                if (oIter->second->m_szGroup == oGroup)
                    vecMembers.push_back(oIter);
            if (vecMembers.size() <= 1)
                break;
            // One random member goes per round, so a group of three uses two draws and a group of
            // one uses none. Skins of an erased template stay in the skin map.
            m_oTemplateMap.erase(vecMembers[RoadBorderObjContainer_fn_uiDrawRaw() % vecMembers.size()]);
        }
    }
    return true;
}

// ---- container ----

bool RoadBorderObjContainer::fnLoad(const char *_szPath, const char *_szKit, const RoadBorderData *_poBorderData, bool _bKeep)
{
    if (!_bKeep)
    {
        // Emptied before the file is opened, so a failed load without _bKeep leaves no templates.
        // Bound skins go too and need fnBindSkins again.
        fnClear();
        m_oGenericMap.clear();
    }
    FILE *pFile = _szPath ? Plat_fn_pfOpen(_szPath, "rb") : nullptr;
    if (!pFile)
        return false;
    XMLDocument oDocument;
    const bool bParsed = oDocument.LoadFile(pFile) == tinyxml2::XML_SUCCESS;
    fclose(pFile);
    return bParsed && fnRead(oDocument, _szKit, _poBorderData);
}

bool RoadBorderObjContainer::fnLoadFromMemory(const char *_pData, size_t _uiSize, const char *_szKit,
                                              const RoadBorderData *_poBorderData, bool _bKeep)
{
    if (!_bKeep)
    {
        fnClear();
        m_oGenericMap.clear();
    }
    XMLDocument oDocument;
    if (!_pData || oDocument.Parse(_pData, _uiSize) != tinyxml2::XML_SUCCESS)
        return false;
    return fnRead(oDocument, _szKit, _poBorderData);
}

bool RoadBorderObjContainer::fnRead(const XMLDocument &_roDocument, const char *_szKit, const RoadBorderData *_poBorderData)
{
    const XMLElement *poRoot = _roDocument.RootElement();
    if (!poRoot || std::strcmp(poRoot->Name(), "border_blocks") != 0)
        return false;
    // Generic templates are read first, so an object can inherit from one placed anywhere in the
    // file, or from one kept from an earlier load.
    for (const XMLElement *poGeneric = poRoot->FirstChildElement("generic_object"); poGeneric;
         poGeneric = poGeneric->NextSiblingElement("generic_object"))
    {
        const char *szKey = poGeneric->Attribute("name");
        if (!szKey)
            continue;
        RoadBorderObjectPtr spTemplate = new RoadBorderObject;
        if (spTemplate->fnRead(poGeneric, _szKit, true))
            m_oGenericMap.emplace(szKey, spTemplate);
    }
    // Missing border data counts as good weather, which drops the templates marked for bad
    // weather.
    const bool bGoodWeather = !_poBorderData || _poBorderData->m_iGoodWeather != 0;
    for (const XMLElement *poObject = poRoot->FirstChildElement("object"); poObject;
         poObject = poObject->NextSiblingElement("object"))
    {
        RoadBorderObjectPtr spTemplate;
        if (const char *szInherit = poObject->Attribute("inherit"))
        {
            auto oGeneric = m_oGenericMap.find(szInherit);
            if (oGeneric == m_oGenericMap.end())
            {
                ZV_ASSERT(false, fn_szFormat("Border blocks Xml error : Unknown generic object \"%s\"", szInherit));
                continue;
            }
            // A copy is made so that reading the object's own values over it leaves the generic
            // template unchanged for other heirs.
            spTemplate = new RoadBorderObject(*oGeneric->second);
        }
        else
            spTemplate = new RoadBorderObject;
        if (!spTemplate->fnRead(poObject, _szKit, false))
            continue;
        const ui32x uiDropped = bGoodWeather ? RoadBorderObject_EConstraint_WeatherBad : RoadBorderObject_EConstraint_WeatherGood;
        if (spTemplate->fnHasConstraint(uiDropped))
            continue;
        fnAddTemplate(spTemplate);
    }
    return true;
}

bool RoadBorderObjContainer::fnBindSkins(NiAVObject *_pkRoot, RoadBorderData *_poBorderData, bool _bAppend)
{
    if (!_bAppend)
        m_oSkinMap.clear();
    NiNode *pkRoot = NiDynamicCast<NiNode>(_pkRoot);
    if (!pkRoot)
        return true;
    // Held while the skins are made: a skin only shares the nodes.
    std::vector<NiAVObjectPtr> vecChildren;
    for (ui32x ui = 0; ui < pkRoot->GetSlotCount(); ui++)
        if (NiAVObject *pkChild = pkRoot->GetAt(ui))
            vecChildren.push_back(pkChild);
    for (NiAVObject *pkChild : vecChildren)
    {
        if (!pkChild->GetName())
            continue;
        // There is no break after a match: one child can give a skin to several templates, and one
        // template can gain skins from several children.
        for (const auto &roTemplate : m_oTemplateMap)
        {
            if (!roTemplate.second->fnMatchesModel(pkChild->GetName()))
                continue;
            RoadBorderObjectSkinPtr spSkin = new RoadBorderObjectSkin(*roTemplate.second);
            if (spSkin->fnBindNode(pkChild, _poBorderData))
                fnAddSkin(spSkin);
        }
    }
    // A second pass, because a child may be an end piece for a skin made from a later child. When
    // appending, skins from earlier calls are searched as well.
    for (NiAVObject *pkChild : vecChildren)
        for (auto &roSkin : m_oSkinMap)
            roSkin.second->fnFindEndPieces(pkChild);
    return true;
}

void RoadBorderObjContainer::s_fn_vCreateRandom()
{
    ZV_ASSERT(m_poRandom==NULL, "unique random error");
    delete m_poRandom;
    m_poRandom = new CRandomUnique(1);
}

void RoadBorderObjContainer::s_fn_vDestroyRandom()
{
    delete m_poRandom;
    m_poRandom = nullptr;
}

// ---- selection ----

void RoadBorderObjSelection::fnSetNumRang(ui32x _uiCount)
{
    // The cap keeps the row loops in fnSelect inside the affinity array.
    m_uiNumRang = _uiCount < ui32x(RoadBorderObject_C_iNumRang) ? _uiCount : ui32x(RoadBorderObject_C_iNumRang);
}

bool RoadBorderObjSelection::fnSelect(const RoadBorderObjMaps &_roSource, bool _bKeep)
{
    if (!_bKeep)
        fnClear();
    for (const auto &roEntry : _roSource.m_oTemplateMap)
    {
        const RoadBorderObject *poTemplate = roEntry.second;
        auto oSkins = _roSource.m_oSkinMap.equal_range(roEntry.first);
        if (oSkins.first == oSkins.second)
            continue;
        f32x fSum = 0.0f;
        for (ui32x k = 0; k < m_uiNumRang; k++)
            fSum += poTemplate->m_a5_fAffinity[k];
        // The sum covers the allowed rows only. With zero rows it stays 0, so the branch that
        // computes m_uiNumRang - 1 is not entered.
        if (fSum > 0.0001f)
        {
            // Weighted draw: affinities 1, 3, 0 and a draw of 0.5 give r = 2; the running sum goes
            // 1, then 4, so row 1 is taken.
            const f32x r = RoadBorderObjContainer_fn_fDraw01() * fSum;
            f32x fRunning = 0.0f;
            ui32x uiRang = 0;
            for (; uiRang < m_uiNumRang; uiRang++)
            {
                fRunning += poTemplate->m_a5_fAffinity[uiRang];
                if (fRunning >= r)
                    break;
            }
            ZV_ASSERT(uiRang < m_uiNumRang,
                      fn_szFormat("Border objects error: Unvalid rang affinity defined for object %s", roEntry.first.c_str()));
            if (uiRang >= m_uiNumRang)
                uiRang = m_uiNumRang - 1;
            // An existing row wins over the new draw, so a template keeps its row across repeated
            // selections, though each pass still uses up a number from the generator.
            m_oRangMap.emplace(roEntry.first, uiRang);
        }
        else
        {
            // A template with no affinity anywhere is accepted without a row, and fnGetRang gives
            // -1 for it unless one was stored earlier. One whose affinity lies only in rows beyond
            // the allowed count is left out.
            bool bOutside = false;
            for (ui32x k = m_uiNumRang; k < ui32x(RoadBorderObject_C_iNumRang); k++)
                bOutside = bOutside || poTemplate->m_a5_fAffinity[k] > 0.0001f;
            if (bOutside)
                continue;
        }
        fnAddTemplate(roEntry.second);
        for (auto oSkin = oSkins.first; oSkin != oSkins.second; ++oSkin)
            fnAddSkin(oSkin->second);
    }
    return true;
}

i32x RoadBorderObjSelection::fnGetRang(const std::string &_roName) const
{
    auto oEntry = m_oRangMap.find(_roName);
    return oEntry == m_oRangMap.end() ? -1 : i32x(oEntry->second);
}
