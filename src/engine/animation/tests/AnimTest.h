// Fixtures of the animation tests: the engine started with the animation library, key
// arrays built from values, stream round trips and the scene-file byte writer.
#pragma once
#include "engine/animation/NiAnimation.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStream.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

typedef NiAnimationKey NK;
typedef NiKeyFunctionTables NT;

// Scene-file bytes by hand: header, tables and objects for one version.
class AnimNif
{
public:
    explicit AnimNif(ui32x _uiVersion) : m_uiVersion(_uiVersion) {}
    AnimNif &U8(ui8x _ucValue)
    {
        m_kBytes.push_back(char(_ucValue));
        return *this;
    }
    AnimNif &U16(ui16x _usValue) { return U8(ui8x(_usValue)).U8(ui8x(_usValue >> 8)); }
    AnimNif &U32(ui32x _uiValue) { return U16(ui16x(_uiValue)).U16(ui16x(_uiValue >> 16)); }
    AnimNif &F32(f32x _fValue)
    {
        ui32x uiBits;
        std::memcpy(&uiBits, &_fValue, 4);
        return U32(uiBits);
    }
    AnimNif &Str(const char *_pcText)
    {
        if (!_pcText)
            return U32(0);
        U32(ui32x(std::strlen(_pcText)));
        m_kBytes += _pcText;
        return *this;
    }
    // Header and block-type table of a file of one object of one class, written the way
    // this version writes them, then the object's class name or group index where the
    // version has them.
    AnimNif &OneObject(const char *_pcClass)
    {
        // The saver's own line, so that a file written here can equal a saved one.
        m_kBytes += "Tolvanek File Format, Version 10.2.0.0\n";
        U32(m_uiVersion);
        if (m_uiVersion > NiStream::MakeVersion(10, 0, 1, 7))
            U32(0);
        U32(1);
        if (m_uiVersion >= NiStream::MakeVersion(5, 0, 0, 1))
        {
            U16(1).Str(_pcClass).U16(0);
        }
        if (m_uiVersion >= NiStream::MakeVersion(5, 0, 0, 6))
            U32(0);
        if (m_uiVersion < NiStream::MakeVersion(5, 0, 0, 1))
            Str(_pcClass);
        if (m_uiVersion >= NiStream::MakeVersion(5, 0, 0, 6) && m_uiVersion <= NiStream::MakeVersion(10, 1, 0, 113))
            U32(0);
        return *this;
    }
    // Header and class table of a file of several objects (from 5.0.0.1 on), one class
    // name per object in object order; each object's bytes then begin with ObjectStart().
    AnimNif &Objects(const std::vector<const char *> &_kClasses)
    {
        m_kBytes += "Tolvanek File Format, Version 10.2.0.0\n";
        U32(m_uiVersion);
        if (m_uiVersion > NiStream::MakeVersion(10, 0, 1, 7))
            U32(0);
        U32(ui32x(_kClasses.size()));
        std::vector<const char *> kNames;
        std::vector<ui16x> kIndices;
        for (const char *pcClass : _kClasses)
        {
            ui16x usIndex = 0;
            while (usIndex < kNames.size() && std::strcmp(kNames[usIndex], pcClass) != 0)
                usIndex++;
            if (usIndex == kNames.size())
                kNames.push_back(pcClass);
            kIndices.push_back(usIndex);
        }
        U16(ui16x(kNames.size()));
        for (const char *pcName : kNames)
            Str(pcName);
        for (ui16x usIndex : kIndices)
            U16(usIndex);
        if (m_uiVersion >= NiStream::MakeVersion(5, 0, 0, 6))
            U32(0);
        return *this;
    }
    AnimNif &ObjectStart()
    {
        if (m_uiVersion >= NiStream::MakeVersion(5, 0, 0, 6) && m_uiVersion <= NiStream::MakeVersion(10, 1, 0, 113))
            U32(0);
        return *this;
    }
    // Time-controller fields: no next controller, the flags, frequency 1, phase 0, the key
    // range and the target's link.
    AnimNif &Controller(ui16x _usFlags, f32x _fLo, f32x _fHi, ui32x _uiTarget = 0xFFFFFFFF)
    {
        return U32(0xFFFFFFFF).U16(_usFlags).F32(1.0f).F32(0.0f).F32(_fLo).F32(_fHi).U32(_uiTarget);
    }
    AnimNif &Roots(const std::vector<ui32x> &_kRoots)
    {
        U32(ui32x(_kRoots.size()));
        for (ui32x uiRoot : _kRoots)
            U32(uiRoot);
        return *this;
    }
    // The one top-level object.
    AnimNif &Root() { return U32(1).U32(0); }
    const std::string &Bytes() const { return m_kBytes; }

private:
    ui32x m_uiVersion;
    std::string m_kBytes;
};

