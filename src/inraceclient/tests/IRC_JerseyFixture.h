// The jerseys' tests share a small client database written in code (three teams of two
// riders, their countries, a race, the texture and folder tables), the source images of every
// identifier it names as 32-bit TGA files of their layer's size, a digits image and a blank
// jersey built in code.
#pragma once
#include "basic/RegSignal.h"
#include "basic/tests/TempFolder.h"
#include "databaseserver/DBS_Accessor.h"
#include "databaseserver/DBS_Database.h"
#include "engine/main/NiPixelData.h"
#include "inraceclient/IRC2_Jersey.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IRC_Jersey
{
// Source identifiers of the fixture: rider r's jersey 100 + r; team t's columns 200 + 10 k + t;
// the race's leader jerseys 301 to 304; team t's sponsor 310 + t; country c's borders 400 + c
// and 410 + c and its champion's jersey 420 + c.
constexpr i32x RACE_KEY = 5;
constexpr i32x NUM_TEAMS = 3;
constexpr i32x NUM_RIDERS = 6; // rider r (1..6) rides for team (r + 1) / 2, country (r % 2) + 1

inline const std::vector<std::pair<i32x, i32x>> &fn_roTeamColumns()
{
    // Column, base identifier.
    static const std::vector<std::pair<i32x, i32x>> s_vec = {{0x15, 200}, {0x7C, 210}, {0x7D, 220}, {0x1B, 230},
                                                            {0x1A, 240}, {0x19, 250}, {0x18, 260}, {0x6B, 270}};
    return s_vec;
}

// One pixel of an identifier's picture: opaque colours that vary across the picture, with a
// band of half-transparent texels for the blended layers.
inline ui32x fn_uiSourcePixel(i32x _iId, ui32x _uiX, ui32x _uiY)
{
    const ui32x r = ui32x(_iId * 37 + _uiX * 3) & 0xFF, g = ui32x(_iId * 91 + _uiY * 5) & 0xFF, b = ui32x(_iId * 53) & 0xFF;
    const ui32x a = (_uiY / 8) % 4 == 3 ? 0x80 : 0xFF;
    return r | g << 8 | b << 16 | a << 24; // RGBA32: red in the low byte
}

// A 32-bit top-down TGA of the picture.
inline void fn_vWriteTga(const std::string &_roPath, i32x _iId, ui32x _uiWidth, ui32x _uiHeight)
{
    std::vector<ui8x> vecBytes(18 + 4 * size_t(_uiWidth) * _uiHeight);
    vecBytes[2] = 2;
    vecBytes[12] = ui8x(_uiWidth), vecBytes[13] = ui8x(_uiWidth >> 8);
    vecBytes[14] = ui8x(_uiHeight), vecBytes[15] = ui8x(_uiHeight >> 8);
    vecBytes[16] = 32;
    vecBytes[17] = 0x28;
    for (ui32x y = 0; y < _uiHeight; ++y)
        for (ui32x x = 0; x < _uiWidth; ++x)
        {
            const ui32x ui = fn_uiSourcePixel(_iId, x, y);
            ui8x *puc = &vecBytes[18 + 4 * (size_t(y) * _uiWidth + x)];
            puc[0] = ui8x(ui >> 16), puc[1] = ui8x(ui >> 8), puc[2] = ui8x(ui), puc[3] = ui8x(ui >> 24);
        }
    FILE *pf = Plat_fn_pfOpen(_roPath.c_str(), "wb");
    ASSERT_NE(pf, nullptr) << _roPath;
    fwrite(vecBytes.data(), 1, vecBytes.size(), pf);
    fclose(pf);
}

// The blank jersey: opaque grey with a gradient.
inline NiPixelDataPtr fn_spBlank(ui32x _uiEdge = 512)
{
    NiPixelDataPtr spImage = new NiPixelData(_uiEdge, _uiEdge, NiPixelLayout::RGBA32);
    for (ui32x y = 0; y < _uiEdge; ++y)
        for (ui32x x = 0; x < _uiEdge; ++x)
        {
            const ui32x ui = 0xFF000000u | (0x40 + x / 4) | (0x40 + y / 4) << 8 | 0x80u << 16;
            memcpy(spImage->GetPixel(x, y), &ui, 4);
        }
    return spImage;
}

// The digits image: digit d's strip is opaque (20 d, 255 - 20 d, 7).
inline ui32x fn_uiDigitColour(i32x _iDigit)
{
    return 0xFF000000u | ui32x(20 * _iDigit) | ui32x(255 - 20 * _iDigit) << 8 | 7u << 16;
}
inline NiPixelDataPtr fn_spDigits()
{
    NiPixelDataPtr spImage = new NiPixelData(104, IRC2_NUMBER_HEIGHT, NiPixelLayout::RGBA32);
    for (i32x d = 0; d < 10; ++d)
        for (i32x x = IRC2_fn_iDigitLeft(d); x < IRC2_fn_iDigitLeft(d) + IRC2_fn_iDigitWidth(d); ++x)
            for (ui32x y = 0; y < IRC2_NUMBER_HEIGHT; ++y)
            {
                const ui32x ui = fn_uiDigitColour(d);
                memcpy(spImage->GetPixel(ui32x(x), y), &ui, 4);
            }
    return spImage;
}

// The client database of the fixture, answering "GetClientDB" while it lives, with the source
// pictures in its own folder.
class CJerseyDatabase
{
public:
    CJerseyDatabase()
    {
        m_poDatabase = std::make_unique<DBS_CDatabaseData>(nullptr);
        DBS_CDatabaseData &ro = *m_poDatabase;
        ro.AllocateTables(7);
        ro.SetNumOriginalTables(0x90);
        ro.DefineTable(0, "DYN_cyclist", 0x11,
                       {{"IDcyclist", EDATATYPE_Int, 0}, {"fkIDteam", EDATATYPE_Int, 5}, {"fkIDcountry", EDATATYPE_Int, 8},
                        {"gene_i_jersey", EDATATYPE_Int, 0x1C}});
        std::vector<DBS_SColumnDefinition> vecTeam = {{"IDteam", EDATATYPE_Int, 0}, {"fkIDsponsor", EDATATYPE_Int, 8}};
        for (const auto &roColumn : fn_roTeamColumns())
            vecTeam.push_back({"gene_i_texture", EDATATYPE_Int, roColumn.first});
        ro.DefineTable(1, "DYN_team", 0x2D, vecTeam.data(), i32x(vecTeam.size()));
        ro.DefineTable(2, "STA_country", 0x4E,
                       {{"IDcountry", EDATATYPE_Int, 0}, {"border1", EDATATYPE_Int, 7}, {"border2", EDATATYPE_Int, 8},
                        {"champion", EDATATYPE_Int, 0x0B}});
        ro.DefineTable(3, "STA_sponsor", 0x58, {{"IDsponsor", EDATATYPE_Int, 0}, {"jersey", EDATATYPE_Int, 7}});
        ro.DefineTable(4, "STA_race", 0x85,
                       {{"IDrace", EDATATYPE_Int, 0}, {"j1", EDATATYPE_Int, 0x22}, {"j2", EDATATYPE_Int, 0x23}, {"j3", EDATATYPE_Int, 0x24},
                        {"j4", EDATATYPE_Int, 0x25}});
        ro.DefineTable(5, "STA_texture", 0x3F,
                       {{"IDtexture", EDATATYPE_Int, 0}, {"fkIDfolder", EDATATYPE_Int, 1}, {"gene_sz_file", EDATATYPE_String, 2}});
        ro.DefineTable(6, "STA_texture_folder", 0x57, {{"IDfolder", EDATATYPE_Int, 0}, {"gene_sz_path", EDATATYPE_String, 1}});
        Row(0x5700, 1);
        DBS_CAccessor(&ro, 0x5701).szSet(EROW_Key, 1, m_oFolder.m_fn_roGet().c_str());
        for (i32x t = 1; t <= NUM_TEAMS; ++t)
        {
            Row(0x2D00, t);
            Set(0x2D08, t, t);
            Row(0x5800, t);
            Set(0x5807, t, 310 + t);
            for (const auto &roColumn : fn_roTeamColumns())
                Set(0x2D00 | roColumn.first, t, roColumn.second + t);
        }
        for (i32x c = 1; c <= 2; ++c)
        {
            Row(0x4E00, c);
            Set(0x4E07, c, 400 + c);
            Set(0x4E08, c, 410 + c);
            Set(0x4E0B, c, 420 + c);
        }
        for (i32x r = 1; r <= NUM_RIDERS; ++r)
        {
            Row(0x1100, r);
            Set(0x1105, r, (r + 1) / 2);
            Set(0x1108, r, r % 2 + 1);
            Set(0x111C, r, 100 + r);
        }
        Row(0x8500, RACE_KEY);
        for (i32x j = 0; j < 4; ++j)
            Set(0x8522 + j, RACE_KEY, 301 + j);

        // Each identifier's picture has its layer's size.
        IRC2_SJerseyLayer a22_oLayers[IRC2_NUM_JERSEY_LAYERS];
        IRC2_fn_vInitJerseyLayers(a22_oLayers);
        (void)a22_oLayers;
        const i32x a22_a2_iSize[IRC2_NUM_JERSEY_LAYERS][2] = {
            {471, 227}, {395, 245}, {395, 169}, {79, 52}, {69, 46}, {42, 36}, {42, 36}, {117, 97}, {430, 40}, {82, 133}, {53, 29},
            {41, 168},  {17, 84},   {141, 133}, {132, 73}, {46, 29}, {77, 29}, {173, 136}, {6, 64}, {6, 64}, {6, 64}, {6, 64}};
        auto fn_vPicture = [&](i32x _iId, i32x _iLayer) { Picture(_iId, a22_a2_iSize[_iLayer][0], a22_a2_iSize[_iLayer][1]); };
        for (i32x r = 1; r <= NUM_RIDERS; ++r)
            fn_vPicture(100 + r, 0);
        const i32x a8_iTeamLayer[8] = {1, 3, 4, 9, 10, 11, 14, 16};
        for (i32x t = 1; t <= NUM_TEAMS; ++t)
        {
            for (size_t k = 0; k < fn_roTeamColumns().size(); ++k)
                fn_vPicture(fn_roTeamColumns()[k].second + t, a8_iTeamLayer[k]);
            fn_vPicture(310 + t, 2);
        }
        for (i32x j = 0; j < 4; ++j)
            fn_vPicture(301 + j, 2);
        for (i32x c = 1; c <= 2; ++c)
        {
            fn_vPicture(400 + c, 18);
            fn_vPicture(410 + c, 18);
            fn_vPicture(420 + c, 2);
        }
        for (i32x iId : {1202, 1203})
            fn_vPicture(iId, 2);
        for (i32x iId : {2372, 2373})
            fn_vPicture(iId, 18);
        fn_vPicture(18, 6);
        fn_vPicture(19, 5);
        fn_vPicture(749, 17);

        m_oGetClientDB.Bind0(this, &CJerseyDatabase::GetClientDB, "GetClientDB");
        RegSignal_GetClientDB()->Connect(&m_oGetClientDB, true);
    }
    CJerseyDatabase(const CJerseyDatabase &) = delete;
    CJerseyDatabase &operator=(const CJerseyDatabase &) = delete;

    DBS_CDatabaseData *get() const { return m_poDatabase.get(); }
    std::string Path(i32x _iId) const { return m_oFolder.m_fn_oPath("tex" + std::to_string(_iId) + ".tga"); }

private:
    void Row(i32x _iTable, i32x _iKey) { DBS_CAccessor(m_poDatabase.get(), _iTable).AddRow(EROW_Index, _iKey); }
    void Set(i32x _iColumn, i32x _iKey, i32x _iValue) { DBS_CAccessor(m_poDatabase.get(), _iColumn).iSet(EROW_Key, _iKey, _iValue); }
    void Picture(i32x _iId, i32x _iWidth, i32x _iHeight)
    {
        Row(0x3F00, _iId);
        Set(0x3F01, _iId, 1);
        const std::string oFile = "tex" + std::to_string(_iId) + ".tga";
        DBS_CAccessor(m_poDatabase.get(), 0x3F02).szSet(EROW_Key, _iId, oFile.c_str());
        fn_vWriteTga(m_oFolder.m_fn_oPath(oFile), _iId, ui32x(_iWidth), ui32x(_iHeight));
    }
    DBS_CDatabase *GetClientDB() { return m_poDatabase.get(); }

    Test_CTempFolder m_oFolder;
    std::unique_ptr<DBS_CDatabaseData> m_poDatabase;
    RegSlot(GetClientDB) m_oGetClientDB;
};
} // namespace IRC_Jersey
