// The forest description: tree kinds and the kits that group them by stage and altitude,
// read once per landscape build from "Blocs/Trees/ForestDesc.xml" under the base path.
#pragma once
#include "platform/Types.h"
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

struct TreeDesc
{
    std::string m_szName;
    std::string m_szUKName;   // empty when absent
    std::vector<i32x> m_aiSeeds; // "Seed1" to "Seed5", those present, in that order
    f64x m_dRadius = 4.0;
};

struct ForestClimate
{
    f32x m_fAltitudeMin = 0.0f; // in terrain height units
    f32x m_fAltitudeMax = 0.0f;
    std::vector<i32x> m_aiTreeIndices;      // positions in the kit's tree names
    std::vector<f32x> m_afCumulProportions; // rising to 1.0 at the last tree
};

struct ForestKit
{
    std::string m_szName;
    std::set<std::string> m_oStageNames;
    std::vector<ForestClimate> m_aoClimates;
    f32x m_fDensity = 0.5f;
    std::vector<std::string> m_aszTreeNames; // every tree of the climates, first appearance first

    // The name's position in the tree names, or -1 (asserted).
    i32x fnGetTreeIndex(const std::string &_szTreeName) const;
};

class ForestDesc
{
public:
    // Reads the file under the stage builder's base path; a file that cannot be loaded
    // leaves the description empty.
    ForestDesc();
    // The same from a document already in memory.
    ForestDesc(const char *_szText, size_t _uiLength);

    // Null when no kit has that name.
    const ForestKit *fnGetKit(const std::string &_szKitName) const;
    // The first kit, in name order, listing the stage; empty when none does (callers then
    // take the default kit).
    std::string fnGetKitNameOfStage(const std::string &_szStageName) const;
    const std::string &fnGetDefaultKitName() const { return m_szDefaultKit; }

    std::map<std::string, TreeDesc> m_TreesDesc;
    std::map<std::string, ForestKit> m_oKits;
    std::string m_szDefaultKit;

private:
    void fnRead(const void *_poDocument);
};