// With ZV_NIF_SEED_DIR set, the tests' files are written there as seeds for fuzz_nif.
inline void AnimDumpSeed(const std::string &_kName, const std::string &_kBytes)
{
    if (const char *pcDir = std::getenv("ZV_NIF_SEED_DIR"))
        std::ofstream(std::string(pcDir) + "/" + _kName, std::ios::binary) << _kBytes;
}

class AnimTest : public ::testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    void TearDown() override { NiShutdown(); }

    static std::string Save(const std::vector<NiObject *> &_kObjects)
    {
        NiStream kStream;
        for (NiObject *pkObject : _kObjects)
            kStream.InsertObject(pkObject);
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
        std::string kBytes(pcBuffer ? pcBuffer : "", uiSize);
        delete[] pcBuffer;
        return kBytes;
    }
    static bool Load(NiStream &_rkStream, const std::string &_kBytes)
    {
        return _rkStream.Load(_kBytes.data(), ui32x(_kBytes.size()));
    }
    // Saves, loads back, checks IsEqual and a byte-identical second save; returns the file.
    static std::string RoundTrip(NiObject *_pkObject, const char *_pcSeed = nullptr)
    {
        std::string kBytes = Save({_pkObject});
        NiStream kStream;
        EXPECT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
        NiObject *pkLoaded = kStream.GetRootObjectCount() ? kStream.GetRootObjectAt(0) : nullptr;
        EXPECT_TRUE(_pkObject->IsEqual(pkLoaded));
        if (pkLoaded)
        {
            EXPECT_EQ(Save({pkLoaded}), kBytes);
        }
        if (_pcSeed)
            AnimDumpSeed(_pcSeed, kBytes);
        return kBytes;
    }
};

// Key arrays from plain values, through the tables (the arrays of the kind's own layout).
template <class K>
K *NewKeys(ui32x _eContent, ui32x _eType, ui32x _uiCount)
{
    return static_cast<K *>(NT::Entry(NT::ms_apfnNewKeyArray, _eContent, _eType)(_uiCount));
}

inline NiFloatKey *FloatKeys(ui32x _eType, const std::vector<std::pair<f32x, f32x>> &_kKeys)
{
    ui8x ucSize = NT::KeySize(NK::FLOATKEY, _eType);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::FLOATKEY, _eType)(ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        NiFloatKey *pkKey = static_cast<NiFloatKey *>(NK::GetKeyAt(pkKeys, ui, ucSize));
        pkKey->m_fTime = _kKeys[ui].first;
        pkKey->m_fValue = _kKeys[ui].second;
    }
    return static_cast<NiFloatKey *>(pkKeys);
}

// Owns a key array of one content and kind for a test and frees it through its table.
struct KeyArray
{
    ui32x m_eContent;
    ui32x m_eType;
    NK *m_pkKeys;
    ui32x m_uiCount;
    KeyArray(ui32x _eContent, ui32x _eType, NK *_pkKeys, ui32x _uiCount)
        : m_eContent(_eContent), m_eType(_eType), m_pkKeys(_pkKeys), m_uiCount(_uiCount)
    {
    }
    ~KeyArray() { NT::DeleteKeys(m_eContent, m_eType, m_pkKeys); }
    KeyArray(const KeyArray &) = delete;
    KeyArray &operator=(const KeyArray &) = delete;
    ui8x Size() const { return NT::KeySize(m_eContent, m_eType); }
    template <class K>
    K &At(ui32x _uiIndex)
    {
        return *static_cast<K *>(NK::GetKeyAt(m_pkKeys, _uiIndex, Size()));
    }
    void ComputeDerived()
    {
        if (NT::FillDerivedFunction pfn = NT::Entry(NT::ms_apfnComputeDerived, m_eContent, m_eType))
            pfn(m_pkKeys, m_uiCount, Size());
    }
};
