// Fuzz target: the advertising library's answers. A library whose every result, status,
// handle, creative name, type and data come from the input drives a zone of 27 elements
// through many updates in a temporary root; nothing may be written outside "MassiveAd/".
#include "FuzzInput.h"
#include "app/MassiveAdClient.h"
#include "data/File.h"
#include "platform/Plat_Path.h"
#include "platform/m4d/MMT_Test.h"
#include <string>
#include <vector>

namespace
{
// Plays the advertising library with answers drawn from the input and lets the real client run
// against it. The entry point installs the library, has a game zone created through a factory that
// returns CFuzzZone, and updates it until the bytes or 400 rounds are used up. Library and zone
// read from one shared Fuzz_CInput, so the order of their calls decides which byte answers which
// question. Afterwards the temporary folders are listed, and an entry in the wrong place traps.
class CFuzzLibrary : public MMT_CLibrary
{
public:
    explicit CFuzzLibrary(Fuzz_CInput &_roInput) : m_roInput(_roInput) {}
    // About one answer in five is a code from -128 to 127, the others are 0. Once the input is
    // empty both bytes read as 0, so the result is then -128, not success.
    i32x Result() { return m_roInput.Byte() % 5 == 0 ? i32x(m_roInput.Byte()) - 128 : 0; }
    // Mostly 0 to 39, so different elements often receive the same handle.
    MMT_HANDLE Handle() { return MMT_HANDLE(m_roInput.Small()); }
    i32x m_fn_iInitialize(const char *, i32x) override { return Result(); }
    i32x m_fn_iGetZoneHeaders(const char *, MMT_HANDLE *_phZone) override
    {
        *_phZone = Handle();
        return Result();
    }
    i32x m_fn_iNetUpdate(ui32x) override { return Result(); }
    i32x m_fn_iGetStatus(MMT_HANDLE, i32x *_piStatus) override
    {
        *_piStatus = m_roInput.Byte() % 8;
        return Result();
    }
    i32x m_fn_iGetTargetHandle(const char *, MMT_HANDLE *_phElement) override
    {
        *_phElement = Handle();
        return Result();
    }
    i32x m_fn_iGetCurrentTargetMedia(MMT_HANDLE, MMT_HANDLE *_phCreative) override
    {
        *_phCreative = Handle();
        return Result();
    }
    // The handle is ignored by the method called, so 0 serves.
    i32x m_fn_iGetNextTargetMedia(MMT_HANDLE, MMT_HANDLE *_phCreative) override { return m_fn_iGetCurrentTargetMedia(0, _phCreative); }
    i32x m_fn_iRequestMediaData(MMT_HANDLE) override { return Result(); }
    i32x m_fn_iGetAdvertData(MMT_HANDLE, const void **_ppData, i32x *_piLength) override
    {
        // The buffer is a member because the caller gets a pointer into it, valid until the next
        // call refills it.
        m_oData.assign(m_roInput.Byte() % 64, 0);
        for (char &rcByte : m_oData)
            rcByte = char(m_roInput.Byte());
        *_ppData = m_roInput.Byte() % 16 == 0 ? nullptr : m_oData.data();
        // Lengths below 240 report the true size, others a negative one: 250 gives -250. A length
        // beyond the buffer is never claimed, but a null pointer can come with a positive length.
        ui8x ucLength = m_roInput.Byte();
        *_piLength = ucLength < 240 ? i32x(m_oData.size()) : -i32x(ucLength);
        return Result();
    }
    const char *m_fn_szGetName(MMT_HANDLE) override
    {
        ui8x ucLength = m_roInput.Byte();
        // Multiples of 16 give no name, and so does exhausted input. As 48 is such a multiple, the
        // remaining names have 1 to 47 characters: 50 gives 2.
        if (ucLength % 16 == 0)
            return nullptr;
        m_oName.clear();
        for (ui8x i = 0; i < ucLength % 48; ++i)
        {
            char c = char(m_roInput.Byte());
            // Zero bytes become underscores so the name keeps its full length; slashes and dots
            // pass unchanged, which puts the client's file paths to the test.
            m_oName += c ? c : '_';
        }
        return m_oName.c_str();
    }
    // Mostly the known types from 995 up, sometimes any value; wrapped in unsigned arithmetic
    // so that a value near the top does not overflow.
    i32x m_fn_iGetType(MMT_HANDLE) override { return i32x(995u + ui32x(m_roInput.Small())); }
    i32x m_fn_iUpdateTarget(MMT_HANDLE, MMT_HANDLE, MMT_STarget *, i32x *_piStatus) override
    {
        // In two cases of three the caller's status stays as it was.
        if (m_roInput.Byte() % 3 == 0)
            *_piStatus = m_roInput.Byte() % 8;
        return Result();
    }

private:
    Fuzz_CInput &m_roInput;
    std::string m_oData;
    std::string m_oName;
};

class CFuzzZone : public CMassiveAdClient
{
public:
    CFuzzZone(const char *_szName, const char *_szDirectory, Fuzz_CInput &_roInput)
        : CMassiveAdClient(_szName, _szDirectory), m_roInput(_roInput) {}
    void GetVisibility(CInventoryElement *_poElement) override
    {
        // Replaces the element's targets with 0 to 3 copies of a new one, so the count can change
        // between calls.
        _poElement->m_fn_roGetTargets().assign(m_roInput.Byte() % 4, CInventoryElement::s_fn_oNewTarget());
    }

private:
    Fuzz_CInput &m_roInput;
};

struct SFolders
{
    std::string m_oParent, m_oRoot;
    SFolders()
    {
        // The temporary file serves to obtain a unique name; it is removed so that a folder can
        // take its place. The root lies one level below, so a file written beside it shows up in
        // the parent.
        m_oParent = Plat_fn_oMakeTempFile("zvfuzzad");
        Plat_fn_bRemoveFile(m_oParent.c_str());
        Plat_fn_bMakeDirectory(m_oParent.c_str());
        m_oRoot = m_oParent + "/root";
        Plat_fn_bMakeDirectory(m_oRoot.c_str());
        fn_vOverrideRootDirectory(m_oRoot.c_str());
    }
    ~SFolders()
    {
        // Innermost folder first, since the outer ones still contain it; the files were removed at
        // the end of each run.
        Plat_fn_bRemoveDirectory((m_oRoot + "/MassiveAd").c_str());
        Plat_fn_bRemoveDirectory(m_oRoot.c_str());
        Plat_fn_bRemoveDirectory(m_oParent.c_str());
    }
};

std::vector<std::string> s_fn_oNames(const std::string &_roFolder)
{
    std::vector<Plat_SDirEntry> oEntries;
    Plat_fn_bListDirectory(_roFolder.c_str(), oEntries);
    std::vector<std::string> oNames;
    // The trailing slash tells folders from files in the checks below.
    for (const Plat_SDirEntry &roEntry : oEntries)
        oNames.push_back(roEntry.m_oName + (roEntry.m_bIsDirectory ? "/" : ""));
    return oNames;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    // Made once per process and shared by all inputs.
    static SFolders s_oFolders;
    Fuzz_CInput oInput{_pData, _uiSize};
    CFuzzLibrary oLibrary(oInput);
    MMT_fn_vSetLibrary(&oLibrary);
    {
        CMassiveAdClient *poZone = MassiveAd_fn_poCreateGameZone(
            [&](const char *_szName, const char *_szDirectory) { return new CFuzzZone(_szName, _szDirectory, oInput); });
        // The round limit ends runs whose updates consume few or no bytes; m_uiSize is the number
        // of bytes left.
        for (i32x i = 0; i < 400 && oInput.m_uiSize > 0; ++i)
            poZone->m_fn_vUpdate();
        // The zone goes while the library is still installed, so calls made during its destruction
        // find it.
        delete poZone;
    }
    // oLibrary is local, so the global pointer must not outlive this call.
    MMT_fn_vSetLibrary(nullptr);
    // Only the root in the parent, only "MassiveAd/" in the root, only files in it.
    std::string oAds = s_oFolders.m_oRoot + "/MassiveAd";
    for (const std::string &roName : s_fn_oNames(oAds))
    {
        if (roName.back() == '/')
            __builtin_trap();
        // Emptying the folder keeps one input's files from reaching the next.
        Plat_fn_bRemoveFile((oAds + "/" + roName).c_str());
    }
    std::vector<std::string> oRoot = s_fn_oNames(s_oFolders.m_oRoot);
    // Both lists are compared whole, so one extra entry is enough to trap, which the fuzzer
    // reports as a crash. An empty root is accepted because a run may write nothing.
    if (s_fn_oNames(s_oFolders.m_oParent) != std::vector<std::string>{"root/"} ||
        !(oRoot.empty() || oRoot == std::vector<std::string>{"MassiveAd/"}))
        __builtin_trap();
    return 0;
}
