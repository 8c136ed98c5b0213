// Scene-file fixtures for the stream tests: a byte writer that knows which parts each file
// version carries, a named test class with links, and a fixture that starts the engine.
#pragma once
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiObjectNET.h"
#include "engine/main/NiStream.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

constexpr ui32x NifVersion(ui32x _uiA, ui32x _uiB, ui32x _uiC, ui32x _uiD)
{
    return NiStream::MakeVersion(_uiA, _uiB, _uiC, _uiD);
}

// Builds a scene file by hand, part by part, for one file version.
class NifBytes
{
public:
    explicit NifBytes(ui32x _uiVersion) : m_uiVersion(_uiVersion) {}

    NifBytes &Raw(const std::string &_kBytes)
    {
        m_kBytes += _kBytes;
        return *this;
    }
    NifBytes &U8(ui8x _ucValue)
    {
        m_kBytes.push_back(char(_ucValue));
        return *this;
    }
    NifBytes &U16(ui16x _usValue)
    {
        return U8(ui8x(_usValue)).U8(ui8x(_usValue >> 8));
    }
    NifBytes &U32(ui32x _uiValue)
    {
        return U16(ui16x(_uiValue)).U16(ui16x(_uiValue >> 16));
    }
    NifBytes &F32(f32x _fValue)
    {
        ui32x uiBits;
        std::memcpy(&uiBits, &_fValue, 4);
        return U32(uiBits);
    }
    // The string form; null gives length 0.
    NifBytes &Str(const char *_pcText)
    {
        if (!_pcText)
            return U32(0);
        U32(ui32x(std::strlen(_pcText)));
        return Raw(_pcText);
    }
    // Header line, version, user version when the version carries one, object count.
    NifBytes &Header(ui32x _uiCount, ui32x _uiUser = 0, const char *_pcLine = "Tolvanek File Format, Version x\n")
    {
        Raw(_pcLine).U32(m_uiVersion);
        if (m_uiVersion > NifVersion(10, 0, 1, 7))
            U32(_uiUser);
        return U32(_uiCount);
    }
    // Block-type table (5.0.0.1 on) and the empty group table (5.0.0.6 on).
    NifBytes &Tables(const std::vector<std::string> &_kNames, const std::vector<ui16x> &_kIndexes)
    {
        if (m_uiVersion >= NifVersion(5, 0, 0, 1))
        {
            U16(ui16x(_kNames.size()));
            for (const std::string &rkName : _kNames)
                Str(rkName.c_str());
            for (ui16x usIndex : _kIndexes)
                U16(usIndex);
        }
        if (m_uiVersion >= NifVersion(5, 0, 0, 6))
            U32(0);
        return *this;
    }
    // What precedes an object's own fields: its class name (before 5.0.0.1) and its group
    // index (5.0.0.6 to 10.1.0.113).
    NifBytes &Object(const char *_pcClass, ui32x _uiGroup = 0)
    {
        if (m_uiVersion < NifVersion(5, 0, 0, 1))
            Str(_pcClass);
        if (m_uiVersion >= NifVersion(5, 0, 0, 6) && m_uiVersion <= NifVersion(10, 1, 0, 113))
            U32(_uiGroup);
        return *this;
    }
    // The NiExtraData part: the name (5.0.0.11 on) or the next link and a byte count of 0.
    NifBytes &ExtraBase(const char *_pcName, ui32x _uiNext = NiStream::NULL_LINK)
    {
        if (m_uiVersion >= NifVersion(5, 0, 0, 11))
            return Str(_pcName);
        return U32(_uiNext).U32(0);
    }
    // The NiObjectNET part: the name, the extra-data links (counted from 5.0.0.11, else the
    // first of the chain) and the controller link.
    NifBytes &Named(const char *_pcName, const std::vector<ui32x> &_kExtra, ui32x _uiController = NiStream::NULL_LINK)
    {
        Str(_pcName);
        if (m_uiVersion >= NifVersion(5, 0, 0, 11))
        {
            U32(ui32x(_kExtra.size()));
            for (ui32x uiLink : _kExtra)
                U32(uiLink);
        }
        else
        {
            U32(_kExtra.empty() ? NiStream::NULL_LINK : _kExtra[0]);
        }
        return U32(_uiController);
    }
    NifBytes &Roots(const std::vector<ui32x> &_kLinks)
    {
        U32(ui32x(_kLinks.size()));
        for (ui32x uiLink : _kLinks)
            U32(uiLink);
        return *this;
    }

    const std::string &Bytes() const { return m_kBytes; }

private:
    ui32x m_uiVersion;
    std::string m_kBytes;
};

// With ZV_NIF_SEED_DIR set, the tests' files are written there as seeds for fuzz_nif.
inline void NifDumpSeed(const std::string &_kName, const std::string &_kBytes)
{
    if (const char *pcDir = std::getenv("ZV_NIF_SEED_DIR"))
        std::ofstream(std::string(pcDir) + "/" + _kName, std::ios::binary) << _kBytes;
}

// A named object that the tests can create, link and clone.
class TestNamed : public NiObjectNET
{
    NiDeclareRTTI;

public:
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        TestNamed *pkClone = new TestNamed;
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    static NiObject *CreateObject() { return new TestNamed; }
};

// Starts the engine (registry, extra-data classes) and registers the test class.
class NifTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        NiStream::RegisterLoader("TestNamed", &TestNamed::CreateObject);
    }
    void TearDown() override { NiShutdown(); }

    // Loads the bytes into the stream.
    static bool LoadBytes(NiStream &_rkStream, const std::string &_kBytes)
    {
        return _rkStream.Load(_kBytes.data(), ui32x(_kBytes.size()));
    }
    // Saves the objects as top-level objects and returns the bytes.
    static std::string SaveBytes(const std::vector<NiObject *> &_kObjects)
    {
        NiStream kStream;
        for (NiObject *pkObject : _kObjects)
            kStream.InsertObject(pkObject);
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        EXPECT_TRUE(kStream.Save(pcBuffer, uiSize));
        std::string kBytes(pcBuffer, uiSize);
        delete[] pcBuffer;
        return kBytes;
    }
};
