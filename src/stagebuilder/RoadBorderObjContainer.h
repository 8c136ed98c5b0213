// The border object containers: the templates of one border blocks file with their skins
// (one container per environment kind), and the per-road selection drawn from them with the
// row of each template. Both walk their templates in priority order and keep one template
// per group.
#pragma once
#include "stagebuilder/RoadBorderObject.h"
#include <map>
#include <string>

class CRandomUnique;
class RoadBorderData;
namespace tinyxml2
{
class XMLDocument;
}

typedef std::map<std::string, RoadBorderObjectPtr> tdBorderTemplateMap;
// Several skins per template name, in insertion order within a name.
typedef std::multimap<std::string, RoadBorderObjectSkinPtr> tdBorderSkinMap;

// Templates by name and skins by template name: what a container, a street selection and a
// selection have in common.
class RoadBorderObjMaps
{
public:
    RoadBorderObjMaps() = default;
    virtual ~RoadBorderObjMaps() = default;
    RoadBorderObjMaps(const RoadBorderObjMaps &) = delete;
    RoadBorderObjMaps &operator=(const RoadBorderObjMaps &) = delete;

    void fnClear();
    // The first of a name stays.
    void fnAddTemplate(RoadBorderObject *_poTemplate);
    void fnAddSkin(RoadBorderObjectSkin *_poSkin);
    ui32x fnCountSkins(const std::string &_roName) const;

    // Priorities compare as unsigned numbers; a walk starts at priority 1 when some template
    // has it, so lower priorities are then never reached.
    tdBorderTemplateMap::iterator fnFirstByPriority();
    tdBorderTemplateMap::iterator fnNextByPriority(tdBorderTemplateMap::iterator _oIterTemplate);
    // Draws away members of each group until one is left; true.
    bool fnKeepOnePerGroup();

    tdBorderTemplateMap m_oTemplateMap;
    tdBorderSkinMap m_oSkinMap;
};

class RoadBorderObjContainer : public RoadBorderObjMaps
{
public:
    // False when the file cannot be read or parsed, or its root is not "border_blocks".
    bool fnLoad(const char *_szPath, const char *_szKit, const RoadBorderData *_poBorderData, bool _bKeep);
    bool fnLoadFromMemory(const char *_pData, size_t _uiSize, const char *_szKit, const RoadBorderData *_poBorderData,
                          bool _bKeep);
    // Makes the skins of every template whose model name begins a child's name, then looks
    // for begin and end pieces among the children.
    bool fnBindSkins(NiAVObject *_pkRoot, RoadBorderData *_poBorderData, bool _bAppend);

    // The module's generator (rows, groups, street selections), made with seed 1 per build.
    static void s_fn_vCreateRandom();
    static void s_fn_vDestroyRandom();
    static CRandomUnique *m_poRandom;

    tdBorderTemplateMap m_oGenericMap;

private:
    bool fnRead(const tinyxml2::XMLDocument &_roDocument, const char *_szKit, const RoadBorderData *_poBorderData);
};

class RoadBorderObjSelection : public RoadBorderObjMaps
{
public:
    explicit RoadBorderObjSelection(ui32x _uiNumRang = RoadBorderObject_C_iNumRang) { fnSetNumRang(_uiNumRang); }

    void fnSetNumRang(ui32x _uiCount);
    ui32x fnGetNumRang() const { return m_uiNumRang; }
    // Takes the source's templates that fit the allowed rows, drawing each template's row
    // once for the life of the selection; true.
    bool fnSelect(const RoadBorderObjMaps &_roSource, bool _bKeep);
    // The template's row index, or -1.
    i32x fnGetRang(const std::string &_roName) const;

    std::map<std::string, ui32x> m_oRangMap;

private:
    ui32x m_uiNumRang = RoadBorderObject_C_iNumRang;
};

// The container module's draws, checked for a missing generator.
f32x RoadBorderObjContainer_fn_fDraw01();
ui32x RoadBorderObjContainer_fn_uiDrawRaw();
